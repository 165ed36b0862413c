// Rank-check posting and collection called as the scheduler and the commands call them.

#include "korvanta/rank/checks.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "korvanta/json/json.hpp"
#include "support/dataforseo.hpp"

namespace korvanta::rank {
namespace {

using fakes::TaskState;

// The fixture supplies the database, the scripted API server, a test clock, secrets, and helpers
// that add keywords and pending checks and that count or read rows.
class RankChecks : public support::DataForSeoTest {};

TEST(KeywordClaim, ASecondClaimSkipsHeldIdsUntilTheFirstIsReleased) {
  // Claims are shared across the process. take returns, sorted, the requested ids that no live
  // claim holds. A claim releases its ids when its owner is destroyed. A move passes ownership
  // without releasing, so ids 1 and 3 stay held by moved until the scope ends.
  const std::int64_t ids[] = {3, 1, 2};
  {
    auto first = KeywordClaim::take(std::span(ids, 2));
    EXPECT_EQ(first.ids(), (std::vector<std::int64_t>{1, 3}));
    auto second = KeywordClaim::take(ids);
    EXPECT_EQ(second.ids(), (std::vector<std::int64_t>{2}));
    EXPECT_TRUE(second.holds(2));
    EXPECT_FALSE(second.holds(1));
    auto moved = std::move(first);
    EXPECT_TRUE(KeywordClaim::take(ids).ids().empty());
  }
  EXPECT_EQ(KeywordClaim::take(ids).ids(), (std::vector<std::int64_t>{1, 2, 3}));
}

// While k+1 is held by another claim, the run posts two of the three keywords and writes no check
// row for k+1. Once that claim is gone, only k+1 is still due, since the other two now have
// checks.
TEST_F(RankChecks, ARunSkipsKeywordsThatAnotherRunIsPosting) {
  const auto k = add_keywords(1, 3);
  {
    const std::int64_t busy[] = {k + 1};
    auto other_run = KeywordClaim::take(busy);
    auto posted = check_due_keywords(*db_, access(), clock_, 1, false, false);
    ASSERT_TRUE(posted) << posted.error().message();
    EXPECT_EQ(posted->queued, 2u);
    EXPECT_EQ(count("checks WHERE keyword_id = " + std::to_string(k + 1)), "0");
  }
  auto posted = check_due_keywords(*db_, access(), clock_, 1, false, false);
  ASSERT_TRUE(posted) << posted.error().message();
  EXPECT_EQ(posted->queued, 1u);
  EXPECT_EQ(count("checks WHERE keyword_id = " + std::to_string(k + 1)), "1");
}

// The dropped connection fails the live run, and the claim must still be released on that error
// path. Otherwise this process could never take the keyword again.
TEST_F(RankChecks, AFailedRunReleasesItsClaim) {
  const auto k = add_keywords(1, 1);
  server_.script({fakes::Fault::Drop});
  EXPECT_FALSE(check_due_keywords(*db_, access(), clock_, 1, true, false));
  const std::int64_t ids[] = {k};
  EXPECT_EQ(KeywordClaim::take(ids).ids().size(), 1u);
}

// With due_only, a failed attempt 19 hours back excludes its keyword, while attempts 21 hours back
// do not. Without due_only, only the pending check keeps its keyword out.
TEST_F(RankChecks, OnlyTheSchedulerSkipsKeywordsAttemptedInTheLastTwentyHours) {
  const auto k = add_keywords(1, 4);
  const auto check = [&](std::int64_t keyword, const char* status, const char* posted_at) {
    run_sql("INSERT INTO checks (keyword_id, mode, status, posted_at) VALUES (" +
            std::to_string(keyword) + ", 'standard', '" + status + "', '" + posted_at + "')");
  };
  check(k, "failed", "2026-02-28T17:00:00+00:00");      // 19 h ago
  check(k + 1, "done", "2026-02-28T15:00:00+00:00");    // 21 h ago
  check(k + 2, "failed", "2026-02-28T15:00:00+00:00");  // 21 h ago
  check(k + 3, "pending", "2026-02-20T00:00:00+00:00");

  // Holds the database lock across keywords_due and returns the ids in the order it gives them.
  const auto ids = [&](bool due_only) {
    auto guard = store::lock_db(*db_);
    auto due = keywords_due(**guard, std::nullopt, due_only, clock_);
    EXPECT_TRUE(due);
    std::vector<std::int64_t> out;
    for (const auto& keyword : *due) out.push_back(keyword.id);
    return out;
  };
  EXPECT_EQ(ids(true), (std::vector<std::int64_t>{k + 1, k + 2}));
  EXPECT_EQ(ids(false), (std::vector<std::int64_t>{k, k + 1, k + 2}));
}

// Hands each request on only when both passes have sent theirs, so both have read the
// pending list and fetched the finished task before either stores it.
class MeetingTransport final : public http::Transport {
 public:
  // Holds the wrapped transport by reference, so that transport must outlive this object.
  explicit MeetingTransport(http::Transport& next) : next_(next) {}
  Result<http::Response> send(const http::Request& request) override {
    // The two-party barrier releases sends only in pairs, so a lone sender would block here until
    // a second one arrives.
    meeting_.arrive_and_wait();
    return next_.send(request);
  }

