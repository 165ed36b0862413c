#include "korvanta/json/reader.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "korvanta/json/writer.hpp"

namespace korvanta::json {

std::string ReadError::text() const {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0.
std::size_t utf8_sequence_length(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;   // no overlong forms
    if (b0 == 0xED) high = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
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
  if (whole != "0") {
    magnitude = static_cast<long long>(whole.size()) - 1;
  } else {
    const auto fraction =
        point == std::string_view::npos ? std::string_view{} : mantissa.substr(point + 1);
    const auto first = fraction.find_first_not_of('0');
    if (first == std::string_view::npos) return true;  // zero
    magnitude = -static_cast<long long>(first) - 1;
  }
  if (e == std::string_view::npos) return magnitude < 0;
  auto digits = text.substr(e + 1);
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  long long exponent = 0;
  if (std::from_chars(digits.data(), digits.data() + digits.size(), exponent).ec != std::errc()) {
    return negative;  // an exponent too long to hold decides on its own
  }
  return magnitude + (negative ? -exponent : exponent) < 0;
}

}  // namespace

std::optional<char> Reader::peek() {
  while (pos_ < input_.size() && is_space(input_[pos_])) ++pos_;
  if (pos_ >= input_.size()) return std::nullopt;
  return input_[pos_];
}

bool Reader::fail_at(std::size_t pos, std::string message) {
  if (error_) return false;
  ReadError error;
  error.message = std::move(message);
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

bool Reader::parse_string_into(std::string& out) {
  out.clear();
  while (true) {
    std::size_t run = pos_;
    while (run < input_.size()) {
      const auto c = static_cast<unsigned char>(input_[run]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++run;
    }
    out.append(input_.substr(pos_, run - pos_));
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
      const auto length = utf8_sequence_length(input_.substr(pos_));
      if (length == 0) return fail_at_next("invalid unicode code point");
      out.append(input_.substr(pos_, length));
      pos_ += length;
      continue;
    }
    // An escape.
    ++pos_;
    if (pos_ >= input_.size()) return fail("EOF while parsing a string");
    const char e = input_[pos_];
    switch (e) {
      case '"':
        out.push_back('"');
        ++pos_;
        continue;
      case '\\':
        out.push_back('\\');
        ++pos_;
        continue;
      case '/':
        out.push_back('/');
        ++pos_;
        continue;
      case 'b':
        out.push_back('\b');
        ++pos_;
        continue;
      case 'f':
        out.push_back('\f');
        ++pos_;
        continue;
      case 'n':
        out.push_back('\n');
        ++pos_;
        continue;
      case 'r':
        out.push_back('\r');
        ++pos_;
        continue;
      case 't':
        out.push_back('\t');
        ++pos_;
        continue;
      case 'u':
        break;
      default:
        return fail_at_next("invalid escape");
    }
    ++pos_;
    auto read_hex4 = [this](std::uint32_t& unit) {
      unit = 0;
      for (int i = 0; i < 4; ++i) {
        if (pos_ >= input_.size()) return fail("EOF while parsing a string");
        const int h = hex_value(input_[pos_]);
        if (h < 0) return fail_at_next("invalid escape");
        unit = unit * 16 + static_cast<std::uint32_t>(h);
        ++pos_;
      }
      return true;
    };
    std::uint32_t unit = 0;
    if (!read_hex4(unit)) return false;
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
    append_utf8(out, unit);
  }
}

bool Reader::parse_keyword(std::string_view rest, std::string_view /*what*/) {
  for (char expected : rest) {
    if (pos_ >= input_.size()) return fail("EOF while parsing a value");
    if (input_[pos_] != expected) return fail_at_next("expected ident");
    ++pos_;
  }
  return true;
}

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
  const auto result = std::from_chars(first, last, out, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Too small underflows to zero; too large is refused rather than read as infinity,
    // which could never be written back.
    if (!below_one(number.text)) return fail("number out of range");
    out = number.negative ? -0.0 : 0.0;
    return true;
  }
  if (result.ec != std::errc() || !std::isfinite(out)) return fail("number out of range");
  return true;
}

bool Reader::describe_next(std::string& description) {
  const auto c = peek();
  if (!c) return fail("EOF while parsing a value");
  switch (*c) {
    case 'n':
      ++pos_;
      if (!parse_keyword("ull", "null")) return false;
      description = "null";
      return true;
    case 't':
      ++pos_;
      if (!parse_keyword("rue", "true")) return false;
      description = "boolean `true`";
      return true;
    case 'f':
      ++pos_;
      if (!parse_keyword("alse", "false")) return false;
      description = "boolean `false`";
      return true;
    case '"': {
      ++pos_;
      if (!parse_string_into(scratch_)) return false;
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
    return parse_string_into(out);
  }
  return invalid_type(expected);
}

bool Reader::read_bool(bool& out, std::string_view expected) {
  const auto c = peek();
  if (c == 't') {
    ++pos_;
    out = true;
    return parse_keyword("rue", "true");
  }
  if (c == 'f') {
    ++pos_;
    out = false;
    return parse_keyword("alse", "false");
  }
  return invalid_type(expected);
}

bool Reader::read_signed(std::int64_t& out, std::int64_t min, std::int64_t max,
                         std::string_view expected) {
  const auto c = peek();
  if (!c || !(*c == '-' || is_digit(*c))) return invalid_type(expected);
  const std::size_t start = pos_;
  Number number;
  if (!scan_number(number)) return false;
  if (!number.integer) {
    pos_ = start;
    return invalid_type(expected);
  }
  std::int64_t value = 0;
  const auto result =
      std::from_chars(number.text.data(), number.text.data() + number.text.size(), value);
  if (result.ec != std::errc() || value < min || value > max) {
    return invalid_integer(number.text, expected);
  }
  out = value;
  return true;
}

bool Reader::read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected) {
  const auto c = peek();
  if (!c || !(*c == '-' || is_digit(*c))) return invalid_type(expected);
  const std::size_t start = pos_;
  Number number;
  if (!scan_number(number)) return false;
  if (!number.integer) {
    pos_ = start;
    return invalid_type(expected);
  }
  if (number.negative) {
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
  if (!c || !(*c == '-' || is_digit(*c))) return invalid_type(expected);
  Number number;
  if (!scan_number(number)) return false;
  return number_to_double(number, out);
}

bool Reader::take_null(bool& was_null) {
  was_null = false;
  if (peek() != 'n') return !failed();
  ++pos_;
  if (!parse_keyword("ull", "null")) return false;
  was_null = true;
  return true;
}

bool Reader::next_key(bool& first, std::string_view& key, bool& done) {
  done = false;
  auto c = peek();
  if (!c) return fail("EOF while parsing an object");
  if (*c == '}') {
    ++pos_;
    --depth_;
    done = true;
    return true;
  }
  if (!first) {
    if (*c != ',') return fail_at_next("expected `,` or `}`");
    ++pos_;
    c = peek();
    if (!c) return fail("EOF while parsing an object");
    if (*c == '}') return fail_at_next("trailing comma");
  }
  if (*c != '"') return fail_at_next("key must be a string");
  ++pos_;
  if (!parse_string_into(key_buffer_)) return false;
  c = peek();
  if (!c) return fail("EOF while parsing an object");
  if (*c != ':') return fail_at_next("expected `:`");
  ++pos_;
  first = false;
  key = key_buffer_;
  return true;
}

bool Reader::next_element(bool& first, bool& done) {
  done = false;
  auto c = peek();
  if (!c) return fail("EOF while parsing a list");
  if (*c == ']') {
    ++pos_;
    --depth_;
    done = true;
    return true;
  }
  if (!first) {
    if (*c != ',') return fail_at_next("expected `,` or `]`");
    ++pos_;
    c = peek();
    if (!c) return fail("EOF while parsing a list");
    if (*c == ']') return fail_at_next("trailing comma");
  }
  first = false;
  return true;
}

bool Reader::read_value(Value& out) {
  const auto c = peek();
  if (!c) return fail("EOF while parsing a value");
  switch (*c) {
    case 'n':
      ++pos_;
      out = Value(nullptr);
      return parse_keyword("ull", "null");
    case 't':
    case 'f': {
      bool b = false;
      if (!read_bool(b, "a boolean")) return false;
      out = Value(b);
      return true;
    }
    case '"': {
      std::string text;
      ++pos_;
      if (!parse_string_into(text)) return false;
      out = Value(std::move(text));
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
        if (!read_value(element)) return false;
        array.push_back(std::move(element));
      }
      out = Value(std::move(array));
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
        std::string name(key);
        Value member;
        if (!read_value(member)) return false;
        object.insert_or_assign(std::move(name), std::move(member));
      }
      out = Value(std::move(object));
      return true;
    }
    default:
      break;
  }
  if (*c == '-' || is_digit(*c)) {
    Number number;
    if (!scan_number(number)) return false;
    const char* first = number.text.data();
    const char* last = first + number.text.size();
    if (number.integer) {
      if (number.negative) {
        std::int64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc()) {
          out = Value(value);
          return true;
        }
      } else {
        std::uint64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc()) {
          out = Value(value);
          return true;
        }
      }
    }
    double value = 0;
    if (!number_to_double(number, value)) return false;
    out = Value(value);
    return true;
  }
  return fail_at_next("expected value");
}

