/*
 * Turns records, enumerations, lists, optionals, numbers and strings into compact JSON text and
 * back, guided by compile-time descriptions that pair each member name with a member pointer.
 * Codec<T> is picked by type, and record and enumeration codecs take their names from the describe
 * result found for T. Reading walks a Reader that reports failure by returning false, so each read
 * checks every step in turn and stops at the first failure. A record reads from an object, matched
 * by key, or from an array, matched by position. to_json and to_stored_document write whole
 * documents; read_document and parse_document read them.
 */
#pragma once

// Records and enumerations are described once, beside their type, by a `describe`
// function found through argument-dependent lookup:
//
//   struct CostRow { std::string label; std::int64_t calls = 0; double cost_usd = 0; };
//   constexpr auto describe(json::Tag<CostRow>) {
//     return json::record<CostRow>("CostRow", json::field("label", &CostRow::label),
//                                  json::field("calls", &CostRow::calls),
//                                  json::field("cost_usd", &CostRow::cost_usd));
//   }
//
//   enum class Mode { Standard, Live };
//   constexpr auto describe(json::Tag<Mode>) {
//     return json::enumeration<Mode>("Mode", {{{Mode::Standard, "standard"},
//                                              {Mode::Live, "live"}}});
//   }
//
// A member of type std::optional<X> is optional: written as null when absent, read as
// absent when null or missing. A member made with json::defaulted() keeps the value of
// a default-constructed record when it is missing. An optional member made with
// json::omitted_when_absent() is left out of the text, instead of written as null, when
// it holds nothing. Every other member is required.

#include <array>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvanta/error.hpp"
#include "korvanta/json/reader.hpp"
#include "korvanta/json/value.hpp"
#include "korvanta/json/writer.hpp"

namespace korvanta::json {

template <class T>
struct Tag {};

// Pairs a member name in the text with a pointer to the member of T. The flags choose what happens
// when the member is missing or empty, and only omitted_when_absent() sets the last one.
template <class T, class M>
struct Field {
  std::string_view name;
  M T::*member;
  // Set only by defaulted(). A missing member then keeps the value the record already held, and in
  // the array form it may also be absent from the end.
  bool defaulted;
  bool omitted_when_absent = false;
};

template <class T, class M>
constexpr Field<T, M> field(std::string_view name, M T::*member) {
  return {name, member, false};
}

template <class T, class M>
constexpr Field<T, M> defaulted(std::string_view name, M T::*member) {
  return {name, member, true};
}

template <class T, class X>
constexpr Field<T, std::optional<X>> omitted_when_absent(std::string_view name,
                                                         std::optional<X> T::*member) {
  return {name, member, false, true};
}

template <class T, class... Fields>
struct RecordDesc {
  std::string_view name;
  std::tuple<Fields...> fields;
};

template <class T, class... Fields>
constexpr RecordDesc<T, Fields...> record(std::string_view name, Fields... fields) {
  return {name, std::tuple<Fields...>(fields...)};
}

template <class E, std::size_t N>
struct EnumDesc {
  std::string_view name;
  std::array<std::pair<E, std::string_view>, N> values;
};

// N is deduced from the length of the braced list, so the Mode description above becomes
// EnumDesc<Mode, 2>.
template <class E, std::size_t N>
constexpr EnumDesc<E, N> enumeration(std::string_view name,
                                     const std::pair<E, std::string_view> (&values)[N]) {
  EnumDesc<E, N> desc{name, {}};
  for (std::size_t i = 0; i < N; ++i) desc.values[i] = values[i];
  return desc;
}

// Tag<T> has T as a template argument, so lookup also searches T's own namespace, and the describe
// overload may sit beside T.
template <class T>
concept Described = requires {
  describe(Tag<T>{});
};

template <class T>
struct IsRecordDesc : std::false_type {};
template <class T, class... Fields>
struct IsRecordDesc<RecordDesc<T, Fields...>> : std::true_type {};

// Records and enumerations are told apart by what describe returns: a RecordDesc, or an enum type.
template <class T>
concept DescribedRecord = Described<T> && IsRecordDesc<decltype(describe(Tag<T>{}))>::value;
template <class T>
concept DescribedEnum = Described<T> && std::is_enum_v<T>;

// The text of an enumeration value, as written.
template <DescribedEnum E>
constexpr std::string_view enum_text(E value) {
  // Linear search of the description. A value missing from the list gives an empty view, which is
  // then written as an empty string.
  constexpr auto desc = describe(Tag<E>{});
  for (const auto& [v, text] : desc.values) {
    if (v == value) return text;
  }
  return {};
}

template <class M>
struct IsOptional : std::false_type {};
template <class X>
struct IsOptional<std::optional<X>> : std::true_type {};
template <class M>
struct IsVector : std::false_type {};
template <class X>
struct IsVector<std::vector<X>> : std::true_type {};

// ---- Codecs: how each kind of member is written and read.

template <class T>
struct Codec;

// An error travels to the page as a JSON string holding exactly its text.
template <>
struct Codec<AppError> {
  static void write(std::string& out, const AppError& e) { write_string(out, e.message()); }
};

template <>
struct Codec<std::string> {
  static std::string expected() { return "a string"; }
  static void write(std::string& out, const std::string& v) { write_string(out, v); }
  static bool read(Reader& r, std::string& v) { return r.read_string(v, "a string"); }
};

template <>
struct Codec<bool> {
  static std::string expected() { return "a boolean"; }
  static void write(std::string& out, bool v) { out.append(v ? "true" : "false"); }
  static bool read(Reader& r, bool& v) { return r.read_bool(v, "a boolean"); }
};

// Covers every integer type except bool, which has its own codec, and char, which is left without
// one.
template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool> &&
         !std::is_same_v<I, char>) struct Codec<I> {
  static std::string expected() {
    // The type name used in errors, built from the bit count. int32_t has 31 value digits plus the
    // sign, giving "i32"; uint8_t has 8, giving "u8".
    return (std::is_signed_v<I> ? "i" : "u") +
           std::to_string(std::numeric_limits<I>::digits + (std::is_signed_v<I> ? 1 : 0));
  }
  static void write(std::string& out, I v) {
    if constexpr (std::is_signed_v<I>) {
      write_integer(out, v);
    } else {
      write_unsigned(out, v);
    }
  }
  static bool read(Reader& r, I& v) {
    if constexpr (std::is_signed_v<I>) {
      // The value is read through the widest type, with I's bounds passed to the reader, and the
      // cast relies on those bounds. For int8_t, 300 lies outside -128..127.
      std::int64_t value = 0;
      if (!r.read_signed(value, std::numeric_limits<I>::min(), std::numeric_limits<I>::max(),
                         expected())) {
        return false;
      }
      v = static_cast<I>(value);
    } else {
      std::uint64_t value = 0;
      if (!r.read_unsigned(value, std::numeric_limits<I>::max(), expected())) return false;
      v = static_cast<I>(value);
    }
    return true;
  }
};

