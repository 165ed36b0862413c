#pragma once

// Rank checks: posting the due keywords to DataForSEO (queued tasks in batches, or live
// searches one by one) and collecting the results of queued tasks. These are free
// functions so that the commands and the background scheduler share them. They take the
// Db lock only for the statements of one step and never hold it across a request.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "korvanta/dataforseo/client.hpp"
#include "korvanta/error.hpp"
#include "korvanta/records/rank.hpp"
#include "korvanta/records/youtube.hpp"
#include "korvanta/store/db.hpp"
#include "korvanta/store/shared_db.hpp"
#include "korvanta/util/clock.hpp"

namespace korvanta::rank {

// At most this many tasks go into one task-post request.
inline constexpr std::size_t kBatchSize = 100;
inline constexpr std::string_view kTimedOut = "Timed out waiting for DataForSEO";

// One keyword selected for checking.
struct DueKeyword {
  std::int64_t id = 0;
  std::int64_t workspace_id = 0;
  std::string keyword;
  std::int64_t location_code = 0;
  std::string language_code;
  friend bool operator==(const DueKeyword&, const DueKeyword&) = default;
};

// One pending check with a task to collect.
struct PendingCheck {
  std::int64_t id = 0;
  std::string task_id;
  std::string posted_at;
};

// The keywords without a pending check, of one workspace or of all; with `due_only`, also
// without any check posted in the last 20 hours. In ascending id. The caller holds the lock.
Result<std::vector<DueKeyword>> keywords_due(store::Connection& connection,
                                             std::optional<std::int64_t> workspace_id,
                                             bool due_only, const util::Clock& clock);

// The keywords of one batch by their tag (the id in decimal).
std::unordered_map<std::string, const DueKeyword*> keywords_by_tag(
    std::span<const DueKeyword> keywords);

// Writes the stored members of each result as one `check_items` row, in list order. The
// caller holds the lock (and, for a whole check, a transaction).
Result<void> insert_check_items(store::Connection& connection, std::int64_t check_id,
                                const std::vector<records::YoutubeResult>& results);

// Posts (standard) or searches (live) every due keyword and writes one check per keyword
// and the ledger rows of the money spent. A restore while it runs ends it with
// `kRestoredMeanwhile`: the replies that arrive after it are booked with no workspace and
// write no check, and nothing more is sent.
Result<records::RunChecksResult> check_due_keywords(store::Db& db, const dataforseo::Access& access,
                                                    const util::Clock& clock,
                                                    std::optional<std::int64_t> workspace_id,
                                                    bool live, bool due_only);

// Asks DataForSEO for every pending task and settles the checks whose tasks have finished,
// failed, or waited in the queue for more than 24 hours. One pass runs at a time on a
// database: a call that arrives while a pass runs (a command or the scheduler) sends
// nothing, waits for that pass and answers with its result. A check is settled only while
// it is pending with the task asked for; a restore while the pass runs ends it with
// `kRestoredMeanwhile`, and the next pass asks for what the restored content holds.
Result<records::CollectResult> collect_pending_checks(store::Db& db,
                                                      const dataforseo::Access& access,
                                                      const util::Clock& clock);

// Every pending check of every workspace. The caller holds the lock.
Result<std::int64_t> count_pending_checks(store::Connection& connection);

// A process-wide claim on keyword ids that a run is posting, so that a command and a
// scheduler pass running at the same time never post one keyword twice: each skips the
// keywords that the other holds. Released when the claim is destroyed, on every path.
class KeywordClaim {
 public:
  // Claims those of `ids` that no other claim holds.
  static KeywordClaim take(std::span<const std::int64_t> ids);

  KeywordClaim(KeywordClaim&& other) noexcept : ids_(std::move(other.ids_)) { other.ids_.clear(); }
  KeywordClaim& operator=(KeywordClaim&&) = delete;
  KeywordClaim(const KeywordClaim&) = delete;
  KeywordClaim& operator=(const KeywordClaim&) = delete;
  ~KeywordClaim();

  bool holds(std::int64_t id) const;
  const std::vector<std::int64_t>& ids() const { return ids_; }

 private:
  KeywordClaim() = default;
  std::vector<std::int64_t> ids_;
};

}  // namespace korvanta::rank
