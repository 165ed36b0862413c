#include "korvanta/store/backup.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "korvanta/store/migrations.hpp"
#include "korvanta/store/settings.hpp"
#include "support/fixed_clock.hpp"
#include "support/store.hpp"
#include "support/temp_dir.hpp"

namespace korvanta::store {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Rows in most tables, each with its own text, so any row lost or mixed up shows.
constexpr const char* kLiveRows = R"sql(
INSERT INTO workspaces (name, channel_url, created_at) VALUES
  ('Cooking', 'https://www.youtube.com/@cooking', '2026-01-02T03:04:05+00:00'),
  ('Travel', NULL, '2026-01-03T00:00:00+00:00');
INSERT INTO keywords (workspace_id, keyword, location_code, language_code, created_at) VALUES
  (1, 'how to bake bread', 2840, 'en', '2026-01-02T03:04:05+00:00'),
  (2, 'lisbon in 3 days', 2620, 'pt', '2026-01-03T00:00:00+00:00');
INSERT INTO tracked_videos (workspace_id, video_id, is_own, label) VALUES
  (1, 'abcdefghijk', 1, 'Bread');
INSERT INTO checks (keyword_id, mode, task_id, status, cost_usd, posted_at, completed_at) VALUES
  (1, 'standard', 'task-1', 'done', 0.0006, '2026-01-04T00:00:00+00:00',
   '2026-01-04T00:05:00+00:00');
INSERT INTO check_items (check_id, rank, video_id, title, channel_name, views_count) VALUES
  (1, 1, 'abcdefghijk', 'Bread at home', 'Cooking', 1200),
  (1, 2, 'bcdefghijkl', 'No-knead bread', NULL, NULL);
INSERT INTO competitor_channels (workspace_id, channel_url, label, created_at) VALUES
  (1, 'https://www.youtube.com/@baker', 'Baker', '2026-01-05T00:00:00+00:00');
INSERT INTO api_calls (workspace_id, endpoint, cost_usd, status_code, created_at) VALUES
  (1, 'serp/youtube/organic/task_post', 0.0006, 20000, '2026-01-04T00:00:00+00:00'),
  (NULL, 'keywords_data/google_ads/search_volume/live', 0.075, 20000,
   '2026-01-05T00:00:00+00:00');
INSERT INTO settings (key, value) VALUES
  ('auto_check', '0'), ('rank_notify_since', '2026-01-01T00:00:00+00:00'),
  ('price:serp', '0.0006');
)sql";

// Rows of a file made by hand; valid from the first version of the schema on.
constexpr const char* kFileRows = R"sql(
INSERT INTO workspaces (name, channel_url, created_at) VALUES
  ('From the file', NULL, '2025-06-01T00:00:00+00:00');
INSERT INTO keywords (workspace_id, keyword, location_code, language_code, created_at) VALUES
  (1, 'file keyword', 2826, 'en', '2025-06-01T00:00:00+00:00');
INSERT INTO api_calls (workspace_id, endpoint, cost_usd, status_code, created_at) VALUES
  (1, 'serp/youtube/organic/task_post', 0.0006, 20000, '2025-06-02T00:00:00+00:00');
INSERT INTO settings (key, value) VALUES
  ('auto_check', '1'), ('rank_notify_since', '2025-06-01T00:00:00+00:00');
)sql";

// The rows a query answers, each as text ('text', numbers as SQLite prints them, NULL),
// sorted: a VACUUM may hand out new row ids, so the order of rows carries no meaning.
std::vector<std::string> rows_of(Connection& db, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &raw, nullptr), SQLITE_OK) << sql;
  // The statement is finalized on every return path. If prepare failed and left raw null,
  // unique_ptr skips the deleter.
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, &sqlite3_finalize);
  std::vector<std::string> rows;
  while (sqlite3_step(statement.get()) == SQLITE_ROW) {
    std::string row;
    for (int column = 0; column < sqlite3_column_count(statement.get()); ++column) {
      // For a NULL value the text pointer is null, so the NULL branch below must come first and
      // never build a std::string from it.
      const auto* text =
          reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), column));
      const int type = sqlite3_column_type(statement.get(), column);
      // Each value ends with " | ", so a settings row reads "'auto_check' | '1' | ", trailing
      // separator included, and that is the exact form the tests compare against.
      row += type == SQLITE_NULL   ? "NULL"
             : type == SQLITE_TEXT ? "'" + std::string(text) + "'"
                                   : std::string(text);
      row += " | ";
    }
    rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The schema version, the schema and every row of every table as one text.
