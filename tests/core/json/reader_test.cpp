/*
 * Drives the JSON reader over malformed and well-formed text, matching each refusal's exact
 * message with its line and column, and writes accepted values back with write_value to show how
 * escapes and numbers were decoded. The read_error helper gives "read" on success and the error
 * text otherwise. The number tests cover underflow to zero, refusal of overflow, exponents at the
 * edge of 64 bits and integers too large for 64 bits; the last tests cover the nesting limit and
 * the check made while skipping.
 */
#include "korvanta/json/reader.hpp"

#include <gtest/gtest.h>

#include "korvanta/json/writer.hpp"
#include "support/read_error.hpp"

namespace korvanta::json {
namespace {

std::string read_error(std::string_view text) { return support::read_error<Value>(text); }

TEST(MalformedJson, IsRefusedWithItsMessageAndPosition) {
  struct Case {
    std::string text;
    const char* message;
  };
  // The column counts the characters consumed on the line when the error is found, so empty text
  // fails at column 0 and "[1,2" at column 4; after a newline counting starts again at column 0 on
  // the next line.
  const std::vector<Case> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n  ", "EOF while parsing a value at line 2 column 2"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[01]", "invalid number at line 1 column 3"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"+1", "expected value at line 1 column 1"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"nul1", "expected ident at line 1 column 4"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
      {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 7"},
      {"\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1.5e999", "number out of range at line 1 column 8"},
      {"[1]\n x", "trailing characters at line 2 column 2"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"[\n  1,\n  ]", "trailing comma at line 3 column 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_error(c.text), c.message);
  }
}

TEST(WellFormedJson, ReadsWithWhiteSpaceAroundAndEscapesDecoded) {
  Value value;
  ReadError error;
  ASSERT_TRUE(
      read_value_document(" \t{\"k\\u00e9y\" : [ \"\\\"\\\\\\/\\b\\f\\n\\r\\t\\ud83d\\ude00\" ,"
                          " true , false , null , -0.5e-1 , 1E+2 ]}\r\n",
                          value, error))
      << error.text();
  std::string out;
  write_value(out, value);
  EXPECT_EQ(out,
            "{\"k\xc3\xa9y\":[\"\\\"\\\\/"
            "\\b\\f\\n\\r\\t\xf0\x9f\x98\x80\",true,false,null,-0.05,100.0]}");
}

TEST(WellFormedJson, TinyNumbersUnderflowToZeroButHugeOnesAreRefused) {
  Value value;
  ReadError error;
  const std::string tiny_fraction = "0." + std::string(400, '0') + "1";
  ASSERT_TRUE(read_value_document("[1e-400, -1e-400, 4.9e-324, 1e308, " + tiny_fraction +
                                      ", 1000e-402, 1e-99999999999999999999999]",
                                  value, error))
      << error.text();
  std::string out;
  write_value(out, value);
  // What is too small becomes zero with its sign kept, so -1e-400 gives -0.0, and 4.9e-324 reads
  // as the smallest subnormal, written back as 5e-324.
  EXPECT_EQ(out, "[0.0,-0.0,5e-324,1e+308,0.0,0.0,0.0]");
  // The error falls on the last character of the number: '[' is column 1, '1' column 2, the 400
  // zeros 3 to 402, '.' 403 and '5' 404.
  EXPECT_EQ(read_error("[1" + std::string(400, '0') + ".5]"),
            "number out of range at line 1 column 404");
  // A tiny mantissa does not save an exponent that is itself out of range; the 26 characters put
  // the error at column 26.
  EXPECT_EQ(read_error("0.001e99999999999999999999"), "number out of range at line 1 column 26");
  EXPECT_EQ(read_error("[1e309]"), "number out of range at line 1 column 6");
  EXPECT_EQ(read_error("123456789012345678901234567890e300"),
            "number out of range at line 1 column 34");
}

TEST(WellFormedJson, ExponentsAtTheEdgeOfSixtyFourBitsAreJudgedWithoutOverflow) {
  // A read value is written back; a refused one gives its message. As with 1e-400, what is
  // too small reads as zero and what is too large is refused.
  struct Case {
    std::string text;
    std::string written_or_error;
  };
  // 9223372036854775807 is the largest int64, so folding the mantissa's digits into it, as with
  // 10e..., would overflow a plain 64-bit sum; such values are still judged too large, too small
  // ones read as zero, and a zero mantissa gives 0.0 whatever the exponent.
  const std::vector<Case> cases = {
      {"10e9223372036854775807", "number out of range at line 1 column 22"},
      {"-10e9223372036854775807", "number out of range at line 1 column 23"},
      {"{\"cost\": 100e9223372036854775807}", "number out of range at line 1 column 32"},
      {"0.01e9223372036854775807", "number out of range at line 1 column 24"},
      {"1e9223372036854775807", "number out of range at line 1 column 21"},
      {"1e9223372036854775808", "number out of range at line 1 column 21"},
      {"0.01e-9223372036854775807", "0.0"},
      {"-0.01e-9223372036854775807", "-0.0"},
      {"10e-9223372036854775807", "0.0"},
      {"10e-9223372036854775808", "0.0"},
      {"0.0e9223372036854775807", "0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Value value;
    ReadError error;
    if (read_value_document(c.text, value, error)) {
      std::string out;
      write_value(out, value);
      EXPECT_EQ(out, c.written_or_error);
    } else {
      EXPECT_EQ(error.text(), c.written_or_error);
    }
  }
}

TEST(WellFormedJson, IntegersBeyondSixtyFourBitsBecomeFloats) {
  Value value;
  ReadError error;
  ASSERT_TRUE(
      read_value_document("[18446744073709551615, 18446744073709551616, "
                          "-9223372036854775808, -9223372036854775809]",
                          value, error));
  std::string out;
  write_value(out, value);
  // Integers up to the unsigned 64-bit maximum and down to the signed 64-bit minimum stay exact;
  // one step past either becomes a double.
  EXPECT_EQ(out,
            "[18446744073709551615,1.8446744073709552e+19,-9223372036854775808,"
            "-9.223372036854776e+18]");
}

TEST(Nesting, OneHundredTwentySevenLevelsReadAndOneHundredTwentyEightFail) {
  const auto nested = [](int levels, char open, char close) {
    return std::string(static_cast<std::size_t>(levels), open) +
           std::string(static_cast<std::size_t>(levels), close);
  };
  // 127 nested arrays read, but the 128th opening bracket, at column 128, trips the limit.
  EXPECT_EQ(read_error(nested(127, '[', ']')), "read");
  EXPECT_EQ(read_error(nested(128, '[', ']')), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  for (int i = 0; i < 128; ++i) objects += "{\"a\":";
  objects += "1" + std::string(128, '}');
  // Each {"a": prefix is 5 characters, so the 128th { sits at column 5 * 127 + 1 = 636.
  EXPECT_EQ(read_error(objects), "recursion limit exceeded at line 1 column 636");
  // Deep input far past the limit fails without exhausting the stack.
  EXPECT_EQ(read_error(nested(100000, '[', ']')), "recursion limit exceeded at line 1 column 128");
}

TEST(Skipping, ChecksTheSkippedValueToo) {
  Reader reader("{\"x\": [1, {\"y\": tru}]}");
  EXPECT_FALSE(reader.skip_value());
  // The skipped value is parsed in full: after "tru" the reader meets the } at column 20 where the
  // rest of the identifier should be.
  EXPECT_EQ(reader.error().text(), "expected ident at line 1 column 20");
}

}  // namespace
}  // namespace korvanta::json
