/*
 * Collects a support summary from the database and the build, then formats it as text.
 * build_diagnostics_text runs its queries one after another on the given connection and turns each
 * result into a string, with a fixed fallback wherever the figure can't be read. It then joins
 * these into lines, with a middle dot between figures that share a line.
 */
#include "korvanta/reports/diagnostics.hpp"

#include <optional>

#include "korvanta/store/settings.hpp"
#include "korvanta/util/text.hpp"

namespace korvanta::reports {

namespace {

// The single text of a single-row query; none when it is null, absent or unreadable.
std::optional<std::string> text_or_none(store::Connection& connection, std::string_view sql) {
  // Either layer being empty gives none; MAX(completed_at) over no done checks, for instance,
  // returns a row whose value is NULL.
  auto value =
      connection.query_optional(sql, [](const store::Row& row) { return row.optional_text(0); });
  if (!value || !*value) return std::nullopt;
  return **value;
}

// The first `count` characters of `text`, never splitting one.
std::string first_characters(const std::string& text, std::size_t count) {
  // end advances by whole code points, so the cut never lands inside a multibyte sequence; text
  // shorter than count comes back whole.
  std::size_t end = 0;
  for (std::size_t taken = 0; taken < count && end < text.size(); ++taken) {
    util::next_code_point(text, end);
  }
  return text.substr(0, end);
}

}  // namespace

// Chosen at compile time; only Linux is named, and any other system prints unknown.
std::string_view build_system() {
#if defined(__linux__)
  return "linux";
#else
  return "unknown";
#endif
}

std::string_view build_architecture() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "unknown";
#endif
}

std::int64_t count_or_minus_one(store::Connection& connection, std::string_view sql) {
  // An empty result, whatever the cause, gives -1, which the report prints as the figure.
  auto value = connection.query_one(sql, store::first_int64);
  return value ? *value : -1;
}

std::string_view setting_on_off(store::Connection& connection, std::string_view key) {
  return store::switch_reads_on(store::get_setting(connection, key)) ? "on" : "off";
}

std::string build_diagnostics_text(store::Connection& connection, std::string_view version,
                                   bool connected, bool key_set) {
  // The queries run in this order: newest completion, newest error, schema version, the
  // table counts, the check counts, then the switches.
  const auto last_done =
      text_or_none(connection, "SELECT MAX(completed_at) FROM checks WHERE status = 'done'");
  const auto last_error = text_or_none(
      connection, "SELECT error FROM checks WHERE status = 'failed' ORDER BY id DESC LIMIT 1");
  const auto count = [&](std::string_view sql) {
    return std::to_string(count_or_minus_one(connection, sql));
  };
  const std::string version_line = count("PRAGMA user_version");
  const std::string workspaces = count("SELECT COUNT(*) FROM workspaces");
  const std::string keywords = count("SELECT COUNT(*) FROM keywords");
  const std::string competitors = count("SELECT COUNT(*) FROM competitor_channels");
  const std::string done = count("SELECT COUNT(*) FROM checks WHERE status = 'done'");
  const std::string waiting = count("SELECT COUNT(*) FROM checks WHERE status = 'pending'");
  const std::string failed = count("SELECT COUNT(*) FROM checks WHERE status = 'failed'");
  const std::string_view auto_check = setting_on_off(connection, store::kAutoCheckKey);
  const std::string_view tray = setting_on_off(connection, store::kKeepRunningInTrayKey);
  const std::string_view notify = setting_on_off(connection, store::kNotifyRankChangesKey);

  const std::string dot = " \u00b7 ";
  std::string out;
  out += "Korvanta " + std::string(version) + "\n";
  out +=
      "System: " + std::string(build_system()) + " (" + std::string(build_architecture()) + ")\n";
  out += "Data version: " + version_line + "\n";
  out += std::string("DataForSEO connected: ") + (connected ? "yes" : "no") + "\n";
  out += std::string("Anthropic key set: ") + (key_set ? "yes" : "no") + "\n";
  out += "Workspaces: " + workspaces + dot + "keywords: " + keywords + dot +
         "competitor channels: " + competitors + "\n";
  // completed_at keeps its first 16 characters, the date plus hours and minutes; no done check
  // prints never.
  out += "Rank checks: " + done + " done, " + waiting + " waiting, " + failed + " failed" + dot +
         "last done: " + (last_done ? first_characters(*last_done, 16) : "never") + "\n";
  out += "Last check error: " + last_error.value_or("none") + "\n";
  // The ninth line ends without a newline, unlike the eight before it.
  out += "Daily checks: " + std::string(auto_check) + dot + "menu bar mode: " + std::string(tray) +
         dot + "notifications: " + std::string(notify);
  return out;
}

}  // namespace korvanta::reports
