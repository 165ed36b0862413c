#pragma once

// What the rank read models need of one done check, read as little as possible:
// - its leaders, the own result and the top competitor result (the first result in rank
//   order marked own, and marked competitor), found by reading its results in rank order
//   only until both have turned up;
// - its marks, the ranks of those two and the number of its results, kept per check in
//   the `check_marks` cache with the completion time and the fingerprints of the
//   ownership context they were worked out for: one of its own part (the workspace's
//   channel and own videos), one of the whole. A row whose time or own fingerprint does
//   not match is worked out again; one whose whole fingerprint alone differs still gives
//   the own rank and the count, and is worked out again only when its competitor rank is
//   asked for. So a change of the workspace's channel, tracked videos or competitors, a
//   re-collected check or a restored backup never reads stale marks, and a change of
//   competitors or of other channels' tracked videos leaves every own rank cached; a
//   deleted check takes its row with it. The cache fills itself on read; a read on a
//   read-only connection cannot write, so it hands what it worked out to its caller
//   (`take_unsaved_marks`), who keeps it with `save_marks` under the lock.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "korvanta/error.hpp"
#include "korvanta/rank/digest.hpp"
#include "korvanta/rank/ownership.hpp"
#include "korvanta/records/rank.hpp"
#include "korvanta/store/db.hpp"
#include "korvanta/store/shared_db.hpp"

namespace korvanta::rank {

struct CheckLeaders {
  std::optional<records::RankedResult> own;
  std::optional<records::RankedResult> competitor;
  std::uint64_t result_count = 0;  // only when asked for
};

// Whether some read's helpers are at work: the background rebuild of marks waits between
// its slices meanwhile, so that the read the page waits for has the cores.
bool helpers_at_work();

// Which of a check's marks a read needs: the own rank and the count only, or all.
enum class Need { Own, All };

struct CheckMarks {
  std::optional<std::int64_t> own_rank;
  // Read for `Need::Own`, none as well when the cached one is not current.
  std::optional<std::int64_t> competitor_rank;
  std::uint64_t result_count = 0;
  friend bool operator==(const CheckMarks&, const CheckMarks&) = default;
};

// The marks of one check as worked out under the two fingerprints of a context, ready to
// be kept in the cache.
struct WorkedOutMarks {
  std::int64_t keyword_id = 0;
  std::int64_t check_id = 0;
  std::string completed_at;
  CheckMarks marks;
  std::int64_t context = 0;
  std::int64_t own_context = 0;
};

// What readers on read-only connections of this thread worked out and could not keep
// since the last call; the list is emptied.
std::vector<WorkedOutMarks> take_unsaved_marks();

// Keeps worked-out marks in the cache, a slice of rows per taking of the lock, so that no
// other operation waits long for it. A row that cannot be written (its check was deleted
// meanwhile) is skipped; the cache only saves work.
void save_marks(store::Db& db, const std::vector<WorkedOutMarks>& marks);

// Keeps the digest of a check just stored as done, and works out and keeps its marks
// under its workspace's current context, so that the reads after it find them in the
// cache. Called inside the transaction that stores the check; it only saves work, so a
// failure changes nothing.
void mark_stored_check(store::Connection& connection, std::int64_t check_id);

// Reads the checks of one workspace under one ownership context. It prepares its
// statements once; the caller holds the Db lock for the reader's whole life and calls
// `flush` at the end of the operation to keep what it worked out.
class CheckReader {
 public:
  // Ensures the read schema and builds the workspace's ownership context.
  // The reader's statements run in one read transaction (a savepoint, so that it also
  // nests in a caller's transaction), released when the reader goes away.
  static Result<CheckReader> open(store::Connection& connection, std::int64_t workspace_id);

  CheckReader(CheckReader&& other) noexcept;
  CheckReader& operator=(CheckReader&&) = delete;
  CheckReader(const CheckReader&) = delete;
  ~CheckReader();

  Marker& marker() { return marker_; }
  std::int64_t fingerprint() const { return marker_.fingerprint(); }
  std::int64_t own_fingerprint() const { return marker_.own_fingerprint(); }

