/*
 * Exercises the workspace records. insert_workspace trims the name and stores a canonical channel
 * link, refusing bad input with user-facing messages before anything is written.
 * update_workspace_row replaces both fields, and a blank link clears the link. load_workspaces
 * lists by byte order and adds a warning for stored links the parser refuses. load_workspace_usage
 * counts what a workspace owns, and delete_workspace removes it while its ledger rows lose only
 * their workspace. update_workspace_locked does the update through the shared Db. The fixture's
 * fixed clock makes created_at predictable.
 */
#include "korvanta/store/workspaces.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "korvanta/json/json.hpp"
#include "korvanta/store/ledger.hpp"
#include "support/fixed_clock.hpp"
#include "support/store.hpp"

namespace korvanta::store {
namespace {

using namespace std::chrono;
using records::Workspace;

class Workspaces : public support::StoreTest {
 protected:
  // Passes the fixture clock, so every row gets kCreatedAt.
  Result<std::int64_t> create(std::string_view name, std::optional<std::string> link = {}) {
    return insert_workspace(db(), name, link, clock_);
  }
  // A failed load is recorded and yields an empty list, so the test fails instead of reading
  // garbage.
  std::vector<Workspace> list() {
    auto all = load_workspaces(db());
    EXPECT_TRUE(all) << all.error().message();
    return all ? *all : std::vector<Workspace>{};
  }

  support::FixedClock clock_ = support::FixedClock::at(2026y / 12 / 14, 9h + 30min);
};

// The fixture clock as stored text; it has no fractional seconds.
constexpr const char* kCreatedAt = "2026-12-14T09:30:00+00:00";

// Trimming removes ASCII spaces, tabs and the no-break space U+00A0. A padded handle and a mobile
// link ending in a tab path both become the full channel address, with the path suffix dropped.
TEST_F(Workspaces, CreatingStoresTheTrimmedNameAndTheCanonicalLink) {
  auto plain = create("  \u00A0Cooking  \t");
  auto handle = create("Gaming", " @PlayMore ");
  auto linked = create("Linked", "https://m.youtube.com/channel/UCabcdefghijklmnopqrstuv/videos");
  ASSERT_TRUE(plain && handle && linked);
  EXPECT_EQ(list(),
            (std::vector<Workspace>{
                {*plain, "Cooking", std::nullopt, std::nullopt, kCreatedAt},
                {*handle, "Gaming", "https://www.youtube.com/@PlayMore", std::nullopt, kCreatedAt},
                {*linked, "Linked", "https://www.youtube.com/channel/UCabcdefghijklmnopqrstuv",
                 std::nullopt, kCreatedAt}}));
}

// The name is checked before the link: a blank name, including one of only U+3000, reports the
// name error whatever the link. Every refusal is a Message-kind error, and nothing is written.
TEST_F(Workspaces, BadInputIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::optional<std::string> link;
    const char* message;
  };
  const Case cases[] = {
      {"", std::nullopt, "Workspace name is required"},
      {"   ", std::string("@fine"), "Workspace name is required"},
      {"\u3000", std::string("not a link"), "Workspace name is required"},
      {"Ok", std::string("not a link"),
       "Enter a YouTube channel link, an @handle, or a channel ID starting with UC."},
      {"Ok", std::string("@x"),
       "That handle doesn't look right. It should look like @yourchannel."},
      {"Ok", std::string("https://www.youtube.com/watch?v=dQw4w9WgXcQ"),
       "That's a video link. Enter the channel's link instead (youtube.com/@\u2026)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto created = create(c.name, c.link);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message(), c.message);
    EXPECT_EQ(created.error().kind(), AppError::Kind::Message);
  }
  EXPECT_EQ(count("workspaces"), 0);

  auto id = create("Kept", "@kept");
  ASSERT_TRUE(id);
  // A blank name on update is refused and leaves the stored link unchanged.
  auto updated = update_workspace_row(db(), *id, " ", std::nullopt);
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().message(), "Workspace name is required");
  EXPECT_EQ(list()[0].channel_url, "https://www.youtube.com/@kept");
}

// Updating trims the name and canonicalises the link, dropping a trailing /shorts.
TEST_F(Workspaces, UpdatingReplacesNameAndLinkAndABlankLinkClearsIt) {
  auto id = create("Before", "@before");
  ASSERT_TRUE(id);
  ASSERT_TRUE(update_workspace_row(db(), *id, " After ", std::string("youtube.com/@After/shorts")));
  EXPECT_EQ(list()[0].name, "After");
  EXPECT_EQ(list()[0].channel_url, "https://www.youtube.com/@After");

  // The same values again still find the row.
  ASSERT_TRUE(update_workspace_row(db(), *id, "After", std::string("@After")));
  // Missing, empty and space-only links all clear the stored link; setting a link first in each
  // round makes the clearing visible.
  for (const std::optional<std::string>& blank :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("  ")}) {
    ASSERT_TRUE(update_workspace_row(db(), *id, "After", std::string("@again")));
    ASSERT_TRUE(update_workspace_row(db(), *id, "After", blank));
    EXPECT_EQ(list()[0].channel_url, std::nullopt);
  }

