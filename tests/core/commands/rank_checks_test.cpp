// Rank checks, the connection test and the YouTube search, called by name with JSON as the
// page calls them, against the loopback fake DataForSEO server.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "korvanta/json/json.hpp"
#include "support/dataforseo.hpp"

namespace korvanta {
namespace {

using fakes::Fault;
using fakes::TaskState;

class RankChecksCommand : public support::DataForSeoTest {
 protected:
  std::string task_body(std::int64_t first_id, int first_number, int count) {
    std::string body = "[";
    for (int i = 0; i < count; ++i) {
      char keyword[16];
      std::snprintf(keyword, sizeof keyword, "kw%03d", first_number + i);
      if (i > 0) body += ",";
      body += R"({"device":"desktop","keyword":")" + std::string(keyword) +
              R"(","language_code":"en","location_code":2840,"os":"windows","tag":")" +
              std::to_string(first_id + i) + R"("})";
    }
    return body + "]";
  }

  static std::string money(int count, double unit) {
    double sum = 0;
    for (int i = 0; i < count; ++i) sum += unit;
    std::string out;
    json::write_float(out, sum);
    return out;
  }
};

TEST_F(RankChecksCommand, StandardRunPostsInBatchesOfAHundredAndWritesARowAndALedgerEntryPerTask) {
  const auto first = add_keywords(1, 150);
  add_keywords(2, 1, "elsewhere");

  EXPECT_EQ(ok("run_checks", R"({"workspaceId":1,"mode":"standard"})"),
            R"({"queued":150,"completed":0,"failed":0,"cost_usd":)" + money(150, 0.0006) + "}");

  const auto requests = server_.requests();
  // Two posts, then the collection pass asks for each of the 150 tasks once.
  ASSERT_EQ(requests.size(), 152u);
  for (int batch = 0; batch < 2; ++batch) {
    SCOPED_TRACE(batch);
    EXPECT_EQ(requests[batch].method, "POST");
    EXPECT_EQ(requests[batch].path, "/v3/serp/youtube/organic/task_post");
    EXPECT_EQ(requests[batch].header("Content-Type"), "application/json");
  }
  EXPECT_EQ(requests[0].body, task_body(first, 1, 100));
  EXPECT_EQ(requests[1].body, task_body(first + 100, 101, 50));
  const auto ids = server_.task_ids();
  ASSERT_EQ(ids.size(), 150u);
  EXPECT_EQ(requests[2].method, "GET");
  EXPECT_EQ(requests[2].path, "/v3/serp/youtube/organic/task_get/advanced/" + ids[0]);
  EXPECT_EQ(requests[2].body, "");

  EXPECT_EQ(count("checks WHERE status = 'pending' AND mode = 'standard' AND completed_at IS NULL "
                  "AND cost_usd = 0.0006 AND posted_at = '2026-03-01T12:00:00+00:00'"),
            "150");
  EXPECT_EQ(text_of("SELECT task_id FROM checks WHERE keyword_id = " + std::to_string(first)),
            ids[0]);
  // One ledger row per posted task, none for the fetches of the collection pass.
  EXPECT_EQ(count("api_calls"), "150");
  EXPECT_EQ(count("api_calls WHERE workspace_id = 1 AND endpoint = "
                  "'serp/youtube/organic/task_post' AND cost_usd = 0.0006 AND "
                  "status_code = 20000"),
            "150");
  EXPECT_EQ(ok("pending_checks"), "150");
}

TEST_F(RankChecksCommand, ABatchRefusedByTheServiceIsRecordedOnceWithoutAWorkspaceAndEndsTheRun) {
  add_keywords(1, 150);
  server_.script({Fault::None, Fault::ServerError});

  EXPECT_EQ(error("run_checks", R"({"workspaceId":1,"mode":"standard"})"),
            "DataForSEO error 50000: Internal Error.");
  EXPECT_EQ(server_.requests().size(), 2u);  // no collection pass after a failed run
  EXPECT_EQ(count("checks"), "100");
  EXPECT_EQ(count("api_calls WHERE workspace_id = 1 AND status_code = 20000"), "100");
  EXPECT_EQ(count("api_calls WHERE workspace_id IS NULL"), "1");
  EXPECT_EQ(text_of("SELECT endpoint || ' ' || status_code || ' ' || cost_usd FROM api_calls "
                    "WHERE workspace_id IS NULL"),
            "serp/youtube/organic/task_post 50000 0.0");
}

