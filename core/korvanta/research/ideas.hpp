#pragma once

// Keyword ideas: a seed expands into queries (the seed alone, or with the alphabet and,
// in English, question words), YouTube's public suggestion service answers each, and the
// suggestions merge into ranked ideas. When that service fails for more than a quarter
// of the queries, DataForSEO's Google autocomplete answers them instead, paid and written
// to the ledger. Every run is stored and can be reopened without cost.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvanta/dataforseo/client.hpp"
#include "korvanta/error.hpp"
#include "korvanta/records/ideas.hpp"
#include "korvanta/store/db.hpp"
#include "korvanta/store/shared_db.hpp"
#include "korvanta/suggest/client.hpp"
#include "korvanta/util/clock.hpp"

namespace korvanta::research {

// How many queries are in flight at once: on the free service, and on the paid one.
inline constexpr std::size_t kSuggestChunk = 3;
inline constexpr std::size_t kAutocompleteChunk = 6;
inline constexpr std::int64_t kRecentIdeaLists = 30;

// What a run reaches: the store, DataForSEO and the public suggestion service.
struct IdeasAccess {
  store::Db& db;
  dataforseo::Access dataforseo;
  suggest::Client suggest;
  const util::Clock& clock;
};

struct IdeasRequest {
  std::string seed;  // as typed
  std::int64_t location_code = 0;
  std::string language_code;  // used as it is
  bool deep = false;
  std::optional<std::int64_t> workspace_id;  // charged in the ledger; not stored
};

// Runs of white space become one blank, the ends are trimmed, letters are lower case.
std::string normalize_phrase(std::string_view text);

// The seed; with `deep` also the seed with each letter a..z and, when the language is
// exactly "en", "how to", "best", "why" and "what is" before it: 1, 27 or 31 queries.
std::vector<std::string> build_query_list(std::string_view seed, bool deep,
                                          std::string_view language_code);
// Appends the seed, a blank and each letter from a to z.
void alphabet_queries(std::string_view seed, std::vector<std::string>& queries);

// Merges the suggestion lists of the successful queries, in query order, into ideas: most
// hits first, then the best position, then the shorter keyword in bytes, then the one
// seen first.
std::vector<records::Idea> merge_suggestion(std::string_view seed,
                                            const std::vector<std::vector<std::string>>& lists);

// One run, stored; the list carries the new row's id.
Result<records::IdeaList> keyword_ideas(const IdeasAccess& access, const IdeasRequest& request);

// ---- Stored lists (the caller holds the Db lock).

// The list of that row, its id in place of the stored 0; "Idea list not found" without it.
Result<records::IdeaList> load_idea_list(store::Connection& connection, std::int64_t id);

// The newest lists first, at most `limit`.
Result<std::vector<records::IdeaListSummary>> load_recent_idea_lists(store::Connection& connection,
                                                                     std::int64_t limit);

records::IdeaListSummary idea_list_summary_from_row(const store::Row& row);

}  // namespace korvanta::research
