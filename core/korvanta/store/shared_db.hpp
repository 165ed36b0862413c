#pragma once

// The one writing connection of the process behind one lock. Every operation takes the
// lock for the statements of one step and releases it before any request or wait.
//
// Beside it, reads that must neither wait for the lock nor hold it (long reads of the
// whole history, a backup, a switch read while a restore runs) borrow a read-only
// connection of their own to the same file. The file is in write-ahead mode: such a
// reader sees the state of the last commit, never part of an operation still in
// progress, and never waits for the writer.
//
// A guard that is destroyed while an exception unwinds through it marks the Db
// poisoned: the connection may be in the middle of an operation, so from then on every
// `lock_db` fails with "DB lock poisoned" and the connection is left as it is.
//
// A restore replaces the whole content through the same connection, and the Db counts
// these replacements (its generation). An operation that reads ids, lets go of the lock for
// a request and then writes with those ids notes the generation with its read and compares
// it under the lock before it writes: after a restore the ids may name other rows or none,
// so it writes nothing of them (see `kRestoredMeanwhile`).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvanta/error.hpp"
#include "korvanta/store/db.hpp"

namespace korvanta::store {

inline constexpr std::string_view kPoisonedLock = "DB lock poisoned";
// The failure of an operation whose results were not written because a restore replaced the
// content while it waited for a reply.
inline constexpr std::string_view kRestoredMeanwhile =
    "Your data was restored while this was running, so its results weren't saved.";
inline AppError restored_meanwhile() { return AppError::message(std::string(kRestoredMeanwhile)); }

class Db;

class DbGuard {
 public:
  DbGuard(DbGuard&& other) noexcept = default;
  DbGuard& operator=(DbGuard&&) = delete;
  DbGuard(const DbGuard&) = delete;
  ~DbGuard();

  Connection& operator*() const;
  Connection* operator->() const { return &**this; }

  // Notes that a restore has just replaced the content: the generation moves on.
  void content_replaced() const;

 private:
  friend Result<DbGuard> lock_db(Db& db);
  DbGuard(Db& db, std::unique_lock<std::mutex> lock)
      : db_(&db), lock_(std::move(lock)), exceptions_(std::uncaught_exceptions()) {}

  Db* db_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_;
};

class ReadGuard;

class Db {
 public:
  explicit Db(Connection connection);
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  bool poisoned() const { return poisoned_.load(); }

  // How many times a restore has replaced the content. It moves only under the lock, so a
  // writer holding the lock sees whether its earlier read still belongs to this content.
  std::uint64_t generation() const { return generation_.load(); }
  // Whether a restore has replaced the content since `generation` was read.
  bool replaced_since(std::uint64_t generation) const { return generation_.load() != generation; }

 private:
  friend class DbGuard;
  friend class ReadGuard;
  friend Result<DbGuard> lock_db(Db& db);
  friend Result<ReadGuard> read_db(Db& db);
  friend Result<Connection> open_helper_reader(Db& db);
  friend bool release_idle_readers(Db& db, std::chrono::steady_clock::duration idle);

  // A reader lent or given back: the pause in reads starts again. Under readers_mutex_.
  void note_read();

  std::mutex mutex_;
  Connection connection_;
  std::atomic<bool> poisoned_{false};
  std::atomic<std::uint64_t> generation_{0};

  std::string path_;  // the file; empty for a database in memory
  std::mutex readers_mutex_;
  std::vector<Connection> idle_readers_;               // kept for their page caches
  std::chrono::steady_clock::time_point last_read_{};  // when a reader was last lent or given back
  bool caches_released_ = true;  // no read since their caches were last handed back
};

// A read-only connection lent by the Db; given back when the guard goes away. Used by one
// thread at a time; any transaction begun on it must be ended before it is given back.
class ReadGuard {
 public:
  ReadGuard(ReadGuard&& other) noexcept
      : db_(std::exchange(other.db_, nullptr)), connection_(std::move(other.connection_)) {}
  ReadGuard& operator=(ReadGuard&&) = delete;
  ReadGuard(const ReadGuard&) = delete;
  ~ReadGuard();

  Connection& operator*() { return connection_; }
  Connection* operator->() { return &connection_; }

 private:
  friend Result<ReadGuard> read_db(Db& db);
  ReadGuard(Db& db, Connection connection) : db_(&db), connection_(std::move(connection)) {}

  Db* db_;
  Connection connection_;
};

// A read-only connection to the Db's file, or "DB lock poisoned", or the error of opening
// one (a database in memory has none).
Result<ReadGuard> read_db(Db& db);

// A read-only connection for a helper thread of one long read: SQLite's small default page
// cache, closed by its owner and never kept; or the same errors as `read_db`.
Result<Connection> open_helper_reader(Db& db);

// Hands back the page caches of the readers kept idle once no reader has been lent or
// given back for `idle`: the caches serve a burst of reads (a page opening, a change of
// period), and between bursts they would only hold memory all day. Answers whether it
// handed any back; it answers false again until the next read.
bool release_idle_readers(Db& db, std::chrono::steady_clock::duration idle);

// Runs `work(connection)` on a read-only connection of its own; the work's result passes
// unchanged.
template <class Work>
auto with_reader(Db& db, Work&& work) -> std::invoke_result_t<Work, Connection&> {
  auto reader = read_db(db);
  if (!reader) return unexpected(std::move(reader).error());
  return std::forward<Work>(work)(**reader);
}

// Begins and ends a read transaction: every statement between them sees one state.
Result<void> begin_snapshot(Connection& reader);
void end_snapshot(Connection& reader);

// Runs `work(connection)` on a read-only connection inside one read transaction, so that
// all of it sees the same committed state while writers go on; a database without a file
// runs it under the lock instead.
template <class Work>
auto with_snapshot(Db& db, Work&& work) -> std::invoke_result_t<Work, Connection&> {
  auto reader = read_db(db);
  if (!reader) return with_db(db, std::forward<Work>(work));
  if (auto begun = begin_snapshot(**reader); !begun) return unexpected(std::move(begun).error());
  auto result = std::forward<Work>(work)(**reader);
  end_snapshot(**reader);
  return result;
}

// The lock's guard, through which the connection is used, or "DB lock poisoned".
Result<DbGuard> lock_db(Db& db);

// Takes the lock, runs `work(connection)` and releases the lock; a poisoned lock gives
// "DB lock poisoned" and `work` is not called. The work's own result passes unchanged.
template <class Work>
auto with_db(Db& db, Work&& work) -> std::invoke_result_t<Work, Connection&> {
  auto guard = lock_db(db);
  if (!guard) return unexpected(std::move(guard).error());
  return std::forward<Work>(work)(**guard);
}

}  // namespace korvanta::store
