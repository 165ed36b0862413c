/*
 * Exercises schema migrations and open_database. A new file reaches schema version 7 with the
 * expected tables and indexes, WAL journaling and foreign keys. Files left at each earlier version
 * are built by running only the first n steps, then opened so that they migrate to the same stored
 * schema text. Further tests check data kept or dropped by the steps, files of an unknown version
 * left alone, a failing step undone as a whole, a step that cannot run failing each open, and a
 * non-database file refused. The helpers read sqlite_master so that schemas compare as sorted
 * names or as full SQL text.
 */
#include "korvanta/store/migrations.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace korvanta::store {
namespace {

using Names = std::vector<std::string>;

// Skips SQLite's own objects, whose names start with "sqlite_", and sorts by name to match the
// ordered kTables and kIndexes; a failed query is recorded and yields an empty list.
Names schema_names(Connection& db, const char* type) {
  auto names = db.query(
      "SELECT name FROM sqlite_master WHERE type = ?1 AND name NOT LIKE 'sqlite_%' ORDER BY name",
      [](const Row& row) { return row.text(0); }, type);
  EXPECT_TRUE(names);
  return names ? *names : Names{};
}

// Includes each object's stored CREATE text, comments and all. COALESCE covers objects without SQL
// text, such as automatic indexes, so two files compare equal only when their schemas match
// exactly.
std::string schema_text(Connection& db) {
  auto rows =
      db.query("SELECT type, name, COALESCE(sql, '') FROM sqlite_master ORDER BY name",
               [](const Row& row) { return row.text(0) + " " + row.text(1) + ": " + row.text(2); });
  EXPECT_TRUE(rows);
  std::string text;
  for (const auto& row : *rows) text += row + "\n";
  return text;
}

// -999 is returned when the version cannot be read, and no expected version matches it, so the
// failure also shows as a mismatch.
std::int64_t version_of(Connection& db) {
  auto version = schema_version(db);
  EXPECT_TRUE(version);
  return version ? *version : -999;
}

// raw() opens the file without migrating it, so tests can build or damage older schemas by hand.
class Migrations : public ::testing::Test {
 protected:
  Connection raw() {
    auto opened = Connection::open(path());
    EXPECT_TRUE(opened);
    // SQLite leaves foreign keys off on each new connection; turning them on makes hand-written
    // old rows obey the same constraints as under open_database.
    EXPECT_TRUE(opened->execute_batch("PRAGMA foreign_keys = ON;"));
    return std::move(*opened);
  }
  std::filesystem::path path() const { return dir_ / "korvanta.sqlite3"; }

