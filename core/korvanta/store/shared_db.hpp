#pragma once

// The one connection of the process behind one lock. Every operation takes the lock for
// the statements of one step and releases it before any request or wait.
//
// A guard that is destroyed while an exception unwinds through it marks the Db
// poisoned: the connection may be in the middle of an operation, so from then on every
// `lock_db` fails with "DB lock poisoned" and the connection is left as it is.

#include <atomic>
#include <exception>
#include <mutex>
#include <type_traits>
#include <utility>

#include "korvanta/error.hpp"
#include "korvanta/store/db.hpp"

namespace korvanta::store {

inline constexpr std::string_view kPoisonedLock = "DB lock poisoned";

class Db;

class DbGuard {
 public:
  DbGuard(DbGuard&& other) noexcept = default;
  DbGuard& operator=(DbGuard&&) = delete;
  DbGuard(const DbGuard&) = delete;
  ~DbGuard();

  Connection& operator*() const;
  Connection* operator->() const { return &**this; }

 private:
  friend Result<DbGuard> lock_db(Db& db);
  DbGuard(Db& db, std::unique_lock<std::mutex> lock)
      : db_(&db), lock_(std::move(lock)), exceptions_(std::uncaught_exceptions()) {}

  Db* db_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_;
};

class Db {
 public:
  explicit Db(Connection connection) : connection_(std::move(connection)) {}
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  bool poisoned() const { return poisoned_.load(); }

 private:
  friend class DbGuard;
  friend Result<DbGuard> lock_db(Db& db);

  std::mutex mutex_;
  Connection connection_;
  std::atomic<bool> poisoned_{false};
};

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