std::string dump(Connection& db) {
  std::string text;
  for (const auto& row : rows_of(db, "PRAGMA user_version")) text += "version " + row + "\n";
  // sqlite_master also lists indexes and other objects besides tables, so a difference in any of
  // them changes the dump. The rows are sorted, so creation order does not matter.
  for (const auto& row : rows_of(db, "SELECT type, name, sql FROM sqlite_master")) {
    text += row + "\n";
  }
  // The table names come from the database being dumped, so a file with an extra table gets that
  // table's rows dumped as well.
  auto tables = db.query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
                         [](const Row& row) { return row.text(0); });
  EXPECT_TRUE(tables);
  // If the name query failed, an empty list lets the dump finish, and the EXPECT above reports the
  // failure.
  for (const auto& table : tables ? *tables : std::vector<std::string>{}) {
    text += "[" + table + "]\n";
    // The names come from the file's own schema, none with a quote mark in it.
    for (const auto& row : rows_of(db, "SELECT * FROM \"" + table + "\"")) text += row + "\n";
  }
  return text;
}

std::string pragma_text(Connection& db, const std::string& sql) {
  auto value = db.query_one(sql, [](const Row& row) { return row.text(0); });
  EXPECT_TRUE(value) << sql;
  return value ? *value : "";
}

std::int64_t pragma_int(Connection& db, const std::string& sql) {
  auto value = db.query_one(sql, [](const Row& row) { return row.int64(0); });
  EXPECT_TRUE(value) << sql;
  return value ? *value : -999;
}

