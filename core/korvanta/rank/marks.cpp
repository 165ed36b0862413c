#include "korvanta/rank/marks.hpp"

#include "korvanta/store/migrations.hpp"

namespace korvanta::rank {

namespace {

std::optional<CheckMarks> cached_from_row(const store::Row& row, int first) {
  if (row.is_null(first)) return std::nullopt;
  CheckMarks marks;
  marks.result_count = static_cast<std::uint64_t>(row.int64(first));
  marks.own_rank = row.optional_int64(first + 1);
  marks.competitor_rank = row.optional_int64(first + 2);
  return marks;
}

}  // namespace

std::string cached_marks_join(int fingerprint_parameter) {
  const std::string p = "?" + std::to_string(fingerprint_parameter);
  return " LEFT JOIN check_marks m ON m.check_id = c.id AND m.context = " + p +
         " AND m.completed_at = c.completed_at";
}

DatedCheck dated_check_from_row(const store::Row& row) {
  return DatedCheck{row.int64(0), row.text(1), cached_from_row(row, 2)};
}

Result<CheckReader> CheckReader::open(store::Connection& connection, std::int64_t workspace_id) {
  if (auto ensured = store::ensure_read_schema(connection); !ensured) {
    return unexpected(std::move(ensured).error());
  }
  auto context = ownership_context(connection, workspace_id);
  if (!context) return unexpected(std::move(context).error());
  CheckReader reader(connection, Marker(std::move(*context)));

  auto items = connection.prepare(
      "SELECT rank, video_id, title, channel_name, channel_id, channel_url, views_count "
      "FROM check_items WHERE check_id = ?1 ORDER BY rank");
  if (!items) return unexpected(std::move(items).error());
  reader.items_ = std::move(*items);
  auto count = connection.prepare("SELECT COUNT(*) FROM check_items WHERE check_id = ?1");
  if (!count) return unexpected(std::move(count).error());
  reader.count_ = std::move(*count);
  auto cached = connection.prepare(
      "SELECT result_count, own_rank, competitor_rank FROM check_marks "
      "WHERE check_id = ?1 AND context = ?2 AND completed_at = ?3");
  if (!cached) return unexpected(std::move(cached).error());
  reader.cached_ = std::move(*cached);
  return reader;
}

Result<CheckLeaders> CheckReader::leaders(std::int64_t check_id, bool with_count) {
  CheckLeaders leaders;
  items_.reset();
  if (auto bound = items_.bind(1, check_id); !bound) return unexpected(std::move(bound).error());
  bool read_all = false;
  std::uint64_t read = 0;
  while (!(leaders.own && leaders.competitor)) {
    auto has_row = items_.step();
    if (!has_row) return unexpected(std::move(has_row).error());
    if (!*has_row) {
      read_all = true;
      break;
    }
    const store::Row row = items_.row();
    records::RankedResult result = result_from_row(row);
    if (row.failure()) return unexpected(*row.failure());
    ++read;
    marker_.mark(result);
    if (result.is_own && !leaders.own)
      leaders.own = std::move(result);
    else if (result.is_competitor && !leaders.competitor)
      leaders.competitor = std::move(result);
  }
  items_.reset();
  if (read_all) {
    leaders.result_count = read;
  } else if (with_count) {
    count_.reset();
    if (auto bound = count_.bind(1, check_id); !bound) return unexpected(std::move(bound).error());
    auto has_row = count_.step();
    if (!has_row) return unexpected(std::move(has_row).error());
    leaders.result_count = *has_row ? static_cast<std::uint64_t>(count_.row().int64(0)) : 0;
    count_.reset();
  }
  return leaders;
}

Result<CheckMarks> CheckReader::work_out(std::int64_t check_id, std::string_view completed_at) {
  auto found = leaders(check_id, true);
  if (!found) return unexpected(std::move(found).error());
  CheckMarks marks;
  marks.result_count = found->result_count;
  if (found->own) marks.own_rank = found->own->rank;
  if (found->competitor) marks.competitor_rank = found->competitor->rank;
  queued_.push_back({DatedCheck{check_id, std::string(completed_at), std::nullopt}, marks});
  return marks;
}

Result<CheckMarks> CheckReader::marks(std::int64_t check_id, std::string_view completed_at) {
  cached_.reset();
  if (auto bound = cached_.bind_all(check_id, fingerprint(), completed_at); !bound) {
    return unexpected(std::move(bound).error());
  }
  auto has_row = cached_.step();
  if (!has_row) return unexpected(std::move(has_row).error());
  if (*has_row) {
    const store::Row row = cached_.row();
    auto marks = cached_from_row(row, 0);
    if (row.failure()) return unexpected(*row.failure());
    cached_.reset();
    if (marks) return *marks;
  }
  cached_.reset();
  return work_out(check_id, completed_at);
}

Result<void> CheckReader::complete(std::vector<DatedCheck>& checks) {
  for (auto& check : checks) {
    if (check.marks) continue;
    auto marks = work_out(check.id, check.completed_at);
    if (!marks) return unexpected(std::move(marks).error());
    check.marks = *marks;
  }
  return {};
}

void CheckReader::flush() {
  if (queued_.empty()) return;
  auto queued = std::move(queued_);
  queued_.clear();
  if (!connection_->execute_batch("SAVEPOINT check_marks")) return;
  auto insert = connection_->prepare(
      "INSERT OR REPLACE INTO check_marks "
      "(check_id, context, completed_at, result_count, own_rank, competitor_rank) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  bool written = static_cast<bool>(insert);
  for (const auto& [check, marks] : queued) {
    if (!written) break;
    insert->reset();
    written = insert->bind_all(check.id, fingerprint(), check.completed_at, marks.result_count,
                               marks.own_rank, marks.competitor_rank) &&
              insert->run();
  }
  if (insert) *insert = store::Statement();
  if (!written) (void)connection_->execute_batch("ROLLBACK TO check_marks");
  (void)connection_->execute_batch("RELEASE check_marks");
}

}  // namespace korvanta::rank
