/*
 * Wraps SQLite's connection, prepared statement and transaction as move-only owners that release
 * their handle on destruction, and reports each failure as an `AppError` value built from the
 * connection's latest message. A `Connection` prepares `Statement`s that share its handle. A
 * statement is bound, then stepped, with each ready row read through a `Row` that views the same
 * statement. `Row` never fails a read outright: a column of the wrong type yields a zero or empty
 * value, and only the first such mismatch is kept for the caller to check after mapping.
 * `Transaction` issues BEGIN, COMMIT and ROLLBACK through the connection's batch runner.
 */
#include "korvanta/store/db.hpp"

namespace korvanta::store {

namespace {

// The `default` branch covers SQLITE_NULL as well as any code outside the four value types.
const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

}  // namespace

// --- Row ---------------------------------------------------------------------

bool Row::expect(int column, int type) const {
  // An INTEGER column passes a FLOAT check, so `real` on a stored 3 gives 3.0. Every other
  // mismatch, including NULL, fails and makes the reader return its zero or empty value.
  const int actual = sqlite3_column_type(statement_, column);
  if (actual == type || (type == SQLITE_FLOAT && actual == SQLITE_INTEGER)) return true;
  // Only the first mismatch is kept, so a row with several bad columns reports the earliest one
  // read.
  if (!failure_) {
    const char* name = sqlite3_column_name(statement_, column);
    failure_ = AppError::database(std::string("Invalid column type ") + type_name(actual) +
                                  " at index: " + std::to_string(column) +
                                  ", name: " + (name ? name : ""));
  }
  return false;
}

bool Row::is_null(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t Row::int64(int column) const {
  if (!expect(column, SQLITE_INTEGER)) return 0;
  return sqlite3_column_int64(statement_, column);
}

double Row::real(int column) const {
  if (!expect(column, SQLITE_FLOAT)) return 0;
  return sqlite3_column_double(statement_, column);
}

std::string Row::text(int column) const {
  if (!expect(column, SQLITE_TEXT)) return {};
  // The text pointer is fetched before the byte count, the order SQLite asks for so that the count
  // matches the returned form.
  const auto* bytes = sqlite3_column_text(statement_, column);
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

std::string_view Row::text_view(int column) const {
  if (!expect(column, SQLITE_TEXT)) return {};
  const auto* bytes = sqlite3_column_text(statement_, column);
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
  return std::string_view(reinterpret_cast<const char*>(bytes), size);
}

std::span<const std::byte> Row::blob_view(int column) const {
  if (!expect(column, SQLITE_BLOB)) return {};
  // SQLite gives a null pointer for a zero-length BLOB, which makes a valid empty span here.
  const auto* bytes = static_cast<const std::byte*>(sqlite3_column_blob(statement_, column));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
  return {bytes, size};
}

std::optional<std::int64_t> Row::optional_int64(int column) const {
  // A NULL is answered as none before `int64` is called, so it never records a type failure; the
  // other optional readers follow the same rule.
  if (is_null(column)) return std::nullopt;
  return int64(column);
}

std::optional<double> Row::optional_real(int column) const {
  if (is_null(column)) return std::nullopt;
  return real(column);
}

std::optional<std::string> Row::optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::optional<std::string_view> Row::optional_text_view(int column) const {
  if (is_null(column)) return std::nullopt;
  return text_view(column);
}

// --- Statement -----------------------------------------------------------------

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The handle held so far is finalized first; finalizing a null handle does nothing, so an
    // empty statement can be assigned to.
    sqlite3_finalize(statement_);
    statement_ = std::exchange(other.statement_, nullptr);
    db_ = other.db_;
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(statement_); }

// The message is the connection's most recent error, so it must be built right after the failing
// call.
AppError Statement::failure() const { return AppError::database(sqlite3_errmsg(db_)); }

Result<void> Statement::bind(int index, std::nullopt_t) {
  if (sqlite3_bind_null(statement_, index) != SQLITE_OK) return unexpected(failure());
  return {};
}

Result<void> Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) return unexpected(failure());
  return {};
}

