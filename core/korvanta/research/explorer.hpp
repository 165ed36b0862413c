#pragma once

// The keyword explorer: a keyword's live YouTube results and, when asked, its Google
// Trends curve, fetched at the same time; the difficulty of its results; all of it stored
// as one exploration that reopens without cost.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvanta/dataforseo/client.hpp"
#include "korvanta/error.hpp"
#include "korvanta/records/exploration.hpp"
#include "korvanta/store/db.hpp"
#include "korvanta/store/shared_db.hpp"
#include "korvanta/util/clock.hpp"

namespace korvanta::research {

inline constexpr std::int64_t kRecentExplorations = 30;

struct ExploreRequest {
  std::string keyword;  // as typed
  std::int64_t location_code = 0;
  std::string language_code;
  bool include_trend = false;
  std::optional<std::int64_t> workspace_id;  // charged in the ledger; not stored
};

// One exploration, stored; it carries the new row's id.
Result<records::Exploration> explore_keyword(store::Db& db, const dataforseo::Access& access,
                                             const util::Clock& clock,
                                             const ExploreRequest& request);

// ---- Stored explorations (the caller holds the Db lock).

// The exploration of that row; a document's `trend_raw` is dropped.
Result<records::Exploration> load_exploration(store::Connection& connection, std::int64_t id);

// The newest first, at most `limit`.
Result<std::vector<records::ExplorationSummary>> load_recent_explorations(
    store::Connection& connection, std::int64_t limit);

records::ExplorationSummary exploration_summary_from_row(const store::Row& row);

}  // namespace korvanta::research