template <>
struct Codec<double> {
  static std::string expected() { return "f64"; }
  static void write(std::string& out, double v) { write_float(out, v); }
  static bool read(Reader& r, double& v) { return r.read_float(v, "f64"); }
};

template <>
struct Codec<Value> {
  static std::string expected() { return "any valid JSON value"; }
  static void write(std::string& out, const Value& v) { write_value(out, v); }
  static bool read(Reader& r, Value& v) { return r.read_value(v); }
};

template <class X>
struct Codec<std::optional<X>> {
  static std::string expected() { return Codec<X>::expected(); }
  static void write(std::string& out, const std::optional<X>& v) {
    if (v) {
      Codec<X>::write(out, *v);
    } else {
      out.append("null");
    }
  }
  // Null is looked for first. Anything else is read as X into a fresh value, so a failed read
  // leaves v as it was.
  static bool read(Reader& r, std::optional<X>& v) {
    bool was_null = false;
    if (!r.take_null(was_null)) return false;
    if (was_null) {
      v.reset();
      return true;
    }
    X value{};
    if (!Codec<X>::read(r, value)) return false;
    v = std::move(value);
    return true;
  }
};

template <class X>
struct Codec<std::vector<X>> {
  static std::string expected() { return "a sequence"; }
  static void write(std::string& out, const std::vector<X>& v) {
    out.push_back('[');
    bool first = true;
    for (const auto& element : v) {
      if (!first) out.push_back(',');
      first = false;
      Codec<X>::write(out, element);
    }
    out.push_back(']');
  }
  static bool read(Reader& r, std::vector<X>& v) {
    // The type is checked before the array is opened, so that a non-array gets the invalid-type
    // error naming "a sequence". Earlier contents are cleared only once the array has begun. A
    // failure partway through leaves the elements read so far.
    if (r.peek() != '[') return r.invalid_type(expected());
    if (!r.begin_array()) return false;
    v.clear();
    bool first = true;
    while (true) {
      bool done = false;
      // first tells the reader whether a separating comma must come before this element.
      if (!r.next_element(first, done)) return false;
      if (done) return true;
      X element{};
      if (!Codec<X>::read(r, element)) return false;
      v.push_back(std::move(element));
    }
  }
};

template <DescribedEnum E>
struct Codec<E> {
  static constexpr auto desc = describe(Tag<E>{});

  static std::string expected() { return "enum " + std::string(desc.name); }
  static void write(std::string& out, E v) { write_string(out, enum_text(v)); }

