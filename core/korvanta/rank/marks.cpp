/*
 * Works out, caches and hands out the marks of a done check: how many results it had and the rank
 * of its first own and first competitor result under a workspace's ownership context. A
 * `CheckReader` opens a savepoint on one connection, prepares its statements once and answers
 * `marks` from, in turn, the `check_marks` cache matched on fingerprints, marks that helper
 * threads worked out ahead, the check's stored digest, and finally the results themselves.
 * Worked-out marks queue in the reader until `flush`, which writes them to `check_marks` or, on a
 * read-only connection, adds them to a per-thread list that `take_unsaved_marks` hands out for
 * `save_marks`. `work_ahead` shares keywords out to helper threads with connections of their own
 * and merges what they worked out into the reader.
 */
#include "korvanta/rank/marks.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <iterator>
#include <thread>
#include <utility>

#include "korvanta/store/migrations.hpp"

namespace korvanta::rank {

namespace {

// The marks of a cached row whose time and own fingerprint match, from the columns
// result_count, own_rank, competitor_rank, context at `first` on: the competitor rank
// only if the whole fingerprint matches as well, none if it is needed and does not.
std::optional<CheckMarks> cached_from_row(const store::Row& row, int first, Need need,
                                          std::int64_t fingerprint) {
  // A null result count is taken as no cached marks at all.
  if (row.is_null(first)) return std::nullopt;
  // The own rank of a row is trusted because the caller matched its own fingerprint. The
  // competitor rank needs the full fingerprint as well: under `Need::Own` a row whose full
  // fingerprint differs still answers, with no competitor rank.
  const bool competitor_current = row.int64(first + 3) == fingerprint;
  if (need == Need::All && !competitor_current) return std::nullopt;
  CheckMarks marks;
  marks.result_count = static_cast<std::uint64_t>(row.int64(first));
  marks.own_rank = row.optional_int64(first + 1);
  if (competitor_current) marks.competitor_rank = row.optional_int64(first + 2);
  return marks;
}

// Marks worked out on read-only connections of this thread and not yet written; every thread has
// its own list, and no other thread sees it.
thread_local std::vector<WorkedOutMarks> unsaved;

// Rows of the cache written per taking of the lock.
constexpr std::size_t kSavedPerSlice = 2000;

// OR REPLACE lets marks worked out again overwrite a conflicting earlier row rather than fail the
// insert.
constexpr std::string_view kInsertMarks =
    "INSERT OR REPLACE INTO check_marks (keyword_id, completed_at, check_id, context, "
    "result_count, own_rank, competitor_rank, own_context) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";

// The statement is reset before each bind so that one prepared insert serves every entry.
Result<void> insert_marks(store::Statement& insert, const WorkedOutMarks& entry) {
  insert.reset();
  if (auto bound = insert.bind_all(entry.keyword_id, entry.completed_at, entry.check_id,
                                   entry.context, entry.marks.result_count, entry.marks.own_rank,
                                   entry.marks.competitor_rank, entry.own_context);
      !bound) {
    return bound;
  }
  return insert.run();
}

bool read_only(store::Connection& connection) {
  // `sqlite3_db_readonly` answers 1 for read-only, 0 for writable and -1 for an unknown database
  // name; only 1 counts here.
  return sqlite3_db_readonly(connection.handle(), "main") == 1;
}

}  // namespace

// Leaves this thread's list empty, so a second call in a row answers nothing.
std::vector<WorkedOutMarks> take_unsaved_marks() { return std::exchange(unsaved, {}); }

void save_marks(store::Db& db, const std::vector<WorkedOutMarks>& marks) {
  // One lock and one savepoint per slice, so other users of the lock get in between slices.
  // Example: 4500 marks are written as 2000, 2000 and 500 under three takings of the lock. A
  // failed lock, savepoint or release ends the call: slices before it stay written and later ones
  // are not written.
  for (std::size_t start = 0; start < marks.size(); start += kSavedPerSlice) {
    auto guard = store::lock_db(db);
    if (!guard) return;
    store::Connection& connection = **guard;
    if (!connection.execute_batch("SAVEPOINT save_marks")) return;
    {
      auto insert = connection.prepare(kInsertMarks);
      if (!insert) {
        (void)connection.execute_batch("ROLLBACK TO save_marks; RELEASE save_marks");
        return;
      }
      const std::size_t end = std::min(marks.size(), start + kSavedPerSlice);
      // A single failed insert is skipped and the rest of the slice is still written.
      for (std::size_t i = start; i < end; ++i) (void)insert_marks(*insert, marks[i]);
    }
    if (!connection.execute_batch("RELEASE save_marks")) {
      (void)connection.execute_batch("ROLLBACK TO save_marks; RELEASE save_marks");
      return;
    }
  }
}

// Writes the digest and then the marks of a check just stored. It does nothing for a check that is
// not done or has no completion time, and every failure is dropped without a word.
void mark_stored_check(store::Connection& connection, std::int64_t check_id) {
  auto check = connection.query_optional(
      "SELECT c.keyword_id, c.completed_at, k.workspace_id FROM checks c "
      "JOIN keywords k ON k.id = c.keyword_id "
      "WHERE c.id = ?1 AND c.status = 'done' AND c.completed_at IS NOT NULL",
      [](const store::Row& row) { return std::tuple(row.int64(0), row.text(1), row.int64(2)); },
      check_id);
  if (!check || !*check) return;
  const auto& [keyword_id, completed_at, workspace_id] = **check;
  auto reader = CheckReader::open(connection, workspace_id);
  if (!reader) return;
  // The digest has a savepoint of its own: a failed write undoes the `result_channels` and
  // `check_digests` rows it added, and nothing else.
  if (auto digests = DigestWriter::open(connection);
      digests && connection.execute_batch("SAVEPOINT check_digest")) {
    if (!digests->write(check_id, completed_at)) {
      (void)connection.execute_batch("ROLLBACK TO check_digest");
    }
    (void)connection.execute_batch("RELEASE check_digest");
  }
  // The reader's digest statement runs only now, so these marks can come from the digest just
  // written. `Need::All` keeps a cached row with a stale competitor rank from answering.
  if (!reader->marks(keyword_id, check_id, completed_at, Need::All)) return;
  reader->flush();
}

std::optional<CheckMarks> CheckReader::cached_marks(const store::Row& row, Need need) const {
  // Cache rows read through `cached_run_` hold the marks columns from index 2 on, after check id
  // and completion time.
  return cached_from_row(row, 2, need, fingerprint());
}

CheckReader::CheckReader(CheckReader&& other) noexcept
    : connection_(other.connection_),
      workspace_id_(other.workspace_id_),
      in_savepoint_(std::exchange(other.in_savepoint_, false)),
      marker_(std::move(other.marker_)),
      items_(std::move(other.items_)),
      channels_(std::move(other.channels_)),
      at_rank_(std::move(other.at_rank_)),
      count_(std::move(other.count_)),
      cached_(std::move(other.cached_)),
      cached_run_(std::move(other.cached_run_)),
      checks_from_(std::move(other.checks_from_)),
      digest_(std::move(other.digest_)),
      digest_channel_(std::move(other.digest_channel_)),
      queued_(std::move(other.queued_)),
      ahead_(std::move(other.ahead_)),
      known_(other.known_),
      worked_out_(other.worked_out_),
      digests_ready_(other.digests_ready_),
      tracked_hashes_(std::move(other.tracked_hashes_)),
      digest_channels_(std::move(other.digest_channels_)),
      entries_(std::move(other.entries_)) {}

CheckReader::~CheckReader() {
  // Only the reader that began `rank_read` releases it; a moved-from reader does nothing.
  if (!in_savepoint_) return;
  // The statements go first: a savepoint is not released while one of them still runs.
  items_ = store::Statement();
  channels_ = store::Statement();
  at_rank_ = store::Statement();
  count_ = store::Statement();
  cached_ = store::Statement();
  cached_run_ = store::Statement();
  checks_from_ = store::Statement();
  digest_ = store::Statement();
  digest_channel_ = store::Statement();
  // Should the release fail, the transaction is ended anyway: the connection is left
  // as it was found, outside any transaction of ours.
  if (!connection_->execute_batch("RELEASE rank_read")) {
    (void)connection_->execute_batch("ROLLBACK TO rank_read; RELEASE rank_read");
  }
}

Result<CheckReader> CheckReader::open(store::Connection& connection, std::int64_t workspace_id) {
  // A read-only connection cannot create it: its owner ensured it under the lock.
  if (!read_only(connection)) {
    if (auto ensured = store::ensure_read_schema(connection); !ensured) {
      return unexpected(std::move(ensured).error());
    }
  }
  if (auto begun = connection.execute_batch("SAVEPOINT rank_read"); !begun) {
    return unexpected(std::move(begun).error());
  }
  auto context = ownership_context(connection, workspace_id);
  // The reader does not exist yet, so the savepoint is released by hand. After it is built, a
  // failed prepare below is handled by the destructor, because `in_savepoint_` is already true.
  if (!context) {
    (void)connection.execute_batch("RELEASE rank_read");
    return unexpected(std::move(context).error());
  }
  CheckReader reader(connection, workspace_id, Marker(std::move(*context)));
  reader.in_savepoint_ = true;
  // What earlier reads of this thread worked out and could not keep yet answers this one
  // too where it holds; it goes back to the list at `flush`.
  if (read_only(connection)) {
    // Every entry is adopted, whatever its context; `work_out` uses only those that fit this read,
    // and `flush` hands all of them back. A later entry for the same check replaces an earlier
    // one.
    for (auto& entry : std::exchange(unsaved, {})) {
      const std::int64_t check_id = entry.check_id;
      reader.ahead_.insert_or_assign(check_id, std::move(entry));
    }
  }

  auto items = connection.prepare(
      "SELECT rank, video_id, title, channel_name, channel_id, channel_url, views_count "
      "FROM check_items WHERE check_id = ?1 ORDER BY rank");
  if (!items) return unexpected(std::move(items).error());
  reader.items_ = std::move(*items);
  // Only the columns that marks need, in the order `work_out` reads them; `items_` reads the whole
  // result for `leaders`.
  auto channels = connection.prepare(
      "SELECT rank, video_id, channel_id, channel_url FROM check_items WHERE check_id = ?1 "
      "ORDER BY rank");
  if (!channels) return unexpected(std::move(channels).error());
  reader.channels_ = std::move(*channels);
  // Several results can share a rank, so this can answer more than one row.
  auto at_rank = connection.prepare(
      "SELECT rank, video_id, title, channel_name, channel_id, channel_url, views_count "
      "FROM check_items WHERE check_id = ?1 AND rank = ?2 ORDER BY rank");
  if (!at_rank) return unexpected(std::move(at_rank).error());
  reader.at_rank_ = std::move(*at_rank);
  auto count = connection.prepare("SELECT COUNT(*) FROM check_items WHERE check_id = ?1");
  if (!count) return unexpected(std::move(count).error());
  reader.count_ = std::move(*count);
  auto cached = connection.prepare(
      "SELECT result_count, own_rank, competitor_rank, context FROM check_marks "
      "WHERE check_id = ?1 AND own_context = ?2 AND completed_at = ?3");
  if (!cached) return unexpected(std::move(cached).error());
  reader.cached_ = std::move(*cached);
  auto cached_run = connection.prepare(
      "SELECT check_id, completed_at, result_count, own_rank, competitor_rank, context "
      "FROM check_marks WHERE keyword_id = ?1 AND completed_at >= ?2 AND own_context = ?3 "
      "ORDER BY completed_at, check_id");
  if (!cached_run) return unexpected(std::move(cached_run).error());
  reader.cached_run_ = std::move(*cached_run);
  auto checks_from = connection.prepare(
      "SELECT id, completed_at FROM checks WHERE keyword_id = ?1 AND status = 'done' "
      "AND completed_at >= ?2 ORDER BY completed_at, id");
  if (!checks_from) return unexpected(std::move(checks_from).error());
  reader.checks_from_ = std::move(*checks_from);
  auto digest = connection.prepare(
      "SELECT results FROM check_digests WHERE check_id = ?1 AND completed_at = ?2");
  if (!digest) return unexpected(std::move(digest).error());
  reader.digest_ = std::move(*digest);
  auto digest_channel =
      connection.prepare("SELECT channel_id, channel_url FROM result_channels WHERE id = ?1");
  if (!digest_channel) return unexpected(std::move(digest_channel).error());
  reader.digest_channel_ = std::move(*digest_channel);
  return reader;
}

// Reads results in rank order, marking each, and keeps the first own result and the first
// competitor result; it stops once both are found. A result that is both own and competitor only
// fills the own slot here. Example: 50 results, own at rank 3 and competitor at rank 7 read seven
// rows, then a COUNT gives 50 when `with_count` is set. Without it the count is left as
// `CheckLeaders` has it.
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

Result<std::optional<records::RankedResult>> CheckReader::first_at(
    std::int64_t check_id, std::int64_t rank, bool (*wanted)(const records::RankedResult&)) {
  at_rank_.reset();
  if (auto bound = at_rank_.bind_all(check_id, rank); !bound) {
    return unexpected(std::move(bound).error());
  }
  std::optional<records::RankedResult> found;
  while (!found) {
    auto has_row = at_rank_.step();
    if (!has_row) return unexpected(std::move(has_row).error());
    if (!*has_row) break;
    const store::Row row = at_rank_.row();
    records::RankedResult result = result_from_row(row);
    if (row.failure()) return unexpected(*row.failure());
    marker_.mark(result);
    if (wanted(result)) found = std::move(result);
  }
  at_rank_.reset();
  return found;
}

// Uses marks that are already known to read only the results at their two ranks, not the whole
// list.
Result<CheckLeaders> CheckReader::leaders(std::int64_t check_id, const CheckMarks& marks) {
  CheckLeaders leaders;
  leaders.result_count = marks.result_count;
  if (marks.own_rank) {
    auto own = first_at(check_id, *marks.own_rank,
                        [](const records::RankedResult& result) { return result.is_own; });
    if (!own) return unexpected(std::move(own).error());
    leaders.own = std::move(*own);
  }
  if (marks.competitor_rank) {
    auto competitor =
        first_at(check_id, *marks.competitor_rank,
                 [](const records::RankedResult& result) { return result.is_competitor; });
    if (!competitor) return unexpected(std::move(competitor).error());
    leaders.competitor = std::move(*competitor);
  }
  return leaders;
}

// Answers none when the digest cannot be trusted for this entry: its channel row is gone, or the
// result at its position has a different video hash. Channel marks are cached per
// `result_channels` id for the reader's life. Only a video whose hash matches a tracked video
// costs a read of the result. `tie` picks the entry's place among equal ranks: ranks 4, 4, 4 give
// ties 0, 1, 2, and the third entry steps to the third row at rank 4. Fewer rows than that also
// give none.
Result<std::optional<Marker::Marks>> CheckReader::entry_marks(std::int64_t check_id,
                                                              const DigestEntry& entry,
                                                              std::size_t tie) {
  const auto view = [](const std::optional<std::string>& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
  };
  auto channel = digest_channels_.find(entry.channel);
  if (channel == digest_channels_.end()) {
    digest_channel_.reset();
    if (auto bound = digest_channel_.bind(1, entry.channel); !bound) {
      return unexpected(std::move(bound).error());
    }
    auto has_row = digest_channel_.step();
    if (!has_row) return unexpected(std::move(has_row).error());
    if (!*has_row) {
      digest_channel_.reset();
      return std::optional<Marker::Marks>();
    }
    const store::Row row = digest_channel_.row();
    DigestChannel read{row.optional_text(0), row.optional_text(1), {}};
    if (row.failure()) return unexpected(*row.failure());
    digest_channel_.reset();
    read.marks = marker_.marks_of_channel(view(read.id), view(read.url));
    channel = digest_channels_.emplace(entry.channel, std::move(read)).first;
  }
  if (!tracked_hashes_.contains(entry.video)) return std::optional(channel->second.marks);

  // The video may be a tracked one: the result itself is read.
  at_rank_.reset();
  if (auto bound = at_rank_.bind_all(check_id, entry.rank); !bound) {
    return unexpected(std::move(bound).error());
  }
  std::optional<Marker::Marks> marks;
  for (std::size_t n = 0; n <= tie; ++n) {
    auto has_row = at_rank_.step();
    if (!has_row) return unexpected(std::move(has_row).error());
    if (!*has_row) break;
    if (n < tie) continue;
    const store::Row row = at_rank_.row();
    const std::string_view video_id = row.text_view(1);
    // A result that is not the one of the digest leaves the digest unused.
    if (video_hash(video_id) == entry.video) {
      marks = marker_.marks_of(video_id, row.optional_text_view(4), row.optional_text_view(5));
    }
    if (row.failure()) return unexpected(*row.failure());
  }
  at_rank_.reset();
  return marks;
}

// Answers none when this completion time has no digest or its bytes do not decode, so the caller
// reads the results. The set of tracked video hashes is built once per reader. Results stop being
// looked at once both ranks are known, yet the count is the number of all entries. One entry
// answering none discards the whole digest.
Result<std::optional<CheckMarks>> CheckReader::from_digest(std::int64_t check_id,
                                                           std::string_view completed_at) {
  digest_.reset();
  if (auto bound = digest_.bind_all(check_id, completed_at); !bound) {
    return unexpected(std::move(bound).error());
  }
  auto has_row = digest_.step();
  if (!has_row) return unexpected(std::move(has_row).error());
  bool readable = false;
  if (*has_row) {
    const store::Row row = digest_.row();
    const auto bytes = row.blob_view(0);
    readable = !row.failure() && decode_digest(bytes, entries_);
  }
  digest_.reset();
  if (!readable) return std::optional<CheckMarks>();

  if (!digests_ready_) {
    for (const auto* videos : {&marker_.context().own_videos, &marker_.context().other_videos}) {
      for (const auto& video : *videos) tracked_hashes_.insert(video_hash(video));
    }
    digests_ready_ = true;
  }
  CheckMarks marks;
  marks.result_count = entries_.size();
  std::size_t tie = 0;
  for (std::size_t i = 0; i < entries_.size() && !(marks.own_rank && marks.competitor_rank); ++i) {
    const DigestEntry& entry = entries_[i];
    // Counts how many entries before this one share its rank, restarting at 0 when the rank
    // changes.
    tie = i > 0 && entries_[i - 1].rank == entry.rank ? tie + 1 : 0;
    auto result = entry_marks(check_id, entry, tie);
    if (!result) return unexpected(std::move(result).error());
    if (!*result) return std::optional<CheckMarks>();
    if ((*result)->own && !marks.own_rank) marks.own_rank = entry.rank;
    if ((*result)->competitor && !marks.competitor_rank) marks.competitor_rank = entry.rank;
  }
  return std::optional(marks);
}

bool CheckReader::in_context(const WorkedOutMarks& marks) const {
  // Marks hold for this reader only when both the full and the own fingerprint match its context.
  return marks.context == fingerprint() && marks.own_context == own_fingerprint();
}

bool CheckReader::current_for(const WorkedOutMarks& marks, std::string_view completed_at) const {
  return marks.completed_at == completed_at && in_context(marks);
}

// Tries, in order: marks worked out ahead (moved into the queue so that `flush` writes them), the
// main reader's ahead marks seen by a helper (not queued, since the main reader keeps those), the
// digest, and the results. `worked_out_` counts only the checks that got past the first two.
Result<CheckMarks> CheckReader::work_out(std::int64_t keyword_id, std::int64_t check_id,
                                         std::string_view completed_at) {
  if (const auto ready = ahead_.find(check_id);
      ready != ahead_.end() && current_for(ready->second, completed_at)) {
    queued_.push_back(std::move(ready->second));
    ahead_.erase(ready);
    return queued_.back().marks;
  }
  if (known_ != nullptr) {
    if (const auto known = known_->find(check_id);
        known != known_->end() && current_for(known->second, completed_at)) {
      return known->second.marks;
    }
  }
  ++worked_out_;
  auto digested = from_digest(check_id, completed_at);
  if (!digested) return unexpected(std::move(digested).error());
  if (*digested) {
    queued_.push_back({keyword_id, check_id, std::string(completed_at), **digested, fingerprint(),
                       own_fingerprint()});
    // Digest marks are queued like marks read from the results, so the next read finds them in the
    // cache.
    return **digested;
  }
  // Only what the marks need of each result is read, without copies, and only until the
  // own and the competitor result have turned up; then the rest is counted.
  CheckMarks marks;
  channels_.reset();
  if (auto bound = channels_.bind(1, check_id); !bound) return unexpected(std::move(bound).error());
  bool read_all = false;
  std::uint64_t read = 0;
  while (!(marks.own_rank && marks.competitor_rank)) {
    auto has_row = channels_.step();
    if (!has_row) return unexpected(std::move(has_row).error());
    if (!*has_row) {
      read_all = true;
      break;
    }
    const store::Row row = channels_.row();
    const std::int64_t rank = row.int64(0);
    const auto result_marks =
        marker_.marks_of(row.text_view(1), row.optional_text_view(2), row.optional_text_view(3));
    if (row.failure()) return unexpected(*row.failure());
    ++read;
    if (result_marks.own && !marks.own_rank) marks.own_rank = rank;
    if (result_marks.competitor && !marks.competitor_rank) marks.competitor_rank = rank;
  }
  channels_.reset();
  // When the loop ended early, a COUNT gives the total; an empty answer counts as 0 results.
  if (read_all) {
    marks.result_count = read;
  } else {
    count_.reset();
    if (auto bound = count_.bind(1, check_id); !bound) return unexpected(std::move(bound).error());
    auto has_row = count_.step();
    if (!has_row) return unexpected(std::move(has_row).error());
    marks.result_count = *has_row ? static_cast<std::uint64_t>(count_.row().int64(0)) : 0;
    count_.reset();
  }
  queued_.push_back(
      {keyword_id, check_id, std::string(completed_at), marks, fingerprint(), own_fingerprint()});
  return marks;
}

Result<CheckMarks> CheckReader::marks(std::int64_t keyword_id, std::int64_t check_id,
                                      std::string_view completed_at, Need need) {
  // The cache is matched in SQL on check, own fingerprint and completion time; a cached answer is
  // not queued again.
  cached_.reset();
  if (auto bound = cached_.bind_all(check_id, own_fingerprint(), completed_at); !bound) {
    return unexpected(std::move(bound).error());
  }
  auto has_row = cached_.step();
  if (!has_row) return unexpected(std::move(has_row).error());
  if (*has_row) {
    const store::Row row = cached_.row();
    auto marks = cached_from_row(row, 0, need, fingerprint());
    if (row.failure()) return unexpected(*row.failure());
    cached_.reset();
    if (marks) return *marks;
  }
  cached_.reset();
  return work_out(keyword_id, check_id, completed_at);
}

namespace {

// How many `work_ahead` calls have helpers at work at this moment, over all readers and threads.
std::atomic<int> helper_groups{0};

// Counts a group of helpers at work for its lifetime.
class HelpersAtWork {
 public:
  HelpersAtWork() { ++helper_groups; }
  ~HelpersAtWork() { --helper_groups; }
  HelpersAtWork(const HelpersAtWork&) = delete;
  HelpersAtWork& operator=(const HelpersAtWork&) = delete;
};

// Helpers are worth their start once the first keyword of a read shows that the others
// would have about this many marks worked out between them (its count times theirs).
constexpr std::size_t kWorthHelping = 500;

// At most this many helpers work ahead for one read; each reads through a connection and
// a small page cache of its own.
constexpr unsigned kMaxHelpers = 6;

}  // namespace

// Stops early when its connection or reader cannot be had or a read fails: the main
// reader then works the rest out itself.
std::vector<WorkedOutMarks> CheckReader::work_out_share(
    store::Db& db, std::int64_t workspace_id, std::span<const std::int64_t> keyword_ids,
    std::atomic<std::size_t>& next, const std::string& from,
    const std::unordered_map<std::int64_t, WorkedOutMarks>& known) {
  // Each helper opens its own connection and reader. `known_` points at the main reader's
  // `ahead_`, which nothing changes while helpers run. A helper that cannot open answers nothing
  // and leaves its share to others.
  auto connection = store::open_helper_reader(db);
  if (!connection) return {};
  auto reader = CheckReader::open(*connection, workspace_id);
  if (!reader) return {};
  reader->known_ = &known;
  // `next++` is an atomic fetch-add, so each keyword index goes to exactly one helper.
  for (std::size_t k = next++; k < keyword_ids.size(); k = next++) {
    if (!reader->sweep(keyword_ids[k], from, Need::Own,
                       [](std::string_view, const CheckMarks&) {})) {
      break;
    }
  }
  // The helper's queue is the outcome; its savepoint ends with its reader.
  return reader->take_queued();
}

bool helpers_at_work() { return helper_groups.load() > 0; }

std::size_t CheckReader::work_ahead(store::Db& db, std::span<const std::int64_t> keyword_ids,
                                    std::string_view from) {
  const unsigned cores = std::thread::hardware_concurrency();
  // One core is left for the main reader. Example: 8 cores and 20 keywords give min(7, 6, 20) = 6
  // helpers, and one core, or an unknown count (0), gives none.
  const auto helpers = static_cast<std::size_t>(std::min(
      {cores > 1 ? cores - 1 : 0U, kMaxHelpers, static_cast<unsigned>(keyword_ids.size())}));
  if (helpers == 0) return 0;
  // While it lives, `helpers_at_work` answers true.
  const HelpersAtWork at_work;
  // Keywords are handed out one at a time, so that a helper slowed down by other work
  // takes fewer.
  std::atomic<std::size_t> next{0};
  std::vector<std::vector<WorkedOutMarks>> worked_out(helpers);
  const std::string from_text(from);
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  try {
    for (std::size_t i = 0; i < helpers; ++i) {
      // Capturing by reference holds because every thread is joined below; each thread writes only
      // its own slot `i`.
      threads.emplace_back([&, i] {
        try {
          worked_out[i] = work_out_share(db, workspace_id_, keyword_ids, next, from_text, ahead_);
        } catch (const std::exception&) {
          // Out of memory: this helper's share is worked out by the reader itself.
          worked_out[i].clear();
        }
      });
    }
  } catch (const std::exception&) {
    // No thread to be had: the ones started do the work, or this reader does it all.
  }
  // Threads started before a failed start are still joined.
  for (auto& thread : threads) thread.join();
  std::size_t taken = 0;
  for (auto& share : worked_out) {
    for (auto& entry : share) {
      // A helper whose snapshot saw another ownership context worked for another question.
      if (!in_context(entry)) continue;
      const std::int64_t check_id = entry.check_id;
      // Answers how many entries were taken; a later share's entry for the same check replaces an
      // earlier one.
      ahead_.insert_or_assign(check_id, std::move(entry));
      ++taken;
    }
  }
  return taken;
}

void CheckReader::work_ahead_if_worth_it(store::Db* helpers_db, std::span<const std::int64_t> rest,
                                         std::string_view from) {
  // Example: a first keyword that worked out 25 checks with 20 keywords left gives 500 and starts
  // helpers, while 24 checks give 480 and do not.
  if (helpers_db != nullptr && worked_out_ * rest.size() >= kWorthHelping) {
    work_ahead(*helpers_db, rest, from);
  }
}

void CheckReader::flush() {
  // Marks worked out ahead and not asked for are as true as the rest: kept as well.
  for (auto& [check_id, entry] : ahead_) queued_.push_back(std::move(entry));
  ahead_.clear();
  if (queued_.empty()) return;
  auto queued = std::move(queued_);
  queued_.clear();
  // A read-only connection cannot write, so the marks wait in this thread's list for a writer.
  if (read_only(*connection_)) {
    unsaved.insert(unsaved.end(), std::make_move_iterator(queued.begin()),
                   std::make_move_iterator(queued.end()));
    return;
  }
  if (!connection_->execute_batch("SAVEPOINT check_marks")) return;
  auto insert = connection_->prepare(kInsertMarks);
  bool written = static_cast<bool>(insert);
  // The first failed insert stops the loop and undoes the whole batch. The queue was emptied
  // either way, so those marks are not tried again.
  for (const auto& entry : queued) {
    if (!written) break;
    written = static_cast<bool>(insert_marks(*insert, entry));
  }
  // The statement ends before RELEASE, which is not done while it still runs.
  if (insert) *insert = store::Statement();
  if (!written) (void)connection_->execute_batch("ROLLBACK TO check_marks");
  (void)connection_->execute_batch("RELEASE check_marks");
}

}  // namespace korvanta::rank