bool Reader::skip_value() {
  const auto c = peek();
  if (!c) return fail("EOF while parsing a value");
  switch (*c) {
    case 'n':
      ++pos_;
      return parse_keyword("ull", "null");
    case 't':
      ++pos_;
      return parse_keyword("rue", "true");
    case 'f':
      ++pos_;
      return parse_keyword("alse", "false");
    case '"':
      ++pos_;
      return parse_string_into(scratch_);
    case '[': {
      if (!begin_array()) return false;
      bool first = true;
      while (true) {
        bool done = false;
        if (!next_element(first, done)) return false;
        if (done) return true;
        if (!skip_value()) return false;
      }
    }
    case '{': {
      if (!begin_object()) return false;
      bool first = true;
      while (true) {
        std::string_view key;
        bool done = false;
        if (!next_key(first, key, done)) return false;
        if (done) return true;
        if (!skip_value()) return false;
      }
    }
    default:
      break;
  }
  if (*c == '-' || is_digit(*c)) {
    Number number;
    if (!scan_number(number)) return false;
    if (number.integer) return true;
    double ignored = 0;
    return number_to_double(number, ignored);
  }
  return fail_at_next("expected value");
}

bool Reader::finish() {
  if (failed()) return false;
  if (peek()) return fail_at_next("trailing characters");
  return true;
}

bool read_value_document(std::string_view text, Value& out, ReadError& error) {
  Reader reader(text);
  if (reader.read_value(out) && reader.finish()) return true;
  error = reader.error();
  return false;
}

}  // namespace korvanta::json
