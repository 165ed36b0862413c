#include "korvanta/store/backup.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "korvanta/store/migrations.hpp"
#include "korvanta/store/settings.hpp"
#include "korvanta/util/rfc3339.hpp"
#include "korvanta/util/unique_file.hpp"

namespace korvanta::store {

namespace {

// No URI names: whatever the file is called, it is opened as that file.
constexpr int kWriteFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
constexpr int kReadFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
constexpr int kPagesPerStep = 256;
constexpr auto kBusyPause = std::chrono::milliseconds(50);
constexpr auto kBusyPatience = std::chrono::seconds(3);

// The tables every file of ours has had since its first version.
constexpr std::string_view kRequiredTables[] = {"workspaces", "keywords", "settings", "api_calls"};

std::string backup_name(const std::string& date, int n) {
  std::string name = "Korvanta-backup-" + date;
  if (n >= 2) name += "-" + std::to_string(n);
  return name + ".korvanta";
}

// Copies the whole "main" database of `from` over that of `to` with the online backup.
// SQLite commits the copy on the last step, so on failure `to` keeps its old content.
Result<void> copy_database(Connection& from, Connection& to) {
  std::unique_ptr<sqlite3_backup, int (*)(sqlite3_backup*)> backup(
      sqlite3_backup_init(to.handle(), "main", from.handle(), "main"), &sqlite3_backup_finish);
  if (!backup) return unexpected(to.failure());
  // A file that another connection keeps busy or locked is tried again after a pause, for
  // a few seconds at most, then given up with its own message.
  const auto deadline = std::chrono::steady_clock::now() + kBusyPatience;
  int rc = SQLITE_OK;
  while (true) {
    rc = sqlite3_backup_step(backup.get(), kPagesPerStep);
    if (rc == SQLITE_OK) continue;
    if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kBusyPause);
  }
  const int finished = sqlite3_backup_finish(backup.release());
  if (rc != SQLITE_DONE) return unexpected(AppError::database(sqlite3_errstr(rc)));
  if (finished != SQLITE_OK || sqlite3_errcode(to.handle()) != SQLITE_OK) {
    return unexpected(to.failure());
  }
  return {};
}

// The schema version of `file` when it looks like one of our databases; the read-only
// connection is closed on return.
Result<std::int64_t> checked_version(const std::filesystem::path& file) {
  const auto not_a_backup = unexpected(AppError::message(std::string(kNotABackup)));
  auto connection = Connection::open(file, kReadFlags);
  if (!connection) return not_a_backup;
  const auto version = connection->query_one("PRAGMA user_version", first_int64);
  if (!version) return not_a_backup;
  for (const std::string_view table : kRequiredTables) {
    const auto found = connection->query_one(
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1", first_int64,
        table);
    if (!found || *found == 0) return not_a_backup;
  }
  // Version 0 is a file that no step has run on; a negative one reads as a huge number.
  if (*version == 0) return not_a_backup;
  if (static_cast<std::uint64_t>(*version) > static_cast<std::uint64_t>(kSchemaVersion)) {
    return unexpected(AppError::message(std::string(kNewerBackup)));
  }
  return version;
}

// The tables of the main database with their columns, SQLite's own tables left out.
Result<std::set<std::pair<std::string, std::string>>> columns_of(Connection& connection) {
  auto rows = connection.query(
      R"sql(SELECT m.name, c.name FROM sqlite_master AS m, pragma_table_info(m.name) AS c
            WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\_%' ESCAPE '\')sql",
      [](const Row& row) { return std::pair(row.text(0), row.text(1)); });
  if (!rows) return unexpected(std::move(rows).error());
  return std::set(rows->begin(), rows->end());
}

// Whether `copy` has every table and column that the migrations give a new file. A file
// at the current version may still lack some: the version alone is no proof.
Result<bool> has_current_schema(Connection& copy) {
  auto fresh = Connection::open(":memory:", kWriteFlags);
  if (!fresh) return unexpected(std::move(fresh).error());
  if (auto migrated = run_migrations(*fresh); !migrated) {
    return unexpected(std::move(migrated).error());
  }
  const auto expected = columns_of(*fresh);
  if (!expected) return unexpected(expected.error());
  const auto present = columns_of(copy);
  if (!present) return unexpected(present.error());
  return std::includes(present->begin(), present->end(), expected->begin(), expected->end());
}

// A file of our own beside the live database (the same private folder and file system),
// removed with its journals when this goes away. SQLite's nameless temporary database
// would clean up by itself, but its page size is fixed once written: neither VACUUM nor a
// backup into it can change it.
class ScratchFile {
 public:
  ScratchFile() = default;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
      std::filesystem::remove(path_.string() + suffix, ignored);
    }
  }

  Result<std::filesystem::path> create(const std::filesystem::path& folder) {
    std::string name = (folder / "korvanta-restore-XXXXXX").string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return unexpected(AppError::database(std::generic_category().message(errno)));
    ::close(fd);
    path_ = std::move(name);
    return path_;
  }

 private:
  std::filesystem::path path_;
};

