/*
 * Rebuilds cached marks on one background thread. The constructor starts run, which waits on wake_
 * until a request, kept marks or a stop arrives. Kept marks are written first; a requested pass
 * then walks every workspace in id order, taking the Db lock for one rebuild_marks_slice at a time
 * and sleeping between slices. mutex_ guards requested_, kept_, busy_ and stopping_, and idle_
 * wakes wait_idle when nothing is left to do. A new request or a stop is seen between slices and
 * ends the pass, and a request starts the pass over from the first workspace.
 */
#include "korvanta/rank/rebuild.hpp"

#include <iterator>
#include <tuple>
#include <utility>
#include <vector>

#include "korvanta/rank/marks.hpp"
#include "korvanta/store/migrations.hpp"

namespace korvanta::rank {

namespace {

// The pause between two slices, in which the commands take the lock first.
constexpr auto kBetweenSlices = std::chrono::milliseconds(2);

}  // namespace

Result<std::optional<std::int64_t>> rebuild_marks_slice(store::Connection& connection,
                                                        std::int64_t workspace_id,
                                                        std::int64_t before, std::size_t worked_out,
                                                        std::int64_t looked_at) {
  auto reader = CheckReader::open(connection, workspace_id);
  if (!reader) return unexpected(std::move(reader).error());
  auto digests = DigestWriter::open(connection);
  if (!digests) return unexpected(std::move(digests).error());
  auto checks = connection.query(
      "SELECT c.id, c.keyword_id, c.completed_at FROM checks c "
      "JOIN keywords k ON k.id = c.keyword_id "
      "WHERE k.workspace_id = ?1 AND c.status = 'done' AND c.completed_at IS NOT NULL "
      "AND c.id < ?2 ORDER BY c.id DESC LIMIT ?3",
      [](const store::Row& row) { return std::tuple(row.int64(0), row.int64(1), row.text(2)); },
      workspace_id, before, looked_at);
  if (!checks) return unexpected(std::move(checks).error());
  if (checks->empty()) return std::optional<std::int64_t>();
  // The loop runs at least once on a non-empty list, and every path that reaches the return sets
  // last, so the initial value is always replaced.
  std::int64_t last = before;
  std::size_t digested = 0;
  for (const auto& [check_id, keyword_id, completed_at] : *checks) {
    // A check without its digest gets it first, from its results; its marks then come
    // from the digest, as they will after every later change.
    auto has_digest = digests->has(check_id, completed_at);
    if (!has_digest) return unexpected(std::move(has_digest).error());
    if (!*has_digest) {
      if (auto written = digests->write(check_id, completed_at); !written) {
        return unexpected(std::move(written).error());
      }
      ++digested;
    }
    if (auto marks = reader->marks(keyword_id, check_id, completed_at, Need::All); !marks) {
      return unexpected(std::move(marks).error());
    }
    last = check_id;
    // With worked_out 64, the slice stops after 64 digests are written or once reader->queued()
    // reaches 64 × 16 = 1024, whichever comes first; otherwise it covers all rows looked at. last
    // is set before the break, so the next slice starts below this check.
    if (digested >= worked_out || reader->queued() >= worked_out * kFromDigestShare) break;
  }
  // flush runs only when the loop finishes or breaks; an error returns before it.
  reader->flush();
  return std::optional<std::int64_t>(last);
}

// thread_ is declared last, so every other member is initialised before the thread starts running
// run.
MarksRebuild::MarksRebuild(store::Db& db) : db_(db), thread_([this] { run(); }) {}

MarksRebuild::~MarksRebuild() {
  {
    std::lock_guard lock(mutex_);
    // stopping_ is set under the mutex, so run cannot miss it between checking its condition and
    // waiting; a pass in progress sees it through interrupted between slices.
    stopping_ = true;
    wake_.notify_all();
  }
  thread_.join();
}

void MarksRebuild::request() {
  std::lock_guard lock(mutex_);
  requested_ = true;
  wake_.notify_all();
}

void MarksRebuild::keep(std::vector<WorkedOutMarks> marks) {
  if (marks.empty()) return;
  std::lock_guard lock(mutex_);
  // An empty kept_ takes the whole vector instead of moving it over element by element.
  if (kept_.empty()) {
    kept_ = std::move(marks);
  } else {
    kept_.insert(kept_.end(), std::make_move_iterator(marks.begin()),
                 std::make_move_iterator(marks.end()));
  }
  wake_.notify_all();
}

bool MarksRebuild::wait_idle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // stopping_ also counts as idle, so a waiter is released at shutdown.
  return idle_.wait_for(lock, timeout,
                        [this] { return stopping_ || (!requested_ && !busy_ && kept_.empty()); });
}

void MarksRebuild::save_kept() {
  std::vector<WorkedOutMarks> marks;
  {
    std::lock_guard lock(mutex_);
    // kept_ is swapped out under the lock and written without holding it, so keep can add more
    // marks while the write is under way.
    marks = std::exchange(kept_, {});
  }
  save_marks(db_, marks);
}

void MarksRebuild::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || requested_ || !kept_.empty(); });
    if (stopping_) break;
    busy_ = true;
    if (!kept_.empty()) {
      lock.unlock();
      save_kept();
      lock.lock();
    }
    if (requested_) {
      // requested_ is cleared before the pass, so a request that arrives during the pass sets it
      // again, makes interrupted true, and the loop then runs a fresh pass.
      requested_ = false;
      lock.unlock();
      (void)pass();
      lock.lock();
    }
    busy_ = false;
    // idle_ is notified only when no request or kept marks arrived during the work; otherwise the
    // loop goes round again.
    if (!requested_ && kept_.empty()) idle_.notify_all();
  }
  busy_ = false;
  idle_.notify_all();
}

bool MarksRebuild::pass() {
  const auto interrupted = [this] {
    std::lock_guard lock(mutex_);
    return stopping_ || requested_;
  };
  const auto kept = [this] {
    std::lock_guard lock(mutex_);
    return !kept_.empty();
  };
  std::vector<std::int64_t> workspaces;
  {
    auto guard = store::lock_db(db_);
    // A failed lock, schema check or workspace list ends the pass with false, with nothing
    // rebuilt.
    if (!guard) return false;
    if (!store::ensure_read_schema(**guard)) return false;
    auto ids = (*guard)->query("SELECT id FROM workspaces ORDER BY id", store::first_int64);
    if (!ids) return false;
    workspaces = std::move(*ids);
  }
  for (const std::int64_t workspace_id : workspaces) {
    std::int64_t before = kRebuildFromNewest;
    while (true) {
      if (interrupted()) return false;
      // What a read worked out goes in first: it is the same work, done already.
      if (kept()) save_kept();
      std::optional<std::int64_t> last;
      {
        auto guard = store::lock_db(db_);
        if (!guard) return false;
        auto slice = rebuild_marks_slice(**guard, workspace_id, before);
        if (!slice) break;  // a workspace deleted meanwhile, or a failed read: the next one
        last = *slice;
      }
      // No check is left in this workspace, so the pass moves on to the next one.
      if (!last) break;
      // The next slice starts below the last id looked at, so the walk goes from newest to oldest
      // without looking at any check twice.
      before = *last;
      std::this_thread::sleep_for(kBetweenSlices);
      // A read that the page waits for has helpers at work: it gets the cores first.
      while (helpers_at_work() && !interrupted()) std::this_thread::sleep_for(kBetweenSlices);
    }
  }
  return true;
}

}  // namespace korvanta::rank
