#include "korvanta/rank/visibility.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "korvanta/rank/marks.hpp"
#include "korvanta/rank/summary.hpp"
#include "korvanta/util/rfc3339.hpp"

namespace korvanta::rank {

namespace {

// The day of a check: the UTC date that its completion time starts with.
std::string_view day_of(std::string_view completed_at) { return completed_at.substr(0, 10); }

}  // namespace

Result<std::vector<records::VisibilityDay>> visibility_by_day(store::Connection& connection,
                                                              std::int64_t workspace_id,
                                                              std::int64_t days,
                                                              const util::Clock& clock) {
  auto reader = CheckReader::open(connection, workspace_id);
  if (!reader) return unexpected(std::move(reader).error());
  auto keyword_ids = connection.query("SELECT id FROM keywords WHERE workspace_id = ?1",
                                      store::first_int64, workspace_id);
  if (!keyword_ids) return unexpected(std::move(keyword_ids).error());

  // A done check without a completion time cannot be placed on any day; reading one
  // fails the whole chart, as reading the full history would.
  auto undated = connection.query_optional(
      "SELECT c.completed_at FROM checks c JOIN keywords k ON k.id = c.keyword_id "
      "WHERE k.workspace_id = ?1 AND c.status = 'done' AND c.completed_at IS NULL LIMIT 1",
      [](const store::Row& row) { return row.text(0); }, workspace_id);
  if (!undated) return unexpected(std::move(undated).error());

  std::vector<records::VisibilityDay> out;
  if (days <= 0) return out;

  using namespace std::chrono;
  const sys_days today = floor<std::chrono::days>(clock.now());
  const sys_days first_day = today - std::chrono::days(days - 1);
  const std::string first_text = util::format_utc_date(first_day);

  // Per keyword: the newest done check dated before the window, then every one inside it,
  // oldest first (ties in time by id, as the history lists them).
  auto before = connection.prepare(
      "SELECT id, completed_at FROM checks WHERE keyword_id = ?1 AND status = 'done' "
      "AND completed_at < ?2 ORDER BY completed_at DESC, id DESC LIMIT 1");
  if (!before) return unexpected(std::move(before).error());
  auto within = connection.prepare(
      "SELECT id, completed_at FROM checks WHERE keyword_id = ?1 AND status = 'done' "
      "AND completed_at >= ?2 ORDER BY completed_at, id");
  if (!within) return unexpected(std::move(within).error());

  const auto read_into = [&](store::Statement& statement, std::int64_t keyword_id,
                             std::vector<DatedCheck>& checks) -> Result<void> {
    statement.reset();
    if (auto bound = statement.bind_all(keyword_id, first_text); !bound) return bound;
    while (true) {
      auto has_row = statement.step();
      if (!has_row) return unexpected(std::move(has_row).error());
      if (!*has_row) break;
      const store::Row row = statement.row();
      checks.push_back(DatedCheck{row.int64(0), row.text(1), std::nullopt});
      if (row.failure()) return unexpected(*row.failure());
    }
    statement.reset();
    return {};
  };

  std::vector<std::vector<DatedCheck>> histories;
  histories.reserve(keyword_ids->size());
  for (const std::int64_t keyword_id : *keyword_ids) {
    std::vector<DatedCheck> checks;
    if (auto read = read_into(*before, keyword_id, checks); !read) {
      return unexpected(std::move(read).error());
    }
    if (auto read = read_into(*within, keyword_id, checks); !read) {
      return unexpected(std::move(read).error());
    }
    if (auto completed = reader->complete(keyword_id, checks); !completed) {
      return unexpected(std::move(completed).error());
    }
    histories.push_back(std::move(checks));
  }
  reader->flush();

  // One forward sweep per keyword: on each day its state is that of its last check dated
  // on or before the day.
  std::vector<std::size_t> next(histories.size(), 0);
  for (sys_days day = first_day; day <= today; day += std::chrono::days(1)) {
    const std::string text = util::format_utc_date(day);
    records::VisibilityDay point;
    point.date = text;
    std::int64_t rank_sum = 0;
    for (std::size_t k = 0; k < histories.size(); ++k) {
      const auto& checks = histories[k];
      std::size_t& n = next[k];
      while (n < checks.size() && day_of(checks[n].completed_at) <= text) ++n;
      if (n == 0) continue;
      const auto& own_rank = checks[n - 1].marks->own_rank;
      ++point.checked;
      if (own_rank) {
        ++point.ranking;
        rank_sum += *own_rank;
        if (*own_rank < 11) ++point.top10;
      }
    }
    if (point.checked == 0) continue;
    if (point.ranking > 0) {
      point.avg_rank =
          round_to_tenth(static_cast<double>(rank_sum) / static_cast<double>(point.ranking));
    }
    out.push_back(std::move(point));
  }
  return out;
}

}  // namespace korvanta::rank