// Binary mode keeps the bytes exactly as given. An empty string still creates an empty file, which
// the "an empty file" case relies on.
void write_file(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Opening with in|out and no trunc keeps the rest of the file, so only the bytes at offset change.
// The ASSERT leaves only this helper on failure.
void overwrite(const fs::path& path, std::uintmax_t offset, const std::string& bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(file.good()) << path;
}

// A missing file gives nullopt rather than an empty string. Comparing before and after can then
// tell that a restore did not create a file it was given.
std::optional<std::string> read_file(const fs::path& path) {
  if (!fs::exists(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lists only the folder's direct entries by file name. The tests use it to prove that no stray
// files were left behind.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A database file built by the first `steps` steps of the schema, then `sql`.
void make_file(const fs::path& path, std::size_t steps, const std::string& sql, int page_size = 0) {
  // page_size only takes effect on a database with no tables yet, so it is set before the
  // migration steps create any.
  auto db = Connection::open(path);
  ASSERT_TRUE(db);
  if (page_size != 0) {
    ASSERT_TRUE(db->execute_batch("PRAGMA page_size = " + std::to_string(page_size) + ";"));
  }
  // Running only the first `steps` steps yields a file at an older schema version, for example a
  // version 5 file when `steps` is 5.
  ASSERT_TRUE(run_migration_steps(*db, migration_steps().first(steps)));
  // The extra SQL runs after the schema exists. This lets it switch the journal mode, drop tables
  // or set user_version on a finished file.
  auto ran = db->execute_batch(sql);
  ASSERT_TRUE(ran) << ran.error().message();
}

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnv {
 public:
  // The old value is copied into old_ at once, because the pointer from getenv may no longer be
  // valid after the setenv call below.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  // Copying is refused so that two objects cannot both restore and unset the same variable.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  // Puts back the saved value, or removes the variable if there was none. tzset is called again so
  // later local-time conversions see the change.
  ~ScopedEnv() {
    if (old_) {
      set(*old_);
    } else {
      ::unsetenv(name_);
      ::tzset();
    }
  }

  // tzset makes the C library reread TZ right away, so local dates computed after this call follow
  // the new zone.
  void set(const std::string& value) {
    ::setenv(name_, value.c_str(), 1);
    ::tzset();
  }

 private:
  // Only the pointer is kept, so the name passed in must outlive the object. The fixture passes a
  // string literal.
  const char* name_;
  std::optional<std::string> old_;
};

// Each backup and restore test starts from the same filled live database and an existing, empty
// backups folder.
class BackupStore : public support::StoreTest {
 protected:
  void SetUp() override {
    // kLiveRows needs the live database that the base setup provides, so the base SetUp runs
    // first.
    support::StoreTest::SetUp();
    run(kLiveRows);
    fs::create_directory(folder());
  }

  fs::path folder() const { return dir_ / "backups"; }

  // On failure it records the error text and returns an empty path, which callers reject with
  // ASSERT_FALSE(file.empty()).
  fs::path backup() {
    auto made = create_backup(db(), folder(), clock_);
    EXPECT_TRUE(made) << made.error().message();
    return made ? *made : fs::path();
  }

  // After a backup or a restore, the live connection must still be in WAL mode, still enforce
  // foreign keys and still pass quick_check.
  void expect_live_serving() {
    EXPECT_EQ(pragma_text(db(), "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(pragma_int(db(), "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(pragma_text(db(), "PRAGMA quick_check"), "ok");
  }

  // A restore works on a copy beside the live file and removes it on every path.
  void expect_no_scratch_left() {
    // rfind with position 0 finds the prefix only at the start of a name, so npos means no name
    // begins with it.
    for (const auto& name : names_in(dir_.path())) {
      EXPECT_EQ(name.rfind("korvanta-restore-", 0), std::string::npos) << name;
    }
  }

  // 20:15 UTC on 2026-03-14 is late enough in the day that zones well east of UTC already show the
  // next date.
  support::FixedClock clock_ = support::FixedClock::at(2026y / 3 / 14, 20h + 15min);
  // Declared after clock_, so it is destroyed first and puts back the process's TZ at the end of
  // each test.
  ScopedEnv tz_{"TZ", "UTC"};
};

// Backup and Restore share one fixture and differ only in how the tests are grouped by name.
class Backup : public BackupStore {};
class Restore : public BackupStore {};

TEST_F(Backup, IsNamedAfterTheLocalDateAndNumberedWithinTheDay) {
  struct Case {
    const char* tz;
    const char* taken;  // a name already holding a file that is no database
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"UTC",
       nullptr,
       {"Korvanta-backup-2026-03-14.korvanta", "Korvanta-backup-2026-03-14-2.korvanta"}},
      {"UTC",
       "Korvanta-backup-2026-03-14.korvanta",
       {"Korvanta-backup-2026-03-14-2.korvanta", "Korvanta-backup-2026-03-14-3.korvanta"}},
      // 20:15 UTC is already the next morning thirteen hours east.
      {"KVT-13",
       nullptr,
       {"Korvanta-backup-2026-03-15.korvanta", "Korvanta-backup-2026-03-15-2.korvanta"}},
  };
  // Each case gets its own folder, into-1, into-2 and so on, so files from an earlier case cannot
  // take names in a later one.
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tz) + (c.taken ? ", plain name taken" : ""));
    tz_.set(c.tz);
    const fs::path into = dir_ / ("into-" + std::to_string(++number));
    fs::create_directory(into);
    std::set<std::string> expected_names(c.expected.begin(), c.expected.end());
    if (c.taken) {
      // The taken name holds plain text. The expected names show the backup moves on to -2 and -3
      // and leaves this file's content alone.
      write_file(into / c.taken, "my notes");
      expected_names.insert(c.taken);
    }

    std::vector<std::string> made;
    // Two backups in a row: the first gets the plain dated name (or -2 if that is taken), and the
    // second gets the next number.
    for (int i = 0; i < 2; ++i) {
      auto file = create_backup(db(), into, clock_);
      ASSERT_TRUE(file) << file.error().message();
      EXPECT_EQ(file->parent_path(), into);
      made.push_back(file->filename().string());
    }
    EXPECT_EQ(made, c.expected);
    EXPECT_EQ(names_in(into), expected_names);
    if (c.taken) {
      EXPECT_EQ(read_file(into / c.taken), "my notes");
    }
  }
}

TEST_F(Backup, IsOneSelfContainedFileWithTheLiveSchemaAndRows) {
  // The dump before and after must match, showing that making a backup does not alter the live
  // database.
  const std::string live_before = dump(db());
  const fs::path file = backup();
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(names_in(folder()), std::set<std::string>{file.filename().string()});
  EXPECT_EQ(dump(db()), live_before);
  expect_live_serving();

  {
    auto copy = Connection::open(file);
    ASSERT_TRUE(copy);
    // "delete" journal mode on the copy means it is one file that needs no -wal file beside it.
    EXPECT_EQ(pragma_text(*copy, "PRAGMA journal_mode"), "delete");
    EXPECT_EQ(pragma_int(*copy, "PRAGMA user_version"), kSchemaVersion);
    EXPECT_EQ(dump(*copy), live_before);
  }
  // Checked after the copy's scope has closed it: opening the backup left no other file in the
  // folder.
  EXPECT_EQ(names_in(folder()), std::set<std::string>{file.filename().string()});
}

TEST_F(Backup, RefusesWhenEveryNameOfTheDayIsTakenAndWritesNothing) {
  // Together with -2 through -999 below, this occupies 999 names for 2026-03-14.
  write_file(folder() / "Korvanta-backup-2026-03-14.korvanta", "taken");
  for (int n = 2; n <= 999; ++n) {
    write_file(folder() / ("Korvanta-backup-2026-03-14-" + std::to_string(n) + ".korvanta"),
               "taken");
  }
  auto made = create_backup(db(), folder(), clock_);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), AppError::message(std::string(kTooManyBackups)));
  const auto names = names_in(folder());
  // Still exactly the 999 prepared files, each still reading "taken", so the refused backup
  // neither added nor overwrote anything.
  EXPECT_EQ(names.size(), 999u);
  for (const auto& name : names) EXPECT_EQ(read_file(folder() / name), "taken") << name;
}

