/*
 * Checks how trend, stored exploration, exploration, summary and idea list records are written to
 * JSON and read back from it. Reading is strict: a missing, duplicated or unknown member, a wrong
 * type, an integer out of range and the array form all fail. Each case compares the text that
 * read_error gives, which is either a message with its line and column or just "read". Writes are
 * compared against full expected strings, so member order and the way absent members are written
 * are fixed by these tests.
 */
#include <gtest/gtest.h>

#include "korvanta/json/json.hpp"
#include "korvanta/records/exploration.hpp"
#include "korvanta/records/ideas.hpp"
#include "korvanta/records/trend.hpp"
#include "support/read_error.hpp"

namespace korvanta::records {
namespace {

using support::read_error;

// A complete difficulty object in which only median_views is null. The stored cases below reuse
// it, so only the members under test change from case to case.
constexpr std::string_view kDifficulty =
    R"({"score":12,"label":"Easy","median_views":null,"titles_matching":1,"unique_channels":2,)"
    R"("older_than_2y":0,"shorts":0,"sample_size":2})";

// Each member passed in must end with its own comma, because no separator is added before
// "difficulty". For example, stored("") gives {"results":[],"difficulty":{...}} with no other
// member.
std::string stored(std::string_view members) {
  return R"({"results":[],)" + std::string(members) + R"("difficulty":)" +
         std::string(kDifficulty) + "}";
}

// The round trip goes through a keyword that holds a quote, a backslash and a non-ASCII letter,
// and through a negative value, so escaping is checked both when writing and when reading.
TEST(TrendRecords, AnEmptyTrendIsWrittenWithThreeEmptyListsAndReadsBack) {
  EXPECT_EQ(json::to_json(Trend{}), R"({"points":[],"top":[],"rising":[]})");
  const Trend trend{{{"2026-01-04", 45}}, {{"a \"q\" \\ é", -3}}, {}};
  auto back = json::parse_document<Trend>(json::to_json(trend));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, trend);
}

// In the first case, column 22 is the closing brace of the 22-character document, where the
// absence of rising is noticed. A value of 45.0 is refused as a float even though it equals an
// integer, and a null is not accepted in place of an empty list.
TEST(TrendRecords, ReadStrictly) {
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {R"({"points":[],"top":[]})", "missing field `rising` at line 1 column 22"},
      {R"({"points":[],"top":[],"rising":null})",
       "invalid type: null, expected a sequence at line 1 column 35"},
      {R"({"points":[{"date":"d","value":45.0}],"top":[],"rising":[]})",
       "invalid type: floating point `45.0`, expected i64 at line 1 column 35"},
      {R"({"points":[{"date":"d","value":45,"date":"e"}],"top":[],"rising":[]})",
       "duplicate field `date` at line 1 column 41"},
      {R"({"points":[{"date":"d","value":45,"other":"e"}],"top":[],"rising":[]})", "read"},
      {R"([[["d",1]],[["q",2]],[]])", "read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_error<Trend>(c.text), c.error);
  }
}

// The plain record has no trend, trend_error or trend_raw. When written, trend and trend_error
// come out as null, but trend_raw is left out entirely.
TEST(StoredExplorationRecord, OptionalMembersReadAsAbsentAndTrendRawIsLeftOutWhenAbsent) {
  auto plain = json::parse_document<StoredExploration>(stored(""));
  ASSERT_TRUE(plain) << plain.error().message();
  EXPECT_FALSE(plain->trend);
  EXPECT_FALSE(plain->trend_error);
  EXPECT_FALSE(plain->trend_raw);
  EXPECT_EQ(json::to_json(*plain),
            R"({"results":[],"trend":null,"trend_error":null,"difficulty":)" +
                std::string(kDifficulty) + "}");

  // trend_raw takes any JSON value, whether object, array, number, string or boolean, and is
  // written back unchanged right after its key.
  for (const auto* raw : {R"({"a":[1]})", "[1,2]", "5", R"("text")", "true"}) {
    SCOPED_TRACE(raw);
    auto with_raw =
        json::parse_document<StoredExploration>(stored(R"("trend_raw":)" + std::string(raw) + ","));
    ASSERT_TRUE(with_raw) << with_raw.error().message();
    ASSERT_TRUE(with_raw->trend_raw);
    EXPECT_NE(json::to_json(*with_raw).find(R"("trend_raw":)" + std::string(raw)),
              std::string::npos);
  }
  // An explicit null reads the same as a missing trend_raw.
  auto null_raw = json::parse_document<StoredExploration>(stored(R"("trend_raw":null,)"));
  ASSERT_TRUE(null_raw);
  EXPECT_FALSE(null_raw->trend_raw);
  // The same values given as an array rather than an object are refused.
  EXPECT_EQ(read_error<StoredExploration>(R"([[],null,null,)" + std::string(kDifficulty) + "]"),
            "read");
}

// In the duplicate case, the prefix {"results":[], takes 14 columns, "trend":null, takes 13 and
// "x":[1,2], takes 10, so the repeated "trend" key ends at column 44 and the error points at
// column 45. Score must be an integer, shorts may not be negative, and an unknown member inside
// difficulty fails the read. The last case is missing both score and sample_size, and only score
// is named.
TEST(StoredExplorationRecord, ReadsStrictly) {
  const struct {
    std::string text;
    std::string_view error;
  } cases[] = {
      {R"({"results":[]})", "missing field `difficulty` at line 1 column 14"},
      {R"({"other":1})", "missing field `results` at line 1 column 11"},
      {stored(R"("trend":null,"x":[1,2],"trend":null,)"),
       "duplicate field `trend` at line 1 column 45"},
      {R"({"results":[],"difficulty":{"score":42.5,"label":"Easy","titles_matching":0,)"
       R"("unique_channels":0,"older_than_2y":0,"shorts":0,"sample_size":0}})",
       "invalid type: floating point `42.5`, expected i64 at line 1 column 40"},
      {R"({"results":[],"difficulty":{"score":4,"label":"Easy","titles_matching":0,)"
       R"("unique_channels":0,"older_than_2y":0,"shorts":-1,"sample_size":0}})",
       "invalid value: integer `-1`, expected u64 at line 1 column 122"},
      {R"({"results":[],"difficulty":{"score":4,"label":"Easy","titles_matching":0,"x":{},)"
       R"("unique_channels":0,"older_than_2y":0,"shorts":1,"sample_size":1}})",
       "read"},
      {R"({"results":[],"difficulty":{"label":"Easy","titles_matching":0,)"
       R"("unique_channels":0,"older_than_2y":0,"shorts":1}})",
       "missing field `score` at line 1 column 112"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_error<StoredExploration>(c.text), c.error);
  }
}

// Only the label, cost and time are set on the difficulty and exploration, so the rest of
// difficulty is written at its defaults, with 0 for every count and null for median_views.
TEST(ExplorationRecords, AreWrittenWithEveryMemberInOrder) {
  Exploration e;
  e.id = 3;
  e.keyword = "lofi";
  e.location_code = 2840;
  e.language_code = "en";
  e.difficulty.label = "Easy";
  e.cost_usd = 0.011;
  e.created_at = "t";
  EXPECT_EQ(json::to_json(e),
            R"({"id":3,"keyword":"lofi","location_code":2840,"language_code":"en","results":[],)"
            R"("trend":null,"trend_error":null,"difficulty":{"score":0,"label":"Easy",)"
            R"("median_views":null,"titles_matching":0,"unique_channels":0,"older_than_2y":0,)"
            R"("shorts":0,"sample_size":0},"cost_usd":0.011,"created_at":"t"})");
  // In a summary, difficulty is a bare number rather than the nested object.
  EXPECT_EQ(json::to_json(ExplorationSummary{1, "k", 2840, 40, "t"}),
            R"({"id":1,"keyword":"k","location_code":2840,"difficulty":40,"created_at":"t"})");
}

// head leaves out source, and head + tail is a complete list without it. The cases then add a
// wrong-case source or a null source, drop id, give hits a value of 2^32 (one past the u32 range)
// or leave out words.
TEST(IdeaRecords, ReadStrictly) {
  const std::string tail =
      R"("ideas":[],"queries":1,"failed_queries":0,"cost_usd":0,"created_at":"t"})";
  const std::string head = R"({"id":0,"seed":"s","location_code":1,"language_code":"en",)"
                           R"("deep":false,)";
  const struct {
    std::string text;
    std::string_view error;
  } cases[] = {
      {head + R"("source":"YouTube",)" + tail,
       "unknown variant `YouTube`, expected `youtube` or `google` at line 1 column 89"},
      {head + R"("source":null,)" + tail,
       "invalid type: null, expected enum IdeaSource at line 1 column 84"},
      {R"({"seed":"s","location_code":1,"language_code":"en","deep":false,)" + tail,
       "missing field `id` at line 1 column 136"},
      {head + R"("ideas":[{"keyword":"k","hits":4294967296,"best_position":1,"words":1}],)"
              R"("queries":1,"failed_queries":0,"cost_usd":0,"created_at":"t"})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 112"},
      {head + R"("ideas":[{"keyword":"k","hits":1,"best_position":1}],)"
              R"("queries":1,"failed_queries":0,"cost_usd":0,"created_at":"t"})",
       "missing field `words` at line 1 column 122"},
      {R"([0,"s",1,"en",false,"youtube",[],1,0,0.5,"t"])", "read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_error<IdeaList>(c.text), c.error);
  }
  // A list with no source member reads as Google with no source_url, even though a null source is
  // refused above. The integer 0 is accepted for the double cost_usd.
  auto list = json::parse_document<IdeaList>(head + tail);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->source, IdeaSource::Google);
  EXPECT_FALSE(list->source_url);
  EXPECT_EQ(list->cost_usd, 0.0);
}

}  // namespace
}  // namespace korvanta::records
