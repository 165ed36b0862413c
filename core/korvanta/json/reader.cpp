/*
 * Reads JSON strictly from text held in place, moving one index forward and keeping the first
 * error with its line and column. Callers drive it step by step: peek shows the next byte, the
 * read_* calls take scalars, and begin_object/begin_array with next_key/next_element walk
 * containers while a depth counter limits nesting. read_or_skip either builds a whole Value or
 * only checks it. Every failure goes through fail_at, so once an error is kept, later failures
 * leave it untouched, and finish then confirms that only white space remains.
 */
#include "korvanta/json/reader.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "korvanta/json/utf8.hpp"
#include "korvanta/json/writer.hpp"

namespace korvanta::json {

std::string ReadError::text() const {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

namespace {

// Only the four JSON white-space bytes count; other control bytes are not skipped.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Encodes one code point as 1 to 4 UTF-8 bytes: U+00E9 becomes 0xC3 0xA9, and U+1F600 becomes four
// bytes starting with 0xF0.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Whether a well-formed JSON number (not zero) is below 1 in magnitude, judged from its
// digits and exponent alone.
bool below_one(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  const auto e = text.find_first_of("eE");
  const auto mantissa = text.substr(0, e);
  const auto point = mantissa.find('.');
  const auto whole = mantissa.substr(0, point);
  // The decimal exponent of the first significant digit, before the written exponent.
  long long magnitude = 0;
  // For "123.4" the whole part has 3 digits, so the first digit stands at 10^2; for "0.00123" two
  // zeros follow the point, so it stands at 10^-3.
  if (whole != "0") {
    magnitude = static_cast<long long>(whole.size()) - 1;
  } else {
    const auto fraction =
        point == std::string_view::npos ? std::string_view{} : mantissa.substr(point + 1);
    const auto first = fraction.find_first_not_of('0');
    if (first == std::string_view::npos) return true;  // zero
    magnitude = -static_cast<long long>(first) - 1;
  }
  // Without an exponent the magnitude alone decides: "0.05" has magnitude -2 and is below one.
  if (e == std::string_view::npos) return magnitude < 0;
  auto digits = text.substr(e + 1);
  // Worked: "123e-5" has magnitude 2 and a negative exponent 5 > 2, so it is below one;
  // "0.00123e3" has magnitude -3 and 3 < 3 is false, so 1.23 is not.
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  long long exponent = 0;
  if (std::from_chars(digits.data(), digits.data() + digits.size(), exponent).ec != std::errc()) {
    return negative;  // an exponent too long to hold decides on its own
  }
  // magnitude + (±exponent) < 0, compared without adding: the magnitude is bounded by the
  // length of the text, the exponent can be anything a long long holds.
  return negative ? exponent > magnitude : exponent < -magnitude;
}

}  // namespace

// Leaves pos_ on the byte it returns, so callers take that byte with ++pos_; peek itself never
// fails.
std::optional<char> Reader::peek() {
  while (pos_ < input_.size() && is_space(input_[pos_])) ++pos_;
  if (pos_ >= input_.size()) return std::nullopt;
  return input_[pos_];
}

bool Reader::fail_at(std::size_t pos, std::string message) {
  // The first error wins: a later failure returns false without replacing it, so the kept message
  // names the first cause.
  if (error_) return false;
  ReadError error;
  error.message = std::move(message);
  // Lines are counted by scanning from the start of the input, and because of the check above this
  // runs at most once per reader.
  if (pos > input_.size()) pos = input_.size();
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < pos; ++i) {
    if (input_[i] == '\n') {
      ++error.line;
      line_start = i + 1;
    }
  }
  error.column = pos - line_start;
  error_ = std::move(error);
  return false;
}

bool Reader::fail(std::string message) { return fail_at(pos_, std::move(message)); }
bool Reader::fail_at_next(std::string message) { return fail_at(pos_ + 1, std::move(message)); }

bool Reader::enter() {
  // The counter rises before the check, so the 128th open level fails and 127 levels are accepted;
  // next_item lowers the counter again when a container closes.
  if (++depth_ >= kMaxDepth) return fail("recursion limit exceeded");
  return true;
}

bool Reader::begin_object() {
  ++pos_;
  return enter();
}

bool Reader::begin_array() {
  ++pos_;
  return enter();
}

bool Reader::parse_string_into(std::string* out) {
  // Clearing first means a failed read leaves out holding only the part decoded so far.
  if (out != nullptr) out->clear();
  while (true) {
    // Copies runs of plain printable ASCII in one append; the run stops at a quote, a backslash, a
    // control byte or a byte of 0x80 and above, and the code below handles those one at a time.
    std::size_t run = pos_;
    while (run < input_.size()) {
      const auto c = static_cast<unsigned char>(input_[run]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++run;
    }
    if (out != nullptr) out->append(input_.substr(pos_, run - pos_));
    pos_ = run;
    if (pos_ >= input_.size()) return fail("EOF while parsing a string");
    const auto c = static_cast<unsigned char>(input_[pos_]);
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c < 0x20) {
      return fail_at_next("control character (\\u0000-\\u001F) found while parsing a string");
    }
    if (c >= 0x80) {
      // Multi-byte UTF-8 is checked with utf8_sequence_length and copied unchanged; a length of 0
      // means the bytes are not valid.
      const auto length = utf8_sequence_length(input_.substr(pos_));
      if (length == 0) return fail_at_next("invalid unicode code point");
      if (out != nullptr) out->append(input_.substr(pos_, length));
      pos_ += length;
      continue;
    }
    // An escape.
    ++pos_;
    if (pos_ >= input_.size()) return fail("EOF while parsing a string");
    const char e = input_[pos_];
    if (e != 'u') {
      char decoded = 0;
      switch (e) {
        case '"':
        case '\\':
        case '/':
          decoded = e;
          break;
        case 'b':
          decoded = '\b';
          break;
        case 'f':
          decoded = '\f';
          break;
        case 'n':
          decoded = '\n';
          break;
        case 'r':
          decoded = '\r';
          break;
        case 't':
          decoded = '\t';
          break;
        default:
          return fail_at_next("invalid escape");
      }
      if (out != nullptr) out->push_back(decoded);
      ++pos_;
      continue;
    }
    ++pos_;
    auto read_hex4 = [this](std::uint32_t& unit) {
      unit = 0;
      for (int i = 0; i < 4; ++i) {
        if (pos_ >= input_.size()) return fail("EOF while parsing a string");
        const int h = hex_value(input_[pos_]);
        if (h < 0) return fail_at_next("invalid escape");
        // Four hex digits make one UTF-16 unit, e.g. "00e9" gives 0xE9.
        unit = unit * 16 + static_cast<std::uint32_t>(h);
        ++pos_;
      }
      return true;
    };
    std::uint32_t unit = 0;
    if (!read_hex4(unit)) return false;
    // A low surrogate may only follow a high one, so one that comes first is refused.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("lone trailing surrogate in hex escape");
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (pos_ + 1 >= input_.size() && pos_ < input_.size() && input_[pos_] == '\\') {
        return fail("EOF while parsing a string");
      }
      if (pos_ + 1 >= input_.size() || input_[pos_] != '\\' || input_[pos_ + 1] != 'u') {
        if (pos_ >= input_.size()) return fail("EOF while parsing a string");
        return fail("lone leading surrogate in hex escape");
      }
      pos_ += 2;
      std::uint32_t low = 0;
      if (!read_hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    if (out != nullptr) append_utf8(*out, unit);
  }
}

bool Reader::take_keyword(std::string_view word) {
  for (char expected : word) {
    if (pos_ >= input_.size()) return fail("EOF while parsing a value");
    // Called only after peek showed the first letter, so a mismatch later in the word, as in
    // "nulx", reports the byte that differs.
    if (input_[pos_] != expected) return fail_at_next("expected ident");
    ++pos_;
  }
  return true;
}

// Follows the JSON number grammar without converting: an optional minus, then 0 or a digit run
// with no leading zero, then an optional fraction and an optional exponent, each needing at least
// one digit. pos_ ends just after the number, and its text is kept as a view.
bool Reader::scan_number(Number& number) {
  const std::size_t start = pos_;
  number = Number{};
  number.integer = true;
  auto at_end = [this] { return pos_ >= input_.size(); };
  if (input_[pos_] == '-') {
    number.negative = true;
    ++pos_;
  }
  if (at_end()) return fail("EOF while parsing a value");
  // A leading zero may not be followed by more digits, so "01" fails while "0.1" and "0e5" pass.
  if (input_[pos_] == '0') {
    ++pos_;
    if (!at_end() && is_digit(input_[pos_])) return fail_at_next("invalid number");
  } else if (is_digit(input_[pos_])) {
    while (!at_end() && is_digit(input_[pos_])) ++pos_;
  } else {
    return fail_at_next("invalid number");
  }
  if (!at_end() && input_[pos_] == '.') {
    number.integer = false;
    ++pos_;
    if (at_end()) return fail("EOF while parsing a value");
    if (!is_digit(input_[pos_])) return fail_at_next("invalid number");
    while (!at_end() && is_digit(input_[pos_])) ++pos_;
  }
  if (!at_end() && (input_[pos_] == 'e' || input_[pos_] == 'E')) {
    number.integer = false;
    ++pos_;
    if (!at_end() && (input_[pos_] == '+' || input_[pos_] == '-')) ++pos_;
    if (at_end()) return fail("EOF while parsing a value");
    if (!is_digit(input_[pos_])) return fail_at_next("invalid number");
    while (!at_end() && is_digit(input_[pos_])) ++pos_;
  }
  number.text = input_.substr(start, pos_ - start);
  return true;
}

bool Reader::number_to_double(const Number& number, double& out) {
  out = 0.0;
  const char* first = number.text.data();
  const char* last = first + number.text.size();
  // Parses exactly the text scan_number took; from_chars reports a result too large or too small
  // for a double as out of range.
  const auto result = std::from_chars(first, last, out, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Too small underflows to zero; too large is refused rather than read as infinity,
    // which could never be written back.
    if (!below_one(number.text)) return fail("number out of range");
    // The sign of an underflowing number is kept: "-1e-400" reads as -0.0.
    out = number.negative ? -0.0 : 0.0;
    return true;
  }
  if (result.ec != std::errc() || !std::isfinite(out)) return fail("number out of range");
  return true;
}

// Used only to build error messages: it takes the value's first token (a whole scalar, or just the
// opening bracket of a container) and describes it, e.g. "integer `42`" or "sequence".
bool Reader::describe_next(std::string& description) {
  const auto c = peek();
  if (!c) return fail("EOF while parsing a value");
  switch (*c) {
    case 'n':
      if (!take_keyword("null")) return false;
      description = "null";
      return true;
    case 't':
      if (!take_keyword("true")) return false;
      description = "boolean `true`";
      return true;
    case 'f':
      if (!take_keyword("false")) return false;
      description = "boolean `false`";
      return true;
    case '"': {
      ++pos_;
      // scratch_ is a buffer of its own, so describing a string does not overwrite a key held in
      // key_buffer_.
      if (!parse_string_into(&scratch_)) return false;
      description = "string ";
      write_string(description, scratch_);
      return true;
    }
    case '[':
      description = "sequence";
      ++pos_;
      return true;
    case '{':
      description = "map";
      ++pos_;
      return true;
    default:
      break;
  }
  if (*c == '-' || is_digit(*c)) {
    Number number;
    if (!scan_number(number)) return false;
    if (number.integer) {
      description = "integer `" + std::string(number.text) + "`";
      return true;
    }
    double value = 0;
    if (!number_to_double(number, value)) return false;
    description = "floating point `";
    write_float(description, value);
    description += "`";
    return true;
  }
  return fail_at_next("expected value");
}

bool Reader::invalid_type(std::string_view expected) {
  std::string found;
  if (!describe_next(found)) return false;
  return fail("invalid type: " + found + ", expected " + std::string(expected));
}

bool Reader::invalid_integer(std::string_view text, std::string_view expected) {
  return fail("invalid value: integer `" + std::string(text) + "`, expected " +
              std::string(expected));
}

bool Reader::read_string(std::string& out, std::string_view expected) {
  const auto c = peek();
  if (c == '"') {
    ++pos_;
    return parse_string_into(&out);
  }
  return invalid_type(expected);
}

bool Reader::read_bool(bool& out, std::string_view expected) {
  const auto c = peek();
  if (c == 't') {
    out = true;
    return take_keyword("true");
  }
  if (c == 'f') {
    out = false;
    return take_keyword("false");
  }
  return invalid_type(expected);
}

bool Reader::scan_integer(Number& number, std::string_view expected) {
  const auto c = peek();
  if (!c || !(*c == '-' || is_digit(*c))) return invalid_type(expected);
  const std::size_t start = pos_;
  if (!scan_number(number)) return false;
  if (!number.integer) {
    // Rewinds to the number's start so that invalid_type describes the whole number as a floating
    // point value.
    pos_ = start;
    return invalid_type(expected);
  }
  return true;
}

bool Reader::read_signed(std::int64_t& out, std::int64_t min, std::int64_t max,
                         std::string_view expected) {
  Number number;
  if (!scan_integer(number, expected)) return false;
  std::int64_t value = 0;
  const auto result =
      std::from_chars(number.text.data(), number.text.data() + number.text.size(), value);
  // A value too large for 64 bits fails in from_chars and is reported with its text, the same way
  // as one outside min..max.
  if (result.ec != std::errc() || value < min || value > max) {
    return invalid_integer(number.text, expected);
  }
  out = value;
  return true;
}

bool Reader::read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected) {
  Number number;
  if (!scan_integer(number, expected)) return false;
  if (number.negative) {
    // "-0" is the one negative text accepted, read as zero; any other minus is refused without
    // parsing.
    if (number.text == "-0") {
      out = 0;
      return true;
    }
    return invalid_integer(number.text, expected);
  }
  std::uint64_t value = 0;
  const auto result =
      std::from_chars(number.text.data(), number.text.data() + number.text.size(), value);
  if (result.ec != std::errc() || value > max) return invalid_integer(number.text, expected);
  out = value;
  return true;
}

bool Reader::read_float(double& out, std::string_view expected) {
  const auto c = peek();
  // Integers are accepted here too and read as doubles.
  if (!c || !(*c == '-' || is_digit(*c))) return invalid_type(expected);
  Number number;
  if (!scan_number(number)) return false;
  return number_to_double(number, out);
}

bool Reader::take_null(bool& was_null) {
  was_null = false;
  // Finding no null is not a failure; the result is false only when an earlier step already
  // failed.
  if (peek() != 'n') return !failed();
  if (!take_keyword("null")) return false;
  was_null = true;
  return true;
}

bool Reader::next_item(char close, bool& first, bool& done) {
  const char* eof = close == '}' ? "EOF while parsing an object" : "EOF while parsing a list";
  done = false;
  auto c = peek();
  if (!c) return fail(eof);
  // A closing bracket ends the container and undoes the level counted by begin_*; it is accepted
  // right after the opening one, so [] and {} read as empty.
  if (*c == close) {
    ++pos_;
    --depth_;
    done = true;
    return true;
  }
  // Every item after the first needs a comma, and a comma must not be followed by the closing
  // bracket: "[1,]" fails with trailing comma.
  if (!first) {
    if (*c != ',')
      return fail_at_next(close == '}' ? "expected `,` or `}`" : "expected `,` or `]`");
    ++pos_;
    c = peek();
    if (!c) return fail(eof);
    if (*c == close) return fail_at_next("trailing comma");
  }
  first = false;
  return true;
}

bool Reader::next_element(bool& first, bool& done) { return next_item(']', first, done); }

bool Reader::next_key(bool& first, std::string_view& key, bool& done) {
  if (!next_item('}', first, done)) return false;
  if (done) return true;
  if (peek() != '"') return fail_at_next("key must be a string");
  ++pos_;
  if (!parse_string_into(&key_buffer_)) return false;
  const auto c = peek();
  if (!c) return fail("EOF while parsing an object");
  if (*c != ':') return fail_at_next("expected `:`");
  ++pos_;
  // key views key_buffer_, which the next next_key call overwrites.
  key = key_buffer_;
  return true;
}

bool Reader::read_value(Value& out) { return read_or_skip(&out); }

bool Reader::skip_value() { return read_or_skip(nullptr); }

bool Reader::read_or_skip(Value* out) {
  const auto c = peek();
  if (!c) return fail("EOF while parsing a value");
  switch (*c) {
    case 'n':
      if (out != nullptr) *out = Value(nullptr);
      return take_keyword("null");
    case 't':
      if (out != nullptr) *out = Value(true);
      return take_keyword("true");
    case 'f':
      if (out != nullptr) *out = Value(false);
      return take_keyword("false");
    case '"': {
      ++pos_;
      if (out == nullptr) return parse_string_into(nullptr);
      std::string text;
      if (!parse_string_into(&text)) return false;
      *out = Value(std::move(text));
      return true;
    }
    case '[': {
      if (!begin_array()) return false;
      Value::Array array;
      bool first = true;
      while (true) {
        bool done = false;
        if (!next_element(first, done)) return false;
        if (done) break;
        Value element;
        // Skipping passes null down, so a skipped subtree builds no values but is still checked in
        // full.
        if (!read_or_skip(out != nullptr ? &element : nullptr)) return false;
        if (out != nullptr) array.push_back(std::move(element));
      }
      if (out != nullptr) *out = Value(std::move(array));
      return true;
    }
    case '{': {
      if (!begin_object()) return false;
      Value::Object object;
      bool first = true;
      while (true) {
        std::string_view key;
        bool done = false;
        if (!next_key(first, key, done)) return false;
        if (done) break;
        if (out == nullptr) {
          if (!read_or_skip(nullptr)) return false;
          continue;
        }
        std::string name(key);
        Value member;
        if (!read_or_skip(&member)) return false;
        // With a repeated key the later member replaces the earlier one: {"a":1,"a":2} keeps 2.
        object.insert_or_assign(std::move(name), std::move(member));
      }
      if (out != nullptr) *out = Value(std::move(object));
      return true;
    }
    default:
      break;
  }
  if (*c != '-' && !is_digit(*c)) return fail_at_next("expected value");
  Number number;
  if (!scan_number(number)) return false;
  // Negative integers try int64 and all others uint64; one that overflows its type falls through
  // to a double, e.g. 18446744073709551616 (2^64).
  if (number.integer) {
    // Integers that fit 64 bits stay integers; longer ones are read as floats.
    const char* first = number.text.data();
    const char* last = first + number.text.size();
    if (number.negative) {
      std::int64_t value = 0;
      if (std::from_chars(first, last, value).ec == std::errc()) {
        if (out != nullptr) *out = Value(value);
        return true;
      }
    } else {
      std::uint64_t value = 0;
      if (std::from_chars(first, last, value).ec == std::errc()) {
        if (out != nullptr) *out = Value(value);
        return true;
      }
    }
  }
  double value = 0;
  if (!number_to_double(number, value)) return false;
  if (out != nullptr) *out = Value(value);
  return true;
}

bool Reader::finish() {
  // Keeps an earlier error instead of reporting trailing characters over it.
  if (failed()) return false;
  if (peek()) return fail_at_next("trailing characters");
  return true;
}

// Uses a fresh Reader per document; error is written only on failure.
bool read_value_document(std::string_view text, Value& out, ReadError& error) {
  Reader reader(text);
  if (reader.read_value(out) && reader.finish()) return true;
  error = reader.error();
  return false;
}

}  // namespace korvanta::json
