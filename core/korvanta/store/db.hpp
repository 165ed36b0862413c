#pragma once

// A thin RAII layer over libsqlite3: one type per SQLite object, results as values.
// Parameters are always bound by number; no caller text is ever spliced into SQL.

#include <sqlite3.h>

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvanta/error.hpp"

namespace korvanta::store {

// The current row of a running statement. Reading a column of the wrong type records
// the first such failure instead of throwing; `query` turns it into the call's error.
class Row {
 public:
  explicit Row(sqlite3_stmt* statement) : statement_(statement) {}

  std::int64_t int64(int column) const;
  double real(int column) const;  // INTEGER values are read as their float value
  std::string text(int column) const;
  // The same text without a copy: valid until the statement steps, resets or goes away.
  std::string_view text_view(int column) const;
  // The bytes of a BLOB column without a copy, valid as long as `text_view`'s.
  std::span<const std::byte> blob_view(int column) const;
  bool boolean(int column) const { return int64(column) != 0; }
  std::optional<std::int64_t> optional_int64(int column) const;
  std::optional<double> optional_real(int column) const;
  std::optional<std::string> optional_text(int column) const;
  // `text_view`, or none for NULL.
  std::optional<std::string_view> optional_text_view(int column) const;
  bool is_null(int column) const;

  const std::optional<AppError>& failure() const { return failure_; }

 private:
  bool expect(int column, int type) const;

  sqlite3_stmt* statement_;
  mutable std::optional<AppError> failure_;
};

// The mapper of a query whose answer is one integer: a count, a pragma, a sum.
inline std::int64_t first_int64(const Row& row) { return row.int64(0); }

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3_stmt* statement, sqlite3* db) : statement_(statement), db_(db) {}
  Statement(Statement&& other) noexcept
      : statement_(std::exchange(other.statement_, nullptr)), db_(other.db_) {}
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Result<void> bind(int index, std::nullopt_t);
  Result<void> bind(int index, std::int64_t value);
  Result<void> bind(int index, double value);
  Result<void> bind(int index, std::string_view value);
  Result<void> bind(int index, const std::string& value) {
    return bind(index, std::string_view(value));
  }
  Result<void> bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Result<void> bind(int index, bool value) { return bind(index, std::int64_t{value ? 1 : 0}); }
  // Bound as a BLOB.
  Result<void> bind(int index, std::span<const std::byte> value);
  template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, std::int64_t>) Result<void> bind(int index,
                                                                                       I value);
  template <class T>
  Result<void> bind(int index, const std::optional<T>& value) {
    if (!value) return bind(index, std::nullopt);
    return bind(index, *value);
  }

  // Binds the values to ?1, ?2, … in order.
  template <class... P>
  Result<void> bind_all(const P&... params);

  // Runs one step: true when a row is ready, false when the statement is done.
  Result<bool> step();
  Row row() const { return Row(statement_); }
  // Runs the statement to its end, discarding any rows.
  Result<void> run();
  // Makes the statement ready to run again; the bound values stay until bound anew.
  void reset();

 private:
  AppError failure() const;

  sqlite3_stmt* statement_ = nullptr;
  sqlite3* db_ = nullptr;
};

class Connection {
 public:
  // The flags of the application's own file: read-write, created when absent, URI names
  // accepted, SQLite's per-connection mutex off (the Db lock serialises all use).
  static constexpr int kOpenFlags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

  static Result<Connection> open(const std::filesystem::path& path, int flags = kOpenFlags);

  Connection() = default;
  Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  sqlite3* handle() const { return db_; }

  // Prepares and runs each statement of `sql` in turn; the first failure ends the batch.
  Result<void> execute_batch(std::string_view sql);

  Result<Statement> prepare(std::string_view sql);

  // Prepares `sql` and binds the values to ?1, ?2, … in order.
  template <class... P>
  Result<Statement> prepare_bound(std::string_view sql, const P&... params);

  // Runs one statement with its parameters; answers the number of rows it changed.
  template <class... P>
  Result<std::int64_t> execute(std::string_view sql, const P&... params);

