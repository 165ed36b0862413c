/*
 * Exercises the API-call ledger. log_api_call writes one row with the workspace, endpoint, cost,
 * status code and a UTC timestamp taken from an injected clock. log_api_call_locked does the same
 * through a shared Db and turns an error reply into a failure after the row is written.
 * load_cost_summary totals the rows by current UTC month, by endpoint and by workspace.
 * build_cost_estimate prices a planned number of calls from past calls first, then from a "price:"
 * setting, then from builtin_price. A fixed clock at the last second of a month lets one test
 * cross into the next month by adding a single second.
 */
#include "korvanta/store/ledger.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "korvanta/json/json.hpp"
#include "korvanta/store/settings.hpp"
#include "korvanta/store/workspaces.hpp"
#include "support/fixed_clock.hpp"
#include "support/store.hpp"

namespace korvanta::store {
namespace {

using namespace std::chrono;
using records::CostRow;

// StoreTest supplies db(), run() and count(); the clock is kept here so each test can move it.
class Ledger : public support::StoreTest {
 protected:
  // The last second of November 2026 in UTC: already December east of Greenwich.
  support::FixedClock clock_ = support::FixedClock::at(2026y / 11 / 30, 23h + 59min + 59s);
};

TEST_F(Ledger, ARowIsStampedWithTheTimeOfWriting) {
  // A clock value with milliseconds is stored as ISO text with three fractional digits and a
  // +00:00 offset. A nullopt workspace is stored as NULL, which the query below reads as IS NULL =
  // true.
  clock_.set(sys_days(2026y / 12 / 14) + 6h + 7min + 8s + 120ms);
  ASSERT_TRUE(log_api_call(db(), std::nullopt, "appendix/user_data", 0, 20000, clock_));
  auto row = db().query_one(
      "SELECT workspace_id IS NULL, endpoint, cost_usd, status_code, created_at FROM api_calls",
      [](const Row& r) {
        return std::tuple(r.boolean(0), r.text(1), r.real(2), r.int64(3), r.text(4));
      });
  ASSERT_TRUE(row) << row.error().message();
  EXPECT_EQ(*row, std::tuple(true, std::string("appendix/user_data"), 0.0, std::int64_t{20000},
                             std::string("2026-12-14T06:07:08.120+00:00")));
}

// Error replies are recorded before the call fails, so money spent on a refused request still
// appears in the ledger.
TEST_F(Ledger, AReplyWithAnErrorIsRecordedBeforeItFails) {
  // Moves the fixture's connection into a shared Db, because the locked variant takes the lock
  // itself.
  Db shared(std::move(db()));
  const PaidReply failed{"serp/youtube/organic/live/advanced", 0.0006, 40501,
                         "Invalid Field: 'keyword'."};
  // A row that cannot be written fails as a database error, whatever the reply said.
  auto unwritable = log_api_call_locked(shared, read_workspace(shared, 99), failed, clock_);
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error().message(), "Database error: FOREIGN KEY constraint failed");

