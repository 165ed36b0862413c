/*
 * Tests the Google trends and autocomplete parts of the DataForSEO layer. Task builders are
 * serialised and compared as text, so member names, values and their sorted key order are all
 * checked. parse_trend reads the items of a task result and sorts them by type into graph points
 * and top and rising queries. Every value is read leniently, and unexpected shapes give an empty
 * Trend. The autocomplete parser walks every result entry and gathers trimmed, non-blank
 * suggestions.
 */
#include "korvanta/dataforseo/google.hpp"

#include <gtest/gtest.h>

#include "korvanta/json/json.hpp"
#include "support/read_error.hpp"

namespace korvanta::dataforseo {
namespace {

using records::RelatedQuery;
using records::TrendPoint;
using support::read_value;

// Wraps an items JSON text in a task with status 20000 and a single result entry. The text is
// spliced in raw, so it must be valid JSON.
json::Value task_with_items(std::string_view items) {
  return read_value(R"({"status_code":20000,"result":[{"items":)" + std::string(items) + "}]}");
}

TEST(GoogleTasks, HoldExactlyTheirMembersInKeyOrder) {
  std::string body;
  json::write_value(body, build_trend_task("lofi beats", 2840, "en"));
  EXPECT_EQ(body, R"({"item_types":["google_trends_graph","google_trends_queries_list"],)"
                  R"("keywords":["lofi beats"],"language_code":"en","location_code":2840,)"
                  R"("time_range":"past_12_months","type":"youtube"})");
  // The body is cleared because the next task is written into the same string.
  body.clear();
  json::write_value(body, build_autocomplete_task("best mic a", 2826, "pt-BR"));
  EXPECT_EQ(body, R"({"client":"youtube","keyword":"best mic a","language_code":"pt-BR",)"
                  R"("location_code":2826})");
}

// The point marked missing_data and the point without date_from are both dropped, leaving two of
// the four.
TEST(TrendParsing, SkipsMissingDataAndPointsWithoutADate) {
  const auto trend = parse_trend(task_with_items(R"([{"type":"google_trends_graph","data":[
    {"date_from":"2026-01-04","values":[40]},
    {"date_from":"2026-01-11","values":[50],"missing_data":true},
    {"values":[1]},
    {"date_from":"2026-01-18","values":[60]}]}])"));
  EXPECT_EQ(trend.points, (std::vector<TrendPoint>{{"2026-01-04", 40}, {"2026-01-18", 60}}));
}

TEST(TrendParsing, ReadsEachValueLeniently) {
  const struct {
    std::string_view values;
    std::int64_t expected;
  } cases[] = {{"[]", 0},     {"[null]", 0},          {R"(["<1"])", 0}, {"[55.5]", 56},
               {"[7, 9]", 7}, {R"(["1,234"])", 1234}, {"null", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values);
    const auto trend = parse_trend(
        task_with_items(R"([{"type":"google_trends_graph","data":[{"date_from":"d","values":)" +
                        std::string(c.values) + "}]}]"));
    ASSERT_EQ(trend.points.size(), 1u);
    EXPECT_EQ(trend.points[0].value, c.expected);
  }
}

// The later graph item replaces the earlier points entirely, leaving only "b". The later queries
// list replaces both top and rising. A query with no text is dropped. "Breakout" is kept with
// value 0, and "+250%" reads as 250. The map item and the item with no type are ignored.
TEST(TrendParsing, TheLastItemOfEachTypeReplacesEarlierOnes) {
  const auto trend = parse_trend(task_with_items(R"([
    {"type":"google_trends_graph","data":[{"date_from":"a","values":[1]}]},
    {"type":"google_trends_queries_list","data":{"top":[{"query":"old","value":1}],
                                                 "rising":[{"query":"old","value":2}]}},
    {"type":"google_trends_graph","data":[{"date_from":"b","values":[2]}]},
    {"type":"google_trends_queries_list","data":{"top":[{"query":"t","value":"100"},
                                                        {"value":5}],
                                                 "rising":[{"query":"x","value":"Breakout"},
                                                           {"query":"y","value":"+250%"}]}},
    {"type":"google_trends_map","data":[{"date_from":"c","values":[3]}]},
    {"data":[]}])"));
  EXPECT_EQ(trend.points, (std::vector<TrendPoint>{{"b", 2}}));
  EXPECT_EQ(trend.top, (std::vector<RelatedQuery>{{"t", 100}}));
  EXPECT_EQ(trend.rising, (std::vector<RelatedQuery>{{"x", 0}, {"y", 250}}));
}

// A null result, items given as an object, a top-level array and graph data that is a number each
// give the default Trend rather than an error.
TEST(TrendParsing, AnUnexpectedShapeGivesAnEmptyTrend) {
  for (const auto* task : {R"({"result":null})", R"({"result":[{"items":{}}]})", "[]",
                           R"({"result":[{"items":[{"type":"google_trends_graph","data":5}]}]})"}) {
    SCOPED_TRACE(task);
    EXPECT_EQ(parse_trend(read_value(task)), records::Trend{});
  }
  EXPECT_TRUE(parse_related_queries(read_value(R"({"query":"a"})")).empty());
}

// Duplicates are kept, so "lofi" appears twice. Suggestions that are blank after trimming, that
// are not text or that are missing are dropped. Null items are skipped without ending the walk.
TEST(AutocompleteParsing, WalksEveryResultEntryAndTrimsEachSuggestion) {
  const auto task = read_value(R"({"result":[
    {"items":[{"suggestion":"  lofi  "},{"suggestion":"   "},{"suggestion":5},{"type":"x"},
              {"suggestion":"lofi"}]},
    {"items":null},
    {"items":[{"suggestion":"lofi girl"}]}]})");
  EXPECT_EQ(parse_autocomplete_suggestions(task),
            (std::vector<std::string>{"lofi", "lofi", "lofi girl"}));
  EXPECT_TRUE(parse_autocomplete_suggestions(read_value(R"({"result":null})")).empty());
}

}  // namespace
}  // namespace korvanta::dataforseo
