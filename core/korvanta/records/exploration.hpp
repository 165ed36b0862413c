#pragma once

// The keyword explorer's records: the difficulty of a keyword, the document stored in
// `explorations.data`, the exploration sent to the page and the entries of the list of
// recent explorations.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvanta/json/record.hpp"
#include "korvanta/json/value.hpp"
#include "korvanta/records/trend.hpp"
#include "korvanta/records/youtube.hpp"

namespace korvanta::records {

using json::field;
using json::Tag;

struct Difficulty {
  std::int64_t score = 0;  // 0..100
  std::string label;       // "Easy", "Medium" or "Hard"
  std::optional<std::int64_t> median_views;
  std::uint64_t titles_matching = 0;
  std::uint64_t unique_channels = 0;
  std::uint64_t older_than_2y = 0;
  std::uint64_t shorts = 0;
  std::uint64_t sample_size = 0;
  friend bool operator==(const Difficulty&, const Difficulty&) = default;
};
constexpr auto describe(Tag<Difficulty>) {
  using D = Difficulty;
  return json::record<D>(
      "Difficulty", field("score", &D::score), field("label", &D::label),
      field("median_views", &D::median_views), field("titles_matching", &D::titles_matching),
      field("unique_channels", &D::unique_channels), field("older_than_2y", &D::older_than_2y),
      field("shorts", &D::shorts), field("sample_size", &D::sample_size));
}

// The stored document of one exploration.
struct StoredExploration {
  std::vector<YoutubeResult> results;
  std::optional<Trend> trend;
  std::optional<std::string> trend_error;
  Difficulty difficulty;
  // Never written by the explorer; kept as it is when a document carries one, and never
  // sent to the page.
  std::optional<json::Value> trend_raw;
  friend bool operator==(const StoredExploration&, const StoredExploration&) = default;
};
constexpr auto describe(Tag<StoredExploration>) {
  using S = StoredExploration;
  return json::record<S>(
      "Stored", field("results", &S::results), field("trend", &S::trend),
      field("trend_error", &S::trend_error), field("difficulty", &S::difficulty),
      // Left out of the text when absent, and may be left off the end of the array form.
      json::Field<S, std::optional<json::Value>>{"trend_raw", &S::trend_raw, true, true});
}

struct Exploration {
  std::int64_t id = 0;
  std::string keyword;
  std::int64_t location_code = 0;
  std::string language_code;
  std::vector<YoutubeResult> results;
  std::optional<Trend> trend;
  std::optional<std::string> trend_error;
  Difficulty difficulty;
  double cost_usd = 0;
  std::string created_at;
  friend bool operator==(const Exploration&, const Exploration&) = default;
};
constexpr auto describe(Tag<Exploration>) {
  using E = Exploration;
  return json::record<E>("Exploration", field("id", &E::id), field("keyword", &E::keyword),
                         field("location_code", &E::location_code),
                         field("language_code", &E::language_code), field("results", &E::results),
                         field("trend", &E::trend), field("trend_error", &E::trend_error),
                         field("difficulty", &E::difficulty), field("cost_usd", &E::cost_usd),
                         field("created_at", &E::created_at));
}

struct ExplorationSummary {
  std::int64_t id = 0;
  std::string keyword;
  std::int64_t location_code = 0;
  std::int64_t difficulty = 0;  // the row's score column
  std::string created_at;
  friend bool operator==(const ExplorationSummary&, const ExplorationSummary&) = default;
};
constexpr auto describe(Tag<ExplorationSummary>) {
  using S = ExplorationSummary;
  return json::record<S>("ExplorationSummary", field("id", &S::id), field("keyword", &S::keyword),
                         field("location_code", &S::location_code),
                         field("difficulty", &S::difficulty), field("created_at", &S::created_at));
}

}  // namespace korvanta::records