  // With no workspace the row is written, and the failure is then built from the reply's status
  // code and message.
  auto logged = log_api_call_locked(shared, ReadWorkspace{}, failed, clock_);
  ASSERT_FALSE(logged);
  EXPECT_EQ(logged.error().message(), "DataForSEO error 40501: Invalid Field: 'keyword'.");
  const PaidReply fine{"appendix/user_data", 0, 20000, std::nullopt};
  ASSERT_TRUE(log_api_call_locked(shared, ReadWorkspace{}, fine, clock_));
  // with_db runs the lambda under the Db lock and passes its Result through.
  auto written = with_db(shared, [](Connection& c) {
    return c.query("SELECT endpoint, cost_usd, status_code FROM api_calls ORDER BY id",
                   [](const Row& r) { return std::tuple(r.text(0), r.real(1), r.int64(2)); });
  });
  ASSERT_TRUE(written);
  ASSERT_EQ(written->size(), 2u);
  EXPECT_EQ((*written)[0], std::tuple(std::string("serp/youtube/organic/live/advanced"), 0.0006,
                                      std::int64_t{40501}));
  EXPECT_EQ((*written)[1], std::tuple(std::string("appendix/user_data"), 0.0, std::int64_t{20000}));
}

// content_replaced marks every workspace read made before it as stale. A stale read still logs the
// cost but with a NULL workspace, and a fresh read names the workspace again, giving 1, 0, 1.
TEST_F(Ledger, AWorkspaceReadBeforeARestoreIsNotNamed) {
  // A bare insert is enough here because read_workspace only needs the row and its id, which is 1
  // in a fresh table.
  run("INSERT INTO workspaces (name, created_at) VALUES ('Main', 'x')");
  Db shared(std::move(db()));
  const auto before = read_workspace(shared, 1);
  const PaidReply paid{"anthropic/messages", 0.04, 20000, std::nullopt};
  ASSERT_TRUE(log_api_call_locked(shared, before, paid, clock_));
  {
    auto guard = lock_db(shared);
    ASSERT_TRUE(guard);
    guard->content_replaced();
  }
  // The money was spent all the same; only an id read since names its workspace.
  ASSERT_TRUE(log_api_call_locked(shared, before, paid, clock_));
  ASSERT_TRUE(log_api_call_locked(shared, read_workspace(shared, 1), paid, clock_));
  auto workspaces = with_db(shared, [](Connection& c) {
    // COALESCE turns the NULL workspace into 0 so that the column compares as plain integers.
    return c.query("SELECT COALESCE(workspace_id, 0) FROM api_calls ORDER BY id", first_int64);
  });
  ASSERT_TRUE(workspaces);
  EXPECT_EQ(*workspaces, (std::vector<std::int64_t>{1, 0, 1}));
}

TEST_F(Ledger, AnEmptyLedgerSumsToZero) {
  // With no rows the totals are 0.0 rather than null and both breakdowns are empty arrays; the
  // JSON keys keep this fixed order.
  auto summary = load_cost_summary(db(), clock_);
  ASSERT_TRUE(summary);
  EXPECT_EQ(json::to_json(*summary),
            R"({"this_month_usd":0.0,"all_time_usd":0.0,"by_endpoint":[],"by_workspace":[]})");
}

// Two workspaces share the name Twin to show that grouping is by workspace id, not by name.
TEST_F(Ledger, TheSummaryGroupsByUtcMonthEndpointAndWorkspace) {
  auto alpha = insert_workspace(db(), "Alpha", std::nullopt, clock_);
  auto twin_a = insert_workspace(db(), "Twin", std::nullopt, clock_);
  auto twin_b = insert_workspace(db(), "Twin", std::nullopt, clock_);
  auto gone = insert_workspace(db(), "Gone", std::nullopt, clock_);
  ASSERT_TRUE(alpha && twin_a && twin_b && gone);

  // Written on the last day of November, UTC.
  ASSERT_TRUE(log_api_call(db(), *alpha, "serp/youtube/organic/task_post", 0.5, 20000, clock_));
  ASSERT_TRUE(log_api_call(db(), *twin_a, "serp/youtube/organic/task_post", 0.25, 20000, clock_));
  ASSERT_TRUE(log_api_call(db(), *twin_b, "anthropic/messages", 2.0, 20000, clock_));
  ASSERT_TRUE(log_api_call(db(), *gone, "anthropic/messages", 1.0, 20000, clock_));
  ASSERT_TRUE(log_api_call(db(), std::nullopt, "appendix/user_data", 0.125, 40100, clock_));
  // And one a month earlier.
  run("INSERT INTO api_calls (workspace_id, endpoint, cost_usd, status_code, created_at) VALUES "
      "(NULL, 'keywords_data/google_trends/explore/live', 4.0, 20000, "
      "'2026-10-31T23:59:59+00:00')");
  // Deleting Gone keeps its ledger row but clears its workspace, so the row's 1.0 moves to "No
  // workspace".
  ASSERT_TRUE(delete_workspace(db(), *gone));

  auto summary = load_cost_summary(db(), clock_);
  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_EQ(summary->this_month_usd, 3.875);
  EXPECT_EQ(summary->all_time_usd, 7.875);
  // Endpoints are ordered by total, largest first: 4.0, then 3.0 over two calls, 0.75 over two
  // calls and 0.125.
  EXPECT_EQ(summary->by_endpoint,
            (std::vector<CostRow>{{"keywords_data/google_trends/explore/live", 1, 4.0},
                                  {"anthropic/messages", 2, 3.0},
                                  {"serp/youtube/organic/task_post", 2, 0.75},
                                  {"appendix/user_data", 1, 0.125}}));
  // "No workspace" gathers the October 4.0, Gone's 1.0 and the unassigned 0.125 into 5.125 over 3
  // calls. The two Twin rows stay separate and are sorted by total like the rest.
  EXPECT_EQ(
      summary->by_workspace,
      (std::vector<CostRow>{
          {"No workspace", 3, 5.125}, {"Twin", 1, 2.0}, {"Alpha", 1, 0.5}, {"Twin", 1, 0.25}}));

  // A second later it is December in UTC and November's rows leave this month.
  clock_.set(clock_.now() + 1s);
  // The month is taken in UTC, so one second past the fixture time moves every row out of this
  // month even though none of them changed.
  auto december = load_cost_summary(db(), clock_);
  ASSERT_TRUE(december);
  EXPECT_EQ(december->this_month_usd, 0.0);
}

// video_info has history, and that is used even though a setting of 9 exists. Its 0.01 success is
// taken, not the 0.5 row with status 40501. anthropic has only a setting, 20 x 0.05 = 1.0. The
// setting "abc" is not a number, so google_trends falls back to 0.009 x 2 = 0.018. A count of 0
// still reports the unit price and a total of 0.0.
TEST_F(Ledger, TheEstimatePricesFromHistoryThenSettingsThenTheTable) {
  ASSERT_TRUE(log_api_call(db(), std::nullopt, "serp/youtube/video_info/live/advanced", 0.01, 20000,
                           clock_));
  ASSERT_TRUE(log_api_call(db(), std::nullopt, "serp/youtube/video_info/live/advanced", 0.5, 40501,
                           clock_));
  ASSERT_TRUE(set_setting(db(), "price:anthropic/messages", "0.05"));
  ASSERT_TRUE(set_setting(db(), "price:serp/youtube/video_info/live/advanced", "9"));
  ASSERT_TRUE(set_setting(db(), "price:keywords_data/google_trends/explore/live", "abc"));

  struct Case {
    const char* endpoint;
    std::uint32_t count;
    const char* json;
  };
  const Case cases[] = {
      {"serp/youtube/video_info/live/advanced", 3,
       R"({"endpoint":"serp/youtube/video_info/live/advanced","count":3,"unit_usd":0.01,"total_usd":0.03,"source":"history"})"},
      {"anthropic/messages", 20,
       R"({"endpoint":"anthropic/messages","count":20,"unit_usd":0.05,"total_usd":1.0,"source":"settings"})"},
      {"keywords_data/google_trends/explore/live", 2,
       R"({"endpoint":"keywords_data/google_trends/explore/live","count":2,"unit_usd":0.009,"total_usd":0.018,"source":"fallback"})"},
      {"serp/youtube/organic/live/advanced", 500,
       R"({"endpoint":"serp/youtube/organic/live/advanced","count":500,"unit_usd":0.002,"total_usd":1.0,"source":"fallback"})"},
      {"serp/youtube/organic/task_post", 0,
       R"({"endpoint":"serp/youtube/organic/task_post","count":0,"unit_usd":0.0006,"total_usd":0.0,"source":"fallback"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    auto estimate = build_cost_estimate(db(), c.endpoint, c.count);
    ASSERT_TRUE(estimate) << estimate.error().message();
    EXPECT_EQ(json::to_json(*estimate), c.json);
  }
}

// Every case overwrites the same key. An optional sign, digits with an optional point and an
// optional complete exponent are accepted, and so is a negative price. Surrounding spaces, an
// empty value, a lone point, a bare "e", hex, inf, NaN, a decimal comma and a doubled sign all
// fall back to the built-in 0.04.
TEST_F(Ledger, OnlyAPlainDecimalNumberIsTakenAsAStoredPrice) {
  struct Case {
    const char* stored;
    double unit;
    const char* source;
  };
  const Case cases[] = {
      {"0.05", 0.05, "settings"},   {"+0.5", 0.5, "settings"},    {".5", 0.5, "settings"},
      {"5.", 5.0, "settings"},      {"2", 2.0, "settings"},       {"1e-3", 0.001, "settings"},
      {"2.5E+1", 25.0, "settings"}, {"-0.25", -0.25, "settings"}, {" 0.05", 0.04, "fallback"},
      {"0.05 ", 0.04, "fallback"},  {"", 0.04, "fallback"},       {".", 0.04, "fallback"},
      {"1e", 0.04, "fallback"},     {"0x10", 0.04, "fallback"},   {"inf", 0.04, "fallback"},
      {"NaN", 0.04, "fallback"},    {"1,5", 0.04, "fallback"},    {"--1", 0.04, "fallback"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(set_setting(db(), "price:anthropic/messages", c.stored));
    auto estimate = build_cost_estimate(db(), "anthropic/messages", 1);
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->unit_usd, c.unit);
    EXPECT_EQ(estimate->source, c.source);
  }
}

// builtin_price needs an exact, case-sensitive match on the whole string; a changed case, a
// trailing slash or an empty string gets the 0.002 that unlisted endpoints get. Two endpoints are
// priced at exactly 0.
TEST(BuiltinPrices, MatchTheWholeEndpointExactly) {
  struct Case {
    const char* endpoint;
    double unit;
  };
  const Case cases[] = {
      {"serp/youtube/organic/task_post", 0.0006},
      {"serp/youtube/organic/task_get/advanced", 0},
      {"serp/youtube/video_info/live/advanced", 0.006},
      {"serp/youtube/video_subtitles/live/advanced", 0.006},
      {"keywords_data/google_trends/explore/live", 0.009},
      {"appendix/user_data", 0},
      {"anthropic/messages", 0.04},
      {"serp/youtube/organic/live/advanced", 0.002},
      {"serp/google/autocomplete/live/advanced", 0.002},
      {"Anthropic/messages", 0.002},
      {"anthropic/messages/", 0.002},
      {"", 0.002},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    EXPECT_EQ(builtin_price(c.endpoint), c.unit);
  }
}

}  // namespace
}  // namespace korvanta::store
