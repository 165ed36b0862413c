// Rank-change notifications: which changes are notable, their texts, and the pass that
// finds the changes since the previous pass and shows them.

#include "korvanta/rank/notify.hpp"

#include <gtest/gtest.h>

#include "core/rank/rank_fixture.hpp"
#include "korvanta/store/settings.hpp"
#include "support/fake_notifier.hpp"

namespace korvanta::rank {

// gtest finds this printer by argument-dependent lookup in this namespace, so a failed comparison
// shows a Notification as "title / body" and not as raw bytes.
void PrintTo(const Notification& n, std::ostream* out) { *out << n.title << " / " << n.body; }

namespace {

using std::nullopt;
using Shown = support::FakeNotifier::Shown;

// From the table, a change is notable when it crosses the top-10 line (10 to 11, 12 to 9), when a
// rank appears or disappears, or when it moves by three places (5 to 8). A two-place move on one
// side of the line (5 to 7, 15 to 13), equal ranks and two absent ranks are not notable. Equal
// ranks still read "down", and the extreme ranks are printed in full.
TEST(RankChangeLine, NotableChangesAndTheirTexts) {
  struct Case {
    std::optional<std::int64_t> old_rank, new_rank;
    bool notable;
    const char* line;
  };
  const Case cases[] = {
      {10, 11, true, "\"bread\": down from #10 to #11"},  // crosses the top-10 line
      {11, 10, true, "\"bread\": up from #11 to #10"},
      {12, 9, true, "\"bread\": up from #12 to #9"},
      {5, 7, false, "\"bread\": down from #5 to #7"},
      {15, 13, false, "\"bread\": up from #15 to #13"},
      {5, 8, true, "\"bread\": down from #5 to #8"},
      {8, 5, true, "\"bread\": up from #8 to #5"},
      {4, 4, false, "\"bread\": down from #4 to #4"},
      {nullopt, 14, true, "\"bread\": now ranking at #14"},
      {3, nullopt, true, "\"bread\": dropped out of the results (was #3)"},
      {nullopt, nullopt, false, "\"bread\""},
      {INT64_MIN, INT64_MAX, true,
       "\"bread\": down from #-9223372036854775808 to "
       "#9223372036854775807"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(is_notable_change(c.old_rank, c.new_rank), c.notable);
    EXPECT_EQ(rank_change_line(RankChange{c.old_rank, c.new_rank, "bread"}), c.line);
  }
}

// With one change the title is "Ranking change", and with more it is the count. The body joins the
// first three lines with newlines and adds "and N more" for the rest, so five changes give three
// lines and "and 2 more".
TEST(RankChangeNotification, ListsAtMostThreeChangesAndCountsTheRest) {
  const std::vector<RankChange> changes = {
      {nullopt, 4, "a"}, {3, nullopt, "b"}, {2, 9, "c"}, {20, 1, "d"}, {1, 30, "e"}};
  // Copies the first n changes; the cast gives the iterator offset a signed type.
  const auto first = [&](std::size_t n) {
    return std::vector<RankChange>(changes.begin(), changes.begin() + static_cast<long>(n));
  };
  EXPECT_EQ(rank_change_notification(first(1)),
            (Notification{"Ranking change", "\"a\": now ranking at #4"}));
  EXPECT_EQ(rank_change_notification(first(2)),
            (Notification{"2 ranking changes",
                          "\"a\": now ranking at #4\n\"b\": dropped out of the results (was #3)"}));
  EXPECT_EQ(rank_change_notification(first(3)),
            (Notification{"3 ranking changes",
                          "\"a\": now ranking at #4\n\"b\": dropped out of the results (was #3)\n"
                          "\"c\": down from #2 to #9"}));
  EXPECT_EQ(rank_change_notification(first(4)),
            (Notification{"4 ranking changes",
                          "\"a\": now ranking at #4\n\"b\": dropped out of the results (was #3)\n"
                          "\"c\": down from #2 to #9\nand 1 more"}));
  EXPECT_EQ(rank_change_notification(first(5)),
            (Notification{"5 ranking changes",
                          "\"a\": now ranking at #4\n\"b\": dropped out of the results (was #3)\n"
                          "\"c\": down from #2 to #9\nand 2 more"}));
}

// A workspace whose own video is tracked; checks are seeded with the own video at a rank.
class RankNotifications : public support::RankFixture {
 protected:
  // Each test starts with a workspace whose videos are tracked, so the ranks that two_checks seeds
  // belong to the own video.
  void SetUp() override {
    RankFixture::SetUp();
    workspace_ = workspace();
    track_videos(workspace_);
  }

  // An ASSERT here returns only from this helper: the failure is recorded, but the calling test
  // goes on.
  void set(std::string_view key, const std::string& value) {
    auto guard = store::lock_db(*db_);
    ASSERT_TRUE(guard);
    ASSERT_TRUE(store::set_setting(**guard, key, value));
  }
  // Reads the stored time straight from the settings table, so tests see exactly what the pass
  // persisted.
  std::string since() {
    return text_of("SELECT value FROM settings WHERE key = 'rank_notify_since'");
  }

  // A keyword with a done check at `before` (own rank `was`) and one at `after` (`now`).
  std::int64_t two_checks(std::int64_t workspace_id, const std::string& text,
                          std::optional<std::int64_t> was, std::optional<std::int64_t> now,
                          const std::string& before = "2026-03-01T08:00:00+00:00",
                          const std::string& after = "2026-03-01T11:30:00+00:00") {
    // Both checks carry 16 results, so only the own rank differs between them.
    const auto id = keyword(workspace_id, text);
    ranked(id, before, was, 16);
    ranked(id, after, now, 16);
    return id;
  }

  // The fixture clock reads kNow, which the first test shows through the stored time.
  Result<void, std::string> pass() { return notify_rank_changes_pass(*db_, clock_, notifier_); }

  std::int64_t workspace_ = 0;
  support::FakeNotifier notifier_;
  static constexpr const char* kNow = "2026-03-01T12:00:00+00:00";
  static constexpr const char* kEarlier = "2026-03-01T11:00:00+00:00";
};

// Even a notable move from 3 to 15 is not shown when no time is stored yet; the pass only records
// the current time.
TEST_F(RankNotifications, TheFirstPassOnlyStoresTheTime) {
  two_checks(workspace_, "bread", 3, 15);
  ASSERT_TRUE(pass());
  EXPECT_EQ(since(), kNow);
  EXPECT_TRUE(notifier_.shown().empty());
}

// Only bread is shown. Cake's two-place move is not notable, pie's newer check finished at 10:00
// before the stored 11:00, scone has no earlier check to compare with, and tart never held an own
// rank. The stored time then moves to now.
TEST_F(RankNotifications, ChangesFinishedSinceTheStoredTimeAreShown) {
  set(store::kRankNotifySinceKey, kEarlier);
  two_checks(workspace_, "bread", 3, 15);
  two_checks(workspace_, "cake", 5, 7);  // too small a move
  two_checks(workspace_, "pie", 20, 2, "2026-03-01T09:00:00+00:00",
             "2026-03-01T10:00:00+00:00");  // finished before the stored time
  ranked(keyword(workspace_, "scone"), "2026-03-01T11:30:00+00:00", 4, 20);  // one check only
  two_checks(workspace_, "tart", nullopt, nullopt);                          // never own
  ASSERT_TRUE(pass());
  EXPECT_EQ(notifier_.shown(),
            (std::vector<Shown>{{"Ranking change", "\"bread\": down from #3 to #15"}}));
  EXPECT_EQ(since(), kNow);
}

// Changes from both workspaces go into one notification, ordered by the raw bytes of the keyword
// text. The two "bread" keywords tie, so either may take the third listed line, and the other
// falls into "and 1 more".
TEST_F(RankNotifications, KeywordsOfAllWorkspacesComeInByteOrder) {
  const auto other = workspace();
  track_videos(other);
  set(store::kRankNotifySinceKey, kEarlier);
  two_checks(workspace_, "bread", nullopt, 14);
  two_checks(other, "bread", 3, nullopt);
  two_checks(other, "Zest", 12, 9);  // upper case sorts before lower case
  two_checks(workspace_, "apple", 10, 11);
  ASSERT_TRUE(pass());
  const auto shown = notifier_.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "4 ranking changes");
  const std::string first = "\"Zest\": up from #12 to #9\n\"apple\": down from #10 to #11\n";
  EXPECT_TRUE(shown[0].body == first + "\"bread\": now ranking at #14\nand 1 more" ||
              shown[0].body == first + "\"bread\": dropped out of the results (was #3)\nand 1 more")
      << shown[0].body;
}

// A pass with the switch off still moves the stored time forward, so changes it skipped are not
// shown later. The second pass at 12:01 finds nothing newer than 12:00.
TEST_F(RankNotifications, NothingIsShownWhileTheSwitchIsOffNorLaterWhenItIsTurnedOn) {
  set(store::kRankNotifySinceKey, kEarlier);
  set(store::kNotifyRankChangesKey, "0");
  two_checks(workspace_, "bread", 3, 15);
  ASSERT_TRUE(pass());
  EXPECT_TRUE(notifier_.shown().empty());
  EXPECT_EQ(since(), kNow);

  set(store::kNotifyRankChangesKey, "1");
  clock_.set(clock_.now() + std::chrono::minutes(1));
  ASSERT_TRUE(pass());
  EXPECT_TRUE(notifier_.shown().empty());
  EXPECT_EQ(since(), "2026-03-01T12:01:00+00:00");

  // A change finished after that pass is shown on the next one.
  ranked(keyword(workspace_, "cake"), "2026-03-01T08:00:00+00:00", 1, 20);
  ranked(std::stoll(text_of("SELECT id FROM keywords WHERE keyword = 'cake'")),
         "2026-03-01T12:01:30+00:00", 9, 20);
  clock_.set(clock_.now() + std::chrono::minutes(1));
  ASSERT_TRUE(pass());
  EXPECT_EQ(notifier_.shown(),
            (std::vector<Shown>{{"Ranking change", "\"cake\": down from #1 to #9"}}));
}

// The switch is compared as text, so only exactly "0" turns it off: the empty string, "yes" and
// "00" all leave it on.
TEST_F(RankNotifications, TheSwitchIsOnUnlessStoredAsZero) {
  for (const char* value : {"1", "", "yes", "00"}) {
    SCOPED_TRACE(value);
    set(store::kNotifyRankChangesKey, value);
    set(store::kRankNotifySinceKey, kEarlier);
    // Each round resets the stored time and clears the keywords before seeding bread again, so
    // every pass has exactly one change to show.
    run_sql("DELETE FROM keywords");
    two_checks(workspace_, "bread", 3, 15);
    const auto before = notifier_.shown().size();
    ASSERT_TRUE(pass());
    EXPECT_EQ(notifier_.shown().size(), before + 1);
  }
}

TEST_F(RankNotifications, AFailedNotificationIsReported) {
  set(store::kRankNotifySinceKey, kEarlier);
  two_checks(workspace_, "bread", 3, 15);
  notifier_.fail_with("The name org.freedesktop.Notifications was not provided");
  auto passed = pass();
  ASSERT_FALSE(passed);
  // The notifier's message comes back with "notification failed: " in front of it.
  EXPECT_EQ(passed.error(),
            "notification failed: The name org.freedesktop.Notifications was not provided");
}

// A failed read returns the store's message and shows nothing, yet the stored time has already
// moved to kNow, so those changes are not offered again.
TEST_F(RankNotifications, AFailedReadEndsThePassWithoutANotificationButTheTimeMoves) {
  set(store::kRankNotifySinceKey, kEarlier);
  two_checks(workspace_, "bread", 3, 15);
  run_sql("ALTER TABLE check_items RENAME TO check_items_gone");
  auto passed = pass();
  ASSERT_FALSE(passed);
  EXPECT_EQ(passed.error(), "Database error: no such table: check_items");
  EXPECT_TRUE(notifier_.shown().empty());
  EXPECT_EQ(since(), kNow);
}

// A poisoned lock makes the pass return success and show nothing.
TEST_F(RankNotifications, APoisonedLockEndsThePassSilently) {
  set(store::kRankNotifySinceKey, kEarlier);
  two_checks(workspace_, "bread", 3, 15);
  poison_db();
  EXPECT_TRUE(pass());
  EXPECT_TRUE(notifier_.shown().empty());
}

}  // namespace
}  // namespace korvanta::rank
