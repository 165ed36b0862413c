#include "korvanta/rank/rebuild.hpp"

#include <tuple>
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
  auto checks = connection.query(
      "SELECT c.id, c.keyword_id, c.completed_at FROM checks c "
      "JOIN keywords k ON k.id = c.keyword_id "
      "WHERE k.workspace_id = ?1 AND c.status = 'done' AND c.completed_at IS NOT NULL "
      "AND c.id < ?2 ORDER BY c.id DESC LIMIT ?3",
      [](const store::Row& row) { return std::tuple(row.int64(0), row.int64(1), row.text(2)); },
      workspace_id, before, looked_at);
  if (!checks) return unexpected(std::move(checks).error());
  if (checks->empty()) return std::optional<std::int64_t>();
  std::int64_t last = before;
  for (const auto& [check_id, keyword_id, completed_at] : *checks) {
    if (auto marks = reader->marks(keyword_id, check_id, completed_at, Need::All); !marks) {
      return unexpected(std::move(marks).error());
    }
    last = check_id;
    if (reader->queued() >= worked_out) break;
  }
  reader->flush();
  return std::optional<std::int64_t>(last);
}

MarksRebuild::MarksRebuild(store::Db& db) : db_(db), thread_([this] { run(); }) {}

MarksRebuild::~MarksRebuild() {
  {
    std::lock_guard lock(mutex_);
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

bool MarksRebuild::wait_idle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, timeout, [this] { return stopping_ || (!requested_ && !busy_); });
}

void MarksRebuild::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || requested_; });
    if (stopping_) break;
    requested_ = false;
    busy_ = true;
    lock.unlock();
    (void)pass();
    lock.lock();
    busy_ = false;
    if (!requested_) idle_.notify_all();
  }
  busy_ = false;
  idle_.notify_all();
}

bool MarksRebuild::pass() {
  const auto interrupted = [this] {
    std::lock_guard lock(mutex_);
    return stopping_ || requested_;
  };
  std::vector<std::int64_t> workspaces;
  {
    auto guard = store::lock_db(db_);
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
      std::optional<std::int64_t> last;
      {
        auto guard = store::lock_db(db_);
        if (!guard) return false;
        auto slice = rebuild_marks_slice(**guard, workspace_id, before);
        if (!slice) break;  // a workspace deleted meanwhile, or a failed read: the next one
        last = *slice;
      }
      if (!last) break;
      before = *last;
      std::this_thread::sleep_for(kBetweenSlices);
    }
  }
  return true;
}

}  // namespace korvanta::rank
