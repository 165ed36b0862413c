// The cache of marks kept current out of the reads' way: a check stored as done gets its
// marks at once, and a change of what a workspace owns or follows, or a restore, has them
// rebuilt in the background, while every read stays right meanwhile.

#include "korvanta/rank/rebuild.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/rank/rank_fixture.hpp"
#include "korvanta/commands/command_thread.hpp"
#include "korvanta/rank/checks.hpp"
#include "korvanta/rank/ownership.hpp"
#include "korvanta/store/migrations.hpp"

namespace korvanta {
namespace {

class MarksCache : public support::RankFixture {
 protected:
  // A workspace whose own video ranks 3rd and whose other tracked video ranks 5th in
  // each of `checks` daily checks of two keywords.
  void seed(int checks) {
    run_sql("BEGIN");
    ws_ = workspace("https://www.youtube.com/@owner");
    track_videos(ws_);
    for (const char* text : {"one", "two"}) {
      const auto kw = keyword(ws_, text);
      for (int day = 1; day <= checks; ++day) {
        const std::string date = std::to_string(2025 + (day - 1) / 28 / 12) + "-" +
                                 (((day - 1) / 28) % 12 + 1 < 10 ? "0" : "") +
                                 std::to_string(((day - 1) / 28) % 12 + 1) + "-" +
                                 (((day - 1) % 28) + 1 < 10 ? "0" : "") +
                                 std::to_string(((day - 1) % 28) + 1);
        ranked(kw, date + "T10:00:00+00:00", 3, 8, 5);
      }
    }
    run_sql("COMMIT");
    auto guard = store::lock_db(*db_);
    ASSERT_TRUE(guard);
    ASSERT_TRUE(store::ensure_read_schema(**guard));
  }

  // The done checks without a cached row current for the workspace's whole context now.
  std::string stale_checks() {
    Result<rank::OwnershipContext> context = unexpected(AppError::message("poisoned"));
    {
      auto guard = store::lock_db(*db_);
      if (guard) context = rank::ownership_context(**guard, ws_);
    }
    if (!context) return "<" + context.error().message() + ">";
    return text_of(
        "SELECT COUNT(*) FROM checks c WHERE c.status = 'done' AND NOT EXISTS (SELECT 1 FROM "
        "check_marks m WHERE m.check_id = c.id AND m.completed_at = c.completed_at AND "
        "m.context = " +
        std::to_string(rank::context_fingerprint(*context)) +
        " AND m.own_context = " + std::to_string(rank::own_fingerprint(*context)) + ")");
  }

  std::string cache() {
    return text_of(
        "SELECT group_concat(row, ' ') FROM (SELECT check_id || ':' || context || ':' || "
        "ifnull(own_rank, '-') || ':' || ifnull(competitor_rank, '-') AS row FROM check_marks "
        "ORDER BY check_id)");
  }