  static bool from_text(Reader& r, std::string_view text, E& v) {
    for (const auto& [value, name] : desc.values) {
      if (name == text) {
        v = value;
        return true;
      }
    }
    // With two values this reads: unknown variant `x`, expected `standard` or `live`. With three
    // or more it reads: one of `a`, `b`, `c`.
    std::string message = "unknown variant `" + std::string(text) + "`, expected ";
    if (desc.values.size() == 1) {
      message += "`" + std::string(desc.values[0].second) + "`";
    } else if (desc.values.size() == 2) {
      message += "`" + std::string(desc.values[0].second) + "` or `" +
                 std::string(desc.values[1].second) + "`";
    } else {
      message += "one of ";
      for (std::size_t i = 0; i < desc.values.size(); ++i) {
        if (i > 0) message += ", ";
        message += "`" + std::string(desc.values[i].second) + "`";
      }
    }
    return r.fail(std::move(message));
  }

  // Accepts "live" or the object form {"live":null}. Anything else gets the invalid-type error
  // naming "enum Mode".
  static bool read(Reader& r, E& v) {
    const auto c = r.peek();
    if (c == '"') {
      std::string text;
      if (!r.read_string(text, expected())) return false;
      return from_text(r, text, v);
    }
    if (c != '{') return r.invalid_type(expected());
    // The object form: exactly one member, named after the value, holding null.
    if (!r.begin_object()) return false;
    bool first = true;
    std::string_view key;
    bool done = false;
    if (!r.next_key(first, key, done)) return false;
    // An empty object {} names no value.
    if (done) return r.fail("invalid type: map, expected " + expected());
    if (!from_text(r, key, v)) return false;
    bool was_null = false;
    if (!r.take_null(was_null)) return false;
    // {"live":1} fails here, after the key itself has already matched a value.
    if (!was_null) return r.invalid_type("unit variant");
    if (!r.next_key(first, key, done)) return false;
    // A second key, as in {"live":null,"standard":null}, is refused.
    if (!done) return r.fail("invalid type: map, expected " + expected());
    return true;
  }
};

template <DescribedRecord T>
struct Codec<T> {
  static constexpr auto desc = describe(Tag<T>{});
  static constexpr std::size_t kCount = std::tuple_size_v<decltype(desc.fields)>;
  // The limit matches the 64-bit set that records which members were seen while reading an object.
  static_assert(kCount <= 64, "a record holds at most 64 members");

  static std::string expected() { return "struct " + std::string(desc.name); }

  // Members are written in description order. Only members that hold a value, or are not
  // omitted_when_absent, are written.
  static void write(std::string& out, const T& v) {
    out.push_back('{');
    std::apply(
        [&](const auto&... fields) {
          // One flag shared by reference across the fold places commas only between written
          // members. If every member is omitted, the result is "{}".
          bool first = true;
          ((write_member(out, v, fields, first)), ...);
        },
        desc.fields);
    out.push_back('}');
  }

  // The array form lists members by position, in description order.
  static bool read(Reader& r, T& v) {
    const auto c = r.peek();
    if (c == '{') return read_object(r, v);
    if (c == '[') return read_array(r, v);
    return r.invalid_type(expected());
  }

 private:
  template <class F>
  static void write_member(std::string& out, const T& v, const F& f, bool& first) {
    const auto& value = v.*(f.member);
    using M = std::remove_cvref_t<decltype(value)>;
    if constexpr (IsOptional<M>::value) {
      // An optional without this flag is written as null when empty. Non-optional members skip
      // this test at compile time.
      if (f.omitted_when_absent && !value) return;
    }
    if (!first) out.push_back(',');
    first = false;
    write_string(out, f.name);
    out.push_back(':');
    Codec<M>::write(out, value);
  }

  template <class F>
  static bool read_member(Reader& r, T& v, const F& f) {
    using M = std::remove_cvref_t<decltype(v.*(f.member))>;
    return Codec<M>::read(r, v.*(f.member));
  }

  // Reads the member named `key`; `index` becomes its position, or kCount when no
  // member has that name (the value is then left for the caller to skip).
  template <std::size_t I = 0>
  static bool read_named(Reader& r, T& v, std::string_view key, std::size_t& index,
                         std::bitset<64>& seen) {
    // Unrolled at compile time into one name comparison per member, in description order.
    if constexpr (I == kCount) {
      index = kCount;
      return true;
    } else {
      const auto& f = std::get<I>(desc.fields);
      if (f.name != key) return read_named<I + 1>(r, v, key, index, seen);
      index = I;
      // Checked before the value is read, so {"calls":1,"calls":2} fails on the second key without
      // reading 2.
      if (seen[I]) return r.fail("duplicate field `" + std::string(f.name) + "`");
      seen[I] = true;
      return read_member(r, v, f);
    }
  }

