#pragma once

// Rank-change notifications: at the end of every scheduler pass, the keywords whose checks
// finished since the previous pass are looked at, the workspace's own rank in each one's
// last two finished checks is compared, and notable changes are shown in one desktop
// notification. The time of each pass is kept under `rank_notify_since`; it moves on every
// pass, so changes made while notifications are off are never shown later.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvanta/rank/notifier.hpp"
#include "korvanta/store/shared_db.hpp"
#include "korvanta/util/clock.hpp"

namespace korvanta::rank {

// One notable change of the own rank of a keyword.
struct RankChange {
  std::optional<std::int64_t> old_rank;
  std::optional<std::int64_t> new_rank;
  std::string keyword;
  friend bool operator==(const RankChange&, const RankChange&) = default;
};

struct Notification {
  std::string title;
  std::string body;
  friend bool operator==(const Notification&, const Notification&) = default;
};

// Whether the own rank moved enough to tell: the own video appeared or dropped out, moved
// by more than two places, or crossed the line between 10 and 11.
bool is_notable_change(std::optional<std::int64_t> old_rank, std::optional<std::int64_t> new_rank);

// "\"{keyword}\": up from #12 to #9" and its siblings.
std::string rank_change_line(const RankChange& change);

// The notification of one or more changes, in list order; at most three change lines.
Notification rank_change_notification(const std::vector<RankChange>& changes);

// One notification pass: moves `rank_notify_since` to now and, when notifications are on
// and a previous time was stored, shows the notable changes of the checks finished since
// then. A failed read ends the pass without a notification and gives the error's text; a
// notification that could not be shown gives "notification failed: {}". A poisoned lock
// ends the pass silently, with nothing read or stored.
Result<void, std::string> notify_rank_changes_pass(store::Db& db, const util::Clock& clock,
                                                   Notifier& notifier);

}  // namespace korvanta::rank