 private:
  http::Transport& next_;
  std::barrier<> meeting_{2};
};

// Both passes read the same pending check, meet at the barrier, fetch the finished task and then
// race to store it. The totals must show one completion, two requests, one done row, and the ten
// items stored once.
TEST_F(RankChecks, TwoPassesAtTheSameMomentStoreAFinishedTaskOnce) {
  const auto k = add_keywords(1, 1);
  add_pending_check(k, server_.add_task("a", TaskState::Finished), "2026-03-01T11:00:00+00:00");
  MeetingTransport meeting(curl_);
  // Both passes share one Access over the meeting transport, so each request from either pass goes
  // through the same barrier.
  const dataforseo::Access shared{meeting, server_.origin(), secrets_};
  // A second connection to the file, as a second process would open: one process runs one
  // pass at a time, but two processes can still collect at once.
  auto opened = store::open_database(database_path());
  ASSERT_TRUE(opened) << opened.error().message();
  // Wraps the second connection in its own Db so that collect_pending_checks can be called on it
  // the same way as on *db_.
  store::Db other_db(std::move(*opened));
  // Each waits for the other's write instead of failing at once, as a busy handler would.
  for (store::Db* db : {db_.get(), &other_db}) {
    auto guard = store::lock_db(*db);
    ASSERT_TRUE(guard);
    ASSERT_TRUE((*guard)->execute_batch("PRAGMA busy_timeout = 10000"));
  }

  // The threads write these results, and they are read only after both joins.
  Result<records::CollectResult> first, second;
  std::thread a([&] { first = collect_pending_checks(*db_, shared, clock_); });
  std::thread b([&] { second = collect_pending_checks(other_db, shared, clock_); });
  a.join();
  b.join();
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(first->completed + second->completed, 1u);
  EXPECT_EQ(first->still_pending + second->still_pending, 0u);
  // Two requests means each pass fetched the task itself; only the storing happens once.
  EXPECT_EQ(server_.requests().size(), 2u);
  EXPECT_EQ(count("checks WHERE status = 'done'"), "1");
  EXPECT_EQ(count("check_items"), "10");
}

// The first pass starts alone, and four more callers arrive while its slow replies are in flight.
// They join that pass instead of starting their own. The server sees three requests, one per
// check. Every caller reports the same three completions, and the items are stored once: 3 checks
// of 10 items each.
TEST_F(RankChecks, CallsThatArriveDuringAPassWaitForItAndAnswerItsResult) {
  const auto k = add_keywords(1, 3);
  for (int i = 0; i < 3; ++i) {
    add_pending_check(k + i, server_.add_task("x", TaskState::Finished),
                      "2026-03-01T11:00:00+00:00");
  }
  server_.set_reply_delay(std::chrono::milliseconds(400));
  constexpr int kCalls = 5;
  std::vector<Result<records::CollectResult>> results(kCalls);
  std::vector<std::thread> callers;
  callers.emplace_back([&] { results[0] = collect_pending_checks(*db_, access(), clock_); });
  // The others arrive once the first pass has sent its first request.
  while (server_.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (int i = 1; i < kCalls; ++i) {
    // i is captured by value so each thread writes its own slot. results is sized before any
    // thread starts, so no slot moves while threads write.
    callers.emplace_back([&, i] { results[i] = collect_pending_checks(*db_, access(), clock_); });
  }
  for (auto& caller : callers) caller.join();

  EXPECT_EQ(server_.requests().size(), 3u);
  for (int i = 0; i < kCalls; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(results[i]) << results[i].error().message();
    EXPECT_EQ(results[i]->completed, 3u);
  }
  EXPECT_EQ(count("check_items"), "30");

  // Once the pass is over, a call starts a pass of its own.
  server_.set_reply_delay(std::chrono::milliseconds(0));
  // The new check's task is still queued, so the fresh pass makes a fourth request and reports the
  // check as pending.
  add_pending_check(k, server_.add_task("y", TaskState::Queued), "2026-03-01T11:00:00+00:00");
  auto again = collect_pending_checks(*db_, access(), clock_);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again->still_pending, 1u);
  EXPECT_EQ(server_.requests().size(), 4u);
}

// The second request drops, which fails the pass after the first check is settled. The waiting
// caller gets that same error instead of a pass of its own. No third request is made, and the
// check settled before the failure stays done.
TEST_F(RankChecks, AFailedPassIsTheAnswerOfEveryCallThatWaitedForIt) {
  const auto k = add_keywords(1, 2);
  for (int i = 0; i < 2; ++i) {
    add_pending_check(k + i, server_.add_task("x", TaskState::Finished),
                      "2026-03-01T11:00:00+00:00");
  }
  server_.set_reply_delay(std::chrono::milliseconds(300));
  // Scripted outcomes are used in request order: the first reply goes through and the second
  // connection drops.
  server_.script({fakes::Fault::None, fakes::Fault::Drop});
  Result<records::CollectResult> first, second;
  std::thread a([&] { first = collect_pending_checks(*db_, access(), clock_); });
  while (server_.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::thread b([&] { second = collect_pending_checks(*db_, access(), clock_); });
  a.join();
  b.join();
  ASSERT_FALSE(first);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), first.error().message());
  EXPECT_EQ(server_.requests().size(), 2u);
  EXPECT_EQ(count("checks WHERE status = 'done'"), "1");
}

// An out-of-range rank is not wrapped. Item a's rank_absolute is beyond int64, so its rank_group 4
// is used, and its views beyond int64 are stored as none. Item b keeps both int64 extremes. Item c
// has only huge float ranks and is not stored.
TEST_F(RankChecks, RanksAndCountsBeyondTheIntegerRangeNeverOverflow) {
  const auto k = add_keywords(1, 1);
  support::FakeTransport scripted;
  scripted.reply(200,
                 R"({"status_code":20000,"cost":0,"tasks":[{"status_code":20000,"result":[{"items":[
      {"type":"youtube_video","video_id":"a","rank_absolute":99999999999999999999,"rank_group":4,
       "views_count":18446744073709551615},
      {"type":"youtube_video","video_id":"b","rank_absolute":9223372036854775807,
       "views_count":-9223372036854775808},
      {"type":"youtube_video","video_id":"c","rank_absolute":1e300,"rank_group":-1e300}
  ]}]}]})");
  add_pending_check(k, "t", "2026-03-01T11:00:00+00:00");
  // The origin only shapes request URLs; every reply comes from the scripted transport.
  const dataforseo::Access direct{scripted, "http://127.0.0.1:9", secrets_};
  auto collected = collect_pending_checks(*db_, direct, clock_);
  ASSERT_TRUE(collected) << collected.error().message();
  EXPECT_EQ(collected->completed, 1u);
  EXPECT_EQ(text_of("SELECT group_concat(rank || ':' || video_id || ':' || "
                    "COALESCE(views_count, 'none'), ' ') FROM check_items"),
            "4:a:none 9223372036854775807:b:-9223372036854775808");
}

