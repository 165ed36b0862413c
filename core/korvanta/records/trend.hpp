#pragma once

// A keyword's search interest as Google Trends reports it: the interest over time and the
// related queries. It lives inside an exploration, stored and sent with it.

#include <cstdint>
#include <string>
#include <vector>

#include "korvanta/json/record.hpp"

namespace korvanta::records {

using json::field;
using json::Tag;

struct TrendPoint {
  std::string date;  // the period's start, as DataForSEO wrote it
  std::int64_t value = 0;
  friend bool operator==(const TrendPoint&, const TrendPoint&) = default;
};
constexpr auto describe(Tag<TrendPoint>) {
  return json::record<TrendPoint>("TrendPoint", field("date", &TrendPoint::date),
                                  field("value", &TrendPoint::value));
}

struct RelatedQuery {
  std::string query;
  std::int64_t value = 0;
  friend bool operator==(const RelatedQuery&, const RelatedQuery&) = default;
};
constexpr auto describe(Tag<RelatedQuery>) {
  return json::record<RelatedQuery>("RelatedQuery", field("query", &RelatedQuery::query),
                                    field("value", &RelatedQuery::value));
}

struct Trend {
  std::vector<TrendPoint> points;
  std::vector<RelatedQuery> top;
  std::vector<RelatedQuery> rising;
  friend bool operator==(const Trend&, const Trend&) = default;
};
constexpr auto describe(Tag<Trend>) {
  return json::record<Trend>("Trend", field("points", &Trend::points), field("top", &Trend::top),
                             field("rising", &Trend::rising));
}

}  // namespace korvanta::records
