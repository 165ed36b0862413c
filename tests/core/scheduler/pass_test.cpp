// One scheduler pass against the loopback fake DataForSEO server: which passes post, which
// keywords are due, when the page is told, what is written to the error stream, and the
// notification pass at its end.

#include "korvanta/scheduler/pass.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvanta/store/settings.hpp"
#include "support/dataforseo.hpp"
#include "support/fake_notifier.hpp"

namespace korvanta::scheduler {
namespace {

using fakes::TaskState;

// Records each emitted event name under a lock; emitted() returns a copy, so later passes can't
// change what a test is comparing.
class RecordingEvents final : public commands::EventSink {
 public:
  void emit(std::string_view event) override {
    std::lock_guard lock(mutex_);
    emitted_.emplace_back(event);
  }
  std::vector<std::string> emitted() {
    std::lock_guard lock(mutex_);
    return emitted_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> emitted_;
};

class SchedulerPass : public support::DataForSeoTest {
 protected:
  void run(std::uint64_t pass_number) {
    // Builds the services for one pass from the fixture's database, access and fake clock plus
    // this class's event sink, notifier and error stream. It then runs the pass with the given
    // number, which decides whether that pass posts.
    run_pass(PassServices{*db_, access(), clock_, events_, notifier_, errors_}, pass_number);
  }

  // How many task-post and task-get requests reached the server.
  std::size_t posts() { return requests_to("/v3/serp/youtube/organic/task_post"); }
  // The trailing slash matches task_get requests, whose paths go on with a task id.
  std::size_t fetches() { return requests_to("/v3/serp/youtube/organic/task_get/"); }
  std::size_t requests_to(std::string_view prefix) {
    std::size_t n = 0;
    for (const auto& request : server_.requests()) n += request.path.starts_with(prefix) ? 1 : 0;
    return n;
  }

  void set_setting(std::string_view key, const std::string& value) {
    // Writes through the locked database. A failed ASSERT returns only from this helper, and the
    // calling test goes on.
    auto guard = store::lock_db(*db_);
    ASSERT_TRUE(guard);
    ASSERT_TRUE(store::set_setting(**guard, key, value));
  }

  // The keyword ids with a pending check, in ascending order.
  std::string pending_keywords() {
    // GROUP_CONCAT yields NULL over no rows, so COALESCE turns "none pending" into an empty
    // string. The inner ORDER BY gives the ascending order.
    return text_of(
        "SELECT COALESCE(GROUP_CONCAT(keyword_id, ','), '') FROM "
        "(SELECT keyword_id FROM checks WHERE status = 'pending' ORDER BY keyword_id)");
  }

