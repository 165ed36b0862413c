#pragma once

// A real database file at the current schema in a temporary folder, with small helpers
// for seeding rows that other modules would normally write.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "korvanta/store/db.hpp"
#include "korvanta/store/migrations.hpp"
#include "support/temp_dir.hpp"

namespace korvanta::support {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = store::open_database(path());
    ASSERT_TRUE(opened) << opened.error().message();
    db_ = std::move(*opened);
  }

  std::filesystem::path path() const { return dir_ / "korvanta.sqlite3"; }
  store::Connection& db() { return db_; }

  // Runs SQL that the test itself controls and answers the last inserted row id.
  std::int64_t run(const std::string& sql) {
    auto ran = db_.execute_batch(sql);
    EXPECT_TRUE(ran) << sql << ": " << (ran ? "" : ran.error().message());
    return db_.last_insert_rowid();
  }

  std::int64_t count(const std::string& table) {
    auto n = db_.query_one("SELECT COUNT(*) FROM " + table,
                           [](const store::Row& row) { return row.int64(0); });
    EXPECT_TRUE(n) << table;
    return n ? *n : -1;
  }

  TempDir dir_;
  store::Connection db_;
};

}  // namespace korvanta::support
