/*
 * Tests the reading and writing of described records: each type's describe(Tag<T>) lists its
 * members with json::field, defaulted or omitted_when_absent, and to_json and read_document work
 * from that list. The writer keeps the declared order and writes null for absent optionals; the
 * reader takes members in any order, skips unknown keys, fills in defaults, and refuses
 * duplicates, wrong types and out-of-range integers with positioned messages, also taking records
 * as arrays and enumerations as single-key objects. The last tests cover the depth limit shared
 * with nested values, stored documents that refuse non-finite numbers, and the InvalidResponse
 * error from parse_document.
 */
#include "korvanta/json/record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/read_error.hpp"
#include "support/sample_record.hpp"

namespace korvanta::json_test {
namespace {

using json::Tag;
using support::Item;
using support::Mode;
using support::Only;
using support::Sample;

// A record whose defaulted member sits before required ones, for the array form.
struct Mixed {
  std::int64_t a = 0;
  std::int64_t b = 9;
  std::optional<std::int64_t> c;
  std::int64_t d = 7;
  friend bool operator==(const Mixed&, const Mixed&) = default;
};
// Order matters for the array form: b has a default but sits before c, which has none, so only d
// may be missing from the end of an array.
constexpr auto describe(Tag<Mixed>) {
  return json::record<Mixed>("Mixed", json::field("a", &Mixed::a), json::defaulted("b", &Mixed::b),
                             json::field("c", &Mixed::c), json::defaulted("d", &Mixed::d));
}

// A record with a member that is left out when it holds nothing.
struct Stored {
  std::optional<std::string> before;
  std::optional<json::Value> raw;
  std::int64_t after = 0;
  friend bool operator==(const Stored&, const Stored&) = default;
};
// raw is left out of the output when it is nullopt, while before, an ordinary optional, is written
// as null.
constexpr auto describe(Tag<Stored>) {
  return json::record<Stored>("Stored", json::field("before", &Stored::before),
                              json::omitted_when_absent("raw", &Stored::raw),
                              json::field("after", &Stored::after));
}

// This is exactly what the writer gives for sample(), so one string serves both the writing and
// the reading tests.
constexpr const char* kSampleJson =
    R"({"name":"n","live":true,"views":-5,"count":0,"location":2840,"cost_usd":0.0006,)"
    R"("note":null,"items":[{"title":"t","rank":3},{"title":"u","rank":null}],"mode":"live",)"
    R"("raw":{"a":[1,2.5]},"tags":["x"]})";

// Matches kSampleJson member for member; note stays absent and the second item has no rank, so
// both are written as null.
Sample sample() {
  Sample s;
  s.name = "n";
  s.live = true;
  s.views = -5;
  s.count = 0;
  s.location = 2840;
  s.cost_usd = 0.0006;
  s.items = {{"t", 3}, {"u", std::nullopt}};
  s.mode = Mode::Live;
  s.raw = json::Value(json::Value::Object{
      {"a", json::Value(json::Value::Array{json::Value(std::uint64_t{1}), json::Value(2.5)})}});
  s.tags = {"x"};
  return s;
}

template <class T>
std::string error_of(std::string_view text) {
  return support::read_error<T>(text);
}

TEST(RecordWriter, MembersInDeclaredOrderWithAbsentOptionalsAsNull) {
  EXPECT_EQ(json::to_json(sample()), kSampleJson);
  Sample empty;
  EXPECT_EQ(json::to_json(empty),
            R"({"name":"","live":false,"views":0,"count":0,"location":0,"cost_usd":0.0,)"
            R"("note":null,"items":[],"mode":"standard","raw":null,"tags":["default"]})");
  // Enumerations are written as their lowercase variant names, inside a list as well.
  EXPECT_EQ(json::to_json(std::vector<Mode>{Mode::Standard, Mode::Live}), R"(["standard","live"])");
}

TEST(RecordWriter, LeavesOutOnlyTheMemberMarkedSoWhenItHoldsNothing) {
  // With raw absent its key is dropped altogether, unlike before, which is written as null.
  EXPECT_EQ(json::to_json(Stored{}), R"({"before":null,"after":0})");
  const Stored full{"b", json::Value(json::Value::Array{}), 3};
  EXPECT_EQ(json::to_json(full), R"({"before":"b","raw":[],"after":3})");
  const Stored null_value{std::nullopt, json::Value(nullptr), 1};
  // A raw that holds a JSON null is present, so it is written as null instead of being left out.
  EXPECT_EQ(json::to_json(null_value), R"({"before":null,"raw":null,"after":1})");
  Stored back;
  json::ReadError error;
  ASSERT_TRUE(json::read_document(R"({"before":"b","raw":[],"after":3})", back, error));
  EXPECT_EQ(back, full);
  ASSERT_TRUE(json::read_document(R"({"after":0})", back, error));
  // On reading, a missing before or raw becomes nullopt, giving a Stored equal to the default one.
  EXPECT_EQ(back, Stored{});
}

TEST(RecordReader, ReadsWhatTheWriterWrote) {
  Sample back;
  json::ReadError error;
  ASSERT_TRUE(json::read_document(kSampleJson, back, error)) << error.text();
  EXPECT_EQ(back, sample());
}

TEST(RecordReader, MembersInAnyOrderAndUnknownKeysSkipped) {
  // Mixes each accepted variation: members in reverse order, unknown keys extra and z with nested
  // content skipped, mode as a single-key object, the second item as an array, and 6e-4 for
  // 0.0006.
  constexpr const char* reversed =
      R"({"extra":{"deep":[1,{"x":null}],"s":"\u0041"},"tags":["x"],"raw":{"a":[1,2.5]},)"
      R"("mode":{"live":null},"items":[{"rank":3,"title":"t"},["u",null]],"note":null,)"
      R"("cost_usd":6e-4,"location":2840,"count":0,"views":-5,"live":true,"name":"n","z":1})";
  Sample back;
  json::ReadError error;
  ASSERT_TRUE(json::read_document(reversed, back, error)) << error.text();
  EXPECT_EQ(back, sample());
}

TEST(RecordReader, MissingOptionalIsNoneAndMissingDefaultedTakesItsDefault) {
  Sample back;
  json::ReadError error;
  ASSERT_TRUE(json::read_document(
      R"({"name":"n","live":false,"views":1,"count":2,"location":3,"cost_usd":4,)"
      R"("items":[],"mode":"standard","raw":[]})",
      back, error))
      << error.text();
  // note was never given, so it stays absent; tags takes its default list; and cost_usd, a double,
  // accepts the integer 4.
  EXPECT_FALSE(back.note.has_value());
  EXPECT_EQ(back.tags, std::vector<std::string>{"default"});
  EXPECT_EQ(back.cost_usd, 4.0);
}

TEST(RecordReader, RefusalsCarryTheirMessageAndPosition) {
  struct Case {
    std::string text;
    const char* message;
  };
  // A duplicate is reported at the end of the duplicate's value and a missing field at the closing
  // brace, which may be on a later line; "read" marks the inputs that are accepted.
  const std::vector<Case> cases = {
      {R"({"title":"a","title":"a"})", "duplicate field `title` at line 1 column 21"},
      {R"({"title":"a","rank":null,"rank":null})", "duplicate field `rank` at line 1 column 32"},
      {R"({"rank":1})", "missing field `title` at line 1 column 10"},
      {"{\n\"rank\":1\n}", "missing field `title` at line 3 column 1"},
      {R"({"title":null})", "invalid type: null, expected a string at line 1 column 13"},
      {R"({"title":5})", "invalid type: integer `5`, expected a string at line 1 column 10"},
      {R"({"title":"a","rank":3.0})",
       "invalid type: floating point `3.0`, expected i64 at line 1 column 23"},
      {R"({"title":"a","rank":5e0})",
       "invalid type: floating point `5.0`, expected i64 at line 1 column 23"},
      {R"({"title":"a","rank":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 39"},
      {R"({"title":"a","rank":-9223372036854775809})",
       "invalid value: integer `-9223372036854775809`, expected i64 at line 1 column 40"},
      {R"({"title":"a","rank":"3"})",
       "invalid type: string \"3\", expected i64 at line 1 column 23"},
      {R"({"title":"a","rank":true})",
       "invalid type: boolean `true`, expected i64 at line 1 column 24"},
      {R"({"title":"a","rank":[]})", "invalid type: sequence, expected i64 at line 1 column 21"},
      {R"({"title":"a","rank":{}})", "invalid type: map, expected i64 at line 1 column 21"},
      {R"("item")", "invalid type: string \"item\", expected struct Item at line 1 column 6"},
      {"null", "invalid type: null, expected struct Item at line 1 column 4"},
      {R"(["a"])", "invalid length 1, expected struct Item with 2 elements at line 1 column 5"},
      {R"([])", "invalid length 0, expected struct Item with 2 elements at line 1 column 2"},
      {R"(["a",1,2])", "trailing characters at line 1 column 8"},
      {R"({"title":"a"} x)", "trailing characters at line 1 column 15"},
      {R"({"title":"a"})", "read"},
      {"{\"title\":\"a\"}\n", "read"},
      {R"(["a",null])", "read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_of<Item>(c.text), c.message);
  }
}

TEST(RecordReader, IntegerRangesFollowTheMemberWidth) {
  struct Case {
    std::string text;
    const char* message;
  };
  // The target's width sets the range: 4294967295 fits a u32 and one more does not; -0 reads as
  // zero, yet 1.0 is a float and is refused although its value is whole.
  const std::vector<Case> cases = {
      {"4294967295", "read"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
      {"-1", "invalid value: integer `-1`, expected u32 at line 1 column 2"},
      {"-0", "read"},
      {"1.0", "invalid type: floating point `1.0`, expected u32 at line 1 column 3"},
      {"99999999999999999999999",
       "invalid value: integer `99999999999999999999999`, expected u32 at line 1 column 23"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_of<std::uint32_t>(c.text), c.message);
  }
  EXPECT_EQ(error_of<std::uint64_t>("18446744073709551615"), "read");
  EXPECT_EQ(error_of<std::uint64_t>("18446744073709551616"),
            "invalid value: integer `18446744073709551616`, expected u64 at line 1 column 20");
  EXPECT_EQ(error_of<std::int64_t>("-9223372036854775808"), "read");
}

TEST(RecordReader, FloatsAcceptEveryNumberForm) {
  for (const char* text : {"5", "5.0", "5e0", "50e-1", "-0"}) {
    SCOPED_TRACE(text);
    double value = 0;
    json::ReadError error;
    ASSERT_TRUE(json::read_document(text, value, error)) << error.text();
    // fabs lets -0 pass whether it reads as 0.0 or as -0.0.
    EXPECT_EQ(std::fabs(value), std::string_view(text) == "-0" ? 0.0 : 5.0);
  }
  EXPECT_EQ(error_of<double>("1e400"), "number out of range at line 1 column 5");
  EXPECT_EQ(error_of<double>("null"), "invalid type: null, expected f64 at line 1 column 4");
}

TEST(RecordReader, NullIsNeitherAnEmptyListNorAnEmptyTextNorZero) {
  // null is never taken as an empty list, an empty string or zero: each target refuses it, and a
  // bool refuses 0 as well.
  EXPECT_EQ(error_of<std::vector<std::string>>("null"),
            "invalid type: null, expected a sequence at line 1 column 4");
  EXPECT_EQ(error_of<std::string>("null"),
            "invalid type: null, expected a string at line 1 column 4");
  EXPECT_EQ(error_of<std::int64_t>("null"), "invalid type: null, expected i64 at line 1 column 4");
  EXPECT_EQ(error_of<bool>("0"),
            "invalid type: integer `0`, expected a boolean at line 1 column 1");
}

TEST(RecordReader, ArrayFormFillsTrailingDefaultsOnly) {
  Mixed m;
  json::ReadError error;
  // Only d, the last member, may be left out of the array; it takes its default of 7.
  ASSERT_TRUE(json::read_document("[1,2,null]", m, error)) << error.text();
  EXPECT_EQ(m, (Mixed{1, 2, std::nullopt, 7}));
  ASSERT_TRUE(json::read_document("[1,2,3,4]", m, error)) << error.text();
  EXPECT_EQ(m, (Mixed{1, 2, 3, 4}));
  // `c` is optional but not defaulted: its place must be there.
  EXPECT_EQ(error_of<Mixed>("[1,2]"),
            "invalid length 2, expected struct Mixed with 4 elements at line 1 column 5");
  EXPECT_EQ(error_of<Mixed>("[1]"),
            "invalid length 2, expected struct Mixed with 4 elements at line 1 column 3");
  // An element past the four members counts as trailing characters.
  EXPECT_EQ(error_of<Mixed>("[1,2,null,4,5]"), "trailing characters at line 1 column 13");
  EXPECT_EQ(error_of<Mixed>("[1,2,null,4,]"), "trailing comma at line 1 column 13");
}

TEST(EnumerationReader, BothFormsAndTheirRefusals) {
  struct Case {
    std::string text;
    const char* message;
  };
  // A variant may be its name in a string or a single-key object whose value is null; names are
  // case sensitive, and an empty or two-key object is refused.
  const std::vector<Case> cases = {
      {R"("live")", "read"},
      {R"({"standard":null})", "read"},
      {R"( { "live" : null } )", "read"},
      {R"("Live")",
       "unknown variant `Live`, expected `standard` or `live` at line 1 column 6"},
      {R"({"daily":null})",
       "unknown variant `daily`, expected `standard` or `live` at line 1 column 9"},
      {R"({"live":1})", "invalid type: integer `1`, expected unit variant at line 1 column 9"},
      {R"({})", "invalid type: map, expected enum Mode at line 1 column 2"},
      {R"({"live":null,"standard":null})",
       "invalid type: map, expected enum Mode at line 1 column 24"},
      {"0", "invalid type: integer `0`, expected enum Mode at line 1 column 1"},
      {"[\"live\"]", "invalid type: sequence, expected enum Mode at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_of<Mode>(c.text), c.message);
  }
  // A type with a single variant lists only that one as expected.
  EXPECT_EQ(error_of<Only>(R"("two")"), "unknown variant `two`, expected `one` at line 1 column 5");
}

TEST(RecordReader, NestedRecordsCountTowardsTheDepthLimit) {
  std::string deep;
  for (int i = 0; i < 127; ++i) deep += "[";
  deep += "{\"title\":\"a\"}";
  for (int i = 0; i < 127; ++i) deep += "]";
  using Deep = std::vector<std::vector<json::Value>>;
  // The 127 arrays and the record's object make 128 levels, so the limit trips at column 128,
  // where the record's { sits.
  EXPECT_EQ(error_of<Deep>(deep), "recursion limit exceeded at line 1 column 128");
}

TEST(StoredDocument, RefusesNumbersThatCouldNotBeReadBack) {
  Sample s = sample();
  // NaN has no JSON number form that could be read back, so the stored document is refused as
  // InvalidResponse.
  ASSERT_TRUE(json::to_stored_document(s));
  s.cost_usd = std::numeric_limits<double>::quiet_NaN();
  auto refused = json::to_stored_document(s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), AppError::Kind::InvalidResponse);

  Sample nested = sample();
  nested.raw =
      json::Value(json::Value::Array{json::Value(std::numeric_limits<double>::infinity())});
  // The check also reaches numbers nested inside a raw Value.
  EXPECT_FALSE(json::to_stored_document(nested));
}

TEST(ParseDocument, FailureIsAnInvalidResponseWithThePosition) {
  auto item = json::parse_document<Item>(R"({"rank":1})");
  ASSERT_FALSE(item);
  // parse_document puts the reader's message, position included, inside an InvalidResponse error.
  EXPECT_EQ(item.error().message(), "Invalid response: missing field `title` at line 1 column 10");
  auto ok = json::parse_document<Item>(R"({"title":"x"})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->title, "x");
}

}  // namespace
}  // namespace korvanta::json_test