  RecordingEvents events_;
  support::FakeNotifier notifier_;
  // Collects the one-line messages that a pass writes for failed steps.
  std::ostringstream errors_;
};

TEST_F(SchedulerPass, PostsOnTheFirstPassAndEveryTenthOnly) {
  const auto k = add_keywords(1, 1);
  struct Case {
    std::uint64_t pass;
    bool posts;
  };
  // Only pass numbers divisible by ten post: 0, 10, 20 and 1000 do, the others don't.
  for (const Case c :
       {Case{0, true}, Case{1, false}, Case{5, false}, Case{9, false}, Case{10, true},
        Case{11, false}, Case{19, false}, Case{20, true}, Case{1000, true}, Case{1001, false}}) {
    SCOPED_TRACE(c.pass);
    // Deleting the checks makes the keyword due again, and clearing the requests keeps posts() to
    // this pass alone.
    run_sql("DELETE FROM checks");
    server_.clear_requests();
    run(c.pass);
    EXPECT_EQ(posts(), c.posts ? 1u : 0u);
    EXPECT_EQ(pending_keywords(), c.posts ? std::to_string(k) : "");
  }
  EXPECT_EQ(errors_.str(), "");
}

TEST_F(SchedulerPass, PostsTheDueKeywordsOfEveryWorkspace) {
  const auto a = add_keywords(1, 4, "a");
  const auto b = add_keywords(2, 3, "b");
  // Inserts a settled check for a keyword, posted at the given time.
  const auto check = [&](std::int64_t keyword, const char* status, const char* posted_at) {
    run_sql("INSERT INTO checks (keyword_id, mode, status, posted_at) VALUES (" +
            std::to_string(keyword) + ", 'standard', '" + status + "', '" + posted_at + "')");
  };
  check(a + 1, "done", "2026-02-28T17:00:00+00:00");    // 19 hours ago: not due
  check(a + 2, "failed", "2026-02-28T16:00:01+00:00");  // just under 20 hours ago: not due
  check(a + 3, "done", "2026-02-28T15:59:59+00:00");    // just over 20 hours ago: due
  check(b, "failed", "2026-02-28T17:30:00+00:00");      // a recent failure counts too
  add_pending_check(b + 1, server_.add_task("b002", TaskState::Queued),
                    "2026-03-01T11:00:00+00:00");  // pending: collected, not posted again
  // The due keywords are a and b + 2 (no check) and a + 3 (over 20 hours). One post carries all
  // three, and b + 1 is fetched although it isn't posted.
  run(0);
  EXPECT_EQ(posts(), 1u);
  EXPECT_EQ(fetches(), 4u);  // the three just posted are collected in the same pass, still queued
  EXPECT_EQ(pending_keywords(), std::to_string(a) + "," + std::to_string(a + 3) + "," +
                                    std::to_string(b + 1) + "," + std::to_string(b + 2));
  // b + 1 keeps its one pending check rather than gaining a second.
  EXPECT_EQ(count("checks WHERE status = 'pending' AND keyword_id = " + std::to_string(b + 1)),
            "1");
  // A single event for the whole pass, not one per check.
  EXPECT_EQ(events_.emitted(), (std::vector<std::string>{"ranks-updated"}));
  EXPECT_EQ(errors_.str(), "");
}

TEST_F(SchedulerPass, AutoCheckOffStopsThePostingOnly) {
  const auto k = add_keywords(1, 2);
  add_pending_check(k, server_.add_task("kw001", TaskState::Finished), "2026-03-01T11:00:00+00:00");
  struct Case {
    std::optional<std::string> stored;
    bool posts;
  };
  // Only the stored value "0" turns posting off; absent, "1", empty and "yes" all post.
  for (const auto& c : {Case{std::nullopt, true}, Case{"1", true}, Case{"", true},
                        Case{"yes", true}, Case{"0", false}}) {
    SCOPED_TRACE(c.stored.value_or("<absent>"));
    run_sql("DELETE FROM settings WHERE key = 'auto_check'");
    if (c.stored) set_setting(store::kAutoCheckKey, *c.stored);
    // Removing k + 1's checks makes it due again, so every iteration shows whether posting
    // happens.
    run_sql("DELETE FROM checks WHERE keyword_id = " + std::to_string(k + 1));
    server_.clear_requests();
    run(0);
    EXPECT_EQ(posts(), c.posts ? 1u : 0u);
  }
  // The pending check was collected on the first pass even though later ones did not post.
  EXPECT_EQ(count("checks WHERE status = 'done' AND keyword_id = " + std::to_string(k)), "1");

  // With posting off, a check posted by hand is still collected in the background.
  set_setting(store::kAutoCheckKey, "0");
  add_pending_check(k + 1, server_.add_task("kw002", TaskState::Finished),
                    "2026-03-01T11:30:00+00:00");
  const auto before = events_.emitted().size();
  // Pass 10 would post if posting were on, yet only collection runs, and its written check still
  // emits one event.
  run(10);
  EXPECT_EQ(posts(), 0u);
  EXPECT_EQ(count("checks WHERE status = 'done' AND keyword_id = " + std::to_string(k + 1)), "1");
  EXPECT_EQ(events_.emitted().size(), before + 1);
}

TEST_F(SchedulerPass, TellsThePageOnlyWhenACheckWasWrittenOrSettled) {
  struct Case {
    const char* name;
    std::uint64_t pass;
    const char* keyword_prefix;  // "" for no keyword at all
    std::optional<TaskState> pending;
    const char* posted_at;
    bool event;
  };
  // A queued check posted a second over a day before the clock times out and is marked failed,
  // which counts as a write. A check still queued inside that time, or a posting pass that found
  // nothing due, emits nothing.
  const Case cases[] = {
      {"nothing due, nothing pending", 0, "", std::nullopt, "", false},
      {"a check still queued", 1, "kw", TaskState::Queued, "2026-03-01T11:00:00+00:00", false},
      {"a queued check timed out", 1, "kw", TaskState::Queued, "2026-02-28T11:59:59+00:00", true},
      {"a check finished", 1, "kw", TaskState::Finished, "2026-03-01T11:00:00+00:00", true},
      {"a check finished without results", 1, "kw", TaskState::NoResults,
       "2026-03-01T11:00:00+00:00", true},
      {"a check failed at DataForSEO", 1, "kw", TaskState::Failed, "2026-03-01T11:00:00+00:00",
       true},
      {"a posting pass queued a check", 0, "kw", std::nullopt, "", true},
      {"a posting pass had every task rejected", 0, "reject", std::nullopt, "", true},
      {"a posting pass found nothing due and a check still queued", 0, "kw", TaskState::Queued,
       "2026-03-01T11:00:00+00:00", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_sql("DELETE FROM keywords");
    server_.clear_requests();
    if (*c.keyword_prefix != '\0') {
      add_keywords(1, 1, c.keyword_prefix);
      const auto k = std::stoll(text_of("SELECT MAX(id) FROM keywords"));
      if (c.pending) add_pending_check(k, server_.add_task("kw", *c.pending), c.posted_at);
    }
    const auto before = events_.emitted().size();
    run(c.pass);
    EXPECT_EQ(events_.emitted().size(), before + (c.event ? 1 : 0));
    EXPECT_EQ(errors_.str(), "");
  }
  EXPECT_EQ(count("checks WHERE status = 'failed' AND error = 'Timed out waiting for DataForSEO'"),
            "0");  // deleted with their keywords; the table above saw it happen
  for (const auto& event : events_.emitted()) EXPECT_EQ(event, "ranks-updated");
}

TEST_F(SchedulerPass, WithoutALoginNothingIsPrintedAtAll) {
  const auto k = add_keywords(1, 2);
  add_pending_check(k, "task-1", "2026-03-01T11:00:00+00:00");
  // With no stored login, neither the posting pass nor the collecting pass contacts the server,
  // prints anything or emits an event.
  forget_credentials();
  run(0);
  run(1);
  EXPECT_EQ(errors_.str(), "");
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(events_.emitted().empty());
}

TEST_F(SchedulerPass, EachFailedStepPrintsOneLineAndThePassGoesOn) {
  const auto k = add_keywords(1, 2);
  add_pending_check(k, "task-1", "2026-03-01T11:00:00+00:00");
  transport_.forward_to(nullptr);  // no network at all
  run(0);
  const std::string line = "[scheduler] Network error: no network in this test\n";
  EXPECT_EQ(errors_.str(), line + line);  // the posting step, then the collection
  errors_.str("");
  run(1);
  EXPECT_EQ(errors_.str(), line);  // collection only
  errors_.str("");
  // A refused login is no missing login: it is printed.
  transport_.forward_to(&curl_);
  // One scripted 401 reply: the pass prints it once and emits nothing.
  server_.script({fakes::Fault::Unauthorized});
  run(1);
  EXPECT_EQ(errors_.str(), "[scheduler] DataForSEO error 401: Login or password is wrong\n");
  EXPECT_TRUE(events_.emitted().empty());
  // The notification pass ran after the failed steps: its time is stored.
  EXPECT_EQ(text_of("SELECT value FROM settings WHERE key = 'rank_notify_since'"),
            "2026-03-01T12:00:00+00:00");
}

TEST_F(SchedulerPass, ACollectedRankChangeIsNotifiedAtTheEndOfThePass) {
  const auto k = add_keywords(1, 1);
  // The fake server ranks "v0000000005" sixth, after its channel item; the keyword's
  // previous check had it 12th.
  run_sql(
      "INSERT INTO tracked_videos (workspace_id, video_id, is_own) VALUES (1, 'v0000000005', 1);"
      "INSERT INTO checks (keyword_id, mode, status, posted_at, completed_at) VALUES (" +
      std::to_string(k) +
      ", 'standard', 'done', '2026-02-28T10:00:00+00:00', '2026-02-28T10:05:00+00:00');"
      "INSERT INTO check_items (check_id, rank, video_id, title) VALUES "
      "(last_insert_rowid(), 12, 'v0000000005', 'Mine');");
  // The since-time sits a minute before the clock, so the check collected in this pass completes
  // after it and is compared with the earlier 12th place.
  set_setting(store::kRankNotifySinceKey, "2026-03-01T11:59:00+00:00");
  add_pending_check(k, server_.add_task("kw001", TaskState::Finished), "2026-03-01T11:00:00+00:00");
  run(1);
  // One notification naming the keyword and both ranks.
  EXPECT_EQ(notifier_.shown(), (std::vector<support::FakeNotifier::Shown>{
                                   {"Ranking change", "\"kw001\": up from #12 to #6"}}));
  EXPECT_EQ(events_.emitted(), (std::vector<std::string>{"ranks-updated"}));

  notifier_.fail_with("no notification daemon");
  // Moving the clock a minute on, and the collected check's completion to 30 seconds after the old
  // clock time, puts that check inside the new notify window. The notification is tried again, and
  // this time it fails.
  clock_.set(clock_.now() + std::chrono::minutes(1));
  run_sql(
      "UPDATE checks SET completed_at = '2026-03-01T12:00:30+00:00' WHERE status = 'done' "
      "AND completed_at = '2026-03-01T12:00:00+00:00'");
  run(2);
  EXPECT_EQ(errors_.str(), "[scheduler] notification failed: no notification daemon\n");
}

TEST_F(SchedulerPass, TheProgramsPassUsesTheCommandContext) {
  const auto k = add_keywords(2, 1);
  // A Pass from make_pass works from the command context. pass(0) posts and collects, while
  // pass(1) only collects.
  Pass pass = make_pass(context_, events_, notifier_);
  pass(0);
  EXPECT_EQ(pending_keywords(), std::to_string(k));
  pass(1);
  // Requests aren't cleared between the two passes, so this count spans both, and only pass 0
  // posted.
  EXPECT_EQ(posts(), 1u);
  EXPECT_EQ(fetches(), 2u);  // once on each pass
}

// A notifier whose platform call throws, as a broken library binding might.
class ThrowingNotifier final : public rank::Notifier {
 public:
  // Throws instead of returning a failed Result, so the exception has to be caught inside the pass
  // itself.
  Result<void, std::string> show(std::string_view, std::string_view) override {
    throw std::runtime_error("the notification library crashed");
  }
};

TEST_F(SchedulerPass, AnExceptionInThePassIsPrintedAndStaysOnTheSchedulersThread) {
  const auto k = add_keywords(1, 1);
  // A rank of 30 on a previous check of a tracked own video gives the collected check something to
  // compare against, so the notifier is reached.
  run_sql(
      "INSERT INTO tracked_videos (workspace_id, video_id, is_own) VALUES (1, 'v0000000001', 1);"
      "INSERT INTO checks (keyword_id, mode, status, posted_at, completed_at) VALUES (" +
      std::to_string(k) +
      ", 'standard', 'done', '2026-02-28T10:00:00+00:00', '2026-02-28T10:05:00+00:00');"
      "INSERT INTO check_items (check_id, rank, video_id, title) VALUES "
      "(last_insert_rowid(), 30, 'v0000000001', 'Mine');");
  set_setting(store::kRankNotifySinceKey, "2026-03-01T11:59:00+00:00");
  add_pending_check(k, server_.add_task("kw001", TaskState::Finished), "2026-03-01T11:00:00+00:00");
  ThrowingNotifier notifier;
  Pass pass = make_pass(context_, events_, notifier);
  // A Pass from make_pass writes its errors to the process's stderr, which gtest captures here.
  testing::internal::CaptureStderr();
  pass(1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[scheduler] the notification library crashed\n");
  // The event was emitted before the notifier threw, and pass(1) returned normally instead of
  // letting the exception through.
  EXPECT_EQ(events_.emitted(), (std::vector<std::string>{"ranks-updated"}));
}

}  // namespace
}  // namespace korvanta::scheduler
