#include "korvanta/store/shared_db.hpp"

namespace korvanta::store {

DbGuard::~DbGuard() {
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) db_->poisoned_ = true;
}

Connection& DbGuard::operator*() const { return db_->connection_; }

Result<DbGuard> lock_db(Db& db) {
  std::unique_lock<std::mutex> lock(db.mutex_);
  if (db.poisoned_) return unexpected(AppError::message(std::string(kPoisonedLock)));
  return DbGuard(db, std::move(lock));
}

}  // namespace korvanta::store
