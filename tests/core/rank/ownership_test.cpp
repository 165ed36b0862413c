/*
 * Tests how search results are tied to a workspace: matching a result to a channel entry by id or
 * by normalised link, building the ownership context from the store, and marking results as own or
 * competitor through a Marker built from that context. The Marker's marks must be the same when a
 * channel repeats. Two fingerprints of the context are checked against every change that should
 * alter them. Check items are loaded in rank order and marked as they are read.
 */
#include "korvanta/rank/ownership.hpp"

#include <gtest/gtest.h>

#include "support/store.hpp"

namespace korvanta::rank {
namespace {

using records::RankedResult;

// Builds a rank-1 result with only the video id and channel fields set; the default video id "vid"
// is tracked by no workspace.
RankedResult result_with(std::optional<std::string> channel_id,
                         std::optional<std::string> channel_url, std::string video_id = "vid") {
  RankedResult result;
  result.rank = 1;
  result.video_id = std::move(video_id);
  result.channel_id = std::move(channel_id);
  result.channel_url = std::move(channel_url);
  return result;
}

TEST(ResultMatchesChannel, ByIdAnywhereInTheEntryThenByLinkEitherWayRound) {
  struct Case {
    const char* name;
    std::string entry;
    RankedResult result;
    bool matches;
  };
  const Case cases[] = {
      {"id found after lower-casing", "x/channel/ucabcdef", result_with("UCabcDEF", std::nullopt),
       true},
      {"id not in the entry, no link", "x/channel/ucother", result_with("UCabcDEF", std::nullopt),
       false},
      {"empty id falls through to the link", "a/b/c", result_with("", "https://a/b/c"), true},
      {"id misses, link matches", "a/b/c", result_with("UCzzz", "a/b/c"), true},
      {"equal links", "a/b/c", result_with(std::nullopt, "a/b/c"), true},
      {"entry ends with the link", "z/a/b/c", result_with(std::nullopt, "a/b/c"), true},
      {"link ends with the entry", "b/c", result_with(std::nullopt, "a/b/c"), true},
      {"loose link forms", "youtube.com/@bakery",
       result_with(std::nullopt, "  HTTP://M.YouTube.com/@Bakery// "), true},
      {"other channel", "youtube.com/@bakery", result_with(std::nullopt, "youtube.com/@bakers"),
       false},
      {"link normalising to nothing", "a/b/c", result_with(std::nullopt, "https://"), false},
      {"neither id nor link", "a/b/c", result_with(std::nullopt, std::nullopt), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(result_matches_channel(c.entry, c.result), c.matches);
  }
}

class Marking : public support::StoreTest {
 protected:
  // A workspace with its own channel, one own and one other tracked video, and two
  // competitor channels (one of them stored with a link that normalises to nothing).
  void SetUp() override {
    // The base setup runs first so the database exists before the seed rows go in, and the rows
    // take ids 1 onward, which the tests use.
    StoreTest::SetUp();
    run(R"sql(
      INSERT INTO workspaces (name, channel_url, created_at)
        VALUES ('w', 'https://www.youtube.com/@Bakery', 'x');
      INSERT INTO tracked_videos (workspace_id, video_id, is_own) VALUES
        (1, 'OwnVideo001', 1), (1, 'OtherVid001', 0);
      INSERT INTO competitor_channels (workspace_id, channel_url, label, created_at) VALUES
        (1, 'https://www.youtube.com/channel/UCrivalrivalrivalrival12', 'b', 'x'),
        (1, 'https://', 'a', 'x');
    )sql");
  }
};

TEST_F(Marking, ContextHoldsNormalisedLinksAndTheVideosAsStored) {
  auto context = ownership_context(db(), 1);
  ASSERT_TRUE(context) << context.error().message();
  EXPECT_EQ(context->own_channel, "youtube.com/@bakery");
  EXPECT_EQ(context->own_videos, TextSet{"OwnVideo001"});
  EXPECT_EQ(context->other_videos, TextSet{"OtherVid001"});
  EXPECT_EQ(context->competitors,
            std::vector<std::string>{"youtube.com/channel/ucrivalrivalrivalrival12"});

  auto none = ownership_context(db(), 99);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->own_channel);
  EXPECT_TRUE(none->own_videos.empty() && none->other_videos.empty() && none->competitors.empty());
}

// An own video id wins even on a competitor's channel, and the own channel wins over a video
// tracked as not own. A video tracked as not own on an unknown channel counts as competitor. Video
// ids are compared exactly, so a lower-cased own id is neither own nor competitor.
TEST_F(Marking, OwnVideosBeatChannelsAndOtherVideosAreCompetitors) {
  auto context = ownership_context(db(), 1);
  ASSERT_TRUE(context);
  Marker marker(*context);
  struct Case {
    const char* name;
    RankedResult result;
    bool own;
    bool competitor;
  };
  const std::string rival_id = "UCrivalrivalrivalrival12";
  const Case cases[] = {
      {"own video on a competitor's channel", result_with(rival_id, std::nullopt, "OwnVideo001"),
       true, false},
      {"own channel by id-less link in a loose form",
       result_with(std::nullopt, "http://m.youtube.com/@BAKERY/"), true, false},
      {"own channel even for a video tracked as not own",
       result_with(std::nullopt, "https://www.youtube.com/@bakery", "OtherVid001"), true, false},
      {"video tracked as not own on an unknown channel",
       result_with(std::nullopt, std::nullopt, "OtherVid001"), false, true},
      {"competitor by channel id", result_with(rival_id, std::nullopt), false, true},
      {"video ids compare exactly", result_with(std::nullopt, std::nullopt, "ownvideo001"), false,
       false},
      {"unknown channel", result_with("UCnobodynobodynobodynob1", "youtube.com/@nobody"), false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are const, and mark changes its argument, so each result is copied first.
    RankedResult result = c.result;
    marker.mark(result);
    EXPECT_EQ(result.is_own, c.own);
    EXPECT_EQ(result.is_competitor, c.competitor);
    // The same channel marked again comes from the marker's memory, alike.
    RankedResult again = c.result;
    marker.mark(again);
    EXPECT_EQ(again, result);
  }
}

// Workspace 2 has no channel and no videos or competitors, so the rival id and the bakery link
// that workspace 1 would know match nothing here.
TEST_F(Marking, AWorkspaceWithoutChannelOrVideosOwnsNothing) {
  run("INSERT INTO workspaces (name, created_at) VALUES ('bare', 'x');");
  auto context = ownership_context(db(), 2);
  ASSERT_TRUE(context);
  Marker marker(*context);
  RankedResult result = result_with("UCrivalrivalrivalrival12", "https://www.youtube.com/@bakery");
  marker.mark(result);
  EXPECT_FALSE(result.is_own);
  EXPECT_FALSE(result.is_competitor);
}

TEST_F(Marking, TheFingerprintChangesWithEveryPartOfTheContext) {
  auto base = ownership_context(db(), 1);
  ASSERT_TRUE(base);
  const std::int64_t original = context_fingerprint(*base);
  EXPECT_EQ(context_fingerprint(*base), original);

  auto reordered = *base;
  std::reverse(reordered.competitors.begin(), reordered.competitors.end());
  // Only one competitor survives normalisation, so the reversal changes nothing; the push_back
  // adds a duplicate, which must leave the fingerprint unchanged too.
  reordered.competitors.push_back(reordered.competitors.front());
  EXPECT_EQ(context_fingerprint(reordered), original);  // order and repeats mark nothing

  std::vector<OwnershipContext> changed(5, *base);
  changed[0].own_channel.reset();
  changed[1].own_videos.insert("x");
  changed[2].other_videos.clear();
  changed[3].competitors.push_back("youtube.com/@more");
  // A video moved from one set to the other.
  changed[4].own_videos.insert("OtherVid001");
  changed[4].other_videos.clear();
  for (std::size_t i = 0; i < changed.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(context_fingerprint(changed[i]), original);
  }
}

// The own fingerprint differs from the context fingerprint of the same context. It ignores other
// videos and competitors, including clearing either, but changes when the own channel is removed
// or replaced or the own videos grow or empty.
TEST_F(Marking, TheOwnFingerprintChangesWithTheOwnPartsOnly) {
  auto base = ownership_context(db(), 1);
  ASSERT_TRUE(base);
  const std::int64_t original = own_fingerprint(*base);
  EXPECT_NE(original, context_fingerprint(*base));

  std::vector<OwnershipContext> others(3, *base);
  others[0].other_videos.clear();
  others[1].competitors.push_back("youtube.com/@more");
  others[2].competitors.clear();
  for (std::size_t i = 0; i < others.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(own_fingerprint(others[i]), original);
  }

  std::vector<OwnershipContext> owns(4, *base);
  owns[0].own_channel.reset();
  owns[1].own_channel = "youtube.com/@someoneelse";
  owns[2].own_videos.insert("x");
  owns[3].own_videos.clear();
  for (std::size_t i = 0; i < owns.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(own_fingerprint(owns[i]), original);
  }
}

// The items are inserted in the order 3, 1, 2 and must come back sorted by rank, each marked by
// the given marker. An unknown check id yields an empty list, not an error.
TEST_F(Marking, CheckItemsComeInRankOrderMarked) {
  run(R"sql(
    INSERT INTO keywords (workspace_id, keyword, location_code, language_code, created_at)
      VALUES (1, 'bread', 2840, 'en', 'x');
    INSERT INTO checks (keyword_id, mode, status, posted_at, completed_at)
      VALUES (1, 'live', 'done', 'x', 'x');
    INSERT INTO check_items (check_id, rank, video_id, title, channel_id) VALUES
      (1, 3, 'OtherVid001', 't3', NULL),
      (1, 1, 'someone0001', 't1', NULL),
      (1, 2, 'OwnVideo001', 't2', NULL);
  )sql");
  auto context = ownership_context(db(), 1);
  ASSERT_TRUE(context);
  Marker marker(*context);
  auto items = check_items_for(db(), 1, marker);
  ASSERT_TRUE(items) << items.error().message();
  ASSERT_EQ(items->size(), 3u);
  EXPECT_EQ((*items)[0].title, "t1");
  EXPECT_TRUE((*items)[1].is_own);
  EXPECT_TRUE((*items)[2].is_competitor);
  auto none = check_items_for(db(), 42, marker);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace korvanta::rank
