/*
 * Exercises the SQLite connection wrapper from its edges. It covers binding typed parameters and
 * reading them back through Row accessors, and failures that carry SQLite's own text behind a
 * "Database error: " prefix. It also covers batches that stop at the first failing statement,
 * transactions that roll back unless committed, and opening a file in a folder that does not
 * exist. Each fixture test opens its own file in a temporary directory and creates table t, so no
 * state passes between tests.
 */
#include "korvanta/store/db.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"

namespace korvanta::store {
namespace {

// Gives every test a fresh connection with one table whose columns are INTEGER, REAL, TEXT and
// INTEGER, so each bound type meets a column it can be read back from.
class SqliteLayer : public ::testing::Test {
 protected:
  // A failed ASSERT here stops the test before its body runs, so no test ever sees a half-opened
  // connection.
  void SetUp() override {
    auto opened = Connection::open(dir_ / "layer.sqlite3");
    ASSERT_TRUE(opened) << opened.error().message();
    db_ = std::move(*opened);
    ASSERT_TRUE(db_.execute_batch("CREATE TABLE t (i INTEGER, r REAL, s TEXT, n INTEGER);"));
  }

  // Declared before db_, so db_ is destroyed first and the connection is closed before dir_ is
  // torn down.
  support::TempDir dir_;
  Connection db_;
};

TEST_F(SqliteLayer, BoundValuesReadBackUnchanged) {
  // The explicit length of 7 keeps the embedded NUL and the bytes after it; built from the literal
  // alone, the string would stop at the NUL and hold only "a".
  const std::string with_nul("a\0b\xF0\x9F\x98\x80", 7);
  // An empty optional binds as SQL NULL and must come back as nullopt.
  const std::optional<std::int64_t> absent;
  // INT64_MIN is spelled as a subtraction because 9223372036854775808 does not fit in a signed
  // 64-bit literal.
  ASSERT_TRUE(db_.execute("INSERT INTO t (i, r, s, n) VALUES (?1, ?2, ?3, ?4)",
                          std::int64_t{-9223372036854775807 - 1}, 0.1, with_nul, absent));
  // The largest 32-bit unsigned value fits in a 64-bit integer, so it is stored unchanged rather
  // than wrapping to -1.
  ASSERT_TRUE(db_.execute("INSERT INTO t (i, r, s, n) VALUES (?1, ?2, ?3, ?4)",
                          std::uint32_t{4294967295u}, -0.0, std::string_view("x"),
                          std::optional<std::int64_t>(7)));
  // A bool binds as 1 and a plain int goes into the REAL column. The quote-laden text is bound as
  // a value, so it is stored literally and never runs as SQL; the later row count of 3 shows the
  // table survived.
  ASSERT_TRUE(db_.execute("INSERT INTO t (i, r, s, n) VALUES (?1, ?2, ?3, ?4)", true, 2,
                          "'); DROP TABLE t; --", std::nullopt));

  struct Read {
    std::int64_t i;
    double r;
    std::string s;
    std::optional<std::int64_t> n;
  };
  // query runs the mapping lambda once per row and collects the results in a vector; ORDER BY
  // rowid keeps the insertion order so each index matches its INSERT.
  auto rows = db_.query("SELECT i, r, s, n FROM t ORDER BY rowid", [](const Row& row) {
    return Read{row.int64(0), row.real(1), row.text(2), row.optional_int64(3)};
  });
  ASSERT_TRUE(rows) << rows.error().message();
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].i, INT64_MIN);
  // Exact comparison: a bound double must read back bit for bit, not merely close.
  EXPECT_EQ((*rows)[0].r, 0.1);
  EXPECT_EQ((*rows)[0].s, with_nul);
  // optional_int64 turns a NULL column into nullopt instead of failing the way int64 does on NULL.
  EXPECT_EQ((*rows)[0].n, std::nullopt);
  EXPECT_EQ((*rows)[1].i, 4294967295);
  EXPECT_EQ((*rows)[1].n, 7);
  EXPECT_EQ((*rows)[2].i, 1);
  EXPECT_EQ((*rows)[2].r, 2.0);  // an integer read as a float
  EXPECT_EQ((*rows)[2].s, "'); DROP TABLE t; --");
}

