/*
 * Checks compute_difficulty, which scores how hard a keyword is from its YouTube results and
 * returns a Difficulty record with the score, its label, the median view count and several counts
 * over the sampled results. The expected scores add three weighted terms: views up to 55 points,
 * matching titles up to 30 and channel repetition up to 15, with the total rounded half up.
 * Results come from the result() helper and are aged against the fixed kNow, so no case depends on
 * the wall clock. parse_result_timestamp and difficulty_label are then checked on their own.
 */
#include "korvanta/research/difficulty.hpp"

#include <gtest/gtest.h>

#include "korvanta/util/rfc3339.hpp"

namespace korvanta::research {
namespace {

using records::Difficulty;
using records::YoutubeResult;
using namespace std::chrono;

// A fixed instant that every age check is measured against, so the results are the same on
// whatever day the test runs.
const system_clock::time_point kNow = sys_days(year{2026} / 3 / 1) + hours{12};

YoutubeResult result(std::string title, std::optional<std::string> channel = std::nullopt,
                     std::optional<std::int64_t> views = std::nullopt) {
  // Counts across every call in the test binary, so each result gets a distinct video id for the
  // channel key to fall back on.
  static int next = 0;
  YoutubeResult r;
  r.video_id = "vid" + std::to_string(++next);
  r.title = std::move(title);
  r.channel_id = std::move(channel);
  r.views_count = views;
  return r;
}

// Every title is "unrelated", which never contains "zz", so with no views only the channel term
// can score.
std::vector<YoutubeResult> many(std::size_t n, bool one_channel) {
  std::vector<YoutubeResult> results;
  for (std::size_t i = 0; i < n; ++i) {
    results.push_back(result("unrelated", one_channel ? "UC1" : "UC" + std::to_string(i)));
  }
  return results;
}

TEST(Difficulty, NoResultsScoreZeroAndEasy) {
  const auto d = compute_difficulty("lofi", {}, kNow);
  // With no results there is no median, every count is zero, and a score of zero falls in the Easy
  // band.
  EXPECT_EQ(d, (Difficulty{0, "Easy", std::nullopt, 0, 0, 0, 0, 0}));
}

TEST(Difficulty, OneMatchingResultScoresItsViewsAndTitleTermsOnly) {
  // V = 0.275 for a median of 100,000 views; T = 0.3; C = 0 for a single result: 57.5, which
  // a floating-point sum puts just short of the half.
  const auto d =
      compute_difficulty("Lofi Beats", {result("LOFI beats to study", "UC1", 100000)}, kNow);
  // The title matches both keyword words despite its case, the median is the single view count,
  // and one channel adds no channel points; 57.5 must still round to 58, which lands in the 30 to
  // 59 Medium band.
  EXPECT_EQ(d, (Difficulty{58, "Medium", 100000, 1, 1, 0, 0, 1}));
  // A 1,000-view median earns no views points and a lone result no channel points, so the whole 30
  // comes from the title term.
  EXPECT_EQ(compute_difficulty("lofi", {result("lofi", std::nullopt, 1000)}, kNow).score, 30);
}

TEST(Difficulty, AnExactHalfRoundsUp) {
  // Each case builds n results: the first `matching` are titled with the keyword, and channels
  // cycle as i % channels. The expected terms fit 30 × matching / n for titles and 15 × (n −
  // channels) / (n − 1) for channels. For 3 results, 2 matching and 2 channels that is 20 + 15 ×
  // 1/2 = 27.5, which rounds to 28.
  const struct {
    std::size_t n;
    std::size_t matching;
    std::size_t channels;
    std::optional<std::int64_t> views;
    std::int64_t score;
  } cases[] = {
      {3, 2, 2, std::nullopt, 28},  // 20 + 7.5
      {4, 1, 1, std::nullopt, 23},  // 7.5 + 15
      {4, 3, 4, std::nullopt, 23},  // 22.5 + 0
      {9, 3, 7, 10'000, 28},        // 13.75 + 10 + 3.75
      {6, 4, 3, 100'000, 57},       // 27.5 + 20 + 9
      {2, 1, 1, 10'000, 44},        // 13.75 + 15 + 15, not a half
      {1, 0, 1, 50'000, 23},        // 23.36…, the views term irrational
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " results, " << c.matching << " matching, "
                                    << c.channels << " channels");
    std::vector<YoutubeResult> results;
    for (std::size_t i = 0; i < c.n; ++i) {
      results.push_back(result(i < c.matching ? "zz clip" : "other",
                               "UC" + std::to_string(i % c.channels), c.views));
    }
    const auto d = compute_difficulty("zz", results, kNow);
    EXPECT_EQ(d.titles_matching, c.matching);
    EXPECT_EQ(d.unique_channels, c.channels);
    EXPECT_EQ(d.score, c.score);
  }
}

TEST(Difficulty, SharedChannelsRaiseTheScore) {
  // Ten results from one channel earn the full 15 channel points, and ten from ten channels earn
  // none.
  EXPECT_EQ(compute_difficulty("zz", many(10, true), kNow).score, 15);
  EXPECT_EQ(compute_difficulty("zz", many(10, true), kNow).unique_channels, 1u);
  EXPECT_EQ(compute_difficulty("zz", many(10, false), kNow).score, 0);
  EXPECT_EQ(compute_difficulty("zz", many(10, false), kNow).unique_channels, 10u);
  // Only the first ten results are sampled.
  auto twelve = many(10, false);
  // These two would match "zz" and repeat UC0, but as the eleventh and twelfth results they fall
  // outside the sample and change neither count.
  twelve.push_back(result("zz", "UC0"));
  twelve.push_back(result("zz", "UC0"));
  const auto d = compute_difficulty("zz", twelve, kNow);
  EXPECT_EQ(d.sample_size, 10u);
  EXPECT_EQ(d.titles_matching, 0u);
}

TEST(Difficulty, AChannelKeyFallsBackToTheNameThenTheVideo) {
  auto with_name = result("a");
  with_name.channel_name = "Name";
  auto same_name = result("b");
  same_name.channel_name = "Name";
  auto empty_id = result("c", "");
  auto other_empty_id = result("d", "");
  other_empty_id.channel_name = "Other";
  const auto bare = result("e");
  const auto d =
      compute_difficulty("zz", {with_name, same_name, empty_id, other_empty_id, bare}, kNow);
  // Three is reached only if "a" and "b" share the key "Name", "c" and "d" share their empty
  // channel id even though "d" has a name, and "e" falls back to its own video id.
  EXPECT_EQ(d.unique_channels, 3u);
}

TEST(Difficulty, TheMedianOfThePresentViewCounts) {
  const struct {
    std::vector<std::optional<std::int64_t>> views;
    std::optional<std::int64_t> median;
  } cases[] = {
      {{100, 200, 300, 400}, 250},
      {{5, 6}, 5},
      {{7, std::nullopt, 1, 3}, 3},
      {{std::nullopt, std::nullopt}, std::nullopt},
      {{INT64_MAX, INT64_MAX - 2}, INT64_MAX - 1},
  };
  // Missing view counts are skipped before the median is taken. An even count takes the floor of
  // the mean of the middle two, so 5 and 6 give 5. The INT64_MAX pair must give INT64_MAX − 1,
  // which adding the two middle values in 64 bits could not produce.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.views.size());
    std::vector<YoutubeResult> results;
    for (const auto& v : c.views) results.push_back(result("t", "UC", v));
    const auto d = compute_difficulty("zz", results, kNow);
    EXPECT_EQ(d.median_views, c.median);
  }
  // A median of 10,000,000 views or more gives the whole views weight.
  EXPECT_EQ(compute_difficulty("zz", {result("t", "UC", 20'000'000)}, kNow).score, 55);
  // A median of 900 earns no views points, and nothing else scores, so the total is zero.
  EXPECT_EQ(compute_difficulty("zz", {result("t", "UC", 900)}, kNow).score, 0);
}

TEST(Difficulty, TitlesMatchOnEverySignificantWordOfTheKeyword) {
  const struct {
    std::string_view keyword;
    std::string title;
    bool matches;
  } cases[] = {
      {"beginner cooking", "Cooking for Beginners", true},
      {"cooking tips", "Cooking for Beginners", false},
      {"how to bake", "Bake bread: how I do it", true},
      {"a b c", "a b c", false},  // no word of two or more characters
      {"for you", "Songs for you", true},
      {"for you", "Songs for me", false},
      {"mic", "MICS", true},
  };
  // Keyword and title are both lower-cased and singularised, so "Beginners" meets "beginner" and
  // "MICS" meets "mic". "to" drops out of "how to bake", while "for you" needs both of its words
  // to be present.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    SCOPED_TRACE(c.title);
    EXPECT_EQ(compute_difficulty(c.keyword, {result(c.title)}, kNow).titles_matching,
              c.matches ? 1u : 0u);
  }
}

TEST(Difficulty, ResultsPublishedMoreThanTwoYearsAgoCount) {
  // One day on either side of two years, so 731 days counts as old and 729 does not. Both are
  // formatted as UTC text without an offset, so each case can append its own offset.
  const auto old = system_clock::to_time_t(kNow - days{731});
  const auto recent = system_clock::to_time_t(kNow - days{729});
  char old_text[64], recent_text[64];
  std::strftime(old_text, sizeof old_text, "%Y-%m-%d %H:%M:%S", std::gmtime(&old));
  std::strftime(recent_text, sizeof recent_text, "%Y-%m-%d %H:%M:%S", std::gmtime(&recent));
  const struct {
    std::optional<std::string> timestamp;
    std::optional<std::string> publication_date;
    bool counts;
  } cases[] = {
      {std::string(old_text) + " +00:00", std::nullopt, true},
      {"  " + std::string(old_text) + " +0000 ", std::nullopt, true},
      {std::string("2024-02-29 10-00-00 +00:00"), std::nullopt, true},
      {std::string("2024-02-29T10:00:00Z"), std::nullopt, true},
      {std::string(recent_text) + " +00:00", std::nullopt, false},
      {std::string(old_text), std::nullopt, false},
      {std::string("2 years ago"), std::nullopt, false},
      {std::nullopt, std::string("2020-01-01"), false},
  };
  // Only a timestamp carrying an offset is read. "+0000", surrounding spaces, a dashed time and
  // the T…Z form all count. A bare time, relative text, or a publication date on its own leave the
  // count at zero.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timestamp.value_or("none"));
    auto r = result("t");
    r.timestamp = c.timestamp;
    r.publication_date = c.publication_date;
    EXPECT_EQ(compute_difficulty("zz", {r}, kNow).older_than_2y, c.counts ? 1u : 0u);
  }
}

TEST(Difficulty, ResultTimestampsReadInFourForms) {
  // Every accepted form names this same instant: 10:00 at +02:00 and 06:00 at −02:00 are both
  // 08:00 UTC.
  const auto expected = sys_days(year{2024} / 5 / 1) + hours{8};
  for (const auto* text :
       {"2024-05-01 10:00:00 +02:00", "2024-05-01 10:00:00 +0200", "2024-05-01 10-00-00 +02:00",
        "2024-05-01T10:00:00+02:00", "2024-05-01 06:00:00 -02:00"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_result_timestamp(text), expected);
  }
  // A dashed time is accepted only with a colon offset. A missing offset, a thirteenth month or
  // empty text fails. The split literal is a single string.
  for (const auto* text : {"2024-05-01 10-00-00 +0200", "2024-05-01 10:00:00",
                           "2024-13-01 "
                           "10:00:00 +00:00",
                           ""}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_result_timestamp(text));
  }
}

TEST(Difficulty, ShortsAreCounted) {
  auto a = result("t");
  a.is_shorts = true;
  EXPECT_EQ(compute_difficulty("zz", {a, result("u")}, kNow).shorts, 1u);
}

TEST(Difficulty, LabelsChangeAtThirtyAndSixty) {
  // Labels switch at 30 and 60; checking 29 and 59 pins each bound.
  EXPECT_EQ(difficulty_label(29), "Easy");
  EXPECT_EQ(difficulty_label(30), "Medium");
  EXPECT_EQ(difficulty_label(59), "Medium");
  EXPECT_EQ(difficulty_label(60), "Hard");
  EXPECT_EQ(difficulty_label(0), "Easy");
}

}  // namespace
}  // namespace korvanta::research