  // The leaders, reading the check's results in rank order until both have turned up;
  // `with_count` counts the results as well.
  Result<CheckLeaders> leaders(std::int64_t check_id, bool with_count);

  // The leaders of a check whose marks are known: only the results at the own rank and
  // at the competitor rank are read (the first of each kind among equal ranks, in the
  // same order as a full read). The count is the one of the marks.
  Result<CheckLeaders> leaders(std::int64_t check_id, const CheckMarks& marks);

  // The marks of one done check of the keyword that `need` asks for: from the cache, or
  // worked out and queued for `flush`.
  Result<CheckMarks> marks(std::int64_t keyword_id, std::int64_t check_id,
                           std::string_view completed_at, Need need);

  // Calls `visit(completed_at, marks)`, or `visit(check_id, completed_at, marks)`, for
  // each done check of the keyword completed at or after `from`, in the order of
  // completion time and then id. The checks and the cache's rows are read side by side in
  // one sweep; a check without current marks has them worked out and queued for `flush`.
  // The text passed to `visit` is valid only during the call.
  template <class Visit>
  Result<void> sweep(std::int64_t keyword_id, std::string_view from, Need need, Visit&& visit);

  // Works out ahead, on helper threads each with a read-only connection of its own, the
  // marks that sweeps of `keyword_ids` from `from` would have to work out, so that this
  // reader's own sweeps then find them ready: for a file whose checks have neither marks
  // nor digests yet, or after a change of what the workspace owns, most of a long read's
  // time. A helper's marks are taken only for the same check, completion time and
  // fingerprints, as the cache requires of its rows, so the answer is the one this reader
  // alone would give. Without helpers (no file, no second core, a failed start) it does
  // nothing and the sweeps work everything out themselves. Answers how many marks it took.
  std::size_t work_ahead(store::Db& db, std::span<const std::int64_t> keyword_ids,
                         std::string_view from);

  // For a long read that sweeps keyword after keyword, called once its first keyword is
  // read: works the `rest` of the keywords out ahead with helpers on `helpers_db` (none:
  // no helpers) when the first keyword shows that they would have many marks worked out
  // between them.
  void work_ahead_if_worth_it(store::Db* helpers_db, std::span<const std::int64_t> rest,
                              std::string_view from);

  // Hands over the queued marks instead of keeping them.
  std::vector<WorkedOutMarks> take_queued() { return std::exchange(queued_, {}); }

  // Stores the queued marks in one savepoint. The cache only saves work: a failed write
  // is rolled back and dropped, and the answers already worked out stay right. On a
  // read-only connection the marks go to this thread's unsaved list instead.
  void flush();

  // How many worked-out marks wait for `flush`.
  std::size_t queued() const { return queued_.size(); }

 private:
  CheckReader(store::Connection& connection, std::int64_t workspace_id, Marker marker) noexcept
      : connection_(&connection), workspace_id_(workspace_id), marker_(std::move(marker)) {}

  // The marks of a cached row from its third column on, if current for `need`.
  std::optional<CheckMarks> cached_marks(const store::Row& row, Need need) const;

  Result<CheckMarks> work_out(std::int64_t keyword_id, std::int64_t check_id,
                              std::string_view completed_at);
  // The marks from the check's digest, or none when it has no readable one for that time.
  Result<std::optional<CheckMarks>> from_digest(std::int64_t check_id,
                                                std::string_view completed_at);
  // The marks of a digest entry; `tie` counts the entries before it at the same rank.
  Result<std::optional<Marker::Marks>> entry_marks(std::int64_t check_id, const DigestEntry& entry,
                                                   std::size_t tie);

  // A channel of the digests, with its marks under this reader's context.
  struct DigestChannel {
    std::optional<std::string> id;
    std::optional<std::string> url;
    Marker::Marks marks;
  };

  store::Connection* connection_;
  std::int64_t workspace_id_ = 0;
  bool in_savepoint_ = false;
  Marker marker_;
  // The first result at `rank` that `wanted` accepts once marked.
  Result<std::optional<records::RankedResult>> first_at(
      std::int64_t check_id, std::int64_t rank, bool (*wanted)(const records::RankedResult&));