// Tasks are matched to keywords by the tag that carries the keyword id, not by their position. The
// stranger's tag is ignored. The third keyword gets no check row and so stays due, and the ledger
// gets two rows.
TEST_F(RankChecks, TasksAreMatchedByTagAndAKeywordMissingFromTheReplyStaysDue) {
  const auto k = add_keywords(1, 3);
  support::FakeTransport scripted;
  // Out of order, one stranger's tag, and no task for the third keyword.
  scripted.reply(200, R"({"status_code":20000,"cost":0.0018,"tasks":[
      {"id":"t-2","status_code":20100,"cost":0.0006,"data":{"tag":")" +
                          std::to_string(k + 1) +
                          R"("}},
      {"id":"t-x","status_code":20100,"cost":0.0006,"data":{"tag":"999999"}},
      {"id":"t-1","status_code":20100,"cost":0.0006,"data":{"tag":")" +
                          std::to_string(k) + R"("}}]})");
  const dataforseo::Access direct{scripted, "http://127.0.0.1:9", secrets_};
  auto posted = check_due_keywords(*db_, direct, clock_, 1, false, false);
  ASSERT_TRUE(posted) << posted.error().message();
  EXPECT_EQ(posted->queued, 2u);
  // The ordered subquery lists checks by keyword id, showing that keyword k got t-1 although its
  // task came last.
  EXPECT_EQ(text_of("SELECT group_concat(keyword_id || '=' || task_id, ' ') FROM "
                    "(SELECT * FROM checks ORDER BY keyword_id)"),
            std::to_string(k) + "=t-1 " + std::to_string(k + 1) + "=t-2");
  EXPECT_EQ(count("api_calls"), "2");
  auto guard = store::lock_db(*db_);
  auto due = keywords_due(**guard, 1, false, clock_);
  ASSERT_TRUE(due);
  ASSERT_EQ(due->size(), 1u);
  // The keyword whose task was missing from the reply is the only one still due.
  EXPECT_EQ((*due)[0].id, k + 2);
}