  std::int64_t ws_ = 0;
};

TEST_F(MarksCache, ACheckStoredAsDoneGetsItsMarksAtOnce) {
  seed(0);
  const auto kw = keyword(ws_, "three");
  const auto id = check(kw, "2026-02-01T10:00:00+00:00");
  std::vector<records::YoutubeResult> results(4);
  for (std::size_t i = 0; i < results.size(); ++i) {
    results[i].rank = static_cast<std::int64_t>(i + 1);
    results[i].video_id = "filler" + std::to_string(i);
    results[i].title = "t";
  }
  results[1].video_id = kOwnVideo;
  results[3].video_id = kOtherVideo;
  {
    auto guard = store::lock_db(*db_);
    ASSERT_TRUE(guard);
    ASSERT_TRUE(rank::insert_check_items(**guard, id, results));
  }
  EXPECT_EQ(stale_checks(), "0");
  EXPECT_EQ(text_of("SELECT own_rank || '/' || competitor_rank || '/' || result_count "
                    "FROM check_marks WHERE check_id = " +
                    std::to_string(id)),
            "2/4/4");

  // A check stored as pending or failed has no marks to keep.
  const auto pending = check(kw, std::nullopt, "pending");
  {
    auto guard = store::lock_db(*db_);
    ASSERT_TRUE(guard);
    ASSERT_TRUE(rank::insert_check_items(**guard, pending, results));
  }
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM check_marks WHERE check_id = " + std::to_string(pending)),
            "0");
}

TEST_F(MarksCache, AnOwnershipChangeIsRebuiltInTheBackgroundAndReadsStayRightMeanwhile) {
  seed(120);
  rank::MarksRebuild rebuild(*db_);
  context_.marks_rebuild = &rebuild;
  // The reads keep only the marks they needed; a rebuild keeps all of them.
  ok("rank_visibility", R"({"workspaceId":1,"days":30})");
  EXPECT_NE(stale_checks(), "0");
  rebuild.request();
  ASSERT_TRUE(rebuild.wait_idle(std::chrono::seconds(60)));
  EXPECT_EQ(stale_checks(), "0");

  // Each change makes every cached row stale.
  struct Case {
    const char* what;
    const char* command;
    const char* args;
  };
  const Case cases[] = {
      {"own video dropped", "delete_tracked_video", R"({"id":1})"},
      {"other video tracked as own", "add_tracked_video",
       R"({"workspaceId":1,"input":"OtherVid001","isOwn":true})"},
      {"channel link changed", "update_workspace",
       R"({"id":1,"name":"W","channelUrl":"https://www.youtube.com/@someone"})"},
  };
  for (const Case& change : cases) {
    SCOPED_TRACE(change.what);
    ok(change.command, change.args);
    // Right at once, whether the rebuild has got to a check or not.
    const std::string overview = ok("rank_overview", workspace_args(ws_));
    const std::string chart = ok("rank_visibility", R"({"workspaceId":1,"days":365})");
    ASSERT_TRUE(rebuild.wait_idle(std::chrono::seconds(60)));
    EXPECT_EQ(stale_checks(), "0");
    // Once rebuilt, a read works nothing out and writes nothing, and answers alike.
    const std::string rebuilt = cache();
    EXPECT_EQ(ok("rank_overview", workspace_args(ws_)), overview);
    EXPECT_EQ(ok("rank_visibility", R"({"workspaceId":1,"days":365})"), chart);
    EXPECT_EQ(cache(), rebuilt);
  }
  context_.marks_rebuild = nullptr;
}

TEST_F(MarksCache, ARestoredFileWithoutTheCacheGetsItRebuilt) {
  seed(40);
  const std::string backup = ok("backup_data");
  run_sql("DELETE FROM check_marks");
  ok("rank_overview", workspace_args(ws_));  // keeps only what it needed
  ASSERT_NE(stale_checks(), "0");
  rank::MarksRebuild rebuild(*db_);
  context_.marks_rebuild = &rebuild;
  ok("restore_data", R"({"path":)" + backup + "}");
  ASSERT_TRUE(rebuild.wait_idle(std::chrono::seconds(60)));
  EXPECT_EQ(stale_checks(), "0");
  context_.marks_rebuild = nullptr;
}

TEST_F(MarksCache, SlicesGoNewestFirstStopAfterTheirShareOfWorkAndResumeBelowTheLastCheck) {
  seed(30);  // 60 done checks, ids 1 to 60
  run_sql("DELETE FROM check_marks");
  {
    auto guard = store::lock_db(*db_);
    ASSERT_TRUE(guard);
    auto first = rank::rebuild_marks_slice(**guard, ws_, rank::kRebuildFromNewest, 25, 1000);
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(**first, 36);
    auto second = rank::rebuild_marks_slice(**guard, ws_, **first, 25, 10);
    ASSERT_TRUE(second && *second);
    EXPECT_EQ(**second, 26);
    auto rest = rank::rebuild_marks_slice(**guard, ws_, **second, 1000, 1000);
    ASSERT_TRUE(rest && *rest);
    EXPECT_EQ(**rest, 1);
    auto done = rank::rebuild_marks_slice(**guard, ws_, **rest, 1000, 1000);
    ASSERT_TRUE(done);
    EXPECT_FALSE(*done);
  }
  EXPECT_EQ(stale_checks(), "0");
}

}  // namespace
}  // namespace korvanta
