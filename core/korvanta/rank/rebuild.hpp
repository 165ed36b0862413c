#pragma once

// Rebuilds the cache of marks in the background after a change that makes cached marks
// stale (an own video or competitor added or removed, the channel link changed, a backup
// restored), or when a file comes without them. It works a slice of checks per taking of
// the Db lock, so no command waits long behind it. Reads never wait for it: until it is
// through, a read works out the marks it needs itself, so every answer is right meanwhile.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "korvanta/error.hpp"
#include "korvanta/rank/marks.hpp"
#include "korvanta/store/db.hpp"
#include "korvanta/store/shared_db.hpp"

namespace korvanta::rank {

// Per slice: at most this many checks have their results read for their digest, or this
// many times as many have their marks worked out from digests, of at most this many looked
// at (a check whose cached marks are current costs one lookup).
inline constexpr std::size_t kRebuildWorkedOut = 64;
inline constexpr std::size_t kFromDigestShare = 16;
inline constexpr std::int64_t kRebuildLookedAt = 4096;
// The `before` of a workspace's first slice.
inline constexpr std::int64_t kRebuildFromNewest = std::numeric_limits<std::int64_t>::max();

// One slice: the done checks of the workspace with an id below `before`, newest first
// (the ones the page reads most: the latest checks and the recent days), get their
// digest where it is missing and current marks in the cache (those already current are
// left as they are) until `worked_out` digests had to be written, `worked_out` times
// `kFromDigestShare` marks worked out, or `looked_at` checks looked at. Answers the last
// id looked at, or none when no check is left. The caller holds the lock.
Result<std::optional<std::int64_t>> rebuild_marks_slice(store::Connection& connection,
                                                        std::int64_t workspace_id,
                                                        std::int64_t before,
                                                        std::size_t worked_out = kRebuildWorkedOut,
                                                        std::int64_t looked_at = kRebuildLookedAt);

class MarksRebuild {
 public:
  explicit MarksRebuild(store::Db& db);
  MarksRebuild(const MarksRebuild&) = delete;
  MarksRebuild& operator=(const MarksRebuild&) = delete;
  // Stops after the slice in progress and joins the thread.
  ~MarksRebuild();

  // Starts a rebuild of every workspace, or starts the one under way over again.
  void request();

  // Keeps marks that a read worked out, on this thread and before the next slice, so that
  // the read answers without waiting for the writes.
  void keep(std::vector<WorkedOutMarks> marks);

  // Returns true once no rebuild is asked for or running and every kept mark is written,
  // false when `timeout` passes.
  bool wait_idle(std::chrono::milliseconds timeout);

 private:
  void run();
  // One pass over every workspace; false when stopped or asked to start over.
  bool pass();
  // Writes the marks kept so far.
  void save_kept();

  store::Db& db_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  bool requested_ = false;
  std::vector<WorkedOutMarks> kept_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace korvanta::rank