// A created status with no id fails with no error text, and status 40501 fails with Task not
// created. Neither row has a task id, yet each task's own cost goes on its check and on a ledger
// row of its own carrying the reply's top-level status code.
TEST_F(RankChecks, ATaskCreatedWithoutAnIdFailsWithoutAnErrorYetIsPaidFor) {
  const auto k = add_keywords(1, 2);
  support::FakeTransport scripted;
  scripted.reply(200, R"({"status_code":20000,"cost":0.0007,"tasks":[
      {"status_code":20100,"cost":0.0006,"data":{"tag":")" +
                          std::to_string(k) + R"("}},
      {"status_code":40501,"cost":0.0001,"data":{"tag":")" +
                          std::to_string(k + 1) + R"("}}]})");
  const dataforseo::Access direct{scripted, "http://127.0.0.1:9", secrets_};
  auto posted = check_due_keywords(*db_, direct, clock_, 1, false, false);
  ASSERT_TRUE(posted) << posted.error().message();
  EXPECT_EQ(posted->queued, 0u);
  EXPECT_EQ(posted->failed, 2u);
  // Compared exactly against the double sum of the two task costs, not against the reply's
  // top-level cost.
  EXPECT_EQ(posted->cost_usd, 0.0006 + 0.0001);
  EXPECT_EQ(text_of("SELECT group_concat(status || ':' || COALESCE(error, 'none') || ':' || "
                    "(task_id IS NULL) || ':' || cost_usd, ' ') FROM (SELECT * FROM checks "
                    "ORDER BY id)"),
            "failed:none:1:0.0006 failed:Task not created:1:0.0001");
  EXPECT_EQ(
      text_of("SELECT group_concat(workspace_id || ':' || status_code || ':' || cost_usd, ' ') "
              "FROM (SELECT * FROM api_calls ORDER BY id)"),
      "1:20000:0.0006 1:20000:0.0001");
}

