#include "korvanta/rank/visibility.hpp"

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "korvanta/rank/marks.hpp"
#include "korvanta/rank/summary.hpp"
#include "korvanta/util/rfc3339.hpp"

namespace korvanta::rank {

namespace {

// The day of a check: the UTC date that its completion time starts with.
std::string_view day_of(std::string_view completed_at) { return completed_at.substr(0, 10); }

// A done check as the chart sees it: its day and its own rank.
struct Entry {
  std::string day;
  std::optional<std::int64_t> own_rank;
};

}  // namespace

Result<std::vector<records::VisibilityDay>> visibility_by_day(store::Connection& connection,
                                                              std::int64_t workspace_id,
                                                              std::int64_t days,
                                                              const util::Clock& clock,
                                                              store::Db* helpers_db) {
  auto reader = CheckReader::open(connection, workspace_id);
  if (!reader) return unexpected(std::move(reader).error());
  auto keyword_ids = connection.query("SELECT id FROM keywords WHERE workspace_id = ?1",
                                      store::first_int64, workspace_id);
  if (!keyword_ids) return unexpected(std::move(keyword_ids).error());

  // A done check without a completion time cannot be placed on any day; reading one
  // fails the whole chart with the error that reading the full history gives (the time
  // read as the second column of the check).
  auto undated = connection.query_optional(
      "SELECT c.id, c.completed_at FROM checks c JOIN keywords k ON k.id = c.keyword_id "
      "WHERE k.workspace_id = ?1 AND c.status = 'done' AND c.completed_at IS NULL LIMIT 1",
      [](const store::Row& row) { return row.text(1); }, workspace_id);
  if (!undated) return unexpected(std::move(undated).error());

  std::vector<records::VisibilityDay> out;
  if (days <= 0) return out;

  using namespace std::chrono;
  const sys_days today = floor<std::chrono::days>(clock.now());
  const sys_days first_day = today - std::chrono::days(days - 1);
  const std::string first_text = util::format_utc_date(first_day);

  // Per keyword, oldest first (ties in time by id, as the history lists them): the
  // newest done check dated before the window, then every one inside it.
  auto before = connection.prepare(
      "SELECT id, completed_at FROM checks WHERE keyword_id = ?1 AND status = 'done' "
      "AND completed_at < ?2 ORDER BY completed_at DESC, id DESC LIMIT 1");
  if (!before) return unexpected(std::move(before).error());

  std::vector<std::vector<Entry>> histories;
  histories.reserve(keyword_ids->size());
  for (std::size_t k = 0; k < keyword_ids->size(); ++k) {
    const std::int64_t keyword_id = (*keyword_ids)[k];
    if (k == 1) {
      reader->work_ahead_if_worth_it(helpers_db, std::span(*keyword_ids).subspan(1), first_text);
    }
    std::vector<Entry> entries;
    before->reset();
    if (auto bound = before->bind_all(keyword_id, first_text); !bound) {
      return unexpected(std::move(bound).error());
    }
    auto has_row = before->step();
    if (!has_row) return unexpected(std::move(has_row).error());
    if (*has_row) {
      const store::Row row = before->row();
      const std::int64_t id = row.int64(0);
      const std::string completed_at = row.text(1);
      if (row.failure()) return unexpected(*row.failure());
      before->reset();
      auto marks = reader->marks(keyword_id, id, completed_at, Need::Own);
      if (!marks) return unexpected(std::move(marks).error());
      entries.push_back(Entry{std::string(day_of(completed_at)), marks->own_rank});
    }
    before->reset();
    auto swept =
        reader->sweep(keyword_id, first_text, Need::Own,
                      [&](std::string_view completed_at, const CheckMarks& marks) {
                        entries.push_back(Entry{std::string(day_of(completed_at)), marks.own_rank});
                      });
    if (!swept) return unexpected(std::move(swept).error());
    histories.push_back(std::move(entries));
  }
  reader->flush();

  // One forward sweep per keyword: on each day its state is that of its last check dated
  // on or before the day.
  std::vector<std::size_t> next(histories.size(), 0);
  for (sys_days day = first_day; day <= today; day += std::chrono::days(1)) {
    const std::string text = util::format_utc_date(day);
    records::VisibilityDay point;
    point.date = text;
    RankMean mean;
    for (std::size_t k = 0; k < histories.size(); ++k) {
      const auto& checks = histories[k];
      std::size_t& n = next[k];
      while (n < checks.size() && checks[n].day <= text) ++n;
      if (n == 0) continue;
      const auto& own_rank = checks[n - 1].own_rank;
      ++point.checked;
      if (own_rank) {
        ++point.ranking;
        mean.add(*own_rank);
        if (*own_rank < 11) ++point.top10;
      }
    }
    if (point.checked == 0) continue;
    point.avg_rank = mean.rounded();
    out.push_back(std::move(point));
  }
  return out;
}

}  // namespace korvanta::rank