  // An id with no row is reported as not found rather than as success.
  auto missing = update_workspace_row(db(), *id + 1, "Nobody", std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Workspace not found");
}

// Sorting compares bytes: capitals come before lower case, and a name starting with a non-ASCII
// letter comes last.
TEST_F(Workspaces, TheListIsInByteOrderWithAWarningForLinksTheParserRefuses) {
  ASSERT_TRUE(create("apple"));
  ASSERT_TRUE(create("Banana", "@banana"));
  ASSERT_TRUE(create("Zebra"));
  ASSERT_TRUE(create("\u00C9clair"));
  // Links that an earlier version stored or a restored backup brought in.
  run("INSERT INTO workspaces (name, channel_url, created_at) VALUES "
      "('Old', 'https://www.youtube.com/user/oldname', '2024-01-01T00:00:00+00:00'), "
      "('Blank', '   ', '2024-01-01T00:00:00+00:00')");

  const auto all = list();
  std::vector<std::string> names;
  for (const auto& w : all) names.push_back(w.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"Banana", "Blank", "Old", "Zebra", "apple", "\u00C9clair"}));
  EXPECT_EQ(all[0].channel_warning, std::nullopt);
  EXPECT_EQ(all[1].channel_warning, std::nullopt);
  EXPECT_EQ(all[2].channel_warning,
            "Old-style /user/ and /c/ links can't be matched to search results. Open the channel "
            "on YouTube and copy the link that starts with youtube.com/@\u2026");
  // Zebra was the third row inserted, so its id is 3; an absent link and an absent warning both
  // serialize as null.
  EXPECT_EQ(json::to_json(all[3]),
            std::string(R"({"id":3,"name":"Zebra","channel_url":null,"channel_warning":null,)") +
                R"("created_at":"2026-12-14T09:30:00+00:00"})");
}