// Live mode sends one request per keyword. A task whose status reports no search results still
// counts as done, with no items. A reply with no task at all fails with the generic unknown error.
// Both requests are entered in the ledger at the reply's status code.
TEST_F(RankChecks, LiveChecksJudgeTheTaskStatus) {
  add_keywords(1, 2);
  support::FakeTransport scripted;
  scripted.reply(200, R"({"status_code":20000,"cost":0.002,"tasks":[{"status_code":40102,
      "status_message":"No Search Results.","result":null}]})");
  scripted.reply(200, R"({"status_code":20000,"cost":0.002,"tasks":[]})");
  const dataforseo::Access direct{scripted, "http://127.0.0.1:9", secrets_};
  auto ran = check_due_keywords(*db_, direct, clock_, 1, true, false);
  ASSERT_TRUE(ran) << ran.error().message();
  EXPECT_EQ(ran->completed, 1u);
  EXPECT_EQ(ran->failed, 1u);
  EXPECT_EQ(text_of("SELECT group_concat(status || ':' || COALESCE(error, '-'), ' ') FROM "
                    "(SELECT * FROM checks ORDER BY id)"),
            "done:- failed:DataForSEO error 0: Unknown error");
  EXPECT_EQ(count("check_items"), "0");
  EXPECT_EQ(count("api_calls WHERE status_code = 20000 AND workspace_id = 1"), "2");
}

// The third live request drops, so the run fails with a network error. The two keywords searched
// before it keep their done checks and ledger rows, and nothing is written for the third.
TEST_F(RankChecks, ALiveNetworkFailureKeepsTheChecksWrittenBeforeIt) {
  add_keywords(1, 3);
  server_.script({fakes::Fault::None, fakes::Fault::None, fakes::Fault::Drop});
  auto ran = check_due_keywords(*db_, access(), clock_, 1, true, false);
  ASSERT_FALSE(ran);
  EXPECT_TRUE(ran.error().message().starts_with("Network error: "));
  EXPECT_EQ(count("checks WHERE status = 'done'"), "2");
  EXPECT_EQ(count("checks"), "2");
  EXPECT_EQ(count("api_calls"), "2");
}

// One finished task holding a single item, used where a reply only needs to settle a check.
constexpr std::string_view kFinishedTask =
    R"({"status_code":20000,"cost":0,"tasks":[{"status_code":20000,"result":[{"items":[
      {"type":"youtube_video","video_id":"v1","rank_absolute":1,"title":"One"}]}]}]})";

TEST_F(RankChecks, ACheckIsSettledOnlyWithTheTaskItWasAskedFor) {
  // Each way of settling, with the row standing for another task by the time the reply is in
  // (as after a restore through another connection to the file).
  struct Case {
    std::string_view reply;
    const char* posted_at;
  };
  // The cases are a finished task, an error status, and a third status on a check posted earlier
  // than the others. In each case the row is repointed while the request is out, and the check
  // must stay pending with the other task: no error, no completion time and no items.
  const Case cases[] = {
      {kFinishedTask, "2026-03-01T11:00:00+00:00"},
      {R"({"status_code":20000,"cost":0,"tasks":[{"status_code":40501,"status_message":"Bad"}]})",
       "2026-03-01T11:00:00+00:00"},
      {R"({"status_code":20000,"cost":0,"tasks":[{"status_code":40602}]})",
       "2026-02-28T11:00:00+00:00"},
  };
  int n = 0;
  for (const auto& [reply, posted_at] : cases) {
    SCOPED_TRACE(reply);
    // A fresh keyword name per case, and the check is deleted at the end of the loop, so each pass
    // sees only its own pending check.
    const auto keyword = add_keywords(1, 1, "case" + std::to_string(++n));
    const auto check = std::to_string(add_pending_check(keyword, "asked", posted_at));
    support::FakeTransport scripted;
    scripted.reply(200, std::string(reply));
    // Repoints the row at another task while the collection's request is out.
    scripted.meanwhile([&] { run_sql("UPDATE checks SET task_id = 'other' WHERE id = " + check); });
    const dataforseo::Access direct{scripted, "http://127.0.0.1:9", secrets_};
    auto collected = collect_pending_checks(*db_, direct, clock_);
    ASSERT_TRUE(collected) << collected.error().message();
    EXPECT_EQ(collected->completed + collected->failed, 0u);
    EXPECT_EQ(text_of("SELECT status || ':' || task_id || ':' || COALESCE(error, '-') || ':' || "
                      "COALESCE(completed_at, '-') FROM checks WHERE id = " +
                      check),
              "pending:other:-:-");
    EXPECT_EQ(count("check_items"), "0");
    run_sql("DELETE FROM checks WHERE id = " + check);
  }
}

