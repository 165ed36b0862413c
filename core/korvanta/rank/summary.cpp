/*
 * Builds one workspace's rank summary from its keywords' done checks. For each keyword,
 * summarize_ranks reads the marks of the newest done check through a CheckReader, which gives the
 * ranking, top and competitor-ahead counts and feeds a RankMean. It then picks an earlier baseline
 * check and compares the two own ranks to record a Move. After the loop the span in days is worked
 * out from the earliest baseline used, and the moves are sorted to pick at most three winners and
 * three losers.
 */
#include "korvanta/rank/summary.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "korvanta/rank/marks.hpp"
#include "korvanta/rank/overview.hpp"
#include "korvanta/util/rfc3339.hpp"

namespace korvanta::rank {

namespace {

// The change is the baseline's own rank minus the latest one, so a positive change means a smaller
// rank number, which is an improvement.
struct Move {
  WideRank change = 0;
  records::Movement movement;
};

using Candidate = std::optional<std::pair<std::int64_t, std::string>>;

// Gives the id and time of the first row of a two-parameter statement, or none when there is no
// row. The reset before binding clears whatever an earlier keyword or failed read left behind, so
// the same statement can be reused for every keyword.
Result<Candidate> candidate(store::Statement& statement, std::int64_t keyword_id,
                            const auto& second) {
  statement.reset();
  if (auto bound = statement.bind_all(keyword_id, second); !bound) {
    return unexpected(std::move(bound).error());
  }
  auto has_row = statement.step();
  if (!has_row) return unexpected(std::move(has_row).error());
  Candidate found;
  if (*has_row) {
    const store::Row row = statement.row();
    found = std::pair(row.int64(0), row.text(1));
    if (row.failure()) return unexpected(*row.failure());
  }
  statement.reset();
  return found;
}

}  // namespace

double round_to_tenth(double value) { return std::round(value * 10.0) / 10.0; }

// The 128-bit sum is divided as a double: ranks 1, 2 and 2 give 5/3 = 1.666…, which rounds to 1.7.
std::optional<double> RankMean::rounded() const {
  if (count_ == 0) return std::nullopt;
  return round_to_tenth(static_cast<double>(sum_) / static_cast<double>(count_));
}

Result<records::RankSummary> summarize_ranks(store::Connection& connection,
                                             std::int64_t workspace_id, std::int64_t period_days,
                                             const util::Clock& clock) {
  auto reader = CheckReader::open(connection, workspace_id);
  if (!reader) return unexpected(std::move(reader).error());
  // No ORDER BY: the keywords are taken in the order the database gives them, and that
  // order decides ties between equal movements.
  auto keywords = connection.query(
      "SELECT id, keyword FROM keywords WHERE workspace_id = ?1",
      [](const store::Row& row) { return std::pair(row.int64(0), row.text(1)); }, workspace_id);
  if (!keywords) return unexpected(std::move(keywords).error());

  auto at_cutoff = connection.prepare(
      "SELECT id, completed_at FROM checks WHERE keyword_id = ?1 AND status = 'done' "
      "AND completed_at <= ?2 ORDER BY completed_at DESC LIMIT 1");
  if (!at_cutoff) return unexpected(std::move(at_cutoff).error());
  auto oldest_other = connection.prepare(
      "SELECT id, completed_at FROM checks WHERE keyword_id = ?1 AND status = 'done' "
      "AND id != ?2 ORDER BY completed_at ASC LIMIT 1");
  if (!oldest_other) return unexpected(std::move(oldest_other).error());

  records::RankSummary summary;
  summary.keywords = keywords->size();
  const auto now = clock.now();
  const std::string cutoff = util::format_rfc3339(now - std::chrono::seconds(period_days * 86400));
  RankMean mean;
  std::optional<std::string> earliest_baseline;
  std::vector<Move> moves;

  for (const auto& [keyword_id, keyword] : *keywords) {
    auto latest = last_done_checks(connection, keyword_id, 1);
    if (!latest) return unexpected(std::move(latest).error());
    // A keyword without a done check counts toward keywords but not toward checked.
    if (latest->empty()) continue;
    const auto& [latest_id, latest_at] = latest->front();
    ++summary.checked;

    auto after = reader->marks(keyword_id, latest_id, latest_at, Need::All);
    if (!after) return unexpected(std::move(after).error());
    // Equal ranks do not count as the competitor being ahead; an unranked own video does.
    if (after->competitor_rank &&
        (!after->own_rank || *after->competitor_rank < *after->own_rank)) {
      ++summary.competitor_ahead;
    }
    if (after->own_rank) {
      const std::int64_t rank = *after->own_rank;
      ++summary.ranking;
      mean.add(rank);
      // Zero and negative ranks, which are kept as the reply gives them, also count in both the
      // top 3 and the top 10.
      if (rank < 4) ++summary.top3;
      if (rank < 11) ++summary.top10;
    }

    // Both candidates are read, so that a check that cannot be read fails the summary
    // whichever of them is taken.
    auto baseline = candidate(*at_cutoff, keyword_id, cutoff);
    if (!baseline) return unexpected(std::move(baseline).error());
    auto oldest = candidate(*oldest_other, keyword_id, latest_id);
    if (!oldest) return unexpected(std::move(oldest).error());
    if (!*baseline) baseline = std::move(oldest);
    if (!*baseline) continue;
    const auto& [baseline_id, baseline_at] = **baseline;
    // If the latest check lies at or before the cutoff, the first statement returns that check (or
    // one with the same time), and the keyword is skipped because it has no change within the
    // period.
    if (!(baseline_at < latest_at)) continue;
    if (!earliest_baseline || baseline_at < *earliest_baseline) earliest_baseline = baseline_at;

    auto before = reader->marks(keyword_id, baseline_id, baseline_at, Need::Own);
    if (!before) return unexpected(std::move(before).error());
    // An absent own rank stands for one place past the latest results, and never less than 21.
    // With 50 results it is 51, so a move from rank 5 to unranked gives 5 - 51 = -46, a decline.
    const std::int64_t absent =
        std::max<std::int64_t>(21, static_cast<std::int64_t>(after->result_count) + 1);
    const WideRank change =
        WideRank{before->own_rank.value_or(absent)} - after->own_rank.value_or(absent);
    if (change == 0) continue;
    (change > 0 ? summary.improved : summary.declined) += 1;
    moves.push_back(
        Move{change, records::Movement{keyword_id, keyword, before->own_rank, after->own_rank}});
  }
  reader->flush();

  summary.avg_rank = mean.rounded();
  if (earliest_baseline) {
    if (auto time = util::parse_rfc3339(*earliest_baseline)) {
      // Whole seconds apart, taken from the whole seconds and the fractions apart: two
      // times of the clock's reach may lie further apart than its nanoseconds hold.
      using std::chrono::floor;
      const auto current = clock.now();
      const auto current_whole = floor<std::chrono::seconds>(current);
      const auto time_whole = floor<std::chrono::seconds>(*time);
      std::int64_t seconds = (current_whole - time_whole).count();
      // 10.2 s minus 3.7 s gives 7 whole seconds, and the smaller fraction lowers that to 6, which
      // is the true 6.5 floored.
      if (current - current_whole < *time - time_whole) --seconds;
      const std::int64_t days = seconds / 86400;
      // Spans under two days report 1, including a zero or negative span; 3.9 days reports 3. If
      // the baseline time does not parse, compared_days is not set here.
      summary.compared_days = days < 2 ? 1 : days;
    }
  }

  // The sort is stable, so equal changes keep keyword order. Losers are read from the back of the
  // list. For changes 8, 3, -2 and -40, the winners are 8 and 3 and the losers are -40 and -2.
  std::stable_sort(moves.begin(), moves.end(),
                   [](const Move& a, const Move& b) { return a.change > b.change; });
  for (auto move = moves.begin(); move != moves.end() && summary.winners.size() < 3; ++move) {
    if (move->change > 0) summary.winners.push_back(move->movement);
  }
  for (auto move = moves.rbegin(); move != moves.rend() && summary.losers.size() < 3; ++move) {
    if (move->change < 0) summary.losers.push_back(move->movement);
  }
  return summary;
}

}  // namespace korvanta::rank
