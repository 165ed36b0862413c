/*
 * Builds JSON text by appending to a caller's string. Strings get escapes and UTF-8 repair,
 * integers go through to_chars, and floats use a fixed layout of shortest digits. Arbitrary Values
 * go through a visitor whose arrays and objects recurse into write_value. Nothing already in out
 * is changed, so calls can follow one another to build one document.
 */
#include "korvanta/json/writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "korvanta/json/utf8.hpp"

namespace korvanta::json {

void write_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  // Bytes that need no escape extend the current run, which is copied in one piece. For a"b, "a"
  // is flushed at the quote, \" follows, and the tail b is appended after the loop.
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const auto length = utf8_sequence_length(text.substr(i));
      if (length > 0) {
        // Skips the rest of a well-formed multibyte sequence so it is copied as it is.
        i += length - 1;
        continue;
      }
    } else if (c >= 0x20 && c != '"' && c != '\\') {
      continue;
    }
    out.append(text.substr(run_start, i - run_start));
    run_start = i + 1;
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      default:
        if (c >= 0x80) {
          // A byte that is not part of well-formed UTF-8: written as U+FFFD, so the
          // text stays JSON that reads back.
          out.append("\xEF\xBF\xBD");
          break;
        }
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text.substr(run_start));
  out.push_back('"');
}

void write_integer(std::string& out, std::int64_t value) {
  // The longest int64, -9223372036854775808, takes 20 characters.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void write_unsigned(std::string& out, std::uint64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void write_float(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  // The sign is written first, so -0.0 comes out as "-0.0".
  if (std::signbit(value)) {
    out.push_back('-');
    value = -value;
  }
  if (value == 0.0) {
    out.append("0.0");
    return;
  }
  // Shortest round-trip digits in the form d[.ddd]e±XX.
  char buffer[40];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const auto e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  // from_chars does not accept a leading '+', so the exponent's '+' is stepped over.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);

  // 1.0 gives digits "1" and exponent 0, then "1.0". 123.45 gives "12345" and 2, split after three
  // digits into "123.45". 0.001 gives exponent -3, written as "0." plus "00" plus "1".
  if (exponent >= -5 && exponent <= 15) {
    if (exponent < 0) {
      out.append("0.");
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits);
      return;
    }
    const auto point = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= point) {
      out.append(digits);
      out.append(point - digits.size(), '0');
      out.append(".0");
    } else {
      out.append(digits, 0, point);
      out.push_back('.');
      out.append(digits, point);
    }
    return;
  }
  // 1.5e-7 gives digits "15" and exponent -7, written "1.5e-7" without the zero padding that
  // to_chars puts in its exponent.
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  write_integer(out, std::abs(exponent));
}

namespace {

// std::visit chooses one overload for each variant alternative. Object members come out in the
// map's ascending key order.
struct ValueWriter {
  std::string& out;
  void operator()(std::nullptr_t) const { out.append("null"); }
  void operator()(bool b) const { out.append(b ? "true" : "false"); }
  void operator()(std::int64_t i) const { write_integer(out, i); }
  void operator()(std::uint64_t u) const { write_unsigned(out, u); }
  void operator()(double d) const { write_float(out, d); }
  void operator()(const std::string& s) const { write_string(out, s); }
  void operator()(const Value::Array& array) const {
    out.push_back('[');
    bool first = true;
    for (const auto& element : array) {
      if (!first) out.push_back(',');
      first = false;
      write_value(out, element);
    }
    out.push_back(']');
  }
  void operator()(const Value::Object& object) const {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, member] : object) {
      if (!first) out.push_back(',');
      first = false;
      write_string(out, key);
      out.push_back(':');
      write_value(out, member);
    }
    out.push_back('}');
  }
};

}  // namespace

void write_value(std::string& out, const Value& value) {
  std::visit(ValueWriter{out}, value.data());
}

}  // namespace korvanta::json