// A backup put back through the command while a request of a run or a pass is on its way.
class RestoreMeanwhile : public RankChecks {
 protected:
  // Backs the content up through the command; answers the file's path.
  std::string back_up() {
    // backup_data answers a JSON string holding the file path. A parse failure is recorded and an
    // empty path returned so the test goes on and fails in its own checks.
    auto path = json::parse_document<std::string>(ok("backup_data"));
    EXPECT_TRUE(path);
    return path ? *path : std::string();
  }

  // Queues a restore of the file to run during the transport's next request. The file is captured
  // by copy because the caller's string may be gone by then. The path is escaped into
  // {"path":...}, and the command must answer null.
  void restore_during_next_request(support::FakeTransport& transport, const std::string& file) {
    transport.meanwhile([this, file] {
      std::string args = R"({"path":)";
      json::write_string(args, file);
      EXPECT_EQ(ok("restore_data", args + "}"), "null");
    });
  }

  struct Comparison {
    std::string changed;     // "table: n" for each table whose rows differ from the backup's
    std::string new_ledger;  // the ledger rows beyond the backup's: workspace:endpoint:cost
  };

  // The live content against the backup file's, leaving out the time the restore stamps.
  Comparison compare_with(const std::string& file) {
    Comparison out;
    auto guard = store::lock_db(*db_);
    EXPECT_TRUE(guard);
    if (!guard) return out;
    store::Connection& c = **guard;
    // Attaches the backup on the locked connection so that both copies can be queried in one
    // statement; it is detached before returning.
    EXPECT_TRUE(c.execute("ATTACH DATABASE ?1 AS backup", file));
    // Counts the rows of a that are missing from b using EXCEPT. A failed query gives -1, so the
    // table still shows up as changed.
    const auto differing = [&](const std::string& a, const std::string& b) {
      auto n = c.query_one("SELECT COUNT(*) FROM (" + a + " EXCEPT " + b + ")", store::first_int64);
      EXPECT_TRUE(n) << a;
      return n ? *n : -1;
    };
    // The tables come from the backup's schema, and sqlite_sequence counters are not compared.
    auto tables = c.query(
        "SELECT name FROM backup.sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' "
        "ORDER BY name",
        [](const store::Row& row) { return row.text(0); });
    EXPECT_TRUE(tables);
    for (const auto& table : tables ? *tables : std::vector<std::string>{}) {
      const std::string filter = table == "settings" ? " WHERE key <> 'rank_notify_since'" : "";
      const std::string live = "SELECT * FROM main." + table + filter;
      const std::string kept = "SELECT * FROM backup." + table + filter;
      // The ledger may only grow.
      const std::int64_t n =
          (table == "api_calls" ? 0 : differing(live, kept)) + differing(kept, live);
      // Differences in both directions are added together, so one changed row counts as 2.
      if (n != 0) out.changed += table + ": " + std::to_string(n) + "\n";
    }
    // New ledger rows are listed in id order as workspace:endpoint:cost, with none where a row has
    // no workspace.
    auto ledger = c.query(
        "SELECT COALESCE(workspace_id, 'none') || ':' || endpoint || ':' || cost_usd FROM "
        "(SELECT * FROM main.api_calls EXCEPT SELECT * FROM backup.api_calls) ORDER BY id",
        [](const store::Row& row) { return row.text(0); });
    EXPECT_TRUE(ledger);
    for (const auto& row : ledger ? *ledger : std::vector<std::string>{}) {
      out.new_ledger += (out.new_ledger.empty() ? "" : " ") + row;
    }
    EXPECT_TRUE(c.execute_batch("DETACH DATABASE backup"));
    return out;
  }
};

