#include "korvanta/store/shared_db.hpp"

namespace korvanta::store {

namespace {

// Read-only, no URI names: the file is opened as the writer named it.
constexpr int kReaderFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
// Readers kept open between reads, for their page caches.
constexpr std::size_t kIdleReaders = 2;
// Each reader's page cache, in KiB: the page's reads on opening the rank tracker (the
// keyword table, the summary, the 30-day chart) are answered mostly from it; the
// year-long sweeps read from the system's file cache. A larger one is held all day.
constexpr const char* kReaderCacheSql = "PRAGMA cache_size = -8192;";
// A reader waits this long when SQLite answers busy (while the journal is recovered).
constexpr int kReaderBusyMs = 5000;

std::string file_of(const Connection& connection) {
  const char* name =
      connection.handle() != nullptr ? sqlite3_db_filename(connection.handle(), "main") : nullptr;
  return name != nullptr ? std::string(name) : std::string();
}

Result<Connection> open_reader(const std::string& path) {
  if (path.empty()) return unexpected(AppError::database("the database has no file to read"));
  auto connection = Connection::open(path, kReaderFlags);
  if (!connection) return connection;
  sqlite3_busy_timeout(connection->handle(), kReaderBusyMs);
  return connection;
}

}  // namespace

Db::Db(Connection connection) : connection_(std::move(connection)), path_(file_of(connection_)) {}

void Db::note_read() {
  last_read_ = std::chrono::steady_clock::now();
  caches_released_ = false;
}

ReadGuard::~ReadGuard() {
  if (db_ == nullptr || connection_.handle() == nullptr) return;
  // A reader left inside a transaction would hold its old snapshot for ever: it is closed.
  if (sqlite3_get_autocommit(connection_.handle()) == 0) return;
  std::lock_guard lock(db_->readers_mutex_);
  db_->note_read();
  if (db_->idle_readers_.size() < kIdleReaders)
    db_->idle_readers_.push_back(std::move(connection_));
}

bool release_idle_readers(Db& db, std::chrono::steady_clock::duration idle) {
  std::lock_guard lock(db.readers_mutex_);
  if (db.caches_released_ || std::chrono::steady_clock::now() - db.last_read_ < idle) return false;
  db.caches_released_ = true;
  for (Connection& reader : db.idle_readers_) sqlite3_db_release_memory(reader.handle());
  return !db.idle_readers_.empty();
}

Result<void> begin_snapshot(Connection& reader) {
  // The read transaction starts with its first read.
  if (auto begun = reader.execute_batch("BEGIN"); !begun) return begun;
  if (auto read = reader.query_one("SELECT COUNT(*) FROM sqlite_master", first_int64); !read) {
    (void)reader.execute_batch("ROLLBACK");
    return unexpected(std::move(read).error());
  }
  return {};
}

void end_snapshot(Connection& reader) {
  // A reader that cannot end its transaction is closed rather than reused (see ReadGuard).
  (void)reader.execute_batch("COMMIT");
}

Result<ReadGuard> read_db(Db& db) {
  if (db.poisoned_) return unexpected(AppError::message(std::string(kPoisonedLock)));
  {
    std::lock_guard lock(db.readers_mutex_);
    db.note_read();
    if (!db.idle_readers_.empty()) {
      Connection connection = std::move(db.idle_readers_.back());
      db.idle_readers_.pop_back();
      return ReadGuard(db, std::move(connection));
    }
  }
  auto connection = open_reader(db.path_);
  if (!connection) return unexpected(std::move(connection).error());
  if (auto set = connection->execute_batch(kReaderCacheSql); !set) {
    return unexpected(std::move(set).error());
  }
  return ReadGuard(db, std::move(*connection));
}

Result<Connection> open_helper_reader(Db& db) {
  if (db.poisoned_) return unexpected(AppError::message(std::string(kPoisonedLock)));
  return open_reader(db.path_);
}

DbGuard::~DbGuard() {
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) db_->poisoned_ = true;
}

Connection& DbGuard::operator*() const { return db_->connection_; }

void DbGuard::content_replaced() const { ++db_->generation_; }

Result<DbGuard> lock_db(Db& db) {
  std::unique_lock<std::mutex> lock(db.mutex_);
  if (db.poisoned_) return unexpected(AppError::message(std::string(kPoisonedLock)));
  return DbGuard(db, std::move(lock));
}

}  // namespace korvanta::store
