/*
 * Builds, sends and parses two DataForSEO requests for YouTube: the trends graph with related
 * queries, and autocomplete suggestions. Each fetch sends a one-task array through
 * dataforseo_request and parses only the first task. It returns the whole reply beside the parsed
 * data, so the caller judges the status and writes the ledger row. Missing or mistyped members
 * give empty lists, skipped entries or zero values, never an error.
 */
#include "korvanta/dataforseo/google.hpp"

#include <utility>

#include "korvanta/util/text.hpp"

namespace korvanta::dataforseo {

json::Value build_trend_task(std::string_view keyword, std::int64_t location_code,
                             std::string_view language_code) {
  // Asks for both item types in one task, so a single call fills the graph and the related
  // queries. The time range is fixed at the past twelve months.
  json::Value::Object task;
  task.emplace("item_types",
               json::Value::Array{"google_trends_graph", "google_trends_queries_list"});
  task.emplace("keywords", json::Value::Array{std::string(keyword)});
  task.emplace("language_code", std::string(language_code));
  task.emplace("location_code", location_code);
  task.emplace("time_range", "past_12_months");
  task.emplace("type", "youtube");
  return task;
}

json::Value build_autocomplete_task(std::string_view query, std::int64_t location_code,
                                    std::string_view language_code) {
  // The autocomplete task is fixed to the "youtube" client and sends the query as its single
  // keyword.
  json::Value::Object task;
  task.emplace("client", "youtube");
  task.emplace("keyword", std::string(query));
  task.emplace("language_code", std::string(language_code));
  task.emplace("location_code", location_code);
  return task;
}

Result<TrendReply> fetch_google_trend(const Client& client, std::string_view keyword,
                                      std::int64_t location_code, std::string_view language_code) {
  // The API takes an array of tasks, and this body holds exactly one.
  json::Value body(json::Value::Array{build_trend_task(keyword, location_code, language_code)});
  auto reply = dataforseo_request(client, kTrendsEndpoint, kTrendsEndpoint, body);
  if (!reply) return unexpected(std::move(reply).error());
  // Parsing runs whatever the reply's status is; a failed task just parses to an empty trend, and
  // judging the status is left to the caller.
  auto trend = parse_trend(element(member(reply->body, "tasks"), 0));
  return TrendReply{std::move(*reply), std::move(trend)};
}

records::Trend parse_trend(const json::Value& task) {
  records::Trend trend;
  // Only the items of the first result are read.
  const auto* items = member(element(member(task, "result"), 0), "items").as_array();
  if (items == nullptr) return trend;
  for (const auto& item : *items) {
    const auto type = text_member(member(item, "type"));
    if (type == "google_trends_graph") {
      // A later graph item replaces the points of an earlier one instead of adding to them.
      trend.points.clear();
      const auto* data = member(item, "data").as_array();
      if (data == nullptr) continue;
      for (const auto& point : *data) {
        // Points flagged missing_data or lacking date_from are dropped, not filled with zero.
        if (flag_member(member(point, "missing_data"))) continue;
        auto date = text_member(member(point, "date_from"));
        if (!date) continue;
        // Reads the first entry of values leniently: "1,234" gives 1234, and a missing value gives
        // 0.
        const auto value = json_integer(element(member(point, "values"), 0)).value_or(0);
        trend.points.push_back(records::TrendPoint{std::move(*date), value});
      }
    } else if (type == "google_trends_queries_list") {
      const json::Value& data = member(item, "data");
      // Both lists come from the same data object; a later queries item overwrites both.
      trend.top = parse_related_queries(member(data, "top"));
      trend.rising = parse_related_queries(member(data, "rising"));
    }
  }
  return trend;
}

// Entries without a string query are skipped; a missing or unreadable value becomes 0.
std::vector<records::RelatedQuery> parse_related_queries(const json::Value& list) {
  std::vector<records::RelatedQuery> queries;
  const auto* elements = list.as_array();
  if (elements == nullptr) return queries;
  for (const auto& entry : *elements) {
    auto query = text_member(member(entry, "query"));
    if (!query) continue;
    queries.push_back(
        records::RelatedQuery{std::move(*query), json_integer(member(entry, "value")).value_or(0)});
  }
  return queries;
}

Result<AutocompleteReply> fetch_autocomplete_suggestions(Client client, std::string query,
                                                         std::int64_t location_code,
                                                         std::string language_code) {
  json::Value body(
      json::Value::Array{build_autocomplete_task(query, location_code, language_code)});
  auto reply = dataforseo_request(client, kAutocompleteEndpoint, kAutocompleteEndpoint, body);
  if (!reply) return unexpected(std::move(reply).error());
  const json::Value& task = element(member(reply->body, "tasks"), 0);
  auto suggestions = parse_autocomplete_suggestions(task);
  // check_url comes from the first result and is absent when that member is not a string.
  auto check_url = text_member(member(element(member(task, "result"), 0), "check_url"));
  return AutocompleteReply{std::move(*reply), std::move(suggestions), std::move(check_url)};
}

// Unlike parse_trend, this reads the items of every result. Suggestions are trimmed and blank ones
// dropped; order and duplicates are kept.
std::vector<std::string> parse_autocomplete_suggestions(const json::Value& task) {
  std::vector<std::string> suggestions;
  const auto* results = member(task, "result").as_array();
  if (results == nullptr) return suggestions;
  for (const auto& result : *results) {
    const auto* items = member(result, "items").as_array();
    if (items == nullptr) continue;
    for (const auto& item : *items) {
      const auto text = text_member(member(item, "suggestion"));
      if (!text) continue;
      const auto trimmed = util::trim_white_space(*text);
      if (!trimmed.empty()) suggestions.emplace_back(trimmed);
    }
  }
  return suggestions;
}

}  // namespace korvanta::dataforseo
