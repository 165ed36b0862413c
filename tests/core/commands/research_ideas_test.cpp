// Keyword ideas called by name with JSON as the page calls them, against the loopback fake
// suggestion service and the loopback fake DataForSEO server; and the stored lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "fakes/suggest_server.hpp"
#include "korvanta/json/json.hpp"
#include "korvanta/research/ideas.hpp"
#include "support/dataforseo.hpp"

namespace korvanta {
namespace {

using fakes::Fault;

// Calls keyword_ideas, get_idea_list and recent_idea_lists by name with page-style JSON against a
// fake public suggestion server and the fake DataForSEO server. It then inspects both servers'
// recorded requests, the api_calls ledger and the keyword_ideas table. Ideas come first from the
// public suggestion service, queried in chunks of three. When more than a quarter of the queries
// fail, or the whole first chunk fails, the run falls back to paid autocomplete, sent at most six
// at a time, with one ledger row per reply received. StoredIdeaLists inserts documents directly to
// test reading older, foreign and damaged lists.
constexpr std::string_view kAutocompletePath = "/v3/serp/google/autocomplete/live/advanced";

// Seed and language go through json::write_string; workspace is spliced in raw so that a test can
// pass "null".
std::string args(std::string_view seed, bool deep, std::string_view language = "en",
                 std::string_view workspace = "1") {
  std::string out = R"({"seed":)";
  json::write_string(out, seed);
  out += R"(,"locationCode":2840,"languageCode":)";
  json::write_string(out, language);
  out += R"(,"deep":)" + std::string(deep ? "true" : "false") + R"(,"workspaceId":)" +
         std::string(workspace) + "}";
  return out;
}

// Builds the total by repeated addition rather than multiplication, so the expected text follows
// the float result of adding the unit cost count times, e.g. 27 calls at 0.003.
std::string money(int count, double unit) {
  double sum = 0;
  for (int i = 0; i < count; ++i) sum += unit;
  std::string out;
  json::write_float(out, sum);
  return out;
}

class KeywordIdeas : public support::DataForSeoTest {
 protected:
  void SetUp() override {
    DataForSeoTest::SetUp();
    // Points the command context at the fake so that public suggestion queries reach it.
    context_.suggest_origin = suggest_.origin();
  }

  std::size_t autocomplete_requests() {
    std::size_t n = 0;
    // Counts only autocomplete calls among the DataForSEO server's requests; each comparison adds
    // 0 or 1.
    for (const auto& request : server_.requests()) n += request.path == kAutocompletePath;
    return n;
  }