TEST_F(RankChecksCommand, ATaskTheServiceRejectsFailsWithItsMessageYetItsLedgerRowSaysSuccess) {
  add_keywords(1, 1, "reject");
  EXPECT_EQ(ok("run_checks", R"({"workspaceId":1,"mode":"standard"})"),
            R"({"queued":0,"completed":0,"failed":1,"cost_usd":0.0})");
  EXPECT_EQ(text_of("SELECT status || '|' || error || '|' || (task_id IS NULL) FROM checks"),
            "failed|Invalid Field: 'keyword'.|1");
  EXPECT_EQ(text_of("SELECT workspace_id || ' ' || status_code || ' ' || cost_usd FROM api_calls"),
            "1 20000 0.0");
}

TEST_F(RankChecksCommand, RequestsWithoutAReplyOrRefusedForTheLoginWriteNoRow) {
  add_keywords(1, 3);
  server_.script({Fault::Drop, Fault::Unauthorized});
  EXPECT_TRUE(
      error("run_checks", R"({"workspaceId":1,"mode":"standard"})").starts_with("Network error: "));
  EXPECT_EQ(error("run_checks", R"({"workspaceId":1,"mode":"live"})"),
            "DataForSEO error 401: Login or password is wrong");
  EXPECT_EQ(count("api_calls"), "0");
  EXPECT_EQ(count("checks"), "0");
}

TEST_F(RankChecksCommand, LiveRunStoresEachCheckWithItsItemsAndSendsTheExactBody) {
  add_keywords(1, 2);
  server_.set_items_per_task(7);
  EXPECT_EQ(ok("run_checks", R"({"workspaceId":1,"mode":"live"})"),
            R"({"queued":0,"completed":2,"failed":0,"cost_usd":)" + money(2, 0.002) + "}");
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);  // no collection pass in live mode
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/v3/serp/youtube/organic/live/advanced");
  EXPECT_EQ(requests[0].body, R"([{"device":"desktop","keyword":"kw001","language_code":"en",)"
                              R"("location_code":2840,"os":"windows"}])");
  EXPECT_EQ(count("checks WHERE mode = 'live' AND status = 'done' AND task_id IS NULL AND "
                  "completed_at = posted_at AND cost_usd = 0.002"),
            "2");
  EXPECT_EQ(count("check_items"), "14");
  EXPECT_EQ(text_of("SELECT rank || ' ' || video_id || ' ' || title || ' ' || channel_name || ' ' "
                    "|| views_count FROM check_items ORDER BY rowid LIMIT 1"),
            "2 v0000000001 Video 1 about kw001 Channel 1 1000");
  EXPECT_EQ(count("api_calls WHERE workspace_id = 1 AND endpoint = "
                  "'serp/youtube/organic/live/advanced' AND status_code = 20000 AND "
                  "cost_usd = 0.002"),
            "2");
}

TEST_F(RankChecksCommand, LiveEnvelopeErrorFailsTheCheckWithItsFullTextAndGoesOn) {
  add_keywords(1, 2);
  server_.script({Fault::ServerError});
  EXPECT_EQ(ok("run_checks", R"({"workspaceId":1,"mode":"live"})"),
            R"({"queued":0,"completed":1,"failed":1,"cost_usd":0.002})");
  EXPECT_EQ(text_of("SELECT error FROM checks WHERE status = 'failed'"),
            "DataForSEO error 50000: Internal Error.");
  EXPECT_EQ(count("api_calls WHERE workspace_id = 1 AND status_code = 50000"), "1");
}

TEST_F(RankChecksCommand, CollectionSettlesEachCheckByItsTaskState) {
  const auto k = add_keywords(1, 6);
  const auto young = add_pending_check(k, server_.add_task("a", TaskState::Queued),
                                       "2026-02-28T13:00:00+00:00");  // 23 h ago
  const auto old = add_pending_check(k + 1, server_.add_task("b", TaskState::Queued),
                                     "2026-02-28T11:00:00+00:00");  // 25 h ago
  const auto finished = add_pending_check(k + 2, server_.add_task("c", TaskState::Finished),
                                          "2026-02-28T06:00:00+00:00");  // 30 h ago
  const auto empty = add_pending_check(k + 3, server_.add_task("d", TaskState::NoResults),
                                       "2026-03-01T11:00:00+00:00");
  const auto failed = add_pending_check(k + 4, server_.add_task("e", TaskState::Failed),
                                        "2026-03-01T11:00:00+00:00");
  const auto odd_time =
      add_pending_check(k + 5, server_.add_task("f", TaskState::Queued), "last tuesday");

  EXPECT_EQ(ok("collect_results"), R"({"completed":2,"still_pending":2,"failed":2})");

  const auto state = [&](std::int64_t id) {
    return text_of(
        "SELECT status || '|' || COALESCE(error, '-') || '|' || "
        "COALESCE(completed_at, '-') FROM checks WHERE id = " +
        std::to_string(id));
  };
  EXPECT_EQ(state(young), "pending|-|-");
  EXPECT_EQ(state(old), "failed|Timed out waiting for DataForSEO|-");
  EXPECT_EQ(state(finished), "done|-|2026-03-01T12:00:00+00:00");
  EXPECT_EQ(state(empty), "done|-|2026-03-01T12:00:00+00:00");
  EXPECT_EQ(state(failed), "failed|Invalid Field: 'location_code'.|2026-03-01T12:00:00+00:00");
  EXPECT_EQ(state(odd_time), "pending|-|-");
  EXPECT_EQ(count("check_items WHERE check_id = " + std::to_string(finished)), "10");
  EXPECT_EQ(count("check_items"), "10");
  EXPECT_EQ(count("api_calls"), "0");
}

