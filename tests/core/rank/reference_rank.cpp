/*
 * Computes the rank read models directly, for tests to compare the real ones against. Each public
 * read first builds the workspace's ownership context, then loads every stored result of each done
 * check it needs through items_for and marks it own or competitor against that context. own_of and
 * competitor_of then pick the first marked result. keyword_overview looks at the two newest done
 * checks per keyword, keyword_detail at up to 90, and check_history and visibility at all of them.
 * rank_summary compares each keyword's newest done check with an older baseline, and visibility
 * carries each keyword's last known rank forward day by day.
 */
#include "core/rank/reference_rank.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "korvanta/rank/channel.hpp"
#include "korvanta/rank/contents.hpp"
#include "korvanta/rank/ownership.hpp"
#include "korvanta/util/rfc3339.hpp"

namespace korvanta::reference {

namespace {

using records::RankedResult;

// Marking context for one workspace. own_channel and competitors hold normalized channel URLs;
// URLs that normalize to empty are left out. Tracked videos are split into own_videos and
// other_videos by their is_own flag.
struct Context {
  std::optional<std::string> own_channel;
  std::unordered_set<std::string> own_videos;
  std::unordered_set<std::string> other_videos;
  std::vector<std::string> competitors;
};

// Errors from any query or loader are returned unchanged. An unknown workspace id is not an error
// here: the channel query finds no row, so own_channel stays unset.
Result<Context> context_of(store::Connection& connection, std::int64_t workspace_id) {
  Context context;
  auto channel = connection.query_optional(
      "SELECT channel_url FROM workspaces WHERE id = ?1",
      [](const store::Row& row) { return row.optional_text(0); }, workspace_id);
  if (!channel) return unexpected(channel.error());
  auto videos = rank::load_tracked_videos(connection, workspace_id);
  if (!videos) return unexpected(videos.error());
  for (const auto& video : *videos) {
    (video.is_own ? context.own_videos : context.other_videos).insert(video.video_id);
  }
  auto competitors = rank::load_competitor_channels(connection, workspace_id);
  if (!competitors) return unexpected(competitors.error());
  for (const auto& competitor : *competitors) {
    auto normalized = rank::normalize_url(competitor.channel_url);
    if (!normalized.empty()) context.competitors.push_back(normalized);
  }
  // The outer optional is empty when no workspace row exists, and the inner one is empty when
  // channel_url is NULL. Both must hold before normalizing.
  if (*channel && **channel) {
    auto normalized = rank::normalize_url(***channel);
    if (!normalized.empty()) context.own_channel = normalized;
  }
  return context;
}

// Results come back in rank order, so the first marked result is also the best ranked one. A
// tracked own video wins before any channel match, and an own result is never also a competitor.
// Otherwise, a tracked other video, or any competitor channel match, makes the result a
// competitor.
Result<std::vector<RankedResult>> items_for(store::Connection& connection, std::int64_t check_id,
                                            const Context& context) {
  auto results = connection.query(
      "SELECT rank, video_id, title, channel_name, channel_id, channel_url, views_count "
      "FROM check_items WHERE check_id = ?1 ORDER BY rank",
      [](const store::Row& row) {
        RankedResult result;
        result.rank = row.int64(0);
        result.video_id = row.text(1);
        result.title = row.text(2);
        result.channel_name = row.optional_text(3);
        result.channel_id = row.optional_text(4);
        result.channel_url = row.optional_text(5);
        result.views_count = row.optional_int64(6);
        return result;
      },
      check_id);
  if (!results) return results;
  for (auto& result : *results) {
    if (!context.own_videos.empty() && context.own_videos.contains(result.video_id)) {
      result.is_own = true;
    } else if (context.own_channel) {
      result.is_own = rank::result_matches_channel(*context.own_channel, result);
    }
    if (result.is_own) continue;
    if (!context.other_videos.empty() && context.other_videos.contains(result.video_id)) {
      result.is_competitor = true;
    } else {
      for (const auto& entry : context.competitors) {
        if (rank::result_matches_channel(entry, result)) {
          result.is_competitor = true;
          break;
        }
      }
    }
  }
  return results;
}

// Returns a copy of the first own result in the given order, or nothing when none is marked.
std::optional<RankedResult> own_of(const std::vector<RankedResult>& results) {
  for (const auto& result : results) {
    if (result.is_own) return result;
  }
  return std::nullopt;
}

std::optional<RankedResult> competitor_of(const std::vector<RankedResult>& results) {
  for (const auto& result : results) {
    if (result.is_competitor) return result;
  }
  return std::nullopt;
}

// Newest first, ordered by the completed_at text. Callers that want oldest first walk the result
// backwards. A limit of the int64 maximum returns every done check.
Result<std::vector<std::pair<std::int64_t, std::string>>> last_done(store::Connection& connection,
                                                                    std::int64_t keyword_id,
                                                                    std::int64_t limit) {
  return connection.query(
      "SELECT id, completed_at FROM checks WHERE keyword_id = ?1 AND status = 'done' "
      "ORDER BY completed_at DESC LIMIT ?2",
      [](const store::Row& row) { return std::pair(row.int64(0), row.text(1)); }, keyword_id,
      limit);
}

// Rounds to one decimal place. For example, 17 / 3 = 5.666… becomes 56.67, which rounds to 57 and
// gives 5.7.
double tenth(double value) { return std::round(value * 10.0) / 10.0; }

struct HistoryRow {
  std::string checked_at;
  std::optional<RankedResult> own;
};

// Yields one row per done check, oldest first, with only the own result. visibility uses these
// rows.
Result<std::vector<HistoryRow>> history_of(store::Connection& connection, std::int64_t keyword_id) {
  auto workspace = connection.query_one("SELECT workspace_id FROM keywords WHERE id = ?1",
                                        store::first_int64, keyword_id);
  if (!workspace) return unexpected(workspace.error());
  auto context = context_of(connection, *workspace);
  if (!context) return unexpected(context.error());
  auto checks = last_done(connection, keyword_id, std::numeric_limits<std::int64_t>::max());
  if (!checks) return unexpected(checks.error());
  std::vector<HistoryRow> rows;
  for (auto check = checks->rbegin(); check != checks->rend(); ++check) {
    auto items = items_for(connection, check->first, *context);
    if (!items) return unexpected(items.error());
    rows.push_back({check->second, own_of(*items)});
  }
  return rows;
}

}  // namespace

// Keywords come in keyword order. A keyword without done checks keeps every rank field empty and
// has no last_checked_at.
Result<std::vector<records::KeywordOverview>> keyword_overview(store::Connection& connection,
                                                               std::int64_t workspace_id) {
  auto context = context_of(connection, workspace_id);
  if (!context) return unexpected(context.error());
  auto rows = connection.query(
      "SELECT id, keyword, location_code, language_code FROM keywords WHERE workspace_id = ?1 "
      "ORDER BY keyword",
      [](const store::Row& row) {
        records::KeywordOverview overview;
        overview.id = row.int64(0);
        overview.keyword = row.text(1);
        overview.location_code = row.int64(2);
        overview.language_code = row.text(3);
        return overview;
      },
      workspace_id);
  if (!rows) return unexpected(rows.error());
  for (auto& overview : *rows) {
    auto checks = last_done(connection, overview.id, 2);
    if (!checks) return unexpected(checks.error());
    if (!checks->empty()) {
      auto items = items_for(connection, (*checks)[0].first, *context);
      if (!items) return unexpected(items.error());
      if (auto own = own_of(*items)) {
        overview.own_rank = own->rank;
        overview.own_title = own->title;
      }
      if (auto competitor = competitor_of(*items)) {
        overview.competitor_rank = competitor->rank;
        overview.competitor_title = competitor->title;
        overview.competitor_channel = competitor->channel_name;
      }
      overview.last_checked_at = (*checks)[0].second;
    }
    // has_prev depends only on there being a second done check. prev_own_rank can stay empty even
    // when has_prev is true, if that older check had no own result.
    if (checks->size() == 2) {
      auto items = items_for(connection, (*checks)[1].first, *context);
      if (!items) return unexpected(items.error());
      if (auto own = own_of(*items)) overview.prev_own_rank = own->rank;
    }
    overview.has_prev = checks->size() == 2;
    auto pending = connection.query_one(
        "SELECT EXISTS(SELECT 1 FROM checks WHERE keyword_id = ?1 AND status = 'pending')",
        [](const store::Row& row) { return row.boolean(0); }, overview.id);
    if (!pending) return unexpected(pending.error());
    overview.pending = *pending;
    // The last check is taken by highest id and may have any status. A newer done or pending check
    // therefore hides an earlier failure's error.
    auto last = connection.query_optional(
        "SELECT status, error FROM checks WHERE keyword_id = ?1 ORDER BY id DESC LIMIT 1",
        [](const store::Row& row) { return std::pair(row.text(0), row.optional_text(1)); },
        overview.id);
    if (!last) return unexpected(last.error());
    if (*last && (*last)->first == "failed") overview.last_error = (*last)->second;
  }
  return rows;
}

// latest holds every marked result of the newest done check. With no done checks, both history and
// latest stay empty.
Result<records::KeywordDetail> keyword_detail(store::Connection& connection,
                                              std::int64_t keyword_id) {
  auto workspace = connection.query_one("SELECT workspace_id FROM keywords WHERE id = ?1",
                                        store::first_int64, keyword_id);
  if (!workspace) return unexpected(workspace.error());
  auto context = context_of(connection, *workspace);
  if (!context) return unexpected(context.error());
  auto checks = last_done(connection, keyword_id, 90);
  if (!checks) return unexpected(checks.error());
  records::KeywordDetail detail;
  bool first = true;
  for (const auto& [id, completed_at] : *checks) {
    auto items = items_for(connection, id, *context);
    if (!items) return unexpected(items.error());
    records::HistoryPoint point{completed_at, std::nullopt, std::nullopt};
    if (auto own = own_of(*items)) point.own_rank = own->rank;
    if (auto competitor = competitor_of(*items)) point.competitor_rank = competitor->rank;
    detail.history.push_back(point);
    if (first) detail.latest = *items;
    first = false;
  }
  // history was built newest first; reversing it makes it oldest first.
  std::reverse(detail.history.begin(), detail.history.end());
  return detail;
}

// Each row holds the completion time, the own and competitor results and the number of stored
// results, oldest check first.
Result<std::vector<rank::CheckHistoryRow>> check_history(store::Connection& connection,
                                                         std::int64_t keyword_id) {
  auto workspace = connection.query_one("SELECT workspace_id FROM keywords WHERE id = ?1",
                                        store::first_int64, keyword_id);
  if (!workspace) return unexpected(workspace.error());
  auto context = context_of(connection, *workspace);
  if (!context) return unexpected(context.error());
  auto checks = last_done(connection, keyword_id, std::numeric_limits<std::int64_t>::max());
  if (!checks) return unexpected(checks.error());
  std::vector<rank::CheckHistoryRow> rows;
  for (auto check = checks->rbegin(); check != checks->rend(); ++check) {
    auto items = items_for(connection, check->first, *context);
    if (!items) return unexpected(items.error());
    rows.push_back({check->second, own_of(*items), competitor_of(*items), items->size()});
  }
  return rows;
}

// checked counts keywords with at least one done check. ranking counts keywords whose newest check
// has an own result; avg_rank averages those ranks.
Result<records::RankSummary> rank_summary(store::Connection& connection, std::int64_t workspace_id,
                                          std::int64_t period_days, const util::Clock& clock) {
  auto context = context_of(connection, workspace_id);
  if (!context) return unexpected(context.error());
  auto keywords = connection.query(
      "SELECT id, keyword FROM keywords WHERE workspace_id = ?1",
      [](const store::Row& row) { return std::pair(row.int64(0), row.text(1)); }, workspace_id);
  if (!keywords) return unexpected(keywords.error());
  records::RankSummary summary;
  summary.keywords = keywords->size();
  const auto now = clock.now();
  // The cutoff is period_days whole days before now, written as RFC 3339 text and compared as text
  // in the query below.
  const std::string cutoff = util::format_rfc3339(now - std::chrono::seconds(period_days * 86400));
  std::int64_t sum = 0;
  std::optional<std::string> earliest;
  struct Move {
    std::int64_t change;
    records::Movement movement;
  };
  std::vector<Move> moves;
  for (const auto& [id, keyword] : *keywords) {
    auto latest = last_done(connection, id, 1);
    if (!latest) return unexpected(latest.error());
    if (latest->empty()) continue;
    ++summary.checked;
    auto items = items_for(connection, (*latest)[0].first, *context);
    if (!items) return unexpected(items.error());
    const auto own = own_of(*items);
    const std::optional<std::int64_t> after =
        own ? std::optional<std::int64_t>(own->rank) : std::nullopt;
    const auto n = static_cast<std::int64_t>(items->size());
    const auto competitor = competitor_of(*items);
    // A competitor counts as ahead when there is no own result, or when its rank number is
    // strictly lower than the own rank.
    if (competitor && (!own || competitor->rank < own->rank)) ++summary.competitor_ahead;
    if (own) {
      ++summary.ranking;
      sum += own->rank;
      if (own->rank < 4) ++summary.top3;
      if (own->rank < 11) ++summary.top10;
    }
    const auto pair_of = [](const store::Row& row) { return std::pair(row.int64(0), row.text(1)); };
    // a is the newest done check completed at or before the cutoff. b is the oldest done check
    // other than the latest.
    auto a = connection.query_optional(
        "SELECT id, completed_at FROM checks WHERE keyword_id = ?1 AND status = 'done' AND "
        "completed_at <= ?2 ORDER BY completed_at DESC LIMIT 1",
        pair_of, id, cutoff);
    if (!a) return unexpected(a.error());
    auto b = connection.query_optional(
        "SELECT id, completed_at FROM checks WHERE keyword_id = ?1 AND status = 'done' AND "
        "id != ?2 ORDER BY completed_at ASC LIMIT 1",
        pair_of, id, (*latest)[0].first);
    if (!b) return unexpected(b.error());
    const auto baseline = *a ? *a : *b;
    if (!baseline) continue;
    if (!(baseline->second < (*latest)[0].second)) continue;
    if (!earliest || baseline->second < *earliest) earliest = baseline->second;
    auto base_items = items_for(connection, baseline->first, *context);
    if (!base_items) return unexpected(base_items.error());
    const auto base_own = own_of(*base_items);
    const std::optional<std::int64_t> before =
        base_own ? std::optional<std::int64_t>(base_own->rank) : std::nullopt;
    // A missing own rank counts as max(21, n + 1), with n taken from the latest check. With 8
    // results, a move from rank 5 to no rank gives 5 − 21 = −16, a decline. A move from 7 to 3
    // gives +4, an improvement.
    const std::int64_t absent = std::max<std::int64_t>(21, n + 1);
    const std::int64_t change = before.value_or(absent) - after.value_or(absent);
    if (change > 0) ++summary.improved;
    if (change < 0) ++summary.declined;
    if (change != 0) moves.push_back({change, {id, keyword, before, after}});
  }
  if (summary.ranking > 0) {
    summary.avg_rank = tenth(static_cast<double>(sum) / static_cast<double>(summary.ranking));
  }
  // Uses whole days from the earliest baseline across keywords to now, at least 1. For example,
  // 30.5 days gives 30 and 1.9 days gives 1.
  if (earliest) {
    if (auto time = util::parse_rfc3339(*earliest)) {
      const auto seconds =
          std::chrono::duration_cast<std::chrono::seconds>(clock.now() - *time).count();
      const auto days = seconds / 86400;
      summary.compared_days = days < 2 ? 1 : days;
    }
  }
  // The stable sort orders moves from largest gain to largest loss. Winners take the first three
  // gains. Losers walk from the end, so the worst loss comes first, and ties among losers appear
  // in reverse keyword order.
  std::stable_sort(moves.begin(), moves.end(),
                   [](const Move& x, const Move& y) { return x.change > y.change; });
  for (const auto& move : moves) {
    if (summary.winners.size() < 3 && move.change > 0) summary.winners.push_back(move.movement);
  }
  for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
    if (summary.losers.size() < 3 && move->change < 0) summary.losers.push_back(move->movement);
  }
  return summary;
}

