#pragma once

// The two Google requests of the research tools: a keyword's Google Trends graph and
// related queries (YouTube searches over the past twelve months), and Google autocomplete
// suggestions of the YouTube client. The callers write the ledger rows and judge the
// statuses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvanta/dataforseo/client.hpp"
#include "korvanta/json/value.hpp"
#include "korvanta/records/trend.hpp"

namespace korvanta::dataforseo {

inline constexpr std::string_view kTrendsEndpoint = "keywords_data/google_trends/explore/live";
inline constexpr std::string_view kAutocompleteEndpoint = "serp/google/autocomplete/live/advanced";

// {item_types, keywords, language_code, location_code, time_range, type}.
json::Value build_trend_task(std::string_view keyword, std::int64_t location_code,
                             std::string_view language_code);
// {client, keyword, language_code, location_code}.
json::Value build_autocomplete_task(std::string_view query, std::int64_t location_code,
                                    std::string_view language_code);

struct TrendReply {
  Reply reply;
  records::Trend trend;
};

// One trend request: the reply (statuses not judged) and the trend of its first task.
Result<TrendReply> fetch_google_trend(const Client& client, std::string_view keyword,
                                      std::int64_t location_code, std::string_view language_code);

// The trend of one task: the last graph item gives the points, the last queries item the
// top and rising queries. An unexpected shape gives an empty trend.
records::Trend parse_trend(const json::Value& task);
std::vector<records::RelatedQuery> parse_related_queries(const json::Value& list);

struct AutocompleteReply {
  Reply reply;
  std::vector<std::string> suggestions;
  std::optional<std::string> check_url;  // of the first task's first result
};

// One autocomplete request for `query`; takes its own copy of the client, so that several
// can run at the same time.
Result<AutocompleteReply> fetch_autocomplete_suggestions(Client client, std::string query,
                                                         std::int64_t location_code,
                                                         std::string language_code);

// Every suggestion of every result entry of one task, in reply order, trimmed; empty ones
// dropped, repeats kept.
std::vector<std::string> parse_autocomplete_suggestions(const json::Value& task);

}  // namespace korvanta::dataforseo
