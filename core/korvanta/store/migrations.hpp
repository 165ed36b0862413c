#pragma once

// The schema of the application's database file and the numbered steps that bring any
// older file up to it. Steps are append-only: a shipped step is never edited.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "korvanta/error.hpp"
#include "korvanta/store/db.hpp"

namespace korvanta::store {

inline constexpr std::int64_t kSchemaVersion = 7;
inline constexpr std::string_view kDatabaseFileName = "korvanta.sqlite3";

// The scripts of steps 1 to 7, in order.
std::span<const std::string_view> migration_steps();

// SQLite's `user_version` of the main database.
Result<std::int64_t> schema_version(Connection& connection);

// Brings the main database up to the current version. 0 runs every step, 1 to 6 the
// steps after it; any other version (a newer program's file, or a negative number) is
// left untouched. Each step's script and its version number commit together, so a step
// that fails part-way leaves the file at the previous version with nothing of the step.
Result<void> run_migrations(Connection& connection);

// The same with a given list of steps, `steps.size()` being the final version.
Result<void> run_migration_steps(Connection& connection, std::span<const std::string_view> steps);

// Creates what the read models need beside the numbered schema, where it is missing: the
// indexes of their queries, the per-check cache of result marks and the digests of the
// checks' results. None of it changes the schema version, so a file with or without it is
// the same version to every reader (a restored backup without it simply gets it again on
// the next read). The rank reads run it first, under the lock, before they read on a
// read-only connection.
Result<void> ensure_read_schema(Connection& connection);

// Whether all of it is there already; a read-only connection can ask, not make it.
bool has_read_schema(Connection& connection);

// Opens (creating when absent) the file at `path`, switches on foreign keys and the
// write-ahead journal, sets a page cache of 32 MiB, and runs the migrations.
Result<Connection> open_database(const std::filesystem::path& path);

}  // namespace korvanta::store
