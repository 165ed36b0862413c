#pragma once

// The workspace's latest rank checks condensed into one summary: counts of checked,
// ranking and top keywords, the average own rank, and the keywords that moved over a
// period, with the three biggest winners and losers.

#include <cstdint>
#include <optional>

#include "korvanta/error.hpp"
#include "korvanta/records/rank.hpp"
#include "korvanta/store/db.hpp"
#include "korvanta/util/clock.hpp"

namespace korvanta::rank {

// `period_days` from 1 to 365. The caller holds the Db lock for the whole call.
Result<records::RankSummary> summarize_ranks(store::Connection& connection,
                                             std::int64_t workspace_id, std::int64_t period_days,
                                             const util::Clock& clock = util::system_clock());

// A mean rounded to one decimal place, halves away from zero.
double round_to_tenth(double value);

// Ranks are stored as the reply gives them, any 64-bit integer and negative too, so sums
// and differences of ranks are worked out in 128 bits, where none of them can overflow.
__extension__ using WideRank = __int128;

// The mean of a set of ranks.
class RankMean {
 public:
  void add(std::int64_t rank) {
    sum_ += rank;
    ++count_;
  }
  // Rounded to one decimal place, halves away from zero; none without ranks.
  std::optional<double> rounded() const;

 private:
  WideRank sum_ = 0;
  std::uint64_t count_ = 0;
};

}  // namespace korvanta::rank