// The days run from days − 1 days ago up to today, with today floored to the UTC day. When days is
// zero or negative, the result is empty.
Result<std::vector<records::VisibilityDay>> visibility(store::Connection& connection,
                                                       std::int64_t workspace_id, std::int64_t days,
                                                       const util::Clock& clock) {
  auto ids = connection.query("SELECT id FROM keywords WHERE workspace_id = ?1", store::first_int64,
                              workspace_id);
  if (!ids) return unexpected(ids.error());
  struct Entry {
    std::string day;
    std::optional<std::int64_t> own_rank;
  };
  std::vector<std::vector<Entry>> entries;
  for (const auto id : *ids) {
    auto history = history_of(connection, id);
    if (!history) return unexpected(history.error());
    std::vector<Entry> dated;
    for (const auto& row : *history) {
      // The first ten characters are the date part of the stored timestamp text, taken as written,
      // with no conversion to UTC.
      dated.push_back({row.checked_at.substr(0, 10),
                       row.own ? std::optional<std::int64_t>(row.own->rank) : std::nullopt});
    }
    entries.push_back(std::move(dated));
  }
  using namespace std::chrono;
  const sys_days today = floor<std::chrono::days>(clock.now());
  std::vector<records::VisibilityDay> out;
  for (std::int64_t k = days - 1; k >= 0; --k) {
    const std::string day = util::format_utc_date(today - std::chrono::days(k));
    records::VisibilityDay point{day, 0, 0, 0, std::nullopt};
    std::int64_t sum = 0;
    for (const auto& dated : entries) {
      // Walking each history backwards finds the newest check dated on or before the day, so a
      // rank carries forward until a newer check replaces it. A keyword with no check yet on that
      // day is not counted.
      for (auto entry = dated.rbegin(); entry != dated.rend(); ++entry) {
        if (entry->day <= day) {
          ++point.checked;
          if (entry->own_rank) {
            ++point.ranking;
            sum += *entry->own_rank;
            if (*entry->own_rank < 11) ++point.top10;
          }
          break;
        }
      }
    }
    // Days on which no keyword had been checked yet are left out, so the output can hold fewer
    // than `days` entries.
    if (point.checked == 0) continue;
    if (point.ranking > 0) {
      point.avg_rank = tenth(static_cast<double>(sum) / static_cast<double>(point.ranking));
    }
    out.push_back(point);
  }
  return out;
}

}  // namespace korvanta::reference
