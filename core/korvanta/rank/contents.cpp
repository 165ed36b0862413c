/*
 * Adds, lists and deletes a workspace's keywords, tracked videos and competitor channels through a
 * Connection passed in by the caller. The _locked variants wrap a single such call in
 * store::with_db. Input is reduced before it is stored: keywords are trimmed and lowercased,
 * videos become their video ID, channels become the canonical URL from parse_channel_input, and
 * blank labels become none. Repeats are handled differently per table: a conflicting keyword
 * insert is ignored, a repeated video updates its row, and a repeated competitor channel is
 * refused.
 */
#include "korvanta/rank/contents.hpp"

#include "korvanta/rank/channel.hpp"
#include "korvanta/util/text.hpp"

namespace korvanta::rank {

namespace {

// A label trimmed, or none when nothing is left.
std::optional<std::string> trimmed_label(const std::optional<std::string>& label) {
  if (!label) return std::nullopt;
  const std::string_view trimmed = util::trim_white_space(*label);
  // A label of only white space counts as no label, so it is stored as NULL.
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

// Counts only the rows actually inserted. With entries " Seo ", "seo" and "", the blank entry is
// skipped and both others become "seo"; when the second one conflicts, OR IGNORE makes it add 0,
// giving 1. There is no transaction, so an error partway through leaves earlier keywords inserted.
Result<std::uint64_t> insert_keywords(store::Connection& connection, std::int64_t workspace_id,
                                      const std::vector<std::string>& keywords,
                                      std::int64_t location_code, std::string_view language_code,
                                      const util::Clock& clock) {
  std::uint64_t added = 0;
  for (const std::string& entry : keywords) {
    const std::string_view trimmed = util::trim_white_space(entry);
    if (trimmed.empty()) continue;
    const std::string keyword = util::to_lower(trimmed);
    auto changed = connection.execute(
        "INSERT OR IGNORE INTO keywords (workspace_id, keyword, location_code, language_code, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
        workspace_id, keyword, location_code, language_code, clock.now_rfc3339());
    if (!changed) return unexpected(std::move(changed).error());
    // execute reports the changed-row count: 1 for a new keyword, 0 for an ignored one.
    added += static_cast<std::uint64_t>(*changed);
  }
  return added;
}

Result<std::uint64_t> insert_keywords_locked(store::Db& db, std::int64_t workspace_id,
                                             const std::vector<std::string>& keywords,
                                             std::int64_t location_code,
                                             std::string_view language_code,
                                             const util::Clock& clock) {
  return store::with_db(db, [&](store::Connection& connection) {
    return insert_keywords(connection, workspace_id, keywords, location_code, language_code, clock);
  });
}

Result<void> delete_keyword_row(store::Connection& connection, std::int64_t keyword_id) {
  auto deleted = connection.execute("DELETE FROM keywords WHERE id = ?1", keyword_id);
  if (!deleted) return unexpected(std::move(deleted).error());
  return {};
}

// Rows are keyed by (workspace_id, extracted ID), so two different links to one video land on the
// same row. Adding it again overwrites is_own and label, and a NULL label clears an earlier one.
Result<std::string> insert_tracked_video(store::Connection& connection, std::int64_t workspace_id,
                                         std::string_view input, bool is_own,
                                         const std::optional<std::string>& label) {
  auto video_id = video_id_from_input(input);
  if (!video_id) {
    return unexpected(AppError::message("That doesn't look like a YouTube video URL or ID"));
  }
  auto written = connection.execute(
      "INSERT INTO tracked_videos (workspace_id, video_id, is_own, label) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT(workspace_id, video_id) DO UPDATE SET is_own = excluded.is_own, "
      "label = excluded.label",
      workspace_id, *video_id, is_own, label);
  if (!written) return unexpected(std::move(written).error());
  return std::move(*video_id);
}

Result<std::string> insert_tracked_video_locked(store::Db& db, std::int64_t workspace_id,
                                                std::string_view input, bool is_own,
                                                const std::optional<std::string>& label) {
  // Only this variant trims the label; insert_tracked_video stores whatever label it is given.
  const auto trimmed = trimmed_label(label);
  return store::with_db(db, [&](store::Connection& connection) {
    return insert_tracked_video(connection, workspace_id, input, is_own, trimmed);
  });
}

Result<std::vector<records::TrackedVideo>> load_tracked_videos(store::Connection& connection,
                                                               std::int64_t workspace_id) {
  // The workspace's own videos come first, then the rest in insertion order by id.
  return connection.query(
      "SELECT id, video_id, is_own, label FROM tracked_videos WHERE workspace_id = ?1 "
      "ORDER BY is_own DESC, id",
      [](const store::Row& row) {
        return records::TrackedVideo{row.int64(0), row.text(1), row.boolean(2),
                                     row.optional_text(3)};
      },
      workspace_id);
}

Result<void> delete_tracked_video_row(store::Connection& connection, std::int64_t id) {
  auto deleted = connection.execute("DELETE FROM tracked_videos WHERE id = ?1", id);
  if (!deleted) return unexpected(std::move(deleted).error());
  return {};
}

Result<std::optional<std::string>> workspace_channel_url(store::Connection& connection,
                                                         std::int64_t workspace_id) {
  auto row = connection.query_optional(
      "SELECT channel_url FROM workspaces WHERE id = ?1",
      [](const store::Row& r) { return r.optional_text(0); }, workspace_id);
  if (!row) return unexpected(std::move(row).error());
  // None is returned both when the workspace row does not exist and when its channel_url is NULL.
  if (!*row) return std::optional<std::string>();
  return std::move(**row);
}

Result<std::string> insert_competitor_channel(store::Connection& connection,
                                              std::int64_t workspace_id, std::string_view input,
                                              const std::optional<std::string>& label,
                                              const util::Clock& clock) {
  auto parsed = parse_channel_input(input);
  // The parser's sentence becomes the message shown to the user.
  if (!parsed) return unexpected(AppError::message(std::move(parsed).error()));
  if (!*parsed) {
    return unexpected(AppError::message("Enter the competitor's channel link or @handle."));
  }
  const std::string canonical = std::move(**parsed);
  const std::string normalized = normalize_url(canonical);

  auto own = workspace_channel_url(connection, workspace_id);
  if (!own) return unexpected(std::move(own).error());
  if (*own && normalize_url(**own) == normalized) {
    return unexpected(AppError::message("That's this workspace's own channel."));
  }
  auto existing = load_competitor_channels(connection, workspace_id);
  if (!existing) return unexpected(std::move(existing).error());
  for (const auto& channel : *existing) {
    if (normalize_url(channel.channel_url) == normalized) {
      return unexpected(
          AppError::message("That channel is already a competitor in this workspace."));
    }
  }
  // The canonical form is stored, not the normalized one, and the label is trimmed to none when
  // blank.
  auto inserted = connection.execute(
      "INSERT INTO competitor_channels (workspace_id, channel_url, label, created_at) "
      "VALUES (?1, ?2, ?3, ?4)",
      workspace_id, canonical, trimmed_label(label), clock.now_rfc3339());
  if (!inserted) return unexpected(std::move(inserted).error());
  return canonical;
}

Result<std::string> insert_competitor_channel_locked(store::Db& db, std::int64_t workspace_id,
                                                     std::string_view input,
                                                     const std::optional<std::string>& label,
                                                     const util::Clock& clock) {
  return store::with_db(db, [&](store::Connection& connection) {
    return insert_competitor_channel(connection, workspace_id, input, label, clock);
  });
}

Result<std::vector<records::CompetitorChannel>> load_competitor_channels(
    store::Connection& connection, std::int64_t workspace_id) {
  // Ordered by label, falling back to the channel URL for entries that have no label.
  return connection.query(
      "SELECT id, channel_url, label FROM competitor_channels WHERE workspace_id = ?1 "
      "ORDER BY COALESCE(label, channel_url)",
      [](const store::Row& row) {
        return records::CompetitorChannel{row.int64(0), row.text(1), row.optional_text(2)};
      },
      workspace_id);
}

Result<void> delete_competitor_channel_row(store::Connection& connection, std::int64_t id) {
  auto deleted = connection.execute("DELETE FROM competitor_channels WHERE id = ?1", id);
  if (!deleted) return unexpected(std::move(deleted).error());
  return {};
}

}  // namespace korvanta::rank
