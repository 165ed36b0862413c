#pragma once

// Commands against a real database, with helpers that write the rows that posting and
// collecting rank checks would write: workspaces, keywords, checks and their results.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "korvanta/store/shared_db.hpp"
#include "support/commands.hpp"

namespace korvanta::support {

// One stored result of a check.
struct StoredResult {
  std::int64_t rank = 0;
  std::string video_id;
  std::string title;
  std::optional<std::string> channel_name;
  std::optional<std::string> channel_id;
  std::optional<std::string> channel_url;
  std::optional<std::int64_t> views_count;
};

class RankFixture : public CommandTest {
 protected:
  template <class... P>
  std::int64_t insert(const std::string& sql, const P&... params) {
    auto guard = store::lock_db(*db_);
    EXPECT_TRUE(guard);
    if (!guard) return -1;
    auto ran = (*guard)->execute(sql, params...);
    EXPECT_TRUE(ran) << sql << ": " << (ran ? "" : ran.error().message());
    return (*guard)->last_insert_rowid();
  }

  std::int64_t workspace(const std::optional<std::string>& channel_url = std::nullopt) {
    return insert("INSERT INTO workspaces (name, channel_url, created_at) VALUES (?1, ?2, ?3)",
                  "Bakery", channel_url, "2026-01-01T00:00:00+00:00");
  }

  // The keyword as given: no trimming or lower-casing.
  std::int64_t keyword(std::int64_t workspace_id, const std::string& text) {
    return insert(
        "INSERT INTO keywords (workspace_id, keyword, location_code, language_code, created_at) "
        "VALUES (?1, ?2, 2840, 'en', '2026-01-01T00:00:00+00:00')",
        workspace_id, text);
  }

  std::int64_t check(std::int64_t keyword_id, const std::optional<std::string>& completed_at,
                     const std::string& status = "done",
                     const std::optional<std::string>& error = std::nullopt) {
    return insert(
        "INSERT INTO checks (keyword_id, mode, status, error, posted_at, completed_at) "
        "VALUES (?1, 'standard', ?2, ?3, '2026-01-01T00:00:00+00:00', ?4)",
        keyword_id, status, error, completed_at);
  }

  void item(std::int64_t check_id, const StoredResult& item) {
    insert(
        "INSERT INTO check_items (check_id, rank, video_id, title, channel_name, channel_id, "
        "channel_url, views_count) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        check_id, item.rank, item.video_id, item.title, item.channel_name, item.channel_id,
        item.channel_url, item.views_count);
  }

  // A result at `rank` with a video and channel named after a short tag.
  void result(std::int64_t check_id, std::int64_t rank, const std::string& video_id,
              const std::optional<std::string>& channel_url = std::nullopt) {
    item(check_id, StoredResult{rank, video_id, "title " + video_id, "name " + video_id,
                                std::nullopt, channel_url, std::nullopt});
  }

  // Tracks kOwnVideo as the workspace's own and kOtherVideo as another channel's.
  void track_videos(std::int64_t workspace_id) {
    insert("INSERT INTO tracked_videos (workspace_id, video_id, is_own) VALUES (?1, ?2, 1)",
           workspace_id, kOwnVideo);
    insert("INSERT INTO tracked_videos (workspace_id, video_id, is_own) VALUES (?1, ?2, 0)",
           workspace_id, kOtherVideo);
  }

  // A done check with the results 1 to n: kOwnVideo at `own`, kOtherVideo at
  // `competitor` (after the own video when both share a rank), and videos of nobody in
  // particular elsewhere.
  std::int64_t ranked(std::int64_t keyword_id, const std::string& completed_at,
                      std::optional<std::int64_t> own, std::int64_t n,
                      std::optional<std::int64_t> competitor = std::nullopt) {
    const std::int64_t id = check(keyword_id, completed_at);
    for (std::int64_t rank = 1; rank <= n; ++rank) {
      if (own == rank) {
        result(id, rank, kOwnVideo);
        if (competitor == rank) result(id, rank, kOtherVideo);
      } else if (competitor == rank) {
        result(id, rank, kOtherVideo);
      } else {
        result(id, rank, "filler" + std::to_string(100000 + rank).substr(1));
      }
    }
    return id;
  }

  static constexpr const char* kOwnVideo = "OwnVideo001";
  static constexpr const char* kOtherVideo = "OtherVid001";

  std::string workspace_args(std::int64_t workspace_id) const {
    return R"({"workspaceId":)" + std::to_string(workspace_id) + "}";
  }
};

}  // namespace korvanta::support
