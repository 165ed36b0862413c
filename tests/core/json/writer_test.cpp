/*
 * Pins the exact text the JSON writer produces for floats, strings, integers and whole values, and
 * checks that float text reads back bit for bit through the reader. Floats get the shortest digits
 * that read back the same and switch to an exponent outside a fixed window. Strings escape only
 * what JSON requires and replace broken UTF-8. Objects come out sorted by key bytes at every
 * depth. float_text wraps write_float so that each case compares one fresh string.
 */
#include "korvanta/json/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "korvanta/json/reader.hpp"

namespace korvanta::json {
namespace {

std::string float_text(double v) {
  std::string out;
  write_float(out, v);
  return out;
}

TEST(FloatForm, ShortestDigitsPlacedByExponent) {
  struct Case {
    double value;
    const char* text;
  };
  const std::vector<Case> cases = {
      {1.0, "1.0"},
      {0.1, "0.1"},
      {1e16, "1e+16"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {12.5, "12.5"},
      {0.002, "0.002"},
      {300.0, "300.0"},
      {1000000000000000.0, "1000000000000000.0"},
      {999999999999999.9, "999999999999999.9"},
      {2.5e20, "2.5e+20"},
      {1.5e-7, "1.5e-7"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-5.0, "-5.0"},
      {-0.0006, "-0.0006"},
      {0.0006, "0.0006"},
      {123456.789, "123456.789"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {1.2345e-5, "0.000012345"},
      {9.5e15, "9500000000000000.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(float_text(c.value), c.text);
  }
}

// NaN and both infinities have no JSON number form, so each one is written as null.
TEST(FloatForm, NotFiniteIsNull) {
  EXPECT_EQ(float_text(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(float_text(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(float_text(-std::numeric_limits<double>::infinity()), "null");
}

// A fixed seed makes any failing pattern repeat. Comparing bytes with memcmp rather than == also
// tells -0.0 from 0.0.
TEST(FloatForm, EveryFormReadsBackExactly) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = random();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    // Non-finite patterns are skipped because they are written as null and cannot read back as the
    // same bits.
    if (!std::isfinite(value)) continue;
    const auto text = float_text(value);
    Reader reader(text);
    double back = 0;
    ASSERT_TRUE(reader.read_float(back, "f64")) << text;
    ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
  }
}

TEST(StringForm, EscapesOnlyWhatMustBeAndReplacesBrokenUtf8) {
  struct Case {
    std::string text;
    const char* json;
  };
  const std::vector<Case> cases = {
      {std::string("q\"b\\t\t\x01", 7), R"("q\"b\\t\t\u0001")"},
      {"a/b é ✓ 😀", "\"a/b é ✓ 😀\""},
      {"\b\f\n\r", R"("\b\f\n\r")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\x1f\x0b", R"("\u001f\u000b")"},
      {"\x7f", "\"\x7f\""},
      {"", R"("")"},
      {"a\xff"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"\xe2\x9c", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xed\xa0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    std::string out;
    write_string(out, c.text);
    EXPECT_EQ(out, c.json);
  }
}

// The extremes check that the most negative int64 and the largest uint64 print in full, with no
// sign or wrap trouble.
TEST(IntegerForm, PlainDecimal) {
  std::string out;
  write_integer(out, -5);
  out += ' ';
  write_unsigned(out, 0);
  out += ' ';
  write_integer(out, std::numeric_limits<std::int64_t>::min());
  out += ' ';
  write_unsigned(out, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(out, "-5 0 -9223372036854775808 18446744073709551615");
}

TEST(ValueForm, ObjectsInKeyByteOrderAtEveryDepth) {
  Value::Object inner;
  inner["b"] = Value(std::int64_t{-1});
  inner["a"] = Value(2.0);
  inner["\xc3\xa9"] = Value(true);  // é sorts after every ASCII key
  inner["Z"] = Value(nullptr);
  Value::Object outer;
  outer["z"] = Value(Value::Array{Value(std::uint64_t{18446744073709551615u}), Value("x")});
  outer["m"] = Value(std::move(inner));
  std::string out;
  write_value(out, Value(std::move(outer)));
  // Order is by raw bytes, so uppercase Z comes before lowercase a. Integer values print bare
  // while the double 2.0 keeps its .0.
  EXPECT_EQ(out, R"({"m":{"Z":null,"a":2.0,"b":-1,"é":true},"z":[18446744073709551615,"x"]})");
}

TEST(ValueForm, ReadingThenWritingSortsAndKeepsIntegersApart) {
  Value value;
  ReadError error;
  ASSERT_TRUE(read_value_document(R"( {"b": [1, 1.0, -0, 1e2, -7], "a": {}} )", value, error))
      << error.text();
  std::string out;
  write_value(out, value);
  // The reader keeps integer and float tokens apart. 1 stays 1 and 1.0 stays 1.0. -0 read as an
  // integer comes out 0, and 1e2 is a float, so it is written 100.0. Key a is written first
  // although it was read second.
  EXPECT_EQ(out, R"({"a":{},"b":[1,1.0,0,100.0,-7]})");
}

}  // namespace
}  // namespace korvanta::json
