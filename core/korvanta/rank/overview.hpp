#pragma once

// The per-keyword read models of the rank tracker: the overview (one row per keyword),
// the detail of one keyword (its history and the latest results) and the check history
// of one keyword that the visibility chart, the CSV export and the HTML report build on.
// The caller holds the Db lock for the whole call; the results are marked against the
// workspace's current ownership.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvanta/error.hpp"
#include "korvanta/records/rank.hpp"
#include "korvanta/store/db.hpp"

namespace korvanta::rank {

// One done check of one keyword.
struct CheckHistoryRow {
  std::string checked_at;
  std::optional<records::RankedResult> own;
  std::optional<records::RankedResult> competitor;
  std::uint64_t result_count = 0;
  friend bool operator==(const CheckHistoryRow&, const CheckHistoryRow&) = default;
};

inline constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

// (check id, completed_at) of the keyword's newest done checks, newest first.
Result<std::vector<std::pair<std::int64_t, std::string>>> last_done_checks(
    store::Connection& connection, std::int64_t keyword_id, std::int64_t limit);

// One row per keyword of the workspace, in byte order of the keyword; an unknown
// workspace gives none.
Result<std::vector<records::KeywordOverview>> load_keyword_overview(store::Connection& connection,
                                                                    std::int64_t workspace_id);

// The newest 90 done checks oldest first, and the newest one's marked results. An
// unknown keyword is "Query returned no rows".
Result<records::KeywordDetail> load_keyword_detail(store::Connection& connection,
                                                   std::int64_t keyword_id);

// Every done check of the keyword, oldest first. An unknown keyword is "Query returned
// no rows".
Result<std::vector<CheckHistoryRow>> load_check_history(store::Connection& connection,
                                                        std::int64_t keyword_id);

class CheckReader;

// The same with the reader of the keyword's workspace, for a caller that reads many
// keywords of one workspace (and calls the reader's `flush` at the end). The keyword is
// not looked up: an unknown one has no checks.
Result<std::vector<CheckHistoryRow>> load_check_history(CheckReader& reader,
                                                        std::int64_t keyword_id);

// The workspace of a keyword; an unknown keyword is "Query returned no rows".
Result<std::int64_t> keyword_workspace(store::Connection& connection, std::int64_t keyword_id);

}  // namespace korvanta::rank
