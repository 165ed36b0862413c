#pragma once

// Keyword ideas: one run's list, stored whole in `keyword_ideas.data` and sent to the page
// in the same form, and the entries of the list of recent runs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvanta/json/record.hpp"

namespace korvanta::records {

using json::defaulted;
using json::field;
using json::Tag;

// Where the suggestions came from: YouTube's suggestion service, or Google autocomplete
// through DataForSEO.
enum class IdeaSource { Youtube, Google };
constexpr auto describe(Tag<IdeaSource>) {
  return json::enumeration<IdeaSource>(
      "IdeaSource", {{IdeaSource::Youtube, "youtube"}, {IdeaSource::Google, "google"}});
}

struct Idea {
  std::string keyword;  // normalised; never empty, never the seed
  std::uint32_t hits = 0;
  std::uint32_t best_position = 0;
  std::uint32_t words = 0;
  friend bool operator==(const Idea&, const Idea&) = default;
};
constexpr auto describe(Tag<Idea>) {
  return json::record<Idea>("Idea", field("keyword", &Idea::keyword), field("hits", &Idea::hits),
                            field("best_position", &Idea::best_position),
                            field("words", &Idea::words));
}

struct IdeaList {
  std::int64_t id = 0;  // 0 in the stored document; the row id everywhere else
  std::string seed;
  std::int64_t location_code = 0;
  std::string language_code;
  bool deep = false;
  // Lists stored before the source was kept were all made from Google suggestions.
  IdeaSource source = IdeaSource::Google;
  std::vector<Idea> ideas;
  std::uint32_t queries = 0;
  std::uint32_t failed_queries = 0;
  double cost_usd = 0;
  std::string created_at;
  std::optional<std::string> source_url;
  friend bool operator==(const IdeaList&, const IdeaList&) = default;
};
constexpr auto describe(Tag<IdeaList>) {
  using L = IdeaList;
  return json::record<L>("IdeaList", field("id", &L::id), field("seed", &L::seed),
                         field("location_code", &L::location_code),
                         field("language_code", &L::language_code), field("deep", &L::deep),
                         defaulted("source", &L::source), field("ideas", &L::ideas),
                         field("queries", &L::queries), field("failed_queries", &L::failed_queries),
                         field("cost_usd", &L::cost_usd), field("created_at", &L::created_at),
                         defaulted("source_url", &L::source_url));
}

struct IdeaListSummary {
  std::int64_t id = 0;
  std::string seed;
  std::int64_t location_code = 0;
  bool deep = false;
  std::string source;  // the stored document's text, "google" when it has none
  std::int64_t idea_count = 0;
  std::string created_at;
  friend bool operator==(const IdeaListSummary&, const IdeaListSummary&) = default;
};
constexpr auto describe(Tag<IdeaListSummary>) {
  using S = IdeaListSummary;
  return json::record<S>("IdeaListSummary", field("id", &S::id), field("seed", &S::seed),
                         field("location_code", &S::location_code), field("deep", &S::deep),
                         field("source", &S::source), field("idea_count", &S::idea_count),
                         field("created_at", &S::created_at));
}

}  // namespace korvanta::records
