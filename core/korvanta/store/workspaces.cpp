/*
 * Validates, stores, updates, deletes and counts workspace rows. Every write first passes the name
 * and link through validate_workspace_input, so the table only receives the trimmed name and the
 * link as the channel parser returns it. Functions taking a Connection run on the caller's
 * connection as given, while update_workspace_locked takes the lock itself through with_db. Update
 * and delete turn an id that matched no row into "Workspace not found" rather than succeeding
 * silently.
 */
#include "korvanta/store/workspaces.hpp"

#include "korvanta/rank/channel.hpp"
#include "korvanta/util/text.hpp"

namespace korvanta::store {

namespace {

const char* const kWorkspaceNotFound = "Workspace not found";

}  // namespace

Result<WorkspaceInput> validate_workspace_input(std::string_view name,
                                                const std::optional<std::string>& channel_url) {
  // The name is checked after trimming, so a name of only spaces is refused like an empty one.
  const auto trimmed = util::trim_white_space(name);
  if (trimmed.empty()) return unexpected(AppError::message("Workspace name is required"));
  // An absent link reaches the parser as empty text, the same as a blank one; the parser's error
  // text becomes the message of the returned error.
  auto channel = rank::parse_channel_input(channel_url ? std::string_view(*channel_url) : "");
  if (!channel) return unexpected(AppError::message(std::move(channel).error()));
  return WorkspaceInput{std::string(trimmed), std::move(*channel)};
}

records::Workspace workspace_from_row(const Row& row) {
  records::Workspace workspace;
  workspace.id = row.int64(0);
  workspace.name = row.text(1);
  workspace.channel_url = row.optional_text(2);
  workspace.created_at = row.text(3);
  // The warning is not a column: it is worked out from the stored link each time a row is mapped.
  workspace.channel_warning = rank::channel_warning_for(workspace.channel_url);
  return workspace;
}

Result<std::vector<records::Workspace>> load_workspaces(Connection& connection) {
  return connection.query("SELECT id, name, channel_url, created_at FROM workspaces ORDER BY name",
                          workspace_from_row);
}

Result<std::int64_t> insert_workspace(Connection& connection, std::string_view name,
                                      const std::optional<std::string>& channel_url,
                                      const util::Clock& clock) {
  auto input = validate_workspace_input(name, channel_url);
  if (!input) return unexpected(std::move(input).error());
  auto inserted = connection.execute(
      "INSERT INTO workspaces (name, channel_url, created_at) VALUES (?1, ?2, ?3)", input->name,
      input->channel_url, clock.now_rfc3339());
  if (!inserted) return unexpected(std::move(inserted).error());
  // The id comes from this connection's last insert, which is this row as long as no other insert
  // runs on the connection in between.
  return connection.last_insert_rowid();
}

Result<void> update_workspace_row(Connection& connection, std::int64_t id, std::string_view name,
                                  const std::optional<std::string>& channel_url) {
  auto input = validate_workspace_input(name, channel_url);
  if (!input) return unexpected(std::move(input).error());
  // Numbered parameters bind by number, so id is ?1 though it appears last in the statement text.
  auto changed =
      connection.execute("UPDATE workspaces SET name = ?2, channel_url = ?3 WHERE id = ?1", id,
                         input->name, input->channel_url);
  if (!changed) return unexpected(std::move(changed).error());
  // A zero change count means no workspace has this id; in SQLite an update to identical values
  // still counts the matched row.
  if (*changed == 0) return unexpected(AppError::message(kWorkspaceNotFound));
  return {};
}

Result<void> update_workspace_locked(Db& db, std::int64_t id, std::string name,
                                     std::optional<std::string> channel_url) {
  // The lock is held only for validation and the update and is released when with_db returns.
  return with_db(db, [&](Connection& connection) {
    return update_workspace_row(connection, id, name, channel_url);
  });
}

Result<void> delete_workspace(Connection& connection, std::int64_t id) {
  auto changed = connection.execute("DELETE FROM workspaces WHERE id = ?1", id);
  if (!changed) return unexpected(std::move(changed).error());
  if (*changed == 0) return unexpected(AppError::message(kWorkspaceNotFound));
  return {};
}

Result<records::WorkspaceUsage> load_workspace_usage(Connection& connection, std::int64_t id) {
  records::WorkspaceUsage usage;
  // Three separate counts; an unknown id simply gives zero in each.
  auto keywords = connection.query_one("SELECT COUNT(*) FROM keywords WHERE workspace_id = ?1",
                                       first_int64, id);
  if (!keywords) return unexpected(std::move(keywords).error());
  usage.keywords = *keywords;
  auto videos = connection.query_one("SELECT COUNT(*) FROM tracked_videos WHERE workspace_id = ?1",
                                     first_int64, id);
  if (!videos) return unexpected(std::move(videos).error());
  usage.videos = *videos;
  // Checks have no workspace column here, so they are counted through their keyword's workspace,
  // whatever their status.
  auto checks = connection.query_one(
      "SELECT COUNT(*) FROM checks c JOIN keywords k ON k.id = c.keyword_id WHERE k.workspace_id = "
      "?1",
      first_int64, id);
  if (!checks) return unexpected(std::move(checks).error());
  usage.checks = *checks;
  return usage;
}

}  // namespace korvanta::store