Result<void> Statement::bind(int index, double value) {
  if (sqlite3_bind_double(statement_, index, value) != SQLITE_OK) return unexpected(failure());
  return {};
}

Result<void> Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call; the BLOB
  // binder below does the same.
  if (sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK) {
    return unexpected(failure());
  }
  return {};
}

Result<void> Statement::bind(int index, std::span<const std::byte> value) {
  if (sqlite3_bind_blob64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT) !=
      SQLITE_OK) {
    return unexpected(failure());
  }
  return {};
}

Result<bool> Statement::step() {
  switch (sqlite3_step(statement_)) {
    case SQLITE_ROW:
      return true;
    case SQLITE_DONE:
      return false;
    default:
      // Every other result code, such as a busy database or a constraint violation, becomes an
      // error carrying the connection's message.
      return unexpected(failure());
  }
}

Result<void> Statement::run() {
  while (true) {
    // Rows are stepped over and dropped until SQLITE_DONE, or until the first failing step, whose
    // error is returned.
    auto has_row = step();
    if (!has_row) return unexpected(std::move(has_row).error());
    if (!*has_row) return {};
  }
}

void Statement::reset() {
  // A failure of the previous run was already reported by its step.
  (void)sqlite3_reset(statement_);
}

// --- Connection ----------------------------------------------------------------

Result<Connection> Connection::open(const std::filesystem::path& path, int flags) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  Connection connection(db);  // closes the handle on every path, even a failed open
  if (rc != SQLITE_OK) {
    // Without a handle there is no connection message to read, so the text comes from the result
    // code alone.
    return unexpected(AppError::database(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
  }
  return connection;
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // The current handle is closed before taking over the other's; `sqlite3_close_v2` on null does
    // nothing.
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() { sqlite3_close_v2(db_); }

AppError Connection::failure() const { return AppError::database(sqlite3_errmsg(db_)); }

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
      SQLITE_OK) {
    // A failed prepare normally leaves the pointer null, and finalizing null is harmless.
    sqlite3_finalize(statement);
    return unexpected(failure());
  }
  return Statement(statement, db_);
}

Result<void> Connection::execute_batch(std::string_view sql) {
  const char* rest = sql.data();
  const char* end = sql.data() + sql.size();
  while (rest < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // Each pass compiles only the first statement of what remains, and `tail` marks where the next
    // one begins.
    if (sqlite3_prepare_v2(db_, rest, static_cast<int>(end - rest), &raw, &tail) != SQLITE_OK) {
      sqlite3_finalize(raw);
      return unexpected(failure());
    }
    rest = tail;
    if (raw == nullptr) continue;  // only white space or a comment was left
    Statement statement(raw, db_);
    // The statement is finalized when it goes out of scope at the end of each pass, before the
    // next one is prepared.
    if (auto ran = statement.run(); !ran) return ran;
  }
  return {};
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

// The count covers only the latest INSERT, UPDATE or DELETE on this connection.
std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

// --- Transaction ---------------------------------------------------------------

Result<Transaction> Transaction::begin(Connection& connection) {
  // IMMEDIATE takes the write lock at once, so a busy database fails here instead of at the first
  // write.
  if (auto begun = connection.execute_batch("BEGIN IMMEDIATE"); !begun) {
    return unexpected(std::move(begun).error());
  }
  return Transaction(connection);
}

Transaction::~Transaction() {
  if (connection_ != nullptr) {
    // Nothing to report from here: a failed rollback leaves SQLite to roll back itself.
    (void)connection_->execute_batch("ROLLBACK");
  }
}

Result<void> Transaction::commit() {
  // Clearing the pointer first keeps the destructor from rolling back again, whether the commit
  // succeeds or fails; commit is meant to be called once.
  Connection* connection = std::exchange(connection_, nullptr);
  if (auto committed = connection->execute_batch("COMMIT"); !committed) {
    (void)connection->execute_batch("ROLLBACK");
    return committed;
  }
  return {};
}

}  // namespace korvanta::store