// A restore lands during the collection's only request. The pass must fail with the
// restored-meanwhile error and leave the content exactly as the backup holds it, without even a
// new ledger row. This must hold whether or not the live row had been repointed to another task.
TEST_F(RestoreMeanwhile, ACollectionWritesNothingIntoTheRestoredContent) {
  // The backup holds the check pending with another task than the live row, or the same.
  for (const bool same_task : {false, true}) {
    SCOPED_TRACE(same_task);
    const auto check =
        std::to_string(add_pending_check(add_keywords(1, 1, same_task ? "same" : "other"),
                                         "in-backup", "2026-03-01T11:00:00+00:00"));
    const std::string file = back_up();
    // Only the live row is repointed; the backup file still names in-backup.
    if (!same_task) run_sql("UPDATE checks SET task_id = 'live' WHERE id = " + check);
    support::FakeTransport scripted;
    scripted.reply(200, std::string(kFinishedTask));
    restore_during_next_request(scripted, file);
    const dataforseo::Access direct{scripted, "http://127.0.0.1:9", secrets_};
    auto collected = collect_pending_checks(*db_, direct, clock_);
    ASSERT_FALSE(collected);
    EXPECT_EQ(collected.error().message(), store::kRestoredMeanwhile);
    const auto compared = compare_with(file);
    EXPECT_EQ(compared.changed, "");
    EXPECT_EQ(compared.new_ledger, "");

    // The next pass asks for the task that the restored check holds, and settles it.
    scripted.reply(200, std::string(kFinishedTask));
    auto next = collect_pending_checks(*db_, direct, clock_);
    ASSERT_TRUE(next) << next.error().message();
    EXPECT_EQ(next->completed, 1u);
    ASSERT_EQ(scripted.requests().size(), 2u);
    // The second request asks for the task the restored row names, which ends its URL.
    EXPECT_TRUE(scripted.requests()[1].url.ends_with("/in-backup"));
    EXPECT_EQ(text_of("SELECT status FROM checks WHERE id = " + check), "done");
    EXPECT_EQ(count("check_items WHERE check_id = " + check), "1");
  }
}

// A restore lands during the posting request. The run fails, changes no table, and adds only the
// ledger rows for what that one request cost, which appear with no workspace.
TEST_F(RestoreMeanwhile, APostingWritesOnlyTheLedgerRowsOfItsRequest) {
  struct Case {
    bool live;
    std::string_view reply;  // {k} and {k+1} stand for the ids of the two keywords
    std::string_view ledger;
  };
  const Case cases[] = {
      {false,
       R"({"status_code":20000,"cost":0.0012,"tasks":[
          {"id":"t-1","status_code":20100,"cost":0.0006,"data":{"tag":"{k}"}},
          {"id":"t-2","status_code":20100,"cost":0.0006,"data":{"tag":"{k+1}"}}]})",
       "none:serp/youtube/organic/task_post:0.0006 none:serp/youtube/organic/task_post:0.0006"},
      // The second keyword is not searched once the content has been replaced.
      {true, R"({"status_code":20000,"cost":0.002,"tasks":[{"status_code":20000,"result":[]}]})",
       "none:serp/youtube/organic/live/advanced:0.002"},
  };
  for (const auto& [live, reply, ledger] : cases) {
    SCOPED_TRACE(live);
    // Keywords are cleared so each case starts with exactly two due keywords whose ids fill the
    // tags.
    run_sql("DELETE FROM keywords");
    const auto k = add_keywords(1, 2);
    const std::string file = back_up();
    std::string body(reply);
    // Puts the real ids in place of {k} and {k+1}. Each marker is replaced at its first
    // occurrence, and the live reply has none.
    for (const auto& [mark, id] : {std::pair{"{k}", k}, std::pair{"{k+1}", k + 1}}) {
      if (const auto at = body.find(mark); at != std::string::npos) {
        body.replace(at, std::string_view(mark).size(), std::to_string(id));
      }
    }
    support::FakeTransport scripted;
    scripted.reply(200, body);
    restore_during_next_request(scripted, file);
    const dataforseo::Access direct{scripted, "http://127.0.0.1:9", secrets_};
    auto posted = check_due_keywords(*db_, direct, clock_, 1, live, false);
    ASSERT_FALSE(posted);
    EXPECT_EQ(posted.error().message(), store::kRestoredMeanwhile);
    // Only the request during which the restore ran goes out.
    EXPECT_EQ(scripted.requests().size(), 1u);
    const auto compared = compare_with(file);
    EXPECT_EQ(compared.changed, "");
    EXPECT_EQ(compared.new_ledger, ledger);
  }
}

}  // namespace
}  // namespace korvanta::rank