// Each of the two workspaces gets 2 keywords, 3 checks on its last keyword, 2 items on its last
// check, a tracked video, a competitor and a ledger row. The exploration and the setting belong to
// no workspace.
TEST_F(Workspaces, DeletingRemovesWhatBelongsToItAndKeepsItsLedgerRows) {
  auto doomed = create("Doomed", "@doomed");
  auto other = create("Other");
  ASSERT_TRUE(doomed && other);
  for (const auto id : {*doomed, *other}) {
    const auto w = std::to_string(id);
    run("INSERT INTO keywords (workspace_id, keyword, location_code, language_code, created_at) "
        "VALUES (" +
        w + ", 'bread', 2840, 'en', 't'), (" + w + ", 'cake', 2840, 'en', 't')");
    // After a multi-row insert this is the id of its last row, so the checks hang off the second
    // keyword.
    const auto keyword = std::to_string(db().last_insert_rowid());
    for (const char* status : {"pending", "failed", "done"}) {
      run("INSERT INTO checks (keyword_id, mode, status, posted_at) VALUES (" + keyword +
          ", 'live', '" + status + "', 't')");
    }
    // The id of the last check inserted, the "done" one, which receives both items.
    const auto check = std::to_string(db().last_insert_rowid());
    run("INSERT INTO check_items (check_id, rank, video_id, title) VALUES (" + check +
        ", 1, 'abcdefghijk', 'a'), (" + check + ", 2, 'bcdefghijkl', 'b')");
    run("INSERT INTO tracked_videos (workspace_id, video_id) VALUES (" + w + ", 'abcdefghijk')");
    run("INSERT INTO competitor_channels (workspace_id, channel_url, created_at) VALUES (" + w +
        ", 'https://www.youtube.com/@rival', 't')");
    ASSERT_TRUE(log_api_call(db(), id, "serp/youtube/organic/live/advanced", 0.002, 20000, clock_));
  }
  run("INSERT INTO explorations (keyword, location_code, language_code, difficulty, data, "
      "cost_usd, "
      "created_at) VALUES ('bread', 2840, 'en', 40, '{}', 0.01, 't')");
  run("INSERT INTO settings (key, value) VALUES ('auto_check', '0')");

  // Usage counts this workspace only: 2 keywords, 1 video and all 3 checks. An unknown id gives
  // zeros rather than an error.
  auto usage = load_workspace_usage(db(), *doomed);
  ASSERT_TRUE(usage);
  EXPECT_EQ(json::to_json(*usage), R"({"keywords":2,"videos":1,"checks":3})");
  auto nobody = load_workspace_usage(db(), 12345);
  ASSERT_TRUE(nobody);
  EXPECT_EQ(*nobody, (records::WorkspaceUsage{0, 0, 0}));

  // Everything the workspace owned goes, down to check items, leaving exactly the other
  // workspace's half. Rows with no workspace survive.
  ASSERT_TRUE(delete_workspace(db(), *doomed));
  EXPECT_EQ(count("workspaces"), 1);
  EXPECT_EQ(count("keywords"), 2);
  EXPECT_EQ(count("checks"), 3);
  EXPECT_EQ(count("check_items"), 2);
  EXPECT_EQ(count("tracked_videos"), 1);
  EXPECT_EQ(count("competitor_channels"), 1);
  EXPECT_EQ(count("explorations"), 1);
  EXPECT_EQ(count("settings"), 1);
  auto ledger = db().query("SELECT workspace_id FROM api_calls ORDER BY id",
                           [](const Row& row) { return row.optional_int64(0); });
  ASSERT_TRUE(ledger);
  // The deleted workspace's ledger row stays with a NULL workspace, so its spending still counts.
  EXPECT_EQ(*ledger, (std::vector<std::optional<std::int64_t>>{std::nullopt, *other}));

  // Deleting again reports not found.
  auto again = delete_workspace(db(), *doomed);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "Workspace not found");
}

TEST_F(Workspaces, TheLockedUpdateRunsUnderTheLock) {
  auto id = create("Name");
  ASSERT_TRUE(id);
  Db shared(std::move(db()));
  // update_workspace_locked takes the lock itself and applies the same rules and not-found error
  // as update_workspace_row.
  ASSERT_TRUE(update_workspace_locked(shared, *id, "Renamed", std::string("@renamed")));
  auto missing = update_workspace_locked(shared, *id + 7, "Renamed", std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Workspace not found");
  auto all = with_db(shared, [](Connection& c) { return load_workspaces(c); });
  ASSERT_TRUE(all);
  EXPECT_EQ((*all)[0].name, "Renamed");
}

}  // namespace
}  // namespace korvanta::store