TEST_F(RankChecksCommand, AnEnvelopeErrorEndsThePassAndLeavesTheCheckPending) {
  const auto k = add_keywords(1, 2);
  add_pending_check(k, server_.add_task("a", TaskState::Finished), "2026-03-01T11:00:00+00:00");
  add_pending_check(k + 1, server_.add_task("b", TaskState::Finished), "2026-03-01T11:00:00+00:00");
  server_.script({Fault::ServerError});
  EXPECT_EQ(error("collect_results"), "DataForSEO error 50000: Internal Error.");
  EXPECT_EQ(count("checks WHERE status = 'pending'"), "2");
  EXPECT_EQ(count("check_items"), "0");
  EXPECT_EQ(count("api_calls"), "0");
}

TEST_F(RankChecksCommand, ANetworkFailureEndsThePassAndKeepsWhatWasSettledBeforeIt) {
  const auto k = add_keywords(1, 3);
  for (int i = 0; i < 3; ++i) {
    add_pending_check(k + i, server_.add_task("x", TaskState::Finished),
                      "2026-03-01T11:00:00+00:00");
  }
  server_.script({Fault::None, Fault::Drop});
  EXPECT_TRUE(error("collect_results").starts_with("Network error: "));
  EXPECT_EQ(count("checks WHERE status = 'done'"), "1");
  EXPECT_EQ(count("checks WHERE status = 'pending'"), "2");
  EXPECT_EQ(ok("collect_results"), R"({"completed":2,"still_pending":0,"failed":0})");
}

TEST_F(RankChecksCommand, TheTaskIdIsSentAsOnePathSegment) {
  const auto k = add_keywords(1, 1);
  add_pending_check(k, "../../appendix/user_data?x", "2026-03-01T11:00:00+00:00");
  EXPECT_EQ(ok("collect_results"), R"({"completed":0,"still_pending":0,"failed":1})");
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].path,
            "/v3/serp/youtube/organic/task_get/advanced/..%2F..%2Fappendix%2Fuser_data%3Fx");
  EXPECT_EQ(text_of("SELECT error FROM checks"), "Not Found.");
}