  // Fake public suggestion server; tests script its replies per query and read back its requests,
  // queries and peak concurrency.
  fakes::SuggestServer suggest_;
};

TEST_F(KeywordIdeas, ASeedOfOnlyBlanksIsRefusedBeforeAnyRequest) {
  // A seed that is blank after trimming is refused before either server sees a request, and
  // nothing is stored.
  EXPECT_EQ(error("keyword_ideas", args(" \t  ", true)), "Enter a seed keyword");
  EXPECT_TRUE(suggest_.requests().empty());
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(count("keyword_ideas"), "0");
}

TEST_F(KeywordIdeas, AMistypedArgumentIsRefusedBeforeAnyRequest) {
  // A wrongly typed argument fails in decoding, naming the key and the command, before any query
  // is sent.
  EXPECT_EQ(error("keyword_ideas",
                  R"({"seed":"mic","locationCode":2840,"languageCode":"en","deep":"yes"})"),
            "invalid args `deep` for command `keyword_ideas`: invalid type: string \"yes\", "
            "expected a boolean");
  EXPECT_TRUE(suggest_.requests().empty());
}

TEST_F(KeywordIdeas, APlainRunIsStoredAndReturnedAsAYoutubeListAndReopensWithoutCost) {
  suggest_.reply_list("best mic", {"Best Mic", "Mic Stand", "usb mic", "mic  stand"});
  const std::string reply = ok("keyword_ideas", args("  Best   MIC ", false));
  // "  Best   MIC " becomes "best mic"; the answer repeating the seed is dropped, and "mic stand"
  // appears at positions 2 and 4 (spacing aside), giving 2 hits with best 2, ahead of "usb mic"
  // with 1 hit at position 3.
  EXPECT_EQ(reply,
            R"({"id":1,"seed":"best mic","location_code":2840,"language_code":"en","deep":false,)"
            R"("source":"youtube","ideas":[{"keyword":"mic stand","hits":2,"best_position":2,)"
            R"("words":2},{"keyword":"usb mic","hits":1,"best_position":3,"words":2}],)"
            R"("queries":1,"failed_queries":0,"cost_usd":0.0,)"
            R"("created_at":"2026-03-01T12:00:00+00:00","source_url":null})");

  const auto requests = suggest_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // One GET per query, with the normalised seed form-encoded using + for the space.
  EXPECT_EQ(requests[0].path,
            "/complete/search?client=firefox&ds=yt&hl=en&gl=us&ie=utf-8&oe=utf-8&q=best+mic");
  EXPECT_EQ(requests[0].header("User-Agent"),
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) Korvanta");
  // A plain public run costs nothing: no DataForSEO request, no ledger row, and cost_usd of 0.0.
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(count("api_calls"), "0");

  EXPECT_EQ(text_of("SELECT seed || '|' || location_code || '|' || language_code || '|' || deep "
                    "|| '|' || idea_count || '|' || cost_usd || '|' || created_at "
                    "FROM keyword_ideas WHERE id = 1"),
            "best mic|2840|en|0|2|0.0|2026-03-01T12:00:00+00:00");
  std::string stored = reply;
  // The stored document carries id 0, and the row id is put back when it is read, as get_idea_list
  // shows.
  stored.replace(0, 7, R"({"id":0)");
  EXPECT_EQ(text_of("SELECT data FROM keyword_ideas WHERE id = 1"), stored);

  // Reopening and listing send no new query and add no ledger row.
  EXPECT_EQ(ok("get_idea_list", R"({"id":1})"), reply);
  EXPECT_EQ(ok("recent_idea_lists"),
            R"([{"id":1,"seed":"best mic","location_code":2840,"deep":false,"source":"youtube",)"
            R"("idea_count":2,"created_at":"2026-03-01T12:00:00+00:00"}])");
  EXPECT_EQ(suggest_.requests().size(), 1u);
  EXPECT_EQ(count("api_calls"), "0");
}

TEST_F(KeywordIdeas, QueriesThatAllAnswerWithEmptyListsStoreAListWithoutIdeas) {
  suggest_.reply_list("mic", {});
  const std::string reply = ok("keyword_ideas", args("mic", false));
  // An empty list is a successful answer, not a failure, so there is no fallback and idea_count is
  // 0.
  EXPECT_NE(reply.find(R"("ideas":[],"queries":1,"failed_queries":0)"), std::string::npos) << reply;
  EXPECT_EQ(text_of("SELECT idea_count FROM keyword_ideas"), "0");
}

TEST_F(KeywordIdeas, ADeepRunAsksEveryQueryAtMostThreeAtATimeChunkByChunk) {
  suggest_.set_delay(std::chrono::milliseconds(100));
  const std::string reply = ok("keyword_ideas", args("mic", true));
  // A deep run on "mic" in en builds 31 queries; the 100 ms delay per reply lets each chunk's
  // requests overlap.
  EXPECT_NE(reply.find(R"("queries":31,"failed_queries":0,"cost_usd":0.0)"), std::string::npos);
  // Never more than a chunk; more than one, so the chunk's queries do run together.
  EXPECT_LE(suggest_.max_in_flight(), 3u);
  EXPECT_GE(suggest_.max_in_flight(), 2u);

  // The expected order is build_query_list's for the same seed, deep flag and language.
  const auto expected = research::build_query_list("mic", true, "en");
  const auto queries = suggest_.queries();
  ASSERT_EQ(queries.size(), expected.size());
  // Within a chunk the arrival order is free; a chunk starts only after the one before.
  for (std::size_t chunk = 0; chunk * 3 < expected.size(); ++chunk) {
    SCOPED_TRACE(chunk);
    // The last chunk may be short: with 31 queries, chunk 10 covers only index 30.
    const auto end = std::min(expected.size(), chunk * 3 + 3);
    std::vector<std::string> got(queries.begin() + chunk * 3, queries.begin() + end);
    std::vector<std::string> want(expected.begin() + chunk * 3, expected.begin() + end);
    // Sorting both sides ignores the order within a chunk while still checking which queries fell
    // in which chunk.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
}

TEST_F(KeywordIdeas, UpToAQuarterOfFailedQueriesKeepsThePublicResults) {
  // 27 queries: six failures keep the public list, seven fall back.
  for (const char letter : std::string("abcdef")) {
    // Letters with an even character code get 503 and the others 429; both count as failures.
    suggest_.reply_status(std::string("mic ") + letter, letter % 2 == 0 ? 503 : 429);
  }
  // Language de gives the deep run 27 queries, against 31 for en.
  const std::string reply = ok("keyword_ideas", args("mic", true, "de"));
  EXPECT_NE(reply.find(R"("source":"youtube")"), std::string::npos);
  EXPECT_NE(reply.find(R"("queries":27,"failed_queries":6,"cost_usd":0.0,)"), std::string::npos);
  EXPECT_NE(reply.find(R"("source_url":null})"), std::string::npos);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(KeywordIdeas, MoreThanAQuarterOfFailedQueriesFallsBackToPaidAutocomplete) {
  // mic a fails by status, while b, c and d answer with an object, HTML or a bare list; all count
  // as failed, and with e, f and g that makes 7 of 27, above a quarter.
  suggest_.reply_status("mic a", 503);
  suggest_.reply_body("mic b", "{}");
  suggest_.reply_body("mic c", "<html>busy</html>", "text/html");
  suggest_.reply_body("mic d", R"(["mic d"])");
  for (const char letter : std::string("efg"))
    suggest_.reply_status(std::string("mic ") + letter, 429);
  server_.set_check_url("mic", "");
  server_.set_suggestions("mic a", {"Mic Arm", "mic stand"});
  server_.set_suggestions("mic b", {"mic stand"});

  // Workspace 2 is passed through to every ledger row written by the fallback.
  const std::string reply = ok("keyword_ideas", args("mic", true, "de", "2"));
  EXPECT_EQ(suggest_.requests().size(), 27u);
  // After falling back, all 27 queries go to autocomplete, including those that had answered
  // publicly, and failed_queries restarts from the fallback's own results.
  EXPECT_EQ(autocomplete_requests(), 27u);
  // "Mic Arm" is lowercased, and "mic stand", answered for both mic a and mic b, gets 2 hits with
  // best position 1.
  EXPECT_NE(reply.find(R"({"id":1,"seed":"mic","location_code":2840,"language_code":"de",)"
                       R"("deep":true,"source":"google","ideas":[{"keyword":"mic stand","hits":2,)"
                       R"("best_position":1,"words":2},)"),
            std::string::npos)
      << reply;
  // The first reply in query order carried no check link; the second did.
  EXPECT_NE(reply.find(R"("queries":27,"failed_queries":0,"cost_usd":)" + money(27, 0.003) +
                       R"(,"created_at":"2026-03-01T12:00:00+00:00",)"
                       R"("source_url":"https://www.google.com/search?q=mic a"})"),
            std::string::npos)
      << reply;
  EXPECT_EQ(count("api_calls WHERE workspace_id = 2 AND endpoint = "
                  "'serp/google/autocomplete/live/advanced' AND status_code = 20000 AND "
                  "cost_usd = 0.003"),
            "27");
  EXPECT_EQ(count("api_calls"), "27");
  // The list's cost equals the sum of the ledger rows, 27 calls at 0.003.
  EXPECT_EQ(text_of("SELECT cost_usd FROM keyword_ideas"),
            text_of("SELECT SUM(cost_usd) FROM api_calls"));

  const auto body = server_.requests()[0].body;
  // Autocomplete requests ask with client youtube.
  EXPECT_EQ(body.substr(0, 30), R"([{"client":"youtube","keyword")");
}

TEST_F(KeywordIdeas, WhenTheWholeFirstPublicChunkFailsNoFurtherPublicRequestIsSent) {
  // Three failures in the first chunk stop public queries at 3, and all 31 queries then go to
  // autocomplete.
  suggest_.set_default_status(503);
  const std::string reply = ok("keyword_ideas", args("mic", true));
  EXPECT_EQ(suggest_.requests().size(), 3u);
  EXPECT_EQ(autocomplete_requests(), 31u);
  EXPECT_NE(reply.find(R"("source":"google")"), std::string::npos);
}

TEST_F(KeywordIdeas, TheFallbackAsksAtMostSixQueriesAtATime) {
  suggest_.set_default_status(503);
  // 150 ms per reply makes fallback requests overlap; at least four in flight shows they run
  // concurrently, and six is the ceiling.
  server_.set_slow_delay(std::chrono::milliseconds(150));
  server_.set_path_fault(std::string(kAutocompletePath), Fault::Slow);
  ok("keyword_ideas", args("mic", true));
  EXPECT_EQ(autocomplete_requests(), 31u);
  EXPECT_LE(server_.max_in_flight(), 6u);
  EXPECT_GE(server_.max_in_flight(), 4u);
}

TEST_F(KeywordIdeas, ASingleFailedQueryFallsBackAndNeedsTheLogin) {
  // A plain run has one query, so one bad answer, whether an object, unreadable text or a bare
  // list, exceeds a quarter and forces the fallback, which fails at once without credentials.
  for (const auto* body : {"{}", "not json", R"(["mic"])"}) {
    SCOPED_TRACE(body);
    suggest_.reply_body("mic", body);
    forget_credentials();
    EXPECT_EQ(error("keyword_ideas", args("mic", false)),
              "DataForSEO credentials are not set. Open Setup to add them.");
  }
  // None of the three attempts reached DataForSEO or stored a list.
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(count("keyword_ideas"), "0");
}

TEST_F(KeywordIdeas, ADeepFallbackWhoseFirstSixRepliesReportAnErrorStopsAfterThem) {
  suggest_.set_default_status(503);
  // The first six replies carry an envelope error; the run fails with that message after exactly
  // those six, each logged with status 40200, and stores nothing.
  server_.script(std::vector<Fault>(6, Fault::EnvelopeError));
  EXPECT_EQ(error("keyword_ideas", args("mic", true)), "DataForSEO error 40200: Payment Required.");
  EXPECT_EQ(autocomplete_requests(), 6u);
  EXPECT_EQ(count("api_calls WHERE workspace_id = 1 AND status_code = 40200"), "6");
  EXPECT_EQ(count("api_calls"), "6");
  EXPECT_EQ(count("keyword_ideas"), "0");
}

TEST_F(KeywordIdeas, RefusedTasksAndLostRepliesCountAsFailedFallbackQueries) {
  suggest_.set_default_status(503);
  // One task error and one dropped reply among 27 fallback queries give failed_queries 2, and
  // workspace null leaves workspace_id NULL in every row.
  server_.script({Fault::TaskError, Fault::Drop});
  const std::string reply = ok("keyword_ideas", args("mic", true, "xx", "null"));
  EXPECT_NE(reply.find(R"("queries":27,"failed_queries":2,)"), std::string::npos) << reply;
  // The dropped request left no row; the refused task's reply did.
  EXPECT_EQ(count("api_calls WHERE workspace_id IS NULL"), "26");
  EXPECT_EQ(count("api_calls WHERE status_code = 20000"), "26");
}

TEST_F(KeywordIdeas, AFallbackWhoseAnswersHoldNoSuggestionStoresAGoogleListWithoutIdeas) {
  // A fallback that answers with no suggestions still stores a google list, with the cost of one
  // call and the check link.
  suggest_.reply_status("mic", 503);
  server_.set_suggestions("mic", {});
  const std::string reply = ok("keyword_ideas", args("mic", false));
  EXPECT_NE(
      reply.find(R"("source":"google","ideas":[],"queries":1,"failed_queries":0,"cost_usd":)" +
                 money(1, 0.003) +
                 R"(,"created_at":"2026-03-01T12:00:00+00:00",)"
                 R"("source_url":"https://www.google.com/search?q=mic"})"),
      std::string::npos)
      << reply;
  EXPECT_EQ(count("api_calls"), "1");
  EXPECT_EQ(text_of("SELECT idea_count || '|' || cost_usd FROM keyword_ideas"),
            "0|" + money(1, 0.003));
}

TEST_F(KeywordIdeas, AFallbackWithFailuresAndOnlyEmptyAnswersStoresTheListNotTheFirstError) {
  suggest_.set_default_status(503);
  for (const auto& query : research::build_query_list("mic", true, "de")) {
    server_.set_suggestions(query, {});
  }
  // Every fallback answer is empty and three fail in different ways; the run stores an empty list
  // with failed_queries 3 instead of failing with the first error.
  server_.script({Fault::EnvelopeError, Fault::TaskError, Fault::Drop});
  const std::string reply = ok("keyword_ideas", args("mic", true, "de"));
  EXPECT_NE(reply.find(R"("source":"google","ideas":[],"queries":27,"failed_queries":3,)"),
            std::string::npos)
      << reply;
  // One row per reply received; the dropped request left none.
  EXPECT_EQ(count("api_calls"), "26");
  EXPECT_EQ(text_of("SELECT idea_count FROM keyword_ideas"), "0");
  EXPECT_EQ(text_of("SELECT cost_usd FROM keyword_ideas"),
            text_of("SELECT SUM(cost_usd) FROM api_calls"));
}

class StoredIdeaLists : public support::CommandTest {
 protected:
  // Inserts directly with values spliced into SQL unescaped; every row has deep 1, idea_count 0
  // and the same created_at.
  void store_list(const std::string& data, const std::string& seed = "mic") {
    run_sql(
        "INSERT INTO keyword_ideas (seed, location_code, language_code, deep, idea_count, "
        "data, cost_usd, created_at) VALUES ('" +
        seed + "', 2840, 'en', 1, 0, '" + data + "', 0, '2026-01-01T00:00:00+00:00')");
  }
  // A full list with stored id 7 and unknown members x and future, which reading drops;
  // source_members is spliced in before ideas so each test decides how the source is written, or
  // omits it.
  static std::string document(const std::string& source_members) {
    return R"({"id":7,"seed":"mic","location_code":2840,"language_code":"en","deep":true,)" +
           source_members +
           R"("ideas":[{"keyword":"usb mic","hits":1,"best_position":2,"words":2,"x":[1]}],)"
           R"("queries":27,"failed_queries":0,"cost_usd":0,"created_at":"t","future":{"a":1}})";
  }
};

TEST_F(StoredIdeaLists, OlderAndForeignDocumentsOpenWithTheRowId) {
  // With no source the list reads as google, and the object form {"youtube":null} reads as
  // youtube; row ids 1 to 3 replace the stored 7, and cost 0 comes back as 0.0.
  store_list(document(""));
  store_list(document(R"("source":{"youtube":null},"source_url":null,)"));
  store_list(document(R"("source":"google","source_url":"https://g.example/q",)"));
  const std::string tail =
      R"("ideas":[{"keyword":"usb mic","hits":1,"best_position":2,"words":2}],"queries":27,)"
      R"("failed_queries":0,"cost_usd":0.0,"created_at":"t",)";
  const std::string head =
      R"("seed":"mic","location_code":2840,"language_code":"en","deep":true,"source":)";
  EXPECT_EQ(ok("get_idea_list", R"({"id":1})"),
            R"({"id":1,)" + head + R"("google",)" + tail + R"("source_url":null})");
  EXPECT_EQ(ok("get_idea_list", R"({"id":2})"),
            R"({"id":2,)" + head + R"("youtube",)" + tail + R"("source_url":null})");
  EXPECT_EQ(ok("get_idea_list", R"({"id":3})"), R"({"id":3,)" + head + R"("google",)" + tail +
                                                    R"("source_url":"https://g.example/q"})");
  const std::string recent = ok("recent_idea_lists");
  EXPECT_NE(
      recent.find(R"({"id":1,"seed":"mic","location_code":2840,"deep":true,"source":"google",)"),
      std::string::npos)
      << recent;
}

TEST_F(StoredIdeaLists, AMissingRowOrAnUnreadableDocumentFails) {
  // An unknown id here gives "Idea list not found" rather than a database error.
  EXPECT_EQ(error("get_idea_list", R"({"id":5})"), "Idea list not found");
  store_list(document(R"("source":"bing",)"));
  // An unknown source string fails decoding, and the message gives the position.
  EXPECT_EQ(error("get_idea_list", R"({"id":1})"),
            "Invalid response: unknown variant `bing`, expected `youtube` or `google` at line 1 "
            "column 90");
  // The summary reads only the source text.
  EXPECT_NE(ok("recent_idea_lists").find(R"("source":"bing")"), std::string::npos);
  // A document without its own id fails even though the row has one.
  store_list(R"({"seed":"mic"})");
  EXPECT_EQ(error("get_idea_list", R"({"id":2})"),
            "Invalid response: missing field `id` at line 1 column 14");
}

TEST_F(StoredIdeaLists, ADamagedDocumentHidesNoListAndListsAsGoogle) {
  // Six rows from whole to unreadable documents, all still listed with seeds from the rows; the
  // summary shows youtube only for the two whole documents whose source is the string youtube, and
  // google for the truncated, unreadable, number and boolean cases.
  store_list(document(R"("source":"youtube",)"), "first");
  store_list(R"({"id":0,"seed":"cut","source":"youtube")", "cut short");
  store_list("not json", "not json");
  store_list(document(R"("source":7,)"), "number");
  store_list(document(R"("source":true,)"), "true");
  store_list(document(R"("source":"youtube",)"), "last");
  // Newest first: id, seed, the summary's source.
  const std::vector<std::tuple<int, std::string, std::string>> listed = {
      {6, "last", "youtube"},    {5, "true", "google"},      {4, "number", "google"},
      {3, "not json", "google"}, {2, "cut short", "google"}, {1, "first", "youtube"}};
  std::string want = "[";
  for (const auto& [id, seed, source] : listed) {
    // A comma goes before every entry but the first, once the opening bracket is followed by
    // content.
    if (want.size() > 1) want += ",";
    want += R"({"id":)" + std::to_string(id) + R"(,"seed":")" + seed +
            R"(","location_code":2840,"deep":true,"source":")" + source +
            R"(","idea_count":0,"created_at":"2026-01-01T00:00:00+00:00"})";
  }
  EXPECT_EQ(ok("recent_idea_lists"), want + "]");
}

TEST_F(StoredIdeaLists, TheRecentListHoldsTheThirtyNewestNewestFirst) {
  EXPECT_EQ(ok("recent_idea_lists"), "[]");
  // Rows get ids 1 to 31; the list starts at 31, still holds 2 and drops 1, so it keeps the 30
  // newest.
  for (int i = 1; i <= 31; ++i) store_list(document(""), "seed" + std::to_string(i));
  const std::string recent = ok("recent_idea_lists");
  EXPECT_EQ(recent.substr(0, 25), R"([{"id":31,"seed":"seed31")");
  EXPECT_NE(recent.find(R"({"id":2,"seed":"seed2")"), std::string::npos);
  EXPECT_EQ(recent.find(R"({"id":1,)"), std::string::npos);
}

}  // namespace
}  // namespace korvanta
