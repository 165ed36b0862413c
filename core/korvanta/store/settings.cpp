/*
 * Keeps text values by key in the settings table and reads three of them as on/off switches.
 * get_setting and set_setting use whatever connection the caller passes in. switch_enabled first
 * tries a borrowed read-only reader, then falls back to the locked writing connection, and answers
 * on wherever it cannot read.
 */
#include "korvanta/store/settings.hpp"

namespace korvanta::store {

namespace {

// Inserts the key or replaces its value.
constexpr std::string_view kSetSettingSql =
    "INSERT INTO settings (key, value) VALUES (?1, ?2)\n"
    "         ON CONFLICT(key) DO UPDATE SET value = excluded.value";

}  // namespace

Result<std::optional<std::string>> get_setting(Connection& connection, std::string_view key) {
  return connection.query_optional(
      "SELECT value FROM settings WHERE key = ?1", [](const Row& row) { return row.text(0); }, key);
}

Result<void> set_setting(Connection& connection, std::string_view key, std::string_view value) {
  auto changed = connection.execute(kSetSettingSql, key, value);
  if (!changed) return unexpected(std::move(changed).error());
  return {};
}

bool switch_reads_on(const Result<std::optional<std::string>>& stored) {
  // Only the exact text "0" is off: "off", an empty string or " 0" all read as on.
  return !stored || !*stored || **stored != "0";
}

bool switch_enabled(Db& db, std::string_view key) {
  if (db.poisoned()) return true;
  // read_db fails when no reader can be opened, as for a database with no file; the same read then
  // runs on the writing connection under the lock.
  if (auto reader = read_db(db)) return switch_reads_on(get_setting(**reader, key));
  auto guard = lock_db(db);
  if (!guard) return true;
  return switch_reads_on(get_setting(**guard, key));
}

bool keep_running_in_tray_enabled(Db& db) { return switch_enabled(db, kKeepRunningInTrayKey); }

bool auto_check_enabled(Db& db) { return switch_enabled(db, kAutoCheckKey); }

bool notify_rank_changes_enabled(Db& db) { return switch_enabled(db, kNotifyRankChangesKey); }

}  // namespace korvanta::store
