// Rank-check posting and collection called as the scheduler and the commands call them.

#include "korvanta/rank/checks.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "support/dataforseo.hpp"

namespace korvanta::rank {
namespace {

using fakes::TaskState;

class RankChecks : public support::DataForSeoTest {};

TEST(KeywordClaim, ASecondClaimSkipsHeldIdsUntilTheFirstIsReleased) {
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

TEST_F(RankChecks, AFailedRunReleasesItsClaim) {
  const auto k = add_keywords(1, 1);
  server_.script({fakes::Fault::Drop});
  EXPECT_FALSE(check_due_keywords(*db_, access(), clock_, 1, true, false));
  const std::int64_t ids[] = {k};
  EXPECT_EQ(KeywordClaim::take(ids).ids().size(), 1u);
}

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
  explicit MeetingTransport(http::Transport& next) : next_(next) {}
  Result<http::Response> send(const http::Request& request) override {
    meeting_.arrive_and_wait();
    return next_.send(request);
  }

 private:
  http::Transport& next_;
  std::barrier<> meeting_{2};
};

TEST_F(RankChecks, TwoPassesAtTheSameMomentStoreAFinishedTaskOnce) {
  const auto k = add_keywords(1, 1);
  add_pending_check(k, server_.add_task("a", TaskState::Finished), "2026-03-01T11:00:00+00:00");
  MeetingTransport meeting(curl_);
  const dataforseo::Access shared{meeting, server_.origin(), secrets_};

  Result<records::CollectResult> first, second;
  std::thread a([&] { first = collect_pending_checks(*db_, shared, clock_); });
  std::thread b([&] { second = collect_pending_checks(*db_, shared, clock_); });
  a.join();
  b.join();
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(first->completed + second->completed, 1u);
  EXPECT_EQ(first->still_pending + second->still_pending, 0u);
  EXPECT_EQ(server_.requests().size(), 2u);
  EXPECT_EQ(count("checks WHERE status = 'done'"), "1");
  EXPECT_EQ(count("check_items"), "10");
}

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
  const dataforseo::Access direct{scripted, "http://127.0.0.1:9", secrets_};
  auto collected = collect_pending_checks(*db_, direct, clock_);
  ASSERT_TRUE(collected) << collected.error().message();
  EXPECT_EQ(collected->completed, 1u);
  EXPECT_EQ(text_of("SELECT group_concat(rank || ':' || video_id || ':' || "
                    "COALESCE(views_count, 'none'), ' ') FROM check_items"),
            "4:a:none 9223372036854775807:b:-9223372036854775808");
}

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
  EXPECT_EQ(text_of("SELECT group_concat(keyword_id || '=' || task_id, ' ') FROM "
                    "(SELECT * FROM checks ORDER BY keyword_id)"),
            std::to_string(k) + "=t-1 " + std::to_string(k + 1) + "=t-2");
  EXPECT_EQ(count("api_calls"), "2");
  auto guard = store::lock_db(*db_);
  auto due = keywords_due(**guard, 1, false, clock_);
  ASSERT_TRUE(due);
  ASSERT_EQ(due->size(), 1u);
  EXPECT_EQ((*due)[0].id, k + 2);
}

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

}  // namespace
}  // namespace korvanta::rank