TEST_F(RankChecksCommand, NothingToDoAnswersZerosWithoutReadingTheLogin) {
  forget_credentials();
  const int reads_before = store_.reads;
  EXPECT_EQ(ok("collect_results"), R"({"completed":0,"still_pending":0,"failed":0})");
  EXPECT_EQ(ok("run_checks", R"({"workspaceId":1,"mode":"standard"})"),
            R"({"queued":0,"completed":0,"failed":0,"cost_usd":0.0})");
  EXPECT_EQ(store_.reads, reads_before);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(RankChecksCommand, WithoutALoginNothingIsSent) {
  forget_credentials();
  add_keywords(1, 2);
  EXPECT_EQ(error("run_checks", R"({"workspaceId":1,"mode":"live"})"),
            "DataForSEO credentials are not set. Open Setup to add them.");
  EXPECT_EQ(error("test_connection"),
            "DataForSEO credentials are not set. Open Setup to add them.");
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(RankChecksCommand, ABadModeIsRefusedBeforeAnything) {
  add_keywords(1, 1);
  for (const auto* args :
       {R"({"workspaceId":1,"mode":"Live"})", R"({"workspaceId":1,"mode":" live"})",
        R"({"workspaceId":1})", R"({"mode":"live"})"}) {
    SCOPED_TRACE(args);
    EXPECT_TRUE(error("run_checks", args).starts_with("invalid args `"));
  }
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(ok("run_checks", R"({"workspaceId":1,"mode":{"live":null}})"),
            R"({"queued":0,"completed":1,"failed":0,"cost_usd":0.002})");
}

TEST_F(RankChecksCommand, PendingChecksCountsEveryWorkspace) {
  const auto a = add_keywords(1, 1);
  const auto b = add_keywords(2, 1, "other");
  add_pending_check(a, "t1", "2026-03-01T11:00:00+00:00");
  add_pending_check(b, "t2", "2026-03-01T11:00:00+00:00");
  run_sql("INSERT INTO checks (keyword_id, mode, status, posted_at) VALUES (" + std::to_string(a) +
          ", 'live', 'done', '2026-03-01T11:00:00+00:00')");
  EXPECT_EQ(ok("pending_checks"), "2");
}

TEST_F(RankChecksCommand, ConnectionTestShowsTheAccountAndWritesOneLedgerRow) {
  EXPECT_EQ(ok("test_connection"), R"({"login":"me@example.com","balance_usd":12.5})");
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/v3/appendix/user_data");
  EXPECT_EQ(requests[0].body, "");
  EXPECT_EQ(requests[0].header("Authorization"),
            http::basic_authorization(support::kLogin, support::kPassword));
  EXPECT_EQ(requests[0].path.find("me@example.com"), std::string::npos);
  EXPECT_EQ(text_of("SELECT COALESCE(workspace_id, 'none') || ' ' || endpoint || ' ' || "
                    "status_code FROM api_calls"),
            "none appendix/user_data 20000");
}

TEST_F(RankChecksCommand, ConnectionTestRecordsAnErrorReplyButNotALoginRefusalOrNoReply) {
  server_.script({Fault::ServerError, Fault::Unauthorized, Fault::Drop, Fault::Html});
  EXPECT_EQ(error("test_connection"), "DataForSEO error 50000: Internal Error.");
  EXPECT_EQ(error("test_connection"), "DataForSEO error 401: Login or password is wrong");
  EXPECT_TRUE(error("test_connection").starts_with("Network error: "));
  EXPECT_TRUE(error("test_connection").starts_with("Network error: "));
  EXPECT_EQ(text_of("SELECT COUNT(*) || ' ' || MAX(status_code) FROM api_calls"), "1 50000");
}

TEST_F(RankChecksCommand, YoutubeSearchTrimsTheKeywordAndRecordsItsCost) {
  server_.set_items_per_task(3);
  const std::string reply =
      ok("youtube_search",
         R"({"keyword":"  bread  ","locationCode":2840,"languageCode":" en","workspaceId":1})");
  EXPECT_TRUE(reply.starts_with(R"({"results":[{"rank":2,"video_id":"v0000000001",)")) << reply;
  EXPECT_TRUE(reply.ends_with(R"(],"cost_usd":0.002})")) << reply;
  EXPECT_EQ(server_.requests()[0].body,
            R"([{"device":"desktop","keyword":"bread","language_code":" en",)"
            R"("location_code":2840,"os":"windows"}])");
  EXPECT_EQ(text_of("SELECT workspace_id || ' ' || endpoint FROM api_calls"),
            "1 serp/youtube/organic/live/advanced");
}

TEST_F(RankChecksCommand, YoutubeSearchRefusesABlankKeywordAndAnUnknownWorkspace) {
  EXPECT_EQ(
      error("youtube_search", R"({"keyword":" \t ","locationCode":2840,"languageCode":"en"})"),
      "Enter a keyword");
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(
      error("youtube_search", R"({"keyword":"x","locationCode":2840.5,"languageCode":"en"})")
          .starts_with("invalid args `locationCode`"));
  EXPECT_EQ(error("youtube_search",
                  R"({"keyword":"x","locationCode":2840,"languageCode":"en","workspaceId":99})"),
            "Database error: FOREIGN KEY constraint failed");
  EXPECT_EQ(count("api_calls"), "0");
  EXPECT_EQ(ok("youtube_search",
               R"({"keyword":"x","locationCode":2840,"languageCode":"en","workspaceId":null})")
                    .size() > 0,
            true);
  EXPECT_EQ(count("api_calls WHERE workspace_id IS NULL"), "1");
}

TEST_F(RankChecksCommand, YoutubeSearchRecordsTheRowBeforeJudgingTheStatuses) {
  transport_.forward_to(nullptr);
  transport_.reply(200, R"({"status_code":20000,"cost":0.002,"tasks":[{"status_code":40102}]})");
  transport_.reply(200, R"({"status_code":20000,"cost":0.002,"tasks":[{"status_code":40501,
      "status_message":"Invalid Field: 'language_code'."}]})");
  transport_.reply(200, R"({"status_code":40200,"status_message":"Payment Required.",
      "cost":0,"tasks":[]})");
  const std::string args = R"({"keyword":"x","locationCode":2840,"languageCode":"en"})";
  EXPECT_EQ(ok("youtube_search", args), R"({"results":[],"cost_usd":0.002})");
  EXPECT_EQ(error("youtube_search", args),
            "DataForSEO error 40501: Invalid Field: 'language_code'.");
  EXPECT_EQ(error("youtube_search", args), "DataForSEO error 40200: Payment Required.");
  EXPECT_EQ(text_of("SELECT group_concat(status_code, ' ') FROM api_calls"), "20000 20000 40200");
}