// The folder of the live database file; the temporary folder for a database in memory.
std::filesystem::path live_folder(Connection& live) {
  const char* name = sqlite3_db_filename(live.handle(), "main");
  if (name != nullptr && name[0] != '\0') return std::filesystem::path(name).parent_path();
  std::error_code ignored;
  return std::filesystem::temp_directory_path(ignored);
}

// A private copy of `file` in `scratch`, verified page by page: a damaged or truncated
// file would otherwise copy without complaint, its missing pages reading as zeros.
Result<Connection> verified_copy(Connection& live, const std::filesystem::path& file,
                                 ScratchFile& scratch) {
  const auto path = scratch.create(live_folder(live));
  if (!path) return unexpected(path.error());
  auto copy = Connection::open(*path, kWriteFlags);
  if (!copy) return copy;
  {
    auto source = Connection::open(file, kReadFlags);
    if (!source) return unexpected(std::move(source).error());
    if (auto copied = copy_database(*source, *copy); !copied) {
      return unexpected(std::move(copied).error());
    }
  }
  const auto answers =
      copy->query("PRAGMA quick_check", [](const Row& row) { return row.text(0); });
  if (!answers || answers->size() != 1 || answers->front() != "ok") {
    return unexpected(AppError::database("database disk image is malformed"));
  }
  return copy;
}

}  // namespace

Result<std::filesystem::path> create_backup(Connection& live, const std::filesystem::path& folder,
                                            const util::Clock& clock) {
  const std::string date = util::format_local_date(clock.now());
  const auto created =
      util::create_numbered_file(folder, [&date](int n) { return backup_name(date, n); });
  if (!created) return unexpected(AppError::database(created.error()));
  if (!*created) return unexpected(AppError::message(std::string(kTooManyBackups)));
  const std::filesystem::path& path = **created;
  {
    auto backup = Connection::open(path, kWriteFlags);
    if (!backup) return unexpected(std::move(backup).error());
    if (auto copied = copy_database(live, *backup); !copied) {
      return unexpected(std::move(copied).error());
    }
  }
  // The copied header still names the live file's write-ahead journal; a backup is one
  // self-contained file, so it goes back to the rollback journal and is compacted.
  auto backup = Connection::open(path, kWriteFlags);
  if (!backup) return unexpected(std::move(backup).error());
  if (auto set = backup->execute_batch("PRAGMA journal_mode = DELETE;"); !set) {
    return unexpected(std::move(set).error());
  }
  if (auto vacuumed = backup->execute_batch("VACUUM;"); !vacuumed) {
    return unexpected(std::move(vacuumed).error());
  }
  return path;
}

Result<void> restore_backup(Connection& live, const std::filesystem::path& file,
                            const util::Clock& clock) {
  if (auto version = checked_version(file); !version) {
    return unexpected(std::move(version).error());
  }
  ScratchFile scratch;  // outlives the connection below, so it is removed once closed
  auto copy = verified_copy(live, file, scratch);
  if (!copy) return unexpected(std::move(copy).error());

  // Everything up to the final copy works on the private copy, never on the live file. The
  // copy took the file's journal mode from its header; it goes back to the rollback journal,
  // since a file in write-ahead mode cannot change its page size below.
  if (auto set = copy->execute_batch("PRAGMA journal_mode = DELETE; PRAGMA foreign_keys = ON;");
      !set) {
    return set;
  }
  if (auto migrated = run_migrations(*copy); !migrated) return migrated;
  auto complete = has_current_schema(*copy);
  if (!complete) return unexpected(std::move(complete).error());
  if (!*complete) return unexpected(AppError::message(std::string(kNotABackup)));
  if (auto stamped = set_setting(*copy, kRankNotifySinceKey, clock.now_rfc3339()); !stamped) {
    return stamped;
  }

  // A destination in write-ahead mode refuses a copy with another page size.
  const auto live_page_size = live.query_one("PRAGMA page_size", first_int64);
  if (!live_page_size) return unexpected(live_page_size.error());
  const auto copy_page_size = copy->query_one("PRAGMA page_size", first_int64);
  if (!copy_page_size) return unexpected(copy_page_size.error());
  if (*copy_page_size != *live_page_size) {
    if (auto resized = copy->execute_batch("PRAGMA page_size = " + std::to_string(*live_page_size) +
                                           "; VACUUM;");
        !resized) {
      return resized;
    }
  }
  return copy_database(*copy, live);
}

}  // namespace korvanta::store
