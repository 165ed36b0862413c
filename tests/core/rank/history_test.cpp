/*
 * Tests that the check history of a keyword holds only its done checks, oldest first, each with
 * the check's result count and its own and competitor leaders. Checks that failed or are still
 * pending are left out. A keyword id with no row is an error, not an empty history.
 */
#include <gtest/gtest.h>

#include "core/rank/rank_fixture.hpp"
#include "korvanta/rank/overview.hpp"

namespace korvanta::rank {
namespace {

class CheckHistory : public support::RankFixture {};

TEST_F(CheckHistory, EveryDoneCheckOldestFirstWithItsLeadersAndCount) {
  const auto ws = workspace();
  track_videos(ws);
  const auto kw = keyword(ws, "bread");
  // Seeds the own video at rank 4 and a competitor at rank 2 among six results, as the assertions
  // on entry 1 below show.
  ranked(kw, "2026-02-20T10:00:00+00:00", 4, 6, 2);
  check(kw, std::nullopt, "failed", "boom");
  check(kw, "2026-02-10T10:00:00+00:00");  // done without results
  ranked(kw, "2026-02-25T10:00:00+00:00", std::nullopt, 30);
  check(kw, std::nullopt, "pending");

  auto guard = store::lock_db(*db_);
  ASSERT_TRUE(guard);
  // Four checks are seeded, but the failed and pending ones drop out, and the check seeded third
  // comes first because order follows checked_at and not insertion.
  auto history = load_check_history(**guard, kw);
  ASSERT_TRUE(history) << history.error().message();
  ASSERT_EQ(history->size(), 3u);

  EXPECT_EQ((*history)[0].checked_at, "2026-02-10T10:00:00+00:00");
  EXPECT_EQ((*history)[0].result_count, 0u);
  EXPECT_FALSE((*history)[0].own || (*history)[0].competitor);

  EXPECT_EQ((*history)[1].checked_at, "2026-02-20T10:00:00+00:00");
  EXPECT_EQ((*history)[1].result_count, 6u);  // counted though the read stopped at rank 4
  ASSERT_TRUE((*history)[1].own);
  EXPECT_EQ((*history)[1].own->rank, 4);
  EXPECT_TRUE((*history)[1].own->is_own);
  EXPECT_EQ((*history)[1].own->title, "title OwnVideo001");
  ASSERT_TRUE((*history)[1].competitor);
  EXPECT_EQ((*history)[1].competitor->rank, 2);
  EXPECT_TRUE((*history)[1].competitor->is_competitor);

  EXPECT_EQ((*history)[2].result_count, 30u);
  EXPECT_FALSE((*history)[2].own);

  // An unknown keyword id fails with the store's no-rows error instead of yielding an empty list.
  auto missing = load_check_history(**guard, 999);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Database error: Query returned no rows");
}

}  // namespace
}  // namespace korvanta::rank