  support::TempDir dir_;
};

// Both lists are in name order because schema_names sorts its query.
const Names kTables = {
    "api_calls",    "audits",        "check_items", "checks",   "competitor_channels",
    "explorations", "keyword_ideas", "keywords",    "settings", "tracked_videos",
    "workspaces"};
const Names kIndexes = {"idx_api_calls_time",    "idx_audits_time",   "idx_check_items_check",
                        "idx_checks_kw",         "idx_checks_status", "idx_explorations_time",
                        "idx_keyword_ideas_time"};

TEST_F(Migrations, AFreshFileReachesTheCurrentSchema) {
  auto db = open_database(path());
  ASSERT_TRUE(db) << db.error().message();
  EXPECT_EQ(version_of(*db), 7);
  EXPECT_EQ(schema_names(*db, "table"), kTables);
  EXPECT_EQ(schema_names(*db, "index"), kIndexes);

  // journal_mode reports "wal" only if open_database switched the file to WAL, which persists in
  // the file.
  auto mode = db->query_one("PRAGMA journal_mode", [](const Row& row) { return row.text(0); });
  EXPECT_EQ(*mode, "wal");
  auto keys = db->query_one("PRAGMA foreign_keys", [](const Row& row) { return row.int64(0); });
  EXPECT_EQ(*keys, 1);
  // The column comments are part of the stored schema text.
  EXPECT_NE(schema_text(*db).find("status TEXT NOT NULL, -- 'pending' | 'done' | 'failed'"),
            std::string::npos);
}

// The fresh file's schema text is the reference. Each older file is closed before open_database
// migrates it, so the migration runs on a fresh connection as it would at startup.
TEST_F(Migrations, EveryOlderVersionIsBroughtUpToTheSameSchema) {
  std::string expected;
  {
    auto fresh = open_database(dir_ / "fresh.sqlite3");
    ASSERT_TRUE(fresh);
    expected = schema_text(*fresh);
  }
  for (std::size_t n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    const auto file = dir_ / ("v" + std::to_string(n) + ".sqlite3");
    {
      auto old = Connection::open(file);
      ASSERT_TRUE(old);
      // Running the first n steps leaves user_version at n, which is how the older versions are
      // built.
      ASSERT_TRUE(run_migration_steps(*old, migration_steps().first(n)));
      ASSERT_EQ(version_of(*old), static_cast<std::int64_t>(n));
    }
    auto db = open_database(file);
    ASSERT_TRUE(db) << db.error().message();
    EXPECT_EQ(version_of(*db), 7);
    EXPECT_EQ(schema_text(*db), expected);
  }
}

// Builds version 1 and fills it. After migration every task_get ledger row is gone, with or
// without a workspace, while the task_post row and the keyword remain.
TEST_F(Migrations, OldRowsAreDroppedOrKeptAsEachStepSays) {
  {
    auto db = raw();
    ASSERT_TRUE(run_migration_steps(db, migration_steps().first(1)));
    ASSERT_TRUE(db.execute_batch(R"sql(
      INSERT INTO workspaces (name, created_at) VALUES ('w', '2025-01-01T00:00:00+00:00');
      INSERT INTO keywords (workspace_id, keyword, location_code, language_code, created_at)
        VALUES (1, 'k', 2840, 'en', '2025-01-01T00:00:00+00:00');
      INSERT INTO rank_snapshots (keyword_id, video_id, rank, source, checked_at)
        VALUES (1, 'abcdefghijk', 3, 'youtube', '2025-01-01T00:00:00+00:00');
      INSERT INTO api_calls (workspace_id, endpoint, cost_usd, status_code, created_at) VALUES
        (1, 'serp/youtube/organic/task_get/advanced', 0, 20000, '2025-01-01T00:00:00+00:00'),
        (1, 'serp/youtube/organic/task_post', 0.0006, 20000, '2025-01-01T00:00:00+00:00'),
        (NULL, 'serp/youtube/organic/task_get/advanced', 0, 20000, '2025-01-02T00:00:00+00:00');
    )sql"));
  }
  auto db = open_database(path());
  ASSERT_TRUE(db) << db.error().message();
  auto endpoints =
      db->query("SELECT endpoint FROM api_calls", [](const Row& row) { return row.text(0); });
  ASSERT_TRUE(endpoints);
  EXPECT_EQ(*endpoints, Names{"serp/youtube/organic/task_post"});
  // rank_snapshots is no longer in the table list, so its row went with it.
  EXPECT_EQ(schema_names(*db, "table"), kTables);  // rank_snapshots is gone with its rows
  auto keywords =
      db->query("SELECT keyword FROM keywords", [](const Row& row) { return row.text(0); });
  EXPECT_EQ(*keywords, Names{"k"});
}

TEST_F(Migrations, AFileOfAnUnknownVersionIsLeftUntouched) {
  // 7 is current, 8 and 1000 are newer and -1 is below every step. In each case no step runs, even
  // though the file lacks every expected table, and the version and schema are left exactly as
  // they were.
  for (const std::int64_t version : {7, 8, 1000, -1}) {
    SCOPED_TRACE(version);
    const auto file = dir_ / ("u" + std::to_string(version) + ".sqlite3");
    std::string before;
    {
      auto db = Connection::open(file);
      ASSERT_TRUE(db);
      ASSERT_TRUE(db->execute_batch(
          "CREATE TABLE mine (x INTEGER); PRAGMA user_version = " + std::to_string(version) + ";"));
      before = schema_text(*db);
    }
    auto db = open_database(file);
    ASSERT_TRUE(db) << db.error().message();
    EXPECT_EQ(version_of(*db), version);
    EXPECT_EQ(schema_text(*db), before);
  }
}

// A step whose second statement fails must leave no trace of its first.
TEST_F(Migrations, AStepThatFailsHalfwayLeavesThePreviousVersionAndNothingOfTheStep) {
  auto db = raw();
  // Copies the step texts so that one can be replaced without touching the real list.
  std::vector<std::string_view> steps(migration_steps().begin(), migration_steps().end());
  ASSERT_TRUE(run_migration_steps(db, std::span(steps).first(4)));
  const std::string before = schema_text(db);

  // Step 5 creates its table, then fails on its next statement.
  steps[4] = "CREATE TABLE audits (id INTEGER); CREATE INDEX broken ON nowhere(x);";
  auto failed = run_migration_steps(db, steps);
  ASSERT_FALSE(failed);
  // SQLite names the missing table with its schema prefix, "main."; the whole step is rolled back,
  // so the audits table it created is gone and the version stays at 4.
  EXPECT_EQ(failed.error().message(), "Database error: no such table: main.nowhere");
  EXPECT_EQ(version_of(db), 4);
  EXPECT_EQ(schema_text(db), before);

  // The real steps then bring the same file up as if nothing had happened.
  ASSERT_TRUE(run_migrations(db));
  EXPECT_EQ(version_of(db), 7);
  EXPECT_EQ(schema_names(db, "table"), kTables);
}

// An audits table made outside the migrations collides with step 5's CREATE TABLE. Each open fails
// the same way, so a failure is not skipped on the next attempt, and the file stays at version 4.
TEST_F(Migrations, AStepThatCannotRunFailsEveryOpenAndKeepsTheVersion) {
  {
    auto db = raw();
    ASSERT_TRUE(run_migration_steps(db, migration_steps().first(4)));
    ASSERT_TRUE(db.execute_batch("CREATE TABLE audits (id INTEGER);"));
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto db = open_database(path());
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().message(), "Database error: table audits already exists");
  }
  auto db = raw();
  EXPECT_EQ(version_of(db), 4);
}

// Plain text written in place of a database makes open_database fail with SQLite's own message.
TEST_F(Migrations, AFileThatIsNotADatabaseFailsToOpen) {
  {
    std::FILE* file = std::fopen(path().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("this is not an SQLite database, only some text that is long enough", file);
    std::fclose(file);
  }
  auto db = open_database(path());
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().message(), "Database error: file is not a database");
}

}  // namespace
}  // namespace korvanta::store
