// Files in the Downloads folder and the database as a whole: backup, restore, showing a
// saved file in its folder, and the diagnostics report.

#include <filesystem>
#include <string_view>
#include <system_error>

#include "korvanta/commands/handlers.hpp"
#include "korvanta/commands/reply.hpp"
#include "korvanta/reports/diagnostics.hpp"
#include "korvanta/secrets/secrets.hpp"
#include "korvanta/store/backup.hpp"

namespace korvanta::commands {

namespace fs = std::filesystem;

namespace {

Result<fs::path> downloads_folder(const AppHandle& app) {
  auto folder = app.downloads_dir();
  if (!folder) {
    return unexpected(
        AppError::message("Couldn't find the Downloads folder: " + std::move(folder).error()));
  }
  return std::move(*folder);
}

// Two paths compared element by element, so that doubled or trailing separators make no
// difference; letter case counts and nothing is resolved.
bool same_path(const fs::path& a, const fs::path& b) {
  auto next = [](fs::path::const_iterator& it, const fs::path::const_iterator& end) {
    while (it != end && it->empty()) ++it;
  };
  auto ia = a.begin();
  auto ib = b.begin();
  while (true) {
    next(ia, a.end());
    next(ib, b.end());
    if (ia == a.end() || ib == b.end()) return ia == a.end() && ib == b.end();
    if (*ia != *ib) return false;
    ++ia;
    ++ib;
  }
}

bool holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

}  // namespace

Answer backup_data(Context& context, Inputs& in) {
  AppHandle* app = in.app();
  store::Db* db = in.db();
  if (in.refusal()) return refused(in);
  auto folder = downloads_folder(*app);
  if (!folder) return reply_error(folder.error());
  // Copied from one committed state, without holding the Db lock.
  auto written = store::with_snapshot(*db, [&](store::Connection& connection) {
    return store::create_backup(connection, *folder, context.clock);
  });
  if (!written) return reply_error(written.error());
  return reply_value(written->string());
}

Answer restore_data(Context& context, Inputs& in) {
  store::Db* db = in.db();
  auto path = in.get<std::string>("path");
  if (in.refusal()) return refused(in);
  // The extension, byte for byte: a name whose only dot is its first character has none.
  // The file system would read a path only up to a NUL, so a path holding one is refused.
  if (holds_nul(path) || fs::path(path).extension() != ".korvanta") {
    return reply_error(AppError::message("Choose a Korvanta backup file (.korvanta)."));
  }
  // The lock is held through the whole restore.
  auto guard = store::lock_db(*db);
  if (!guard) return reply_error(guard.error());
  auto restored = store::restore_backup(**guard, path, context.clock);
  // A failed restore leaves the content as it was; a successful one makes every id read
  // before it stale for the operations still waiting for a reply.
  if (restored) guard->content_replaced();
  return reply(restored);
}

Answer reveal_file(Context&, Inputs& in) {
  AppHandle* app = in.app();
  auto path = in.get<std::string>("path");
  if (in.refusal()) return refused(in);
  auto folder = app->downloads_dir();
  if (!folder) return reply_error(AppError::message(std::move(folder).error()));
  // Element by element after normalising, so that "Downloads/x/../y" is "Downloads/y";
  // the name itself must be a file's, not "." or "..".
  const fs::path given(path);
  const fs::path file = given.lexically_normal();
  std::error_code error;
  if (holds_nul(path) || given.filename().empty() || given.filename() == "." ||
      given.filename() == ".." || file.filename().empty() ||
      !same_path(file.parent_path(), folder->lexically_normal()) ||
      !fs::exists(fs::status(file, error))) {
    return reply_error(AppError::message("That file is no longer in Downloads."));
  }
  if (auto shown = app->reveal(file); !shown) {
    return reply_error(AppError::message("Couldn't open the folder: " + shown.error()));
  }
  return Answer::success("null");
}

Answer diagnostics(Context& context, Inputs& in) {
  AppHandle* app = in.app();
  store::Db* db = in.db();
  if (in.refusal()) return refused(in);
  // The secrets before the Db lock; their failures only mean "no".
  const bool connected = secrets::load_credentials(context.secrets).has_value();
  auto key = secrets::get_secret(context.secrets.anthropic);
  const bool key_set = key && key->has_value();
  return reply(store::with_db(*db, [&](store::Connection& connection) -> Result<std::string> {
    return reports::build_diagnostics_text(connection, app->version, connected, key_set);
  }));
}

}  // namespace korvanta::commands