TEST_F(Backup, AnswersTheSystemsTextWhenTheFolderIsMissing) {
  auto made = create_backup(db(), dir_ / "missing", clock_);
  ASSERT_FALSE(made);
  // The text comes from the system, and the error is of the database kind.
  EXPECT_EQ(made.error(), AppError::database("No such file or directory"));
}

TEST_F(Restore, BringsBackTheBackedUpRowsOfEveryTable) {
  const fs::path file = backup();
  ASSERT_FALSE(file.empty());
  const std::string backed_up = dump(db());
  const auto file_before = read_file(file);
  // Each statement changes a different table after the backup, so a restore that missed any table
  // would leave the dump different.
  run(R"sql(
    INSERT INTO workspaces (name, created_at) VALUES ('Later', '2026-03-20T00:00:00+00:00');
    DELETE FROM keywords WHERE id = 2;
    DELETE FROM check_items WHERE rank = 2;
    UPDATE settings SET value = '1' WHERE key = 'auto_check';
    INSERT INTO settings (key, value) VALUES ('onboarding_dismissed', '1');
    INSERT INTO api_calls (workspace_id, endpoint, cost_usd, status_code, created_at)
      VALUES (3, 'serp/youtube/organic/task_post', 0.0006, 20000, '2026-03-20T00:00:00+00:00');
  )sql");
  ASSERT_NE(dump(db()), backed_up);

  const auto later = support::FixedClock::at(2026y / 4 / 1, 12h);
  // A later clock than the fixture's, so the restore's own timestamp can be told apart from the
  // backed-up value.
  auto restored = restore_backup(db(), file, later);
  ASSERT_TRUE(restored) << restored.error().message();

  // The restore sets rank_notify_since to the restore time, while auto_check returns to the
  // backed-up '0'.
  EXPECT_EQ(get_setting(db(), kRankNotifySinceKey).value(), "2026-04-01T12:00:00+00:00");
  EXPECT_EQ(get_setting(db(), kAutoCheckKey).value(), "0");
  // Setting rank_notify_since back to its backed-up value makes every other row comparable in a
  // single dump.
  ASSERT_TRUE(set_setting(db(), kRankNotifySinceKey, "2026-01-01T00:00:00+00:00"));
  EXPECT_EQ(dump(db()), backed_up);
  EXPECT_EQ(read_file(file), file_before);

  expect_live_serving();
  expect_no_scratch_left();
  // workspace_id 99 does not exist, so this insert must fail, proving foreign keys are enforced
  // after the restore.
  EXPECT_FALSE(
      db().execute_batch("INSERT INTO keywords (workspace_id, keyword, location_code, "
                         "language_code, created_at) VALUES (99, 'x', 1, 'en', 'now')"));
  // The restored rows are in the file itself, not only in this connection's cache.
  auto other = Connection::open(path());
  ASSERT_TRUE(other);
  EXPECT_EQ(dump(*other), backed_up);
}

