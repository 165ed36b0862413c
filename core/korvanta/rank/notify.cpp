/*
 * Finds keywords whose two latest done checks differ notably in the workspace's own rank, and
 * reports them in one desktop notification. `notify_rank_changes_pass` reads and moves a stored
 * "since" time under the Db lock, then `changes_since` picks the keywords with a check done after
 * that time and compares each one's own rank through `own_rank`. The notification is shown after
 * the lock is released. `is_notable_change` decides which changes count, and `rank_change_line`
 * and `rank_change_notification` write the text.
 */
#include "korvanta/rank/notify.hpp"

#include <algorithm>
#include <utility>

#include "korvanta/rank/overview.hpp"
#include "korvanta/rank/ownership.hpp"
#include "korvanta/store/settings.hpp"

namespace korvanta::rank {

namespace {

// At most this many changes are written out in one notification.
constexpr std::size_t kShownChanges = 3;

// A keyword with a check finished since the previous pass.
struct ChangedKeyword {
  std::int64_t id = 0;
  std::int64_t workspace_id = 0;
  std::string keyword;
};

// The columns follow the order of the SELECT in `changes_since`: id, workspace id, keyword.
ChangedKeyword changed_keyword_from_row(const store::Row& row) {
  return ChangedKeyword{row.int64(0), row.int64(1), row.text(2)};
}

// The rank of the first result in rank order that belongs to the workspace.
Result<std::optional<std::int64_t>> own_rank(store::Connection& connection, std::int64_t check_id,
                                             Marker& marker) {
  // Answers the rank of the first item flagged own, or none when no item is, which
  // `is_notable_change` treats as being out of the results.
  auto items = check_items_for(connection, check_id, marker);
  if (!items) return unexpected(std::move(items).error());
  for (const auto& item : *items) {
    if (item.is_own) return std::optional<std::int64_t>(item.rank);
  }
  return std::optional<std::int64_t>();
}

// The notable changes of the keywords with a check finished after `since`, in keyword order.
Result<std::vector<RankChange>> changes_since(store::Connection& connection,
                                              const std::string& since) {
  auto keywords = connection.query(
      "SELECT DISTINCT k.id, k.workspace_id, k.keyword FROM keywords k JOIN checks c ON "
      "c.keyword_id = k.id\n"
      "         WHERE c.status = 'done' AND c.completed_at > ?1 ORDER BY k.keyword",
      changed_keyword_from_row, since);
  if (!keywords) return unexpected(std::move(keywords).error());

  std::vector<RankChange> changes;
  for (auto& keyword : *keywords) {
    auto checks = last_done_checks(connection, keyword.id, 2);
    if (!checks) return unexpected(std::move(checks).error());
    // A keyword with fewer than two done checks has nothing to compare with, so it is skipped even
    // though one of its checks just finished.
    if (checks->size() < 2) continue;
    // The marker is built per keyword from its own workspace's context, and both checks are judged
    // with that one marker; index 1 is taken as the older check and index 0 as the newer.
    auto context = ownership_context(connection, keyword.workspace_id);
    if (!context) return unexpected(std::move(context).error());
    Marker marker(std::move(*context));
    auto old_rank = own_rank(connection, (*checks)[1].first, marker);
    if (!old_rank) return unexpected(std::move(old_rank).error());
    auto new_rank = own_rank(connection, (*checks)[0].first, marker);
    if (!new_rank) return unexpected(std::move(new_rank).error());
    if (is_notable_change(*old_rank, *new_rank)) {
      changes.push_back(RankChange{*old_rank, *new_rank, std::move(keyword.keyword)});
    }
  }
  return changes;
}

}  // namespace

// Worked cases: 5 to 8 moves by 3 and is notable; 9 to 11 moves by only 2 but crosses the top-10
// line, so it is notable; 12 to 14 is not; a rank appearing or vanishing always is.
bool is_notable_change(std::optional<std::int64_t> old_rank, std::optional<std::int64_t> new_rank) {
  if (old_rank.has_value() != new_rank.has_value()) return true;
  if (!old_rank) return false;
  const std::int64_t before = *old_rank;
  const std::int64_t now = *new_rank;
  // The distance in unsigned arithmetic, exact for any two stored ranks.
  const auto larger = static_cast<std::uint64_t>(std::max(before, now));
  const auto smaller = static_cast<std::uint64_t>(std::min(before, now));
  if (larger - smaller > 2) return true;
  return (before <= 10) != (now <= 10);
}

std::string rank_change_line(const RankChange& change) {
  std::string line = "\"" + change.keyword + "\"";
  if (!change.old_rank && change.new_rank) {
    line += ": now ranking at #" + std::to_string(*change.new_rank);
  } else if (change.old_rank && !change.new_rank) {
    line += ": dropped out of the results (was #" + std::to_string(*change.old_rank) + ")";
  } else if (change.old_rank && change.new_rank) {
    // A smaller rank number is a better place, so a smaller new rank reads as "up".
    line += *change.new_rank < *change.old_rank ? ": up from #" : ": down from #";
    line += std::to_string(*change.old_rank) + " to #" + std::to_string(*change.new_rank);
  }
  return line;
}

Notification rank_change_notification(const std::vector<RankChange>& changes) {
  // With five changes, the title reads "5 ranking changes" and the body holds three lines, then
  // "and 2 more".
  if (changes.size() == 1) return Notification{"Ranking change", rank_change_line(changes[0])};
  Notification notification{std::to_string(changes.size()) + " ranking changes", ""};
  for (std::size_t i = 0; i < changes.size() && i < kShownChanges; ++i) {
    if (i > 0) notification.body += '\n';
    notification.body += rank_change_line(changes[i]);
  }
  if (changes.size() > kShownChanges) {
    notification.body += "\nand " + std::to_string(changes.size() - kShownChanges) + " more";
  }
  return notification;
}

Result<void, std::string> notify_rank_changes_pass(store::Db& db, const util::Clock& clock,
                                                   Notifier& notifier) {
  // Even when notifications are disabled, the since time is still moved below, so enabling them
  // later does not report changes from the disabled period.
  const bool enabled = store::notify_rank_changes_enabled(db);
  std::vector<RankChange> changes;
  {
    auto guard = store::lock_db(db);
    // When the lock cannot be had, the pass does nothing and leaves the since time as it was, so
    // the next pass covers this interval.
    if (!guard) return {};
    store::Connection& connection = **guard;
    const std::string now = clock.now_rfc3339();
    auto stored = store::get_setting(connection, store::kRankNotifySinceKey);
    std::optional<std::string> since = stored ? std::move(*stored) : std::nullopt;
    // Moved on every pass, whatever follows, so nothing is reported twice or late.
    (void)store::set_setting(connection, store::kRankNotifySinceKey, now);
    // On the first pass no since time is stored yet, so it only records now and reports nothing.
    if (!since || !enabled) return {};
    auto found = changes_since(connection, *since);
    if (!found) return unexpected(found.error().message());
    changes = std::move(*found);
  }
  // The guard's scope has closed here, so the platform call in `show` runs without holding the Db
  // lock.
  if (changes.empty()) return {};
  const Notification notification = rank_change_notification(changes);
  if (auto shown = notifier.show(notification.title, notification.body); !shown) {
    return unexpected("notification failed: " + shown.error());
  }
  return {};
}

}  // namespace korvanta::rank
