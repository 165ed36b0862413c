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

// A done check of one keyword, with its marks once known.
struct DatedCheck {
  std::int64_t id = 0;
  std::string completed_at;
  std::optional<CheckMarks> marks;
};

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

  // The leaders of a check whose marks are known: only the results at the own rank and
  // at the competitor rank are read (the first of each kind among equal ranks, in the
  // same order as a full read). The count is the one of the marks.
  Result<CheckLeaders> leaders(std::int64_t check_id, const CheckMarks& marks);

  // The marks of one done check of the keyword: from the cache, or worked out and
  // queued for `flush`.
  Result<CheckMarks> marks(std::int64_t keyword_id, std::int64_t check_id,
                           std::string_view completed_at);

  // The marks of a run of the keyword's done checks, ordered by completion time and then
  // id: the cache's rows from the first check's time on are read in one sweep beside
  // them, and the checks that have none are worked out and queued for `flush`.
  Result<void> complete(std::int64_t keyword_id, std::vector<DatedCheck>& checks);

  // Stores the queued marks in one savepoint. The cache only saves work: a failed write
  // is rolled back and dropped, and the answers already worked out stay right.
  void flush();

 private:
  CheckReader(store::Connection& connection, Marker marker) noexcept
      : connection_(&connection), marker_(std::move(marker)) {}

  Result<CheckMarks> work_out(std::int64_t keyword_id, std::int64_t check_id,
                              std::string_view completed_at);

  store::Connection* connection_;
  Marker marker_;
  // The first result at `rank` that `wanted` accepts once marked.
  Result<std::optional<records::RankedResult>> first_at(
      std::int64_t check_id, std::int64_t rank, bool (*wanted)(const records::RankedResult&));

  store::Statement items_;
  store::Statement at_rank_;
  store::Statement count_;
  store::Statement cached_;
  store::Statement cached_run_;
  struct Queued {
    std::int64_t keyword_id;
    std::int64_t check_id;
    std::string completed_at;
    CheckMarks marks;
  };
  std::vector<Queued> queued_;
};

}  // namespace korvanta::rank