TEST_F(Restore, BringsAnOlderOrDifferentlyLaidOutFileUpToTheCurrentSchema) {
  std::string current_schema;
  {
    // A freshly opened database gives the schema the live file must have after any restore.
    auto fresh = open_database(dir_ / "fresh.sqlite3");
    ASSERT_TRUE(fresh);
    current_schema = dump(*fresh);
    // Cutting at the first "\n[" keeps the version and schema lines and drops the table rows.
    current_schema = current_schema.substr(0, current_schema.find("\n["));
  }
  struct Case {
    const char* what;
    std::size_t steps;
    int page_size;
    const char* journal_mode;
  };
  const Case cases[] = {
      {"version 1", 1, 0, "DELETE"},
      {"version 5", 5, 0, "DELETE"},
      {"current version, pages of 1024 bytes", 7, 1024, "DELETE"},
      {"write-ahead journal, pages of 1024 bytes", 7, 1024, "WAL"},
  };
  // Recorded once at the start: the restore must keep the live file's page size, not adopt the
  // 1024 used by some of the cases.
  const std::int64_t live_page_size = pragma_int(db(), "PRAGMA page_size");
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir_ / ("old-" + std::to_string(++number) + ".korvanta");
    make_file(file, c.steps,
              "PRAGMA journal_mode = " + std::string(c.journal_mode) + ";" + kFileRows,
              c.page_size);
    // Confirms the file really has 1024-byte pages, so the case tests what its name says.
    if (c.page_size != 0) {
      auto made = Connection::open(file);
      ASSERT_TRUE(made);
      ASSERT_EQ(pragma_int(*made, "PRAGMA page_size"), c.page_size);
    }
    const auto from_file = [&file](const std::string& sql) {
      // Read-only, so reading the source for comparison cannot change it.
      auto db = Connection::open(file, SQLITE_OPEN_READONLY);
      EXPECT_TRUE(db);
      return db ? rows_of(*db, sql) : std::vector<std::string>{};
    };

    auto restored = restore_backup(db(), file, clock_);
    ASSERT_TRUE(restored) << restored.error().message();

    const std::string live = dump(db());
    EXPECT_EQ(live.substr(0, live.find("\n[")), current_schema);
    for (const char* sql :
         {"SELECT * FROM workspaces", "SELECT * FROM keywords", "SELECT * FROM api_calls"}) {
      SCOPED_TRACE(sql);
      EXPECT_EQ(rows_of(db(), sql), from_file(sql));
      // One row per table: the live file had two workspaces, so the file's rows replaced them
      // rather than being added.
      EXPECT_EQ(rows_of(db(), sql).size(), 1u);
    }
    // Only the file's two settings remain, and the live 'price:serp' is gone. rank_notify_since
    // takes clock_'s time, 2026-03-14T20:15:00+00:00.
    EXPECT_EQ(rows_of(db(), "SELECT key, value FROM settings"),
              (std::vector<std::string>{"'auto_check' | '1' | ",
                                        "'rank_notify_since' | '2026-03-14T20:15:00+00:00' | "}));
    EXPECT_EQ(pragma_int(db(), "PRAGMA page_size"), live_page_size);
    expect_live_serving();
    expect_no_scratch_left();
  }
}

