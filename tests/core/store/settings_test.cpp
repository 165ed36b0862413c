/*
 * Exercises the settings table and the shared Db around it. get_setting returns nullopt for an
 * unset key, and set_setting keeps one row per key with the value exactly as given. A switch is
 * off only when its value is exactly "0", and reads as on when the value cannot be read. The
 * shared Db poisons its lock when an exception leaves a guard, after which lock_db and with_db
 * fail. Readers from read_db see the last commit without taking the writer's lock, can hold a
 * snapshot and cannot write. release_idle_readers frees their page caches once per pause in
 * reading.
 */
#include "korvanta/store/settings.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "korvanta/store/shared_db.hpp"
#include "support/store.hpp"

namespace korvanta::store {
namespace {

class Settings : public support::StoreTest {};

// The stored value is returned with its spaces intact, and a second write replaces the first
// instead of adding a row.
TEST_F(Settings, UnsetKeysReadAsNoneAndTheLastWriteWins) {
  auto absent = get_setting(db(), "last_seen_version");
  ASSERT_TRUE(absent);
  EXPECT_EQ(*absent, std::nullopt);

  ASSERT_TRUE(set_setting(db(), "last_seen_version", "0.2.2"));
  ASSERT_TRUE(set_setting(db(), "last_seen_version", " 0.2.3 "));
  auto stored = get_setting(db(), "last_seen_version");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, " 0.2.3 ");
  EXPECT_EQ(count("settings"), 1);
}

// "0" is the only off value: "00", padded zeros, "false" and "off" all read as on. The named
// helper and the generic switch_enabled must agree for every case.
TEST_F(Settings, ASwitchIsOffOnlyWhenItsValueIsExactlyZero) {
  Db shared(std::move(db()));
  struct Case {
    const char* stored;
    bool on;
  };
  const Case cases[] = {{"0", false}, {"1", true},  {"", true},      {"00", true},
                        {" 0", true}, {"0 ", true}, {"false", true}, {"off", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(with_db(shared, [&](Connection& connection) {
      return set_setting(connection, kKeepRunningInTrayKey, c.stored);
    }));
    EXPECT_EQ(keep_running_in_tray_enabled(shared), c.on);
    EXPECT_EQ(switch_enabled(shared, kKeepRunningInTrayKey), c.on);
  }
  // The other switches are unset and therefore on.
  EXPECT_TRUE(switch_enabled(shared, kAutoCheckKey));
  EXPECT_TRUE(switch_enabled(shared, kNotifyRankChangesKey));
}

// switch_reads_on takes the Result itself: a stored "0" reads as off, but once the table is
// dropped the read fails and the failure reads as on.
TEST_F(Settings, ASwitchThatCannotBeReadIsOn) {
  ASSERT_TRUE(set_setting(db(), kAutoCheckKey, "0"));
  EXPECT_FALSE(switch_reads_on(get_setting(db(), kAutoCheckKey)));
  ASSERT_TRUE(db().execute_batch("DROP TABLE settings;"));
  auto failed = get_setting(db(), kAutoCheckKey);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "Database error: no such table: settings");
  EXPECT_TRUE(switch_reads_on(failed));
}

// A shared store on a fresh file.
class SharedDb : public ::testing::Test {
 protected:
  // The Db is built on the heap once the file has been opened and migrated, because that can only
  // happen inside SetUp.
  void SetUp() override {
    auto opened = open_database(dir_ / "korvanta.sqlite3");
    ASSERT_TRUE(opened);
    db_ = std::make_unique<Db>(std::move(*opened));
  }

