// The keyword explorer called by name with JSON as the page calls it, against the loopback
// fake DataForSEO server; and the stored explorations.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "korvanta/json/json.hpp"
#include "support/dataforseo.hpp"

namespace korvanta {
namespace {

using fakes::Fault;

// Calls explore_keyword, get_exploration and recent_explorations by name with page-style JSON
// against the fake DataForSEO server. It inspects the requests that server recorded, the api_calls
// ledger and the explorations table. The explorer sends the search request and, when asked, the
// trend request at the same time. A failed trend becomes trend_error, while a failed search fails
// the whole call after both ledger rows are written. StoredExplorations inserts rows directly to
// test how stored documents and the recent list are read back.
constexpr std::string_view kLivePath = "/v3/serp/youtube/organic/live/advanced";
constexpr std::string_view kTrendsPath = "/v3/keywords_data/google_trends/explore/live";

// The keyword goes through json::write_string, so spaces and tabs arrive escaped; workspace is
// spliced in raw so that a test can pass "null".
std::string args(std::string_view keyword, bool trend, std::string_view workspace = "1") {
  std::string out = R"({"keyword":)";
  json::write_string(out, keyword);
  out += R"(,"locationCode":2840,"languageCode":"en","includeTrend":)" +
         std::string(trend ? "true" : "false") + R"(,"workspaceId":)" + std::string(workspace) +
         "}";
  return out;
}

// Builds the expected total from the same double sum and the same float writer instead of a
// literal, e.g. 0.002 + 0.009 for search plus trend.
std::string money(double a, double b) {
  std::string out;
  json::write_float(out, a + b);
  return out;
}

class KeywordExplorer : public support::DataForSeoTest {
 protected:
  // COALESCE shows a missing workspace as 'none'; rows are taken in id order and joined with '; ',
  // e.g. "1 serp/youtube/organic/live/advanced 20000 0.002".
  std::string ledger() {
    return text_of(
        "SELECT group_concat(COALESCE(workspace_id, 'none') || ' ' || endpoint || ' ' || "
        "status_code || ' ' || cost_usd, '; ') FROM (SELECT * FROM api_calls ORDER BY id)");
  }
};

TEST_F(KeywordExplorer, AKeywordOfOnlySpacesIsRefusedBeforeAnyRequest) {
  // A keyword that is blank after trimming is refused with no request sent and nothing stored.
  EXPECT_EQ(error("explore_keyword", args(" \t ", true)), "Enter a keyword");
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(count("explorations"), "0");
}

TEST_F(KeywordExplorer, SearchesAndTrendsTheNormalisedKeywordAtTheSameTime) {
  // Three items per task give the difficulty a sample of three results.
  server_.set_items_per_task(3);
  server_.set_slow_delay(std::chrono::milliseconds(200));
  server_.set_path_fault(std::string(kLivePath), Fault::Slow);
  server_.set_path_fault(std::string(kTrendsPath), Fault::Slow);

  // The keyword is trimmed and lowercased before sending: "  Lofi BEATS " goes out as "lofi beats"
  // in both request bodies.
  const std::string reply = ok("explore_keyword", args("  Lofi BEATS ", true));
  // Two requests in flight at once shows that search and trend ran together; the 200 ms delay on
  // both paths makes the overlap observable.
  EXPECT_EQ(server_.max_in_flight(), 2u);
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    SCOPED_TRACE(request.path);
    if (request.path == kLivePath) {
      EXPECT_EQ(request.body, R"([{"device":"desktop","keyword":"lofi beats","language_code":"en",)"
                              R"("location_code":2840,"os":"windows"}])");
    } else {
      EXPECT_EQ(request.path, kTrendsPath);
      EXPECT_EQ(request.body,
                R"([{"item_types":["google_trends_graph","google_trends_queries_list"],)"
                R"("keywords":["lofi beats"],"language_code":"en","location_code":2840,)"
                R"("time_range":"past_12_months","type":"youtube"}])");
    }
  }

  // The first 84 characters fix the head of the reply: id, normalised keyword, location, language,
  // then the results array.
  EXPECT_EQ(
      reply.substr(0, 84),
      R"({"id":1,"keyword":"lofi beats","location_code":2840,"language_code":"en","results":[)");
  EXPECT_NE(
      reply.find(R"("trend":{"points":[{"date":"2026-01-04","value":40},)"
                 R"({"date":"2026-01-11","value":55}],"top":[{"query":"k tips","value":100}],)"
                 R"("rising":[{"query":"k 2027","value":0}]},"trend_error":null,)"
                 R"("difficulty":{"score":)"),
      std::string::npos)
      << reply;
  // The exploration's cost is the search's 0.002 plus the trend's 0.009.
  EXPECT_NE(reply.find(R"("median_views":2000,"titles_matching":3,"unique_channels":3,)"
                       R"("older_than_2y":0,"shorts":0,"sample_size":3},"cost_usd":)" +
                       money(0.002, 0.009) + R"(,"created_at":"2026-03-01T12:00:00+00:00"})"),
            std::string::npos)
      << reply;
  // The trend's row first, then the search's.
  EXPECT_EQ(ledger(),
            "1 keywords_data/google_trends/explore/live 20000 0.009; "
            "1 serp/youtube/organic/live/advanced 20000 0.002");