// Each case holds a failed result and the exact message expected, which is SQLite's wording or the
// wrapper's, always behind the same prefix.
TEST_F(SqliteLayer, FailuresCarrySqlitesOwnMessage) {
  struct Case {
    const char* name;
    Result<void> result;
    std::string expected;
  };
  // Results of different value types are reduced to Result<void> so that they fit in one array;
  // only the error is kept.
  auto as_void = [](auto result) -> Result<void> {
    if (!result) return unexpected(result.error());
    return {};
  };
  // Every call runs while the array is built. The type checks name the stored type, the column
  // index and its alias. The last case shows that a uint64 of 2^63, one past INT64_MAX, is refused
  // with its decimal value rather than wrapped.
  const Case cases[] = {
      {"syntax", as_void(db_.execute("SELEC 1")), "Database error: near \"SELEC\": syntax error"},
      {"table", as_void(db_.execute("SELECT * FROM missing")),
       "Database error: no such table: missing"},
      {"text from integer",
       as_void(db_.query_one("SELECT 5 AS five", [](const Row& row) { return row.text(0); })),
       "Database error: Invalid column type Integer at index: 0, name: five"},
      {"null where a value is required",
       as_void(db_.query_one("SELECT NULL AS v", [](const Row& row) { return row.int64(0); })),
       "Database error: Invalid column type Null at index: 0, name: v"},
      {"no row",
       as_void(db_.query_one("SELECT 1 WHERE 0", [](const Row& row) { return row.int64(0); })),
       "Database error: Query returned no rows"},
      {"integer too large",
       as_void(db_.execute("INSERT INTO t (i) VALUES (?1)", std::uint64_t{1} << 63)),
       "Database error: integer too large for SQLite: 9223372036854775808"},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE attaches the case name to any failure inside this iteration.
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.result);
    EXPECT_EQ(c.result.error().message(), c.expected);
  }
}

// Runs three statements in one batch with no transaction around them. The first insert takes
// effect, the second fails, and the third never runs, so only 1 is left in t.
TEST_F(SqliteLayer, BatchStopsAtTheFirstFailureAndKeepsWhatRanBefore) {
  auto ran = db_.execute_batch(
      "INSERT INTO t (i) VALUES (1); INSERT INTO nowhere VALUES (2); INSERT INTO t (i) VALUES "
      "(3);");
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().message(), "Database error: no such table: nowhere");
  auto values = db_.query("SELECT i FROM t", [](const Row& row) { return row.int64(0); });
  ASSERT_TRUE(values);
  EXPECT_EQ(*values, std::vector<std::int64_t>{1});
}

// The first transaction leaves scope uncommitted and its insert of 1 is undone. The second
// commits, so only 2 survives.
TEST_F(SqliteLayer, TransactionRollsBackUnlessCommitted) {
  {
    // begin returns a Result; commit is reached through it with ->, and destroying the object
    // without a commit rolls the transaction back.
    auto transaction = Transaction::begin(db_);
    ASSERT_TRUE(transaction);
    ASSERT_TRUE(db_.execute("INSERT INTO t (i) VALUES (1)"));
  }
  {
    auto transaction = Transaction::begin(db_);
    ASSERT_TRUE(transaction);
    ASSERT_TRUE(db_.execute("INSERT INTO t (i) VALUES (2)"));
    ASSERT_TRUE(transaction->commit());
  }
  auto values = db_.query("SELECT i FROM t", [](const Row& row) { return row.int64(0); });
  ASSERT_TRUE(values);
  EXPECT_EQ(*values, std::vector<std::int64_t>{2});
}

// The parent folder is never created, so SQLite cannot create the file, and its text comes back
// behind the usual prefix.
TEST(SqliteOpen, AFolderThatDoesNotExistFailsAsADatabaseError) {
  support::TempDir dir;
  auto opened = Connection::open(dir / "missing/korvanta.sqlite3");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message(), "Database error: unable to open database file");
}

}  // namespace
}  // namespace korvanta::store
