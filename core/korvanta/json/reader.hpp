#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvanta/json/value.hpp"

namespace korvanta::json {

// A reading failure: the message and where the reader stopped (line from 1, column in
// bytes from the start of that line).
struct ReadError {
  std::string message;
  std::size_t line = 1;
  std::size_t column = 0;

  // "{message} at line {line} column {column}"
  std::string text() const;
  friend bool operator==(const ReadError&, const ReadError&) = default;
};

// A strict, single-pass JSON reader over text in place. Every reading step returns
// false on failure; the first failure is kept and every later step fails too.
class Reader {
 public:
  static constexpr int kMaxDepth = 128;  // a value nested this deep is refused

  explicit Reader(std::string_view input) : input_(input) {}

  bool failed() const { return error_.has_value(); }
  const ReadError& error() const { return *error_; }

  // Skips white space and returns the next byte without taking it; nullopt at the end.
  std::optional<char> peek();

  // Fails with `message` at the current position (just after the last byte taken).
  bool fail(std::string message);
  // Fails with `message` at the byte that peek() returned.
  bool fail_at_next(std::string message);

  // Scalars. When the next value is of another kind, they fail with the invalid-type
  // message naming `expected`.
  bool read_string(std::string& out, std::string_view expected);
  bool read_bool(bool& out, std::string_view expected);
  bool read_signed(std::int64_t& out, std::int64_t min, std::int64_t max,
                   std::string_view expected);
  bool read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected);
  bool read_float(double& out, std::string_view expected);
  // Takes a null if one comes next; tells whether it did.
  bool take_null(bool& was_null);
  // Any well-formed value.
  bool read_value(Value& out);
  // Any well-formed value, checked and dropped.
  bool skip_value();
  // Fails with the invalid-type message, describing the value that comes next.
  bool invalid_type(std::string_view expected);

  // Containers. begin_* takes the opening bracket (after peek() showed it) and counts a
  // level of nesting, which ends when next_key()/next_element() report `done`.
  bool begin_object();
  bool begin_array();

  // Object members: next_key() reads the next key and its colon, or takes the closing
  // brace and reports `done`. `first` starts true and is kept by the caller for the
  // object. The key stays valid until the next read.
  bool next_key(bool& first, std::string_view& key, bool& done);
  // Array elements: next_element() either stands before the next element or takes the
  // closing bracket and reports `done`.
  bool next_element(bool& first, bool& done);

  // After the outermost value: only white space may follow.
  bool finish();

 private:
  bool fail_at(std::size_t pos, std::string message);
  // Fails with "invalid value: integer `{text}`, expected {expected}".
  bool invalid_integer(std::string_view text, std::string_view expected);
  // After the opening quote was taken; decodes into `out`, or only checks when null.
  bool parse_string_into(std::string* out);
  // Takes true, false or null, whose first letter peek() showed.
  bool take_keyword(std::string_view word);
  struct Number {
    bool integer = false;  // no fraction, no exponent
    bool negative = false;
    std::string_view text;  // the number as written
  };
  bool scan_number(Number& number);
  // A number without fraction or exponent; any other value fails as the wrong type.
  bool scan_integer(Number& number, std::string_view expected);
  bool next_item(char close, bool& first, bool& done);
  // Reads a value into `out`, or only checks it when `out` is null.
  bool read_or_skip(Value* out);
  bool number_to_double(const Number& number, double& out);
  bool describe_next(std::string& description);
  bool enter();

  std::string_view input_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::optional<ReadError> error_;
  std::string key_buffer_;
  std::string scratch_;
};

// Reads a whole document holding one arbitrary value.
bool read_value_document(std::string_view text, Value& out, ReadError& error);

}  // namespace korvanta::json
