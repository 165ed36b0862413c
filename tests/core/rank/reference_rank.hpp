#pragma once

// The rank read models written the plain way, step by step as the page's contract states
// them: every result of every check read and marked one by one, nothing cached, the
// visibility's day loop walking back per day. Slow on a long history; kept as the
// yardstick that the real read models must match exactly.

#include <cstdint>
#include <vector>

#include "korvanta/error.hpp"
#include "korvanta/rank/overview.hpp"
#include "korvanta/records/rank.hpp"
#include "korvanta/store/db.hpp"
#include "korvanta/util/clock.hpp"

namespace korvanta::reference {

Result<std::vector<records::KeywordOverview>> keyword_overview(store::Connection& connection,
                                                               std::int64_t workspace_id);
Result<records::KeywordDetail> keyword_detail(store::Connection& connection,
                                              std::int64_t keyword_id);
Result<std::vector<rank::CheckHistoryRow>> check_history(store::Connection& connection,
                                                         std::int64_t keyword_id);
Result<records::RankSummary> rank_summary(store::Connection& connection, std::int64_t workspace_id,
                                          std::int64_t period_days, const util::Clock& clock);
Result<std::vector<records::VisibilityDay>> visibility(store::Connection& connection,
                                                       std::int64_t workspace_id, std::int64_t days,
                                                       const util::Clock& clock);

}  // namespace korvanta::reference
