#pragma once

// Copies of the whole database through SQLite's online backup: a new backup file in a
// folder, and a checked backup file put back in place of the live content.

#include <filesystem>

#include "korvanta/error.hpp"
#include "korvanta/store/db.hpp"
#include "korvanta/util/clock.hpp"

namespace korvanta::store {

inline constexpr std::string_view kNotABackup = "That file isn't a Korvanta backup.";
inline constexpr std::string_view kNewerBackup =
    "This backup was made by a newer version of Korvanta. Update Korvanta, then restore it.";
inline constexpr std::string_view kTooManyBackups = "Too many backups with the same name today.";

// Writes "Korvanta-backup-{local date}.korvanta" (or "-{n}" before the extension, n = 2 …
// 999) in `folder` and answers its path. The caller holds the Db lock.
Result<std::filesystem::path> create_backup(Connection& live, const std::filesystem::path& folder,
                                            const util::Clock& clock = util::system_clock());

// Checks `file` and replaces the live content with it, brought up to the current schema;
// stamps `rank_notify_since` with the clock's time. On every failure the live content is
// left as it was. The caller holds the Db lock.
Result<void> restore_backup(Connection& live, const std::filesystem::path& file,
                            const util::Clock& clock = util::system_clock());

}  // namespace korvanta::store
