/*
 * Checks that reply records are written as JSON with every member in declared order, with absent
 * optional members as null and unset flags and counters as false or 0. It also checks that a Mode
 * is read only from the exact words "standard" and "live", or from a one-member object that names
 * one of them with a null payload, and that any other input fails with a message giving its
 * position.
 */
#include <gtest/gtest.h>

#include "korvanta/json/json.hpp"
#include "korvanta/records/core.hpp"
#include "korvanta/records/rank.hpp"

namespace korvanta::records {
namespace {

// Each expected string fixes the member order, so reordering the members of any of these records
// breaks this test even when no value changes.
TEST(ReplyRecords, EveryMemberIsWrittenInItsOrderWithAbsentOnesAsNull) {
  // Only the identity members are set, so every rank, title, error and time member is absent and
  // each flag keeps its default of false.
  KeywordOverview never_checked;
  never_checked.id = 4;
  never_checked.keyword = "sourdough";
  never_checked.location_code = 2840;
  never_checked.language_code = "en";
  EXPECT_EQ(json::to_json(never_checked),
            R"({"id":4,"keyword":"sourdough","location_code":2840,"language_code":"en",)"
            R"("own_rank":null,"own_title":null,"prev_own_rank":null,"has_prev":false,)"
            R"("competitor_rank":null,"competitor_title":null,"competitor_channel":null,)"
            R"("last_checked_at":null,"pending":false,"last_error":null})");

  // A default summary writes its counters as 0, avg_rank and compared_days as null, and winners
  // and losers as empty arrays.
  EXPECT_EQ(json::to_json(RankSummary{}),
            R"({"keywords":0,"checked":0,"ranking":0,"top3":0,"top10":0,"avg_rank":null,)"
            R"("compared_days":null,"improved":0,"declined":0,"competitor_ahead":0,)"
            R"("winners":[],"losers":[]})");

  // The seven booleans fill connected through dismissed by position, and the alternating values
  // make a swap of any two neighbouring members show up as a mismatch.
  EXPECT_EQ(json::to_json(OnboardingStatus{true, false, true, false, true, false, true}),
            R"({"connected":true,"workspace":false,"channel":true,"keywords":false,)"
            R"("checked":true,"competitor":false,"dismissed":true})");

  KeywordDetail detail;
  // The history point has no competitor rank, so competitor_rank comes out as null next to the
  // own_rank of 3.
  detail.history.push_back({"2026-12-01T08:00:00+00:00", 3, std::nullopt});
  // The channel's id and link are carried for the marking, never written.
  detail.latest.push_back({1, "abcdefghijk", "Bread \"101\"", std::nullopt, 1200, true, false,
                           "UCabcdefghijklmnopqrstuv", "https://www.youtube.com/@bread"});
  // The quotes inside the title are written back escaped with backslashes, and the two trailing
  // values of the latest item don't appear in the output.
  EXPECT_EQ(json::to_json(detail),
            R"({"history":[{"checked_at":"2026-12-01T08:00:00+00:00","own_rank":3,)"
            R"("competitor_rank":null}],"latest":[{"rank":1,"video_id":"abcdefghijk",)"
            R"("title":"Bread \"101\"","channel_name":null,"views_count":1200,"is_own":true,)"
            R"("is_competitor":false}]})");

  EXPECT_EQ(json::to_json(VisibilityDay{"2026-12-01", 3, 2, 1, 4.5}),
            R"({"date":"2026-12-01","checked":3,"ranking":2,"top10":1,"avg_rank":4.5})");
  // The cost of 0.0012 is written as given, with no rounding to cents.
  EXPECT_EQ(json::to_json(RunChecksResult{2, 1, 0, 0.0012}),
            R"({"queued":2,"completed":1,"failed":0,"cost_usd":0.0012})");
  EXPECT_EQ(json::to_json(CollectResult{1, 2, 3}),
            R"({"completed":1,"still_pending":2,"failed":3})");
  EXPECT_EQ(json::to_json(TrackedVideo{7, "abcdefghijk", false, std::nullopt}),
            R"({"id":7,"video_id":"abcdefghijk","is_own":false,"label":null})");
  EXPECT_EQ(json::to_json(CompetitorChannel{2, "https://www.youtube.com/@rival", "Rival"}),
            R"({"id":2,"channel_url":"https://www.youtube.com/@rival","label":"Rival"})");
  EXPECT_EQ(json::to_json(Movement{5, "cake", std::nullopt, 9}),
            R"({"keyword_id":5,"keyword":"cake","before":null,"after":9})");
  EXPECT_EQ(json::to_json(ExportResult{"/home/u/Downloads/x.csv", 12}),
            R"({"path":"/home/u/Downloads/x.csv","rows":12})");
  // The balance keeps its decimal part as 100.0, so a whole double is not written in integer form.
  EXPECT_EQ(json::to_json(ConnectionTestResult{"me@example.com", 100.0}),
            R"({"login":"me@example.com","balance_usd":100.0})");
}

TEST(ModeArgument, AcceptsExactlyTheTwoWordsOrTheirObjectForm) {
  struct Case {
    const char* text;
    std::optional<Mode> mode;
  };
  // Wrong case, a leading space, an empty string, a number, null, a non-null payload, two members
  // and no members must all fail.
  const Case cases[] = {
      {R"("standard")", Mode::Standard},
      {R"("live")", Mode::Live},
      {R"({"live":null})", Mode::Live},
      {R"({"standard":null})", Mode::Standard},
      {R"("Live")", std::nullopt},
      {R"(" live")", std::nullopt},
      {R"("")", std::nullopt},
      {R"(1)", std::nullopt},
      {R"(null)", std::nullopt},
      {R"({"live":1})", std::nullopt},
      {R"({"live":null,"standard":null})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = json::parse_document<Mode>(c.text);
    EXPECT_EQ(read.has_value(), c.mode.has_value());
    // The values are compared only when both sides hold one. A read that wrongly fails or succeeds
    // is caught by the has_value check above.
    if (read && c.mode) {
      EXPECT_EQ(*read, *c.mode);
    }
  }
  // Column 6 is the closing quote of the six-character document, where the whole string has been
  // read and found to be no known variant.
  auto wrong = json::parse_document<Mode>(R"("Live")");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message(),
            "Invalid response: unknown variant `Live`, expected `standard` or `live` at line 1 "
            "column 6");
  // Writing always uses the plain lowercase string, never the object form.
  EXPECT_EQ(json::to_json(Mode::Live), R"("live")");
}

}  // namespace
}  // namespace korvanta::records