  // Runs a query and maps every row with `map(const Row&)`.
  template <class Map, class... P>
  auto query(std::string_view sql, Map&& map, const P&... params)
      -> Result<std::vector<std::invoke_result_t<Map, const Row&>>>;

  // The first row mapped, or none when the query gives no row.
  template <class Map, class... P>
  auto query_optional(std::string_view sql, Map&& map, const P&... params)
      -> Result<std::optional<std::invoke_result_t<Map, const Row&>>>;

  // The first row mapped; no row at all is an error.
  template <class Map, class... P>
  auto query_one(std::string_view sql, Map&& map, const P&... params)
      -> Result<std::invoke_result_t<Map, const Row&>>;

  std::int64_t last_insert_rowid() const;
  std::int64_t changes() const;
  AppError failure() const;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}

  sqlite3* db_ = nullptr;
};

// A group of writes that stands or falls together: rolled back unless committed.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& connection);
  Transaction(Transaction&& other) noexcept
      : connection_(std::exchange(other.connection_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  Result<void> commit();

 private:
  explicit Transaction(Connection& connection) : connection_(&connection) {}

  Connection* connection_;
};

// ---------------------------------------------------------------------------

template <std::integral I>
requires(!std::same_as<I, bool> &&
         !std::same_as<I, std::int64_t>) Result<void> Statement::bind(int index, I value) {
  if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(std::int64_t)) {
    if (value > static_cast<std::uint64_t>(INT64_MAX)) {
      return unexpected(
          AppError::database("integer too large for SQLite: " + std::to_string(value)));
    }
  }
  return bind(index, static_cast<std::int64_t>(value));
}

template <class... P>
Result<void> Statement::bind_all(const P&... params) {
  Result<void> result;
  int index = 0;
  ((result ? (result = bind(++index, params), 0) : 0), ...);
  return result;
}

template <class... P>
Result<Statement> Connection::prepare_bound(std::string_view sql, const P&... params) {
  auto statement = prepare(sql);
  if (!statement) return statement;
  if (auto bound = statement->bind_all(params...); !bound) {
    return unexpected(std::move(bound).error());
  }
  return statement;
}

template <class... P>
Result<std::int64_t> Connection::execute(std::string_view sql, const P&... params) {
  auto statement = prepare_bound(sql, params...);
  if (!statement) return unexpected(std::move(statement).error());
  if (auto ran = statement->run(); !ran) return unexpected(std::move(ran).error());
  return changes();
}

template <class Map, class... P>
auto Connection::query(std::string_view sql, Map&& map, const P&... params)
    -> Result<std::vector<std::invoke_result_t<Map, const Row&>>> {
  auto statement = prepare_bound(sql, params...);
  if (!statement) return unexpected(std::move(statement).error());
  std::vector<std::invoke_result_t<Map, const Row&>> rows;
  while (true) {
    auto has_row = statement->step();
    if (!has_row) return unexpected(std::move(has_row).error());
    if (!*has_row) return rows;
    const Row row = statement->row();
    rows.push_back(map(row));
    if (row.failure()) return unexpected(*row.failure());
  }
}

template <class Map, class... P>
auto Connection::query_optional(std::string_view sql, Map&& map, const P&... params)
    -> Result<std::optional<std::invoke_result_t<Map, const Row&>>> {
  auto statement = prepare_bound(sql, params...);
  if (!statement) return unexpected(std::move(statement).error());
  auto has_row = statement->step();
  if (!has_row) return unexpected(std::move(has_row).error());
  if (!*has_row) return std::optional<std::invoke_result_t<Map, const Row&>>();
  const Row row = statement->row();
  auto value = map(row);
  if (row.failure()) return unexpected(*row.failure());
  return std::optional<std::invoke_result_t<Map, const Row&>>(std::move(value));
}

template <class Map, class... P>
auto Connection::query_one(std::string_view sql, Map&& map, const P&... params)
    -> Result<std::invoke_result_t<Map, const Row&>> {
  auto row = query_optional(sql, std::forward<Map>(map), params...);
  if (!row) return unexpected(std::move(row).error());
  if (!*row) return unexpected(AppError::database("Query returned no rows"));
  return std::move(**row);
}

}  // namespace korvanta::store
