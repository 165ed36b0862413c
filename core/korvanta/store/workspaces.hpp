#pragma once

// Workspaces: one per YouTube channel the user works on, with an optional channel link.
// Deleting one removes, through the schema's cascades, its keywords with their checks
// and results, its tracked videos and its competitor channels; its ledger rows stay
// with no workspace.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvanta/error.hpp"
#include "korvanta/records/core.hpp"
#include "korvanta/store/db.hpp"
#include "korvanta/store/shared_db.hpp"
#include "korvanta/util/clock.hpp"

namespace korvanta::store {

// A workspace's input after the checks: the trimmed name and the canonical link.
struct WorkspaceInput {
  std::string name;
  std::optional<std::string> channel_url;
};

// Trims the name (refusing an empty one first) and makes the link canonical, refusing
// one that is not a YouTube channel link, @handle or channel id. No link, or a blank
// one, gives no channel.
Result<WorkspaceInput> validate_workspace_input(std::string_view name,
                                                const std::optional<std::string>& channel_url);

// The workspaces ordered by name, byte by byte. The caller holds the Db lock.
Result<std::vector<records::Workspace>> load_workspaces(Connection& connection);

// The row mapping of `load_workspaces`: id, name, channel_url, created_at.
records::Workspace workspace_from_row(const Row& row);

// Checks the input and adds the workspace; answers its id. The caller holds the Db lock.
Result<std::int64_t> insert_workspace(Connection& connection, std::string_view name,
                                      const std::optional<std::string>& channel_url,
                                      const util::Clock& clock = util::system_clock());

// Checks the input and replaces the name and link; a missing or blank link clears it.
Result<void> update_workspace_row(Connection& connection, std::int64_t id, std::string_view name,
                                  const std::optional<std::string>& channel_url);

Result<void> update_workspace_locked(Db& db, std::int64_t id, std::string name,
                                     std::optional<std::string> channel_url);

// Deletes the workspace with everything that belongs to it.
Result<void> delete_workspace(Connection& connection, std::int64_t id);

// What a deletion would remove: keywords, tracked videos, and checks of any status.
// An id that names no workspace gives three zeros.
Result<records::WorkspaceUsage> load_workspace_usage(Connection& connection, std::int64_t id);

}  // namespace korvanta::store