  EXPECT_EQ(text_of("SELECT keyword || '|' || location_code || '|' || language_code || '|' || "
                    "created_at FROM explorations"),
            "lofi beats|2840|en|2026-03-01T12:00:00+00:00");
  // instr gives 0 when the text is absent, so the stored document holds no raw trend.
  EXPECT_EQ(text_of("SELECT instr(data, 'trend_raw') FROM explorations"), "0");

  // Reopened without a request or a ledger row, exactly as it was returned.
  server_.clear_requests();
  EXPECT_EQ(ok("get_exploration", R"({"id":1})"), reply);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(count("api_calls"), "2");
  // The list's difficulty is read from the stored column, so the expected list follows whatever
  // score was saved.
  const std::string score = text_of("SELECT difficulty FROM explorations");
  EXPECT_EQ(ok("recent_explorations"), R"([{"id":1,"keyword":"lofi beats","location_code":2840,)"
                                       R"("difficulty":)" +
                                           score +
                                           R"(,"created_at":"2026-03-01T12:00:00+00:00"}])");
}

TEST_F(KeywordExplorer, WithoutTheTrendOnlyTheSearchIsRequestedAndLogged) {
  // With includeTrend false only the search is sent, and the trend fields are null; workspaceId
  // null leaves the ledger row without a workspace, shown as none.
  const std::string reply = ok("explore_keyword", args("lofi", false, "null"));
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_NE(reply.find(R"("trend":null,"trend_error":null,)"), std::string::npos);
  EXPECT_NE(reply.find(R"("cost_usd":0.002,)"), std::string::npos);
  EXPECT_EQ(ledger(), "none serp/youtube/organic/live/advanced 20000 0.002");
  EXPECT_EQ(ok("get_exploration", R"({"id":1})"), reply);
}

TEST_F(KeywordExplorer, AFailedTrendBecomesTheTrendErrorWhileTheSearchStands) {
  // A dropped trend reply becomes a network-error trend_error, and since no reply arrived, only
  // the search's row reaches the ledger.
  server_.set_path_fault(std::string(kTrendsPath), Fault::Drop);
  std::string reply = ok("explore_keyword", args("lofi", true));
  EXPECT_NE(reply.find(R"("trend":null,"trend_error":"Network error: )"), std::string::npos)
      << reply;
  EXPECT_NE(reply.find(R"("cost_usd":0.002,)"), std::string::npos);
  EXPECT_EQ(ledger(), "1 serp/youtube/organic/live/advanced 20000 0.002");

  run_sql("DELETE FROM api_calls");
  server_.set_trends_cost(0.0);
  // An envelope error on the trend is still logged, with status 40200 and the trend cost set to 0,
  // while its message becomes trend_error.
  server_.set_path_fault(std::string(kTrendsPath), Fault::EnvelopeError);
  reply = ok("explore_keyword", args("lofi", true));
  EXPECT_NE(
      reply.find(R"("trend":null,"trend_error":"DataForSEO error 40200: Payment Required.",)"),
      std::string::npos)
      << reply;
  EXPECT_EQ(ledger(),
            "1 keywords_data/google_trends/explore/live 40200 0.0; "
            "1 serp/youtube/organic/live/advanced 20000 0.002");

  run_sql("DELETE FROM api_calls");
  // A task-level error also becomes trend_error; each of the three calls stored an exploration,
  // and the third reopens under id 3.
  server_.set_path_fault(std::string(kTrendsPath), Fault::TaskError);
  reply = ok("explore_keyword", args("lofi", true));
  EXPECT_NE(reply.find(R"("trend_error":"DataForSEO error 40501: Invalid Field: 'keyword'.",)"),
            std::string::npos);
  EXPECT_EQ(count("explorations"), "3");
  EXPECT_EQ(ok("get_exploration", R"({"id":3})"), reply);
}

TEST_F(KeywordExplorer, ASearchThatReportsAnErrorFailsAfterBothRowsAreWritten) {
  // An envelope error on the search fails the whole call with its message, yet both the trend's
  // and the search's rows reach the ledger and nothing is stored.
  server_.set_path_fault(std::string(kLivePath), Fault::EnvelopeError);
  EXPECT_EQ(error("explore_keyword", args("lofi", true)),
            "DataForSEO error 40200: Payment Required.");
  EXPECT_EQ(ledger(),
            "1 keywords_data/google_trends/explore/live 20000 0.009; "
            "1 serp/youtube/organic/live/advanced 40200 0.0");
  EXPECT_EQ(count("explorations"), "0");

  run_sql("DELETE FROM api_calls");
  // A dropped search leaves only the trend row and still stores no exploration.
  server_.set_path_fault(std::string(kLivePath), Fault::Drop);
  EXPECT_EQ(error("explore_keyword", args("lofi", true)).substr(0, 15), "Network error: ");
  EXPECT_EQ(ledger(), "1 keywords_data/google_trends/explore/live 20000 0.009");
  EXPECT_EQ(count("explorations"), "0");
}

TEST_F(KeywordExplorer, ASearchWithoutResultsIsStoredAsEasy) {
  // With no items, the difficulty scores 0 and is labelled Easy, median_views is null and every
  // count is 0.
  server_.set_items_per_task(0);
  const std::string reply = ok("explore_keyword", args("nothing here", false));
  EXPECT_NE(reply.find(R"("results":[],)"), std::string::npos);
  EXPECT_NE(reply.find(R"("difficulty":{"score":0,"label":"Easy","median_views":null,)"
                       R"("titles_matching":0,"unique_channels":0,"older_than_2y":0,"shorts":0,)"
                       R"("sample_size":0})"),
            std::string::npos);
}

TEST_F(KeywordExplorer, NeedsTheLogin) {
  // Without credentials the call fails before any request reaches the server.
  forget_credentials();
  EXPECT_EQ(error("explore_keyword", args("lofi", true)),
            "DataForSEO credentials are not set. Open Setup to add them.");
  EXPECT_TRUE(server_.requests().empty());
}

class StoredExplorations : public support::CommandTest {
 protected:
  // Inserts straight into the table with difficulty 41, cost 0.5 and created_at 't'; values are
  // spliced into SQL unescaped, so data must contain no single quote.
  void store(const std::string& data, const std::string& keyword = "k") {
    run_sql(
        "INSERT INTO explorations (keyword, location_code, language_code, difficulty, data, "
        "cost_usd, created_at) VALUES ('" +
        keyword + "', 2840, 'en', 41, '" + data + "', 0.5, 't')");
  }
  // A complete difficulty object, which get_exploration needs in the document to decode it.
  static constexpr std::string_view kDifficulty =
      R"({"score":12,"label":"Easy","median_views":null,"titles_matching":0,"unique_channels":0,)"
      R"("older_than_2y":0,"shorts":0,"sample_size":0})";
};

TEST_F(StoredExplorations, ADocumentWithATrendRawLoadsWithoutIt) {
  // The trend_raw member is ignored on load, absent trend fields come back as null, and id,
  // keyword and cost come from the row.
  store(R"({"results":[],"trend_raw":{"a":[1]},"difficulty":)" + std::string(kDifficulty) + "}");
  EXPECT_EQ(ok("get_exploration", R"({"id":1})"),
            R"({"id":1,"keyword":"k","location_code":2840,"language_code":"en","results":[],)"
            R"("trend":null,"trend_error":null,"difficulty":)" +
                std::string(kDifficulty) + R"(,"cost_usd":0.5,"created_at":"t"})");
}

TEST_F(StoredExplorations, AMissingRowOrAnUnreadableDocumentFails) {
  // An unknown id surfaces the database's no-rows error unchanged.
  EXPECT_EQ(error("get_exploration", R"({"id":9})"), "Database error: Query returned no rows");
  store(R"({"results":[]})");
  // A document without difficulty fails to decode, and the message gives the position where
  // decoding stopped.
  EXPECT_EQ(error("get_exploration", R"({"id":1})"),
            "Invalid response: missing field `difficulty` at line 1 column 14");
  // The list does not read the document.
  EXPECT_NE(ok("recent_explorations").find(R"("difficulty":41)"), std::string::npos);
}

TEST_F(StoredExplorations, TheRecentListHoldsTheThirtyNewestNewestFirst) {
  EXPECT_EQ(ok("recent_explorations"), "[]");
  // Rows get ids 1 to 31; the list starts at 31, still holds 2 and drops 1, so it keeps the 30
  // newest.
  for (int i = 1; i <= 31; ++i) store("{}", "k" + std::to_string(i));
  const std::string recent = ok("recent_explorations");
  EXPECT_EQ(recent.substr(0, 25), R"([{"id":31,"keyword":"k31")");
  EXPECT_NE(recent.find(R"({"id":2,"keyword":"k2")"), std::string::npos);
  EXPECT_EQ(recent.find(R"({"id":1,)"), std::string::npos);
}

}  // namespace
}  // namespace korvanta