  support::TempDir dir_;
  std::unique_ptr<Db> db_;
};

// A failure returned as a value leaves the lock usable; only an exception leaving while a guard is
// held poisons it.
TEST_F(SharedDb, AnExceptionThroughTheLockPoisonsItForEveryLaterUser) {
  Db& shared = *db_;
  ASSERT_TRUE(with_db(shared, [](Connection& connection) {
    return set_setting(connection, kKeepRunningInTrayKey, "0");
  }));
  EXPECT_FALSE(keep_running_in_tray_enabled(shared));

  // A failure returned as a value does not poison.
  auto refused = with_db(
      shared, [](Connection&) -> Result<void> { return unexpected(AppError::message("no")); });
  EXPECT_FALSE(refused);
  EXPECT_FALSE(shared.poisoned());

  // The guard is destroyed during unwinding, before the catch runs, and that exit by exception is
  // what poisons the lock; the catch keeps the thread from ending the process.
  std::thread([&] {
    try {
      auto guard = lock_db(shared);
      ASSERT_TRUE(guard);
      throw std::runtime_error("crash while holding the lock");
    } catch (const std::runtime_error&) {
    }
  }).join();

  EXPECT_TRUE(shared.poisoned());
  // After poisoning, lock_db fails at once, and with_db returns the same error without calling its
  // lambda.
  auto guard = lock_db(shared);
  ASSERT_FALSE(guard);
  EXPECT_EQ(guard.error().message(), "DB lock poisoned");
  bool called = false;
  auto wrapped = with_db(shared, [&](Connection&) -> Result<void> {
    called = true;
    return {};
  });
  EXPECT_FALSE(called);
  EXPECT_EQ(wrapped.error().message(), "DB lock poisoned");
  // Every switch reads as on, even the one stored as off.
  EXPECT_TRUE(keep_running_in_tray_enabled(shared));
  EXPECT_TRUE(switch_enabled(shared, kAutoCheckKey));
}

// The writer holds the lock with uncommitted writes. Readers must still see the last committed
// values, "0" for auto check and nothing for keep running, without waiting for the lock.
TEST_F(SharedDb, ReadersSeeTheLastCommitNeitherWaitingForTheLockNorSeeingHalfAnOperation) {
  Db& shared = *db_;
  ASSERT_TRUE(with_db(
      shared, [](Connection& connection) { return set_setting(connection, kAutoCheckKey, "0"); }));
  {
    // A long operation holds the lock, half way through its writes.
    auto guard = lock_db(shared);
    ASSERT_TRUE(guard);
    ASSERT_TRUE((*guard)->execute_batch("BEGIN"));
    ASSERT_TRUE(set_setting(**guard, kAutoCheckKey, "1"));
    ASSERT_TRUE(set_setting(**guard, kKeepRunningInTrayKey, "0"));
    // Read from another thread, which would wait for ever for the lock.
    bool auto_check = true;
    bool keep_running = false;
    // This thread holds the lock and joins the reader, so a reader that needed the lock would
    // deadlock here; finishing proves that readers bypass it.
    std::thread([&] {
      auto_check = auto_check_enabled(shared);
      keep_running = keep_running_in_tray_enabled(shared);
    }).join();
    EXPECT_FALSE(auto_check);
    EXPECT_TRUE(keep_running);
    // A snapshot holds one state while the writer commits.
    auto reader = read_db(shared);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(begin_snapshot(**reader));
    ASSERT_TRUE((*guard)->execute_batch("COMMIT"));
    auto held = get_setting(**reader, kAutoCheckKey);
    ASSERT_TRUE(held);
    EXPECT_EQ(*held, std::optional<std::string>("0"));
    end_snapshot(**reader);
    auto fresh = get_setting(**reader, kAutoCheckKey);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(*fresh, std::optional<std::string>("1"));
  }
  // Once the guard is released and the commit has landed, ordinary reads see both new values.
  EXPECT_TRUE(auto_check_enabled(shared));
  EXPECT_FALSE(keep_running_in_tray_enabled(shared));
  // Readers cannot write.
  auto reader = read_db(shared);
  ASSERT_TRUE(reader);
  // A reader connection refuses writes, so set_setting fails on it.
  EXPECT_FALSE(set_setting(**reader, kAutoCheckKey, "0"));
}

// Idle readers hand back their page caches once reads have paused, once per pause.
TEST_F(SharedDb, IdleReadersHandBackTheirPageCachesOncePerPause) {
  Db& shared = *db_;
  ASSERT_TRUE(with_db(shared, [](Connection& connection) {
    return connection.execute_batch(
        "CREATE TABLE filler (text TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
        "SELECT i + 1 FROM n WHERE i < 2000) INSERT INTO filler SELECT printf('%0500d', i) FROM n");
  }));
  const auto cache_used = [](Connection& connection) {
    int used = 0;
    int highest = 0;
    // SQLITE_DBSTATUS_CACHE_USED reports the bytes of page cache held by this one connection; the
    // high-water value is ignored.
    sqlite3_db_status(connection.handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
    return used;
  };
  // Each call borrows a reader, scans the whole table and returns that reader's cache size.
  const auto read_all = [&] {
    auto reader = read_db(shared);
    EXPECT_TRUE(reader);
    EXPECT_TRUE(
        (*reader)->query_one("SELECT COUNT(*), SUM(length(text)) FROM filler", first_int64));
    return cache_used(**reader);
  };
  const int filled = read_all();
  EXPECT_GT(filled, 500 * 1024);

  // release_idle_readers returns true only when reads have paused for at least the given time and
  // this pause has not yet been released; an hour has not passed, so it does nothing.
  EXPECT_FALSE(release_idle_readers(shared, std::chrono::hours(1)));  // not idle long enough
  EXPECT_TRUE(release_idle_readers(shared, std::chrono::seconds(0)));
  EXPECT_FALSE(release_idle_readers(shared, std::chrono::seconds(0)));  // once per pause
  {
    auto reader = read_db(shared);
    ASSERT_TRUE(reader);
    // Below a tenth of the filled size shows that the release actually emptied the cache.
    EXPECT_LT(cache_used(**reader), filled / 10);
  }
  // The read above ended the pause; the reader reads as before.
  EXPECT_GT(read_all(), 500 * 1024);
  // The new read started a new pause, so a release is allowed again.
  EXPECT_TRUE(release_idle_readers(shared, std::chrono::seconds(0)));
}

}  // namespace
}  // namespace korvanta::store
