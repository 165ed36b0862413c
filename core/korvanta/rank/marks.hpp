#pragma once

// What the rank read models need of one done check, read as little as possible:
// - its leaders, the own result and the top competitor result (the first result in rank
//   order marked own, and marked competitor), found by reading its results in rank order
//   only until both have turned up;
// - its marks, the ranks of those two and the number of its results, kept per check in
//   the `check_marks` cache with the fingerprint of the ownership context and the
//   completion time they were worked out for. A row whose fingerprint or time does not
//   match is worked out again, so a change of the workspace's channel, tracked videos or
//   competitors, a re-collected check or a restored backup never reads stale marks; a
//   deleted check takes its row with it. The cache belongs to no writer of checks: it
//   fills itself on read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvanta/error.hpp"
#include "korvanta/rank/ownership.hpp"
#include "korvanta/records/rank.hpp"
#include "korvanta/store/db.hpp"

namespace korvanta::rank {

struct CheckLeaders {
  std::optional<records::RankedResult> own;
  std::optional<records::RankedResult> competitor;
  std::uint64_t result_count = 0;  // only when asked for
};

struct CheckMarks {
  std::optional<std::int64_t> own_rank;
  std::optional<std::int64_t> competitor_rank;
  std::uint64_t result_count = 0;
  friend bool operator==(const CheckMarks&, const CheckMarks&) = default;
};

// A done check with its cached marks, when the cache holds current ones.
struct DatedCheck {
  std::int64_t id = 0;
  std::string completed_at;
  std::optional<CheckMarks> marks;
};

// The SQL text of a cached column list joined to `checks` as `c`: the marks of `c`
// under the fingerprint bound to the given parameter, null when none are current.
// Used by readers that list many checks at once: select `c.id, c.completed_at` and
// then these three columns, and read the rows with `dated_check_from_row`.
std::string cached_marks_join(int fingerprint_parameter);
DatedCheck dated_check_from_row(const store::Row& row);

// Reads the checks of one workspace under one ownership context. It prepares its
// statements once; the caller holds the Db lock for the reader's whole life and calls
// `flush` at the end of the operation to keep what it worked out.
class CheckReader {
 public:
  // Ensures the read schema and builds the workspace's ownership context.
  static Result<CheckReader> open(store::Connection& connection, std::int64_t workspace_id);

  Marker& marker() { return marker_; }
  const std::string& fingerprint() const { return marker_.fingerprint(); }

  Result<CheckLeaders> leaders(std::int64_t check_id, bool with_count);

  // The marks from the cache, or worked out and queued for `flush`.
  Result<CheckMarks> marks(std::int64_t check_id, std::string_view completed_at);

  // Fills in the marks of each check that has none, queuing them for `flush`.
  Result<void> complete(std::vector<DatedCheck>& checks);

  // Stores the queued marks in one savepoint. The cache only saves work: a failed write
  // is rolled back and dropped, and the answers already worked out stay right.
  void flush();

 private:
  CheckReader(store::Connection& connection, Marker marker) noexcept
      : connection_(&connection), marker_(std::move(marker)) {}

  Result<CheckMarks> work_out(std::int64_t check_id, std::string_view completed_at);

  store::Connection* connection_;
  Marker marker_;
  store::Statement items_;
  store::Statement count_;
  store::Statement cached_;
  std::vector<std::pair<DatedCheck, CheckMarks>> queued_;
};

}  // namespace korvanta::rank
