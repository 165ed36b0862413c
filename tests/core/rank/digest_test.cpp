// The digests of checks: their stored form, and marks worked out from them that equal
// the marks of the results themselves, where video ids share a hash and ranks are shared.

#include "korvanta/rank/digest.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/rank/rank_fixture.hpp"
#include "core/rank/reference_rank.hpp"
#include "korvanta/json/json.hpp"
#include "korvanta/rank/checks.hpp"
#include "korvanta/rank/rebuild.hpp"
#include "korvanta/store/migrations.hpp"

namespace korvanta {
namespace {

using rank::DigestEntry;

TEST(DigestForm, EntriesComeBackAsWritten) {
  const std::vector<std::vector<DigestEntry>> cases = {
      {},
      {{1, 1, 0}},
      {{1, 7, 0xdeadbeef}, {2, 127, 1}, {2, 128, 0xffffffff}, {700, 16384, 42}},
      {{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(), 5},
       {-1, 0, 6}},
  };
  for (const auto& entries : cases) {
    SCOPED_TRACE(entries.size());
    const auto bytes = rank::encode_digest(entries);
    std::vector<DigestEntry> read;
    ASSERT_TRUE(rank::decode_digest(bytes, read));
    EXPECT_EQ(read, entries);
  }
}

TEST(DigestForm, BytesOfAnotherFormAreRefused) {
  const auto valid = rank::encode_digest(std::vector<DigestEntry>{{3, 300, 0x01020304}});
  std::vector<DigestEntry> read;
  struct Case {
    const char* what;
    std::vector<std::byte> bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"another version", valid},
      {"a cut hash", std::vector<std::byte>(valid.begin(), valid.end() - 1)},
      {"a cut number", std::vector<std::byte>(valid.begin(), valid.begin() + 3)},
      {"a number without end", std::vector<std::byte>(12, std::byte{0xff})},
  };
  cases[1].bytes[0] = std::byte{2};
  cases[4].bytes[0] = valid[0];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(rank::decode_digest(c.bytes, read));
  }
}

class CheckDigests : public support::RankFixture {
 protected:
  void build_digests(std::int64_t workspace_id) {
    auto guard = store::lock_db(*db_);
    ASSERT_TRUE(guard);
    ASSERT_TRUE(store::ensure_read_schema(**guard));
    std::int64_t before = rank::kRebuildFromNewest;
    while (true) {
      auto slice = rank::rebuild_marks_slice(**guard, workspace_id, before, 1000, 1000);
      ASSERT_TRUE(slice) << slice.error().message();
      if (!*slice) break;
      before = **slice;
    }
  }

  std::string reference_overview(std::int64_t workspace_id) {
    auto guard = store::lock_db(*db_);
    EXPECT_TRUE(guard);
    auto value = reference::keyword_overview(**guard, workspace_id);
    EXPECT_TRUE(value);
    return value ? json::to_json(*value) : "";
  }
};

// Two video ids with the same 32-bit hash: only the tracked one is the workspace's own,
// also where it shares its rank with another result.
TEST_F(CheckDigests, AVideoIdThatSharesItsHashWithATrackedOneIsNotTakenForIt) {
  constexpr const char* kTracked = "YYl0gyVou4M";
  constexpr const char* kSameHash = "XC8n8ZeBuPb";
  ASSERT_EQ(rank::video_hash(kTracked), rank::video_hash(kSameHash));
  const auto ws = workspace("https://www.youtube.com/@owner");
  struct Case {
    const char* keyword;
    std::vector<std::pair<std::int64_t, const char*>> results;
  };
  const Case cases[] = {
      {"look-alike first", {{1, kSameHash}, {2, "filler00001"}, {3, kTracked}}},
      {"second at a shared rank", {{1, kSameHash}, {2, "filler00001"}, {2, kTracked}}},
      {"first at a shared rank", {{1, "filler00001"}, {2, kTracked}, {2, kSameHash}}},
      {"look-alike only", {{1, kSameHash}, {2, "filler00001"}, {2, kSameHash}}},
  };
  for (const Case& c : cases) {
    const auto kw = keyword(ws, c.keyword);
    for (const char* day : {"2026-02-27", "2026-02-28"}) {
      const auto id = check(kw, std::string(day) + "T10:00:00+00:00");
      for (const auto& [rank, video] : c.results) {
        result(id, rank, video, "https://www.youtube.com/@stranger");
      }
    }
  }
  build_digests(ws);
  ASSERT_EQ(text_of("SELECT COUNT(*) FROM check_digests"), "8");

  const std::string before = reference_overview(ws);
  EXPECT_EQ(ok("rank_overview", workspace_args(ws)), before);
  // Tracking the video changes the own part of the context: the marks come from the digests.
  ok("add_tracked_video", R"({"workspaceId":1,"input":")" + std::string(kTracked) +
                              R"(","isOwn":true})");
  const std::string overview = ok("rank_overview", workspace_args(ws));
  EXPECT_EQ(overview, reference_overview(ws));
  for (const char* own : {R"("own_rank":3)", R"("own_rank":2)"}) {
    EXPECT_NE(overview.find(own), std::string::npos) << own;
  }
  EXPECT_NE(overview.find(R"("own_rank":null)"), std::string::npos);
}

// A check stored through the store path gets its digest at once, and a digest made for
// an earlier completion time of the check is never used.
TEST_F(CheckDigests, AStoredCheckGetsItsDigestAndAnOutdatedOneIsNotUsed) {
  const auto ws = workspace("https://www.youtube.com/@owner");
  track_videos(ws);
  const auto kw = keyword(ws, "one");
  const auto id = check(kw, "2026-02-01T10:00:00+00:00");
  std::vector<records::YoutubeResult> results(3);
  for (std::size_t i = 0; i < results.size(); ++i) {
    results[i].rank = static_cast<std::int64_t>(i + 1);
    results[i].video_id = "filler" + std::to_string(i);
    results[i].title = "t";
  }
  results[2].video_id = kOwnVideo;
  {
    auto guard = store::lock_db(*db_);
    ASSERT_TRUE(guard);
    ASSERT_TRUE(store::ensure_read_schema(**guard));
    ASSERT_TRUE(rank::insert_check_items(**guard, id, results));
  }
  EXPECT_EQ(text_of("SELECT completed_at FROM check_digests WHERE check_id = " +
                    std::to_string(id)),
            "2026-02-01T10:00:00+00:00");

  // Collected again with other results, written as an older version of the program would.
  run_sql("DELETE FROM check_items WHERE check_id = " + std::to_string(id) +
          "; UPDATE checks SET completed_at = '2026-02-02T10:00:00+00:00' WHERE id = " +
          std::to_string(id));
  result(id, 1, kOwnVideo);
  ok("add_competitor_channel", R"({"workspaceId":1,"input":"@rival"})");
  const std::string overview = ok("rank_overview", workspace_args(ws));
  EXPECT_EQ(overview, reference_overview(ws));
  EXPECT_NE(overview.find(R"("own_rank":1)"), std::string::npos);
}

}  // namespace
}  // namespace korvanta