  store::Statement items_;
  store::Statement channels_;  // the ranks and channels of a check's results
  store::Statement at_rank_;
  store::Statement count_;
  store::Statement cached_;
  store::Statement cached_run_;
  store::Statement checks_from_;
  store::Statement digest_;
  store::Statement digest_channel_;
  std::vector<WorkedOutMarks> queued_;
  // Marks worked out ahead, by check id: by helpers, or by earlier reads of the operation
  // on this thread. Taken where they hold for the check's completion time and this
  // reader's fingerprints.
  std::unordered_map<std::int64_t, WorkedOutMarks> ahead_;
  // Whether marks were worked out under this reader's ownership context, and also for
  // the check's completion time.
  bool in_context(const WorkedOutMarks& marks) const;
  bool current_for(const WorkedOutMarks& marks, std::string_view completed_at) const;
  // A helper's view of its main reader's marks worked out ahead: what it need not work out.
  const std::unordered_map<std::int64_t, WorkedOutMarks>* known_ = nullptr;
  std::size_t worked_out_ = 0;  // by this reader itself, from digests or results
  // One helper of `work_ahead`: sweeps the keywords that `next` hands out until none is
  // left, and answers the marks it had to work out beyond the `known` ones.
  static std::vector<WorkedOutMarks> work_out_share(
      store::Db& db, std::int64_t workspace_id, std::span<const std::int64_t> keyword_ids,
      std::atomic<std::size_t>& next, const std::string& from,
      const std::unordered_map<std::int64_t, WorkedOutMarks>& known);
  // What working out from digests needs, read when first needed.
  bool digests_ready_ = false;
  std::unordered_set<std::uint32_t> tracked_hashes_;  // of own and other tracked videos
  std::unordered_map<std::int64_t, DigestChannel> digest_channels_;
  std::vector<DigestEntry> entries_;
};

template <class Visit>
Result<void> CheckReader::sweep(std::int64_t keyword_id, std::string_view from, Need need,
                                Visit&& visit) {
  checks_from_.reset();
  cached_run_.reset();
  if (auto bound = checks_from_.bind_all(keyword_id, from); !bound) return bound;
  if (auto bound = cached_run_.bind_all(keyword_id, from, own_fingerprint()); !bound) {
    return bound;
  }
  const auto step = [](store::Statement& statement) -> Result<bool> { return statement.step(); };
  auto cached = step(cached_run_);
  if (!cached) return unexpected(std::move(cached).error());
  bool have_cached = *cached;
  while (true) {
    auto has_check = step(checks_from_);
    if (!has_check) return unexpected(std::move(has_check).error());
    if (!*has_check) break;
    const store::Row check = checks_from_.row();
    const std::int64_t id = check.int64(0);
    const std::string_view completed_at = check.text_view(1);
    if (check.failure()) return unexpected(*check.failure());

    // Cached rows before this check belong to checks no longer done at that time.
    std::optional<CheckMarks> marks;
    while (have_cached) {
      const store::Row row = cached_run_.row();
      const std::int64_t cached_id = row.int64(0);
      const std::string_view cached_at = row.text_view(1);
      if (row.failure()) return unexpected(*row.failure());
      if (std::tie(cached_at, cached_id) > std::tie(completed_at, id)) break;
      if (cached_id == id && cached_at == completed_at) marks = cached_marks(row, need);
      if (row.failure()) return unexpected(*row.failure());
      auto next = step(cached_run_);
      if (!next) return unexpected(std::move(next).error());
      have_cached = *next;
      if (marks) break;
    }
    if (!marks) {
      auto worked_out = work_out(keyword_id, id, completed_at);
      if (!worked_out) return unexpected(std::move(worked_out).error());
      marks = *worked_out;
    }
    if constexpr (std::is_invocable_v<Visit&, std::int64_t, std::string_view, const CheckMarks&>) {
      visit(id, completed_at, *marks);
    } else {
      visit(completed_at, *marks);
    }
  }
  checks_from_.reset();
  cached_run_.reset();
  return {};
}

}  // namespace korvanta::rank