TEST_F(Restore, RefusesAFileThatIsNoUsableBackupAndChangesNothing) {
  const auto not_a_backup = AppError::message(std::string(kNotABackup));
  const auto newer = AppError::message(std::string(kNewerBackup));
  // Appends extra SQL after kFileRows, so each damaged file still carries rows.
  const auto with_rows = [](const char* extra) { return std::string(kFileRows) + extra; };
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    AppError expected;
  };
  // Cases: missing, empty or non-database files, files missing a required table or column, and bad
  // user_version values. Versions 8 and -1 count as newer, while version 0 is not a backup.
  const Case cases[] = {
      {"a missing file", [](const fs::path&) {}, not_a_backup},
      {"an empty file", [](const fs::path& p) { write_file(p, ""); }, not_a_backup},
      {"a text file",
       [](const fs::path& p) { write_file(p, std::string(5000, 'k') + "\nnot a database\n"); },
       not_a_backup},
      {"no workspaces table",
       [&](const fs::path& p) { make_file(p, 7, with_rows("DROP TABLE workspaces;")); },
       not_a_backup},
      {"no keywords table",
       [&](const fs::path& p) { make_file(p, 7, with_rows("DROP TABLE keywords;")); },
       not_a_backup},
      {"no settings table",
       [&](const fs::path& p) { make_file(p, 7, with_rows("DROP TABLE settings;")); },
       not_a_backup},
      {"no api_calls table",
       [&](const fs::path& p) { make_file(p, 7, with_rows("DROP TABLE api_calls;")); },
       not_a_backup},
      {"no checks table at the current version",
       [&](const fs::path& p) { make_file(p, 7, with_rows("DROP TABLE checks;")); },
       not_a_backup},
      {"no competitor_channels table at the current version",
       [&](const fs::path& p) { make_file(p, 7, with_rows("DROP TABLE competitor_channels;")); },
       not_a_backup},
      {"no explorations table at version 5",
       [&](const fs::path& p) { make_file(p, 5, with_rows("DROP TABLE explorations;")); },
       not_a_backup},
      {"a column missing",
       [&](const fs::path& p) {
         make_file(p, 7, with_rows("ALTER TABLE tracked_videos DROP COLUMN label;"));
       },
       not_a_backup},
      {"version 0 with the tables",
       [&](const fs::path& p) { make_file(p, 1, with_rows("PRAGMA user_version = 0;")); },
       not_a_backup},
      {"version 8",
       [&](const fs::path& p) { make_file(p, 7, with_rows("PRAGMA user_version = 8;")); }, newer},
      {"version -1",
       [&](const fs::path& p) { make_file(p, 7, with_rows("PRAGMA user_version = -1;")); }, newer},
      {"a step of the schema that fails on it",
       [&](const fs::path& p) { make_file(p, 5, with_rows("CREATE TABLE keyword_ideas (x);")); },
       AppError::database("table keyword_ideas already exists")},
  };
  const std::string live_before = dump(db());
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir_ / ("refused-" + std::to_string(++number) + ".korvanta");
    c.make(file);
    // Read after the file is made, so the check below shows the restore never writes to its
    // source.
    const auto file_before = read_file(file);

    auto restored = restore_backup(db(), file, clock_);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error(), c.expected) << restored.error().message();
    EXPECT_EQ(dump(db()), live_before);
    EXPECT_EQ(read_file(file), file_before);
    expect_live_serving();
    expect_no_scratch_left();
  }
}

TEST_F(Restore, TakesAFileWithMoreThanTheCurrentSchema) {
  const fs::path file = dir_ / "extra.korvanta";
  make_file(file, 7,
            std::string(kFileRows) +
                "CREATE TABLE notes (body TEXT); ALTER TABLE workspaces ADD COLUMN colour TEXT;");
  auto restored = restore_backup(db(), file, clock_);
  ASSERT_TRUE(restored) << restored.error().message();
  // The extra colour column is present in the live database, with the file's NULL value, after the
  // restore.
  EXPECT_EQ(rows_of(db(), "SELECT name, colour FROM workspaces"),
            std::vector<std::string>{"'From the file' | NULL | "});
  expect_live_serving();
}

