/*
 * Builds the per-keyword read models from the checks and check_items tables. The newest done
 * checks of a keyword are found by completed_at, and their own and competitor ranks come from a
 * CheckReader opened for the keyword's workspace, through its marks and leaders. The newest check
 * of a detail is the exception: its results are read and marked in full through check_items_for.
 * Each loader opens its reader before reading and calls the reader's flush only when every step
 * succeeded; any error returns at once, with the error of the step that failed.
 */
#include "korvanta/rank/overview.hpp"

#include <algorithm>

#include "korvanta/rank/marks.hpp"

namespace korvanta::rank {

// Ordered newest first by completed_at, so front() is the latest done check; with a limit of 2 the
// list holds the latest check and the one before it, and kNoLimit reads them all.
Result<std::vector<std::pair<std::int64_t, std::string>>> last_done_checks(
    store::Connection& connection, std::int64_t keyword_id, std::int64_t limit) {
  return connection.query(
      "SELECT id, completed_at FROM checks WHERE keyword_id = ?1 AND status = 'done' "
      "ORDER BY completed_at DESC LIMIT ?2",
      [](const store::Row& row) { return std::pair(row.int64(0), row.text(1)); }, keyword_id,
      limit);
}

Result<std::int64_t> keyword_workspace(store::Connection& connection, std::int64_t keyword_id) {
  return connection.query_one("SELECT workspace_id FROM keywords WHERE id = ?1", store::first_int64,
                              keyword_id);
}

Result<std::vector<records::KeywordOverview>> load_keyword_overview(store::Connection& connection,
                                                                    std::int64_t workspace_id) {
  // The reader is opened before any keyword is read, so every keyword of the workspace is marked
  // by this one reader; if it fails to open, the call ends before the keyword query runs.
  auto reader = CheckReader::open(connection, workspace_id);
  if (!reader) return unexpected(std::move(reader).error());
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
  if (!rows) return unexpected(std::move(rows).error());

  // Both statements are prepared once, before the loop, and are rebound for each keyword rather
  // than prepared again.
  auto pending = connection.prepare(
      "SELECT EXISTS(SELECT 1 FROM checks WHERE keyword_id = ?1 AND status = 'pending')");
  if (!pending) return unexpected(std::move(pending).error());
  auto last = connection.prepare(
      "SELECT status, error FROM checks WHERE keyword_id = ?1 ORDER BY id DESC LIMIT 1");
  if (!last) return unexpected(std::move(last).error());

  for (auto& overview : *rows) {
    auto checks = last_done_checks(connection, overview.id, 2);
    if (!checks) return unexpected(std::move(checks).error());
    // A keyword with no done check keeps the default overview: no ranks, no titles and no
    // last_checked_at.
    if (!checks->empty()) {
      const auto& [newest_id, newest_at] = checks->front();
      // The newest check needs all marks, because both leaders are found from it; the previous
      // check below needs only the own rank, so it asks for Need::Own.
      auto marks = reader->marks(overview.id, newest_id, newest_at, Need::All);
      if (!marks) return unexpected(std::move(marks).error());
      auto leaders = reader->leaders(newest_id, *marks);
      if (!leaders) return unexpected(std::move(leaders).error());
      if (leaders->own) {
        overview.own_rank = leaders->own->rank;
        overview.own_title = leaders->own->title;
      }
      if (leaders->competitor) {
        overview.competitor_rank = leaders->competitor->rank;
        overview.competitor_title = leaders->competitor->title;
        overview.competitor_channel = leaders->competitor->channel_name;
      }
      overview.last_checked_at = newest_at;
    }
    // has_prev is set only when two done checks exist. With exactly one, prev_own_rank stays unset
    // and has_prev stays false, even when the latest check has an own rank.
    if (checks->size() == 2) {
      const auto& [prev_id, prev_at] = (*checks)[1];
      auto marks = reader->marks(overview.id, prev_id, prev_at, Need::Own);
      if (!marks) return unexpected(std::move(marks).error());
      overview.prev_own_rank = marks->own_rank;
      overview.has_prev = true;
    }

    // The statement is reset before binding because it was stepped for the previous keyword; the
    // reset after reading means no statement is left in the middle of a result between keywords.
    pending->reset();
    if (auto bound = pending->bind(1, overview.id); !bound) {
      return unexpected(std::move(bound).error());
    }
    auto has_row = pending->step();
    if (!has_row) return unexpected(std::move(has_row).error());
    // EXISTS yields one row, but a missing row is still read as not pending.
    overview.pending = *has_row && pending->row().boolean(0);
    pending->reset();

    last->reset();
    if (auto bound = last->bind(1, overview.id); !bound)
      return unexpected(std::move(bound).error());
    has_row = last->step();
    if (!has_row) return unexpected(std::move(has_row).error());
    // Only the check with the highest id counts, and its error is kept only when its status is
    // 'failed'. So a failed check followed by a newer pending or done check shows no error.
    if (*has_row) {
      const store::Row row = last->row();
      const std::string status = row.text(0);
      auto error = row.optional_text(1);
      // Any failure recorded by the two column reads is checked before the error text is used.
      if (row.failure()) return unexpected(*row.failure());
      if (status == "failed") overview.last_error = std::move(error);
    }
    last->reset();
  }
  reader->flush();
  return rows;
}

Result<records::KeywordDetail> load_keyword_detail(store::Connection& connection,
                                                   std::int64_t keyword_id) {
  // The keyword's workspace is looked up first, so an unknown keyword fails here, before a reader
  // is opened.
  auto workspace_id = keyword_workspace(connection, keyword_id);
  if (!workspace_id) return unexpected(std::move(workspace_id).error());
  auto reader = CheckReader::open(connection, *workspace_id);
  if (!reader) return unexpected(std::move(reader).error());
  auto checks = last_done_checks(connection, keyword_id, 90);
  if (!checks) return unexpected(std::move(checks).error());

  records::KeywordDetail detail;
  for (const auto& [id, completed_at] : *checks) {
    records::HistoryPoint point;
    point.checked_at = completed_at;
    // The first point is the newest check, since checks come newest first. Its results are read in
    // full and marked with the reader's marker, and its ranks are the first own result and the
    // first competitor result in rank order. Older points take their ranks from the reader's
    // marks.
    if (detail.history.empty()) {
      auto latest = check_items_for(connection, id, reader->marker());
      if (!latest) return unexpected(std::move(latest).error());
      for (const auto& result : *latest) {
        if (result.is_own && !point.own_rank) point.own_rank = result.rank;
        if (result.is_competitor && !point.competitor_rank) point.competitor_rank = result.rank;
      }
      detail.latest = std::move(*latest);
    } else {
      auto marks = reader->marks(keyword_id, id, completed_at, Need::All);
      if (!marks) return unexpected(std::move(marks).error());
      point.own_rank = marks->own_rank;
      point.competitor_rank = marks->competitor_rank;
    }
    detail.history.push_back(std::move(point));
  }
  // The history was built newest first; reversing it makes it oldest first, so checks 9, 8, 7
  // become 7, 8, 9. latest stays the results of the newest check.
  std::reverse(detail.history.begin(), detail.history.end());
  reader->flush();
  return detail;
}

Result<std::vector<CheckHistoryRow>> load_check_history(CheckReader& reader,
                                                        std::int64_t keyword_id) {
  // The marks come from the cache in one sweep of the keyword's history; of each check's
  // results only the two leaders are read, after the sweep.
  struct Done {
    std::int64_t id;
    std::string completed_at;
    CheckMarks marks;
  };
  std::vector<Done> done;
  auto swept = reader.sweep(
      keyword_id, "", Need::All,
      [&done](std::int64_t id, std::string_view completed_at, const CheckMarks& marks) {
        // The view is copied into a string, because done outlives the callback that receives it.
        done.push_back(Done{id, std::string(completed_at), marks});
      });
  if (!swept) return unexpected(std::move(swept).error());

  std::vector<CheckHistoryRow> rows;
  rows.reserve(done.size());
  // Each check is taken by non-const reference so that completed_at and the leaders can be moved
  // into the row instead of copied.
  for (auto& check : done) {
    auto leaders = reader.leaders(check.id, check.marks);
    if (!leaders) return unexpected(std::move(leaders).error());
    rows.push_back(CheckHistoryRow{std::move(check.completed_at), std::move(leaders->own),
                                   std::move(leaders->competitor), leaders->result_count});
  }
  return rows;
}

Result<std::vector<CheckHistoryRow>> load_check_history(store::Connection& connection,
                                                        std::int64_t keyword_id) {
  auto workspace_id = keyword_workspace(connection, keyword_id);
  if (!workspace_id) return unexpected(std::move(workspace_id).error());
  auto reader = CheckReader::open(connection, *workspace_id);
  if (!reader) return unexpected(std::move(reader).error());
  auto rows = load_check_history(*reader, keyword_id);
  // The reader is flushed only when the history was read; on an error, that error is returned and
  // nothing is flushed.
  if (rows) reader->flush();
  return rows;
}

}  // namespace korvanta::rank