TEST_F(RankChecksCommand, AWrongStoredPasswordIsTheLoginErrorAndWritesNoRow) {
  forget_credentials();
  EXPECT_EQ(ok("save_credentials", R"({"login":"me@example.com","password":"wrong"})"), "null");
  EXPECT_EQ(error("test_connection"), "DataForSEO error 401: Login or password is wrong");
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].header("Authorization"),
            http::basic_authorization("me@example.com", "wrong"));
  EXPECT_EQ(count("api_calls"), "0");
}

TEST_F(RankChecksCommand, CollectionsCalledDuringAPassSendNothingAndAnswerItsCounts) {
  const auto k = add_keywords(1, 3);
  for (int i = 0; i < 3; ++i) {
    add_pending_check(k + i, server_.add_task("x", TaskState::Finished),
                      "2026-03-01T11:00:00+00:00");
  }
  server_.set_reply_delay(std::chrono::milliseconds(400));
  constexpr int kCalls = 4;
  std::vector<std::string> answers(kCalls);
  std::vector<std::thread> pages;
  pages.emplace_back([&] { answers[0] = ok("collect_results"); });
  while (server_.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (int i = 1; i < kCalls; ++i) {
    pages.emplace_back([&, i] { answers[i] = ok("collect_results"); });
  }
  for (auto& page : pages) page.join();
  for (const auto& answer : answers) {
    EXPECT_EQ(answer, R"({"completed":3,"still_pending":0,"failed":0})");
  }
  EXPECT_EQ(server_.requests().size(), 3u);
  EXPECT_EQ(count("check_items"), "30");
}

TEST_F(RankChecksCommand, ACancelledRequestAnswersANetworkErrorAndStoresNothing) {
  add_keywords(1, 2);
  server_.set_slow_delay(std::chrono::seconds(60));
  server_.script({Fault::Slow});
  std::string answer;
  std::thread page([&] { answer = error("run_checks", R"({"workspaceId":1,"mode":"live"})"); });
  while (server_.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  curl_.cancel();  // as quitting does
  page.join();
  EXPECT_EQ(answer, "Network error: the request was cancelled");
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(count("checks"), "0");
  EXPECT_EQ(count("api_calls"), "0");
}

TEST_F(RankChecksCommand, ARunOrACollectionOverManyKeywordsOpensOneConnection) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string command;
    std::string args;
    std::size_t requests;
  };
  const Case cases[] = {
      {"live run over five keywords", [&] { add_keywords(1, 5, "live"); }, "run_checks",
       R"({"workspaceId":1,"mode":"live"})", 5},
      {"collection over five pending checks",
       [&] {
         const auto k = add_keywords(2, 5, "queued");
         for (int i = 0; i < 5; ++i) {
           add_pending_check(k + i, server_.add_task("x", TaskState::Finished),
                             "2026-03-01T11:00:00+00:00");
         }
       },
       "collect_results", "{}", 5},
      {"standard run over three keywords and the collection after it",
       [&] {
         run_sql(
             "INSERT INTO workspaces (name, channel_url, created_at) "
             "VALUES ('Third', NULL, '2026-01-01T00:00:00+00:00')");
         add_keywords(3, 3, "posted");
       },
       "run_checks", R"({"workspaceId":3,"mode":"standard"})", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    // A transport of its own, which has no connection open yet.
    http::CurlTransport fresh(std::chrono::seconds(5));
    transport_.forward_to(&fresh);
    const std::size_t requests_before = server_.requests().size();
    const std::size_t connections_before = server_.accepted_connections();
    ok(c.command, c.args);
    EXPECT_EQ(server_.requests().size() - requests_before, c.requests);
    EXPECT_EQ(server_.accepted_connections() - connections_before, 1u);
    transport_.forward_to(&curl_);
  }
}

}  // namespace
}  // namespace korvanta