  template <std::size_t I = 0>
  static bool check_missing(Reader& r, T& v, const std::bitset<64>& seen) {
    if constexpr (I == kCount) {
      return true;
    } else {
      const auto& f = std::get<I>(desc.fields);
      using M = std::remove_cvref_t<decltype(v.*(f.member))>;
      // Unseen optionals are reset even if the record held a value before. Unseen defaulted
      // members keep whatever the record held.
      if (!seen[I] && !f.defaulted) {
        if constexpr (IsOptional<M>::value) {
          (v.*(f.member)).reset();
        } else {
          return r.fail("missing field `" + std::string(f.name) + "`");
        }
      }
      return check_missing<I + 1>(r, v, seen);
    }
  }

  static bool read_object(Reader& r, T& v) {
    if (!r.begin_object()) return false;
    std::bitset<64> seen;
    bool first = true;
    while (true) {
      std::string_view key;
      bool done = false;
      if (!r.next_key(first, key, done)) return false;
      if (done) break;
      std::size_t index = kCount;
      if (!read_named(r, v, key, index, seen)) return false;
      // The value of an unknown key is skipped rather than refused.
      if (index == kCount && !r.skip_value()) return false;
    }
    // Runs only after the closing brace, so a missing member is reported after every present one
    // has been read.
    return check_missing(r, v, seen);
  }

  template <std::size_t I = 0>
  static bool read_elements(Reader& r, T& v, bool& first, bool& ended) {
    if constexpr (I == kCount) {
      return true;
    } else {
      const auto& f = std::get<I>(desc.fields);
      if (!ended) {
        bool done = false;
        if (!r.next_element(first, done)) return false;
        ended = done;
        if (!ended) {
          if (!read_member(r, v, f)) return false;
          return read_elements<I + 1>(r, v, first, ended);
        }
      }
      // For CostRow, ["a"] stops at I = 1: invalid length 1, expected struct CostRow with 3
      // elements.
      if (!f.defaulted) {
        return r.fail("invalid length " + std::to_string(I) + ", expected " + expected() +
                      " with " + std::to_string(kCount) + " elements");
      }
      return read_elements<I + 1>(r, v, first, ended);
    }
  }

  static bool read_array(Reader& r, T& v) {
    if (!r.begin_array()) return false;
    bool first = true;
    bool ended = false;
    if (!read_elements(r, v, first, ended)) return false;
    if (ended) return true;
    bool done = false;
    if (!r.next_element(first, done)) return false;
    // For CostRow, ["a",1,2.0,true] has a fourth element after all three members and fails here.
    if (!done) return r.fail_at_next("trailing characters");
    return true;
  }
};

// ---- Documents

// The compact JSON text of a record, list or value.
template <class T>
std::string to_json(const T& value) {
  std::string out;
  Codec<T>::write(out, value);
  return out;
}

// Reads one document: a value of type T followed by nothing but white space.
template <class T>
bool read_document(std::string_view text, T& out, ReadError& error) {
  Reader reader(text);
  if (Codec<T>::read(reader, out) && reader.finish()) return true;
  error = reader.error();
  return false;
}

// As above, with a failure as the error the user sees ("Invalid response: …").
template <class T>
Result<T> parse_document(std::string_view text) {
  // Starts default-constructed, so defaulted members that are missing come out with their default
  // values.
  T out{};
  ReadError error;
  if (!read_document(text, out, error)) return unexpected(AppError::invalid_response(error.text()));
  return out;
}

// Whether every float of a record, list or value is finite. A float that is not finite
// is written as null, which its reader then refuses.
template <class T>
bool all_finite(const T& value) {
  // Recurses by type. Strings, booleans, integers and enumerations fall to the last branch and
  // count as finite.
  if constexpr (std::is_same_v<T, double>) {
    return std::isfinite(value);
  } else if constexpr (std::is_same_v<T, Value>) {
    return is_finite_value(value);
  } else if constexpr (IsOptional<T>::value) {
    return !value || all_finite(*value);
  } else if constexpr (IsVector<T>::value) {
    for (const auto& element : value) {
      if (!all_finite(element)) return false;
    }
    return true;
  } else if constexpr (DescribedRecord<T>) {
    return std::apply(
        [&](const auto&... fields) { return (all_finite(value.*(fields.member)) && ...); },
        describe(Tag<T>{}).fields);
  } else {
    return true;
  }
}

// The text of a document that is kept (in the database or the credential store) and
// read back later. Refuses a value that could not be read back.
template <class T>
Result<std::string> to_stored_document(const T& value) {
  // A NaN or infinity would reach to_json and be written as null, so it is refused before any text
  // is made.
  if (!all_finite(value)) {
    return unexpected(AppError::invalid_response("a number that is not finite can't be stored"));
  }
  return to_json(value);
}

}  // namespace korvanta::json
