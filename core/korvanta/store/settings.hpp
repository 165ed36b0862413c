#pragma once

// Text values under text keys in the `settings` table. Nothing is cached: every read
// goes to the table, so a change takes effect on the next read.

#include <optional>
#include <string>
#include <string_view>

#include "korvanta/error.hpp"
#include "korvanta/store/db.hpp"
#include "korvanta/store/shared_db.hpp"

namespace korvanta::store {

inline constexpr std::string_view kAutoCheckKey = "auto_check";
inline constexpr std::string_view kKeepRunningInTrayKey = "keep_running_in_tray";
inline constexpr std::string_view kNotifyRankChangesKey = "notify_rank_changes";
inline constexpr std::string_view kRankNotifySinceKey = "rank_notify_since";
inline constexpr std::string_view kOnboardingDismissedKey = "onboarding_dismissed";
inline constexpr std::string_view kLastSeenVersionKey = "last_seen_version";
inline constexpr std::string_view kPriceKeyPrefix = "price:";


// None when the key is unset. The caller holds the Db lock.
Result<std::optional<std::string>> get_setting(Connection& connection, std::string_view key);

// Creates the key or replaces its value. The caller holds the Db lock.
Result<void> set_setting(Connection& connection, std::string_view key, std::string_view value);

// The on/off rule of the switches: off only when the stored value is exactly "0"; an
// unset key and a failed read are on.
bool switch_reads_on(const Result<std::optional<std::string>>& stored);

// Reads one switch on a read-only connection, so it never waits for a long write (under
// the Db lock for a database in memory); a poisoned lock reads as on. Never fails.
bool switch_enabled(Db& db, std::string_view key);

bool keep_running_in_tray_enabled(Db& db);
bool auto_check_enabled(Db& db);
bool notify_rank_changes_enabled(Db& db);

}  // namespace korvanta::store