TEST_F(Restore, GivesUpOnALiveFileThatAnotherConnectionKeepsLocked) {
  const fs::path file = backup();
  ASSERT_FALSE(file.empty());
  run("DELETE FROM api_calls;");
  const std::string live_before = dump(db());

  // Another connection holds the write lock; it lets go after ten seconds, or as soon as
  // the restore has answered.
  auto other = Connection::open(path());
  ASSERT_TRUE(other);
  // BEGIN IMMEDIATE takes the write lock on the live file at once and keeps it until the ROLLBACK.
  ASSERT_TRUE(other->execute_batch("BEGIN IMMEDIATE;"));
  std::promise<void> answered;
  // The thread waits up to ten seconds on the future and then rolls back, so the lock is released
  // even if the restore never answers.
  std::thread holder([&other, done = answered.get_future()] {
    done.wait_for(10s);
    (void)other->execute_batch("ROLLBACK;");
  });
  const auto started = steady_clock::now();
  auto restored = restore_backup(db(), file, clock_);
  const auto waited = steady_clock::now() - started;
  // Releases the holder as soon as the restore has answered. Joining next means the thread stops
  // before `other` is destroyed.
  answered.set_value();
  holder.join();

  ASSERT_FALSE(restored);
  EXPECT_EQ(restored.error(), AppError::database("database is locked"));
  // The restore waited at least a second before answering "database is locked".
  EXPECT_GE(waited, 1s);  // tried again for a while, not given up at once
  EXPECT_EQ(dump(db()), live_before);
  expect_live_serving();
  expect_no_scratch_left();
}

TEST_F(Restore, RefusesADamagedBackupAndChangesNothing) {
  // Enough rows for the file to span a few hundred pages.
  run(R"sql(
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
    INSERT INTO api_calls (workspace_id, endpoint, cost_usd, status_code, created_at)
      SELECT 1, printf('serp/youtube/organic/task_post/%d/%s', i, hex(zeroblob(150))), 0.0006,
             20000, '2026-02-01T00:00:00+00:00'
      FROM n;
  )sql");
  const fs::path good = backup();
  ASSERT_FALSE(good.empty());
  // Taken as the page size of the backup file. half counts the pages in the first half of the
  // file.
  constexpr std::uintmax_t kPageSize = 4096;
  const std::uintmax_t half = fs::file_size(good) / kPageSize / 2;
  // More than 50 pages in that half means every damage below falls inside the data.
  ASSERT_GT(half, 50u);
  // After this delete the live rows differ from the backup, so any partial restore would change
  // the dump.
  run("DELETE FROM api_calls WHERE id > 10;");
  const std::string live_before = dump(db());

  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
  };
  const Case cases[] = {
      {"cut in half", [&](const fs::path& p) { fs::resize_file(p, half * kPageSize); }},
      {"cut in half, the header's page count cut to match",
       [&](const fs::path& p) {
         fs::resize_file(p, half * kPageSize);
         const auto pages = static_cast<std::uint32_t>(half);
         // Bytes 28 to 31 of an SQLite header hold the page count, big-endian, so the header now
         // agrees with the shorter length.
         overwrite(p, 28,
                   {static_cast<char>(pages >> 24), static_cast<char>(pages >> 16),
                    static_cast<char>(pages >> 8), static_cast<char>(pages)});
       }},
      {"a page in the middle zeroed",
       [&](const fs::path& p) { overwrite(p, half * kPageSize, std::string(kPageSize, '\0')); }},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir_ / ("damaged-" + std::to_string(++number) + ".korvanta");
    fs::copy_file(good, file);
    c.damage(file);

    auto restored = restore_backup(db(), file, clock_);
    ASSERT_FALSE(restored);
    const AppError& error = restored.error();
    // Either the not-a-backup message or any database-kind error is accepted for damage.
    EXPECT_TRUE(error == AppError::message(std::string(kNotABackup)) ||
                error.kind() == AppError::Kind::Database)
        << error.message();
    EXPECT_EQ(dump(db()), live_before);
    expect_live_serving();
    expect_no_scratch_left();
  }
}

}  // namespace
}  // namespace korvanta::store
