// Workspace and ledger commands, as the page calls them.

#include <gtest/gtest.h>

#include "support/commands.hpp"

namespace korvanta {
namespace {

// Adds nothing to the shared fixture; each test drives commands and checks the tables through it.
class WorkspaceCommands : public support::CommandTest {};

TEST_F(WorkspaceCommands, CreateListUpdateDelete) {
  // A name made only of blanks, including the U+2003 em space, counts as empty, so trimming covers
  // Unicode whitespace.
  EXPECT_EQ(error("create_workspace", R"({"name":" \u2003 "})"), "Workspace name is required");
  EXPECT_EQ(error("create_workspace", R"({"name":"A","channelUrl":"https://example.com/x"})"),
            "Enter a YouTube channel link, an @handle, or a channel ID starting with UC.");
  // Neither refused create wrote a row.
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM workspaces"), "0");

  // The name is trimmed to "beta", and the bare @handle is stored as a full channel link, as the
  // list below shows. Ids start at 1.
  EXPECT_EQ(ok("create_workspace", R"({"name":" beta ","channelUrl":"@Beta_1"})"), "1");
  // A channel field that is only blanks is stored as null, not as empty text.
  EXPECT_EQ(ok("create_workspace", R"({"name":"Alpha","channelUrl":"  "})"), "2");
  EXPECT_EQ(ok("list_workspaces"),
            R"([{"id":2,"name":"Alpha","channel_url":null,"channel_warning":null,)"
            R"("created_at":"2026-03-01T12:00:00+00:00"},{"id":1,"name":"beta","channel_url":)"
            R"("https://www.youtube.com/@Beta_1","channel_warning":null,)"
            R"("created_at":"2026-03-01T12:00:00+00:00"}])");

  // An explicit null channel clears the stored link; IFNULL shows the null as "-".
  EXPECT_EQ(ok("update_workspace", R"({"id":1,"name":"Beta","channelUrl":null})"), "null");
  EXPECT_EQ(text_of("SELECT name || '|' || IFNULL(channel_url, '-') FROM workspaces WHERE id = 1"),
            "Beta|-");
  // An unknown id is an error for update and for delete alike, rather than a silent no-op.
  EXPECT_EQ(error("update_workspace", R"({"id":9,"name":"X"})"), "Workspace not found");
  EXPECT_EQ(error("delete_workspace", R"({"id":9})"), "Workspace not found");
  EXPECT_EQ(ok("delete_workspace", R"({"id":2})"), "null");
  EXPECT_EQ(text_of("SELECT COUNT(*) FROM workspaces"), "1");
}

// Usage counts checks of every status, which gives 3 here. Deleting a workspace removes its child
// rows but keeps its ledger rows, which are then reported without a workspace.
TEST_F(WorkspaceCommands, UsageCountsAndDeletionKeepsTheLedger) {
  run_sql(R"(
    INSERT INTO workspaces (id, name, created_at) VALUES (1, 'Shop', 't');
    INSERT INTO keywords (id, workspace_id, keyword, location_code, language_code, created_at)
      VALUES (1, 1, 'k', 2840, 'en', 't');
    INSERT INTO checks (keyword_id, mode, status, posted_at) VALUES (1, 'standard', 'pending', 't');
    INSERT INTO checks (keyword_id, mode, status, posted_at) VALUES (1, 'standard', 'failed', 't');
    INSERT INTO checks (keyword_id, mode, status, posted_at) VALUES (1, 'live', 'done', 't');
    INSERT INTO tracked_videos (workspace_id, video_id) VALUES (1, 'aaaaaaaaaaa');
    INSERT INTO competitor_channels (workspace_id, channel_url, created_at)
      VALUES (1, 'https://www.youtube.com/@c', 't');
    INSERT INTO api_calls (workspace_id, endpoint, cost_usd, status_code, created_at)
      VALUES (1, 'serp/youtube/organic/task_post', 0.5, 20000, '2026-03-01T10:00:00+00:00');
  )");
  EXPECT_EQ(ok("workspace_usage", R"({"id":1})"), R"({"keywords":1,"videos":1,"checks":3})");
  // An unknown workspace reports zero counts rather than an error.
  EXPECT_EQ(ok("workspace_usage", R"({"id":7})"), R"({"keywords":0,"videos":0,"checks":0})");
  EXPECT_EQ(ok("delete_workspace", R"({"id":1})"), "null");
  for (const char* table : {"keywords", "checks", "tracked_videos", "competitor_channels"}) {
    EXPECT_EQ(text_of(std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
  }
  // The ledger row's time falls in the same month as the fixture clock, so it counts both this
  // month and all time. Its workspace is gone, so it is grouped under "No workspace".
  EXPECT_EQ(ok("cost_summary"),
            R"({"this_month_usd":0.5,"all_time_usd":0.5,"by_endpoint":[{"label":)"
            R"("serp/youtube/organic/task_post","calls":1,"cost_usd":0.5}],"by_workspace":)"
            R"([{"label":"No workspace","calls":1,"cost_usd":0.5}]})");
  // No price is stored for this endpoint, so the estimate uses the ledger: 0.5 per call times 3
  // gives 1.5, with source "history".
  EXPECT_EQ(ok("estimate_cost", R"({"endpoint":"serp/youtube/organic/task_post","count":3})"),
            R"({"endpoint":"serp/youtube/organic/task_post","count":3,"unit_usd":0.5,)"
            R"("total_usd":1.5,"source":"history"})");
}

}  // namespace
}  // namespace korvanta
