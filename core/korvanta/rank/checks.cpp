/*
 * Selects the keywords that are due, sends them to DataForSEO, and turns the replies into check
 * rows with their result items. Keywords are sent either as batched queued tasks or as one live
 * search each, and queued tasks are later collected into settled checks. Each run reads the
 * database generation under the lock, makes its requests without the lock, and takes the lock
 * again only to write. Before sending and before writing, a run compares the generation again and
 * stops with the restored-meanwhile error once the database has been replaced. Two process-wide
 * registries handle overlap: KeywordClaim holds the keyword ids a posting run owns, and the pass
 * registry lets callers on one Db share a single running collection pass.
 */
#include "korvanta/rank/checks.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "korvanta/dataforseo/youtube.hpp"
#include "korvanta/rank/marks.hpp"
#include "korvanta/store/ledger.hpp"
#include "korvanta/util/rfc3339.hpp"

namespace korvanta::rank {

namespace {

using dataforseo::member;

// Ids held by any KeywordClaim in the process. The mutex guards `held`: take inserts into it and
// the destructor erases from it.
struct ClaimRegistry {
  std::mutex mutex;
  std::unordered_set<std::int64_t> held;
};

// A function-local static, built on first use and shared by every thread in the process.
ClaimRegistry& claim_registry() {
  static ClaimRegistry registry;
  return registry;
}

// The collection pass running on each database, for callers that arrive while it runs.
struct PassRegistry {
  std::mutex mutex;
  // Keyed by the address of the Db. It holds a shared_future, so any number of late callers can
  // copy it and wait on one result.
  std::unordered_map<const store::Db*, std::shared_future<Result<records::CollectResult>>> running;
};

PassRegistry& pass_registry() {
  static PassRegistry registry;
  return registry;
}

// The column order must match the SELECT in keywords_due: id, workspace_id, keyword,
// location_code, language_code.
DueKeyword due_keyword_from_row(const store::Row& row) {
  return DueKeyword{row.int64(0), row.int64(1), row.text(2), row.int64(3), row.text(4)};
}

// The column order must match the SELECT in run_collection_pass: id, task_id, posted_at.
PendingCheck pending_check_from_row(const store::Row& row) {
  return PendingCheck{row.int64(0), row.text(1), row.text(2)};
}

// Writes one finished live check and its items together.
Result<void> insert_live_check(store::Connection& connection, const DueKeyword& keyword,
                               const std::optional<AppError>& outcome, double cost,
                               const std::vector<records::YoutubeResult>& results,
                               const std::string& now) {
  // Opened before the check insert, so that the check row and its items become visible through the
  // single commit at the end.
  auto transaction = store::Transaction::begin(connection);
  if (!transaction) return unexpected(std::move(transaction).error());
  // A failed check keeps its message in the error column; a successful one stores NULL there.
  const std::optional<std::string> error =
      outcome ? std::optional<std::string>(outcome->message()) : std::nullopt;
  // ?5 is bound once and fills both posted_at and completed_at, because a live check is finished
  // when it is posted. The status is 'failed' whenever an outcome error exists.
  auto inserted = connection.execute(
      "INSERT INTO checks (keyword_id, mode, status, cost_usd, error, posted_at, completed_at)\n"
      "VALUES (?1, 'live', ?2, ?3, ?4, ?5, ?5)",
      keyword.id, outcome ? "failed" : "done", cost, error, now);
  if (!inserted) return unexpected(std::move(inserted).error());
  // Items are written only for a successful check. A failed check gets no items, even when the
  // reply carried results.
  if (!outcome) {
    // last_insert_rowid is read on the same connection, while the lock is still held, so it is the
    // id of the check row inserted just above.
    if (auto items = insert_check_items(connection, connection.last_insert_rowid(), results);
        !items) {
      return items;
    }
  }
  return transaction->commit();
}

// Sends one live search per due keyword, in order, and writes one finished check per reply. The
// lock is taken after each request and is held through the ledger write and the check write. A
// request error ends the run; keywords handled before it keep their checks.
Result<void> run_live(store::Db& db, const dataforseo::Client& client, const util::Clock& clock,
                      std::uint64_t generation, const std::vector<DueKeyword>& due,
                      records::RunChecksResult& counts) {
  for (const auto& keyword : due) {
    // Checked before each request, so nothing more is paid for once the database has been
    // replaced.
    if (db.replaced_since(generation)) return unexpected(store::restored_meanwhile());
    auto searched = dataforseo::search_youtube_organic_live(
        client, keyword.keyword, keyword.location_code, keyword.language_code);
    if (!searched) return unexpected(std::move(searched).error());
    const auto& [reply, results] = *searched;

    auto guard = store::lock_db(db);
    if (!guard) return unexpected(std::move(guard).error());
    store::Connection& connection = **guard;
    // The paid request is recorded on its own, whatever happens to the check after it;
    // after a restore with no workspace, and the keyword's check is not written.
    const bool restored = db.replaced_since(generation);
    if (auto logged = store::log_api_call(
            connection, store::ledger_workspace(db, {keyword.workspace_id, generation}),
            reply.endpoint, reply.cost, reply.status_code, clock);
        !logged) {
      return logged;
    }
    // This return comes only after the ledger row is written, so the money spent is booked even
    // when the check is dropped.
    if (restored) return unexpected(store::restored_meanwhile());
    counts.cost_usd += reply.cost;

    // A refused envelope decides the outcome first; otherwise the status of task 0 does. A failed
    // search is stored as a failed check, and its cost is still counted.
    std::optional<AppError> outcome = dataforseo::envelope_error(reply);
    if (!outcome) {
      if (auto status = dataforseo::check_task_status(reply, 0); !status) {
        outcome = std::move(status).error();
      }
    }
    if (auto written = insert_live_check(connection, keyword, outcome, reply.cost, results,
                                         clock.now_rfc3339());
        !written) {
      return written;
    }
    if (outcome) {
      ++counts.failed;
    } else {
      ++counts.completed;
    }
  }
  return {};
}

// Posts the due keywords in batches of kBatchSize. With 250 keywords, batches start at 0, 100 and
// 200 and hold 100, 100 and 50 tasks. Each task is tagged with its keyword id in decimal, so the
// tasks in the reply can be matched back through keywords_by_tag.
Result<void> run_standard(store::Db& db, const dataforseo::Client& client, const util::Clock& clock,
                          std::uint64_t generation, const std::vector<DueKeyword>& due,
                          records::RunChecksResult& counts) {
  for (std::size_t start = 0; start < due.size(); start += kBatchSize) {
    if (db.replaced_since(generation)) return unexpected(store::restored_meanwhile());
    const std::span<const DueKeyword> batch(due.data() + start,
                                            std::min(kBatchSize, due.size() - start));
    json::Value::Array tasks;
    tasks.reserve(batch.size());
    for (const auto& keyword : batch) {
      tasks.push_back(dataforseo::build_serp_task(keyword.keyword, keyword.location_code,
                                                  keyword.language_code,
                                                  std::to_string(keyword.id)));
    }
    auto reply = dataforseo::dataforseo_request(client, dataforseo::kTaskPostEndpoint,
                                                dataforseo::kTaskPostEndpoint,
                                                json::Value(std::move(tasks)));
    if (!reply) return unexpected(std::move(reply).error());
    // A reply without a tasks array gives no posted tasks. That batch then writes no ledger rows
    // and no checks, and its keywords stay due.
    const auto* reply_tasks = member(reply->body, "tasks").as_array();
    const auto posted = reply_tasks != nullptr ? dataforseo::parse_task_post(*reply_tasks)
                                               : std::vector<dataforseo::PostedTask>{};
    const auto by_tag = keywords_by_tag(batch);

    auto guard = store::lock_db(db);
    if (!guard) return unexpected(std::move(guard).error());
    store::Connection& connection = **guard;

    // A refused request is booked with no workspace and ends the run. Earlier batches keep their
    // checks.
    if (auto refused = dataforseo::envelope_error(*reply)) {
      if (auto logged = store::log_api_call(connection, std::nullopt, reply->endpoint, reply->cost,
                                            reply->status_code, clock);
          !logged) {
        return logged;
      }
      return unexpected(std::move(*refused));
    }

    // After a restore every task is still recorded, with no workspace, and no check is
    // written: the keyword ids may name other keywords now.
    const bool restored = db.replaced_since(generation);
    for (const auto& task : posted) {
      const auto found = by_tag.find(task.tag);
      // A task whose tag names no keyword of this batch is skipped and gets no ledger row.
      if (found == by_tag.end()) continue;
      const DueKeyword& keyword = *found->second;
      if (auto logged = store::log_api_call(
              connection, store::ledger_workspace(db, {keyword.workspace_id, generation}),
              reply->endpoint, task.cost, dataforseo::kOk, clock);
          !logged) {
        return logged;
      }
      if (restored) continue;
      counts.cost_usd += task.cost;
      // A task id means the task was queued. Without one, the task failed at posting and the error
      // from the reply is kept.
      const bool pending = task.task_id.has_value();
      auto inserted = connection.execute(
          "INSERT INTO checks (keyword_id, mode, task_id, status, cost_usd, error, posted_at)\n"
          "VALUES (?1, 'standard', ?2, ?3, ?4, ?5, ?6)",
          keyword.id, task.task_id, pending ? "pending" : "failed", task.cost,
          pending ? std::nullopt : task.error, clock.now_rfc3339());
      if (!inserted) return unexpected(std::move(inserted).error());
      if (pending) {
        ++counts.queued;
      } else {
        ++counts.failed;
      }
    }
    // After a restore, every task of this batch has still been logged above; the run stops here,
    // before the next batch.
    if (restored) return unexpected(store::restored_meanwhile());
  }
  return {};
}

// How the reply for one queued task is read. Any status other than the queued, finished and
// no-results ones counts as failed.
enum class Decision { Queued, Finished, NoResults, Failed };

// Settles a finished check and writes its items in one transaction, only while the check
// is still pending with the task asked for: a check that an overlapping pass settled first
// is left alone, so its items are never stored twice. Answers whether this pass settled it.
Result<bool> store_finished(store::Connection& connection, const PendingCheck& check,
                            const std::vector<records::YoutubeResult>& items,
                            const std::string& now) {
  auto transaction = store::Transaction::begin(connection);
  if (!transaction) return unexpected(std::move(transaction).error());
  auto changed = connection.execute(
      "UPDATE checks SET status = 'done', completed_at = ?3\n"
      "WHERE id = ?1 AND task_id = ?2 AND status = 'pending'",
      check.id, check.task_id, now);
  if (!changed) return unexpected(std::move(changed).error());
  // When no row changed, another pass settled the check first. False is returned without a commit
  // and without writing items.
  if (*changed == 0) return false;
  if (auto written = insert_check_items(connection, check.id, items); !written) {
    return unexpected(std::move(written).error());
  }
  if (auto committed = transaction->commit(); !committed) {
    return unexpected(std::move(committed).error());
  }
  return true;
}

}  // namespace

// The cutoff is now minus 72,000 seconds, which is 20 hours. With due_only set, a keyword last
// posted 19 hours ago is skipped and one posted 21 hours ago is due.
Result<std::vector<DueKeyword>> keywords_due(store::Connection& connection,
                                             std::optional<std::int64_t> workspace_id,
                                             bool due_only, const util::Clock& clock) {
  const std::string cutoff = util::format_rfc3339(clock.now() - std::chrono::seconds(72'000));
  // A NULL ?1 selects every workspace. due_only is bound as ?2: when it is false, the recent-check
  // test is dropped and only a pending check excludes a keyword.
  return connection.query(
      "SELECT k.id, k.workspace_id, k.keyword, k.location_code, k.language_code\n"
      "FROM keywords k\n"
      "WHERE (?1 IS NULL OR k.workspace_id = ?1)\n"
      "AND NOT EXISTS (SELECT 1 FROM checks c WHERE c.keyword_id = k.id AND c.status = "
      "'pending')\n"
      "-- Any recent attempt counts (failed too), so a broken keyword isn't retried every tick.\n"
      "AND (?2 = 0 OR NOT EXISTS (\n"
      "SELECT 1 FROM checks c WHERE c.keyword_id = k.id AND c.posted_at > ?3))\n"
      "ORDER BY k.id",
      due_keyword_from_row, workspace_id, due_only, cutoff);
}

std::unordered_map<std::string, const DueKeyword*> keywords_by_tag(
    std::span<const DueKeyword> keywords) {
  std::unordered_map<std::string, const DueKeyword*> by_tag;
  by_tag.reserve(keywords.size());
  // emplace keeps the first entry when an id repeats. The pointers point into the caller's span,
  // so the map must not outlive it.
  for (const auto& keyword : keywords) by_tag.emplace(std::to_string(keyword.id), &keyword);
  return by_tag;
}

Result<void> insert_check_items(store::Connection& connection, std::int64_t check_id,
                                const std::vector<records::YoutubeResult>& results) {
  // Prepared once and reset for each result, so a list of N items runs one statement N times.
  auto statement = connection.prepare(
      "INSERT INTO check_items (check_id, rank, video_id, title, channel_name, channel_id, "
      "channel_url, views_count)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!statement) return unexpected(std::move(statement).error());
  for (const auto& result : results) {
    statement->reset();
    if (auto bound = statement->bind_all(check_id, result.rank, result.video_id, result.title,
                                         result.channel_name, result.channel_id, result.channel_url,
                                         result.views_count);
        !bound) {
      return bound;
    }
    if (auto ran = statement->run(); !ran) return ran;
  }
  // Reached only after every row is written, and also when `results` is empty.
  mark_stored_check(connection, check_id);
  return {};
}

Result<records::RunChecksResult> check_due_keywords(store::Db& db, const dataforseo::Access& access,
                                                    const util::Clock& clock,
                                                    std::optional<std::int64_t> workspace_id,
                                                    bool live, bool due_only) {
  std::vector<DueKeyword> due;
  std::optional<KeywordClaim> claim;
  std::uint64_t generation = 0;
  {
    auto guard = store::lock_db(db);
    if (!guard) return unexpected(std::move(guard).error());
    // The generation is read under the same lock as the selection. Later replaced_since checks
    // therefore compare against the content the keywords came from.
    generation = db.generation();
    auto selected = keywords_due(**guard, workspace_id, due_only, clock);
    if (!selected) return unexpected(std::move(selected).error());
    // Claimed while the selection still holds, so an overlapping run either sees this run's
    // rows or skips the keywords this run is posting.
    std::vector<std::int64_t> ids;
    ids.reserve(selected->size());
    for (const auto& keyword : *selected) ids.push_back(keyword.id);
    claim.emplace(KeywordClaim::take(ids));
    for (auto& keyword : *selected) {
      // Keywords that another run already holds are dropped here. `claim` lives until this
      // function returns, so its ids are released on every path, errors included.
      if (claim->holds(keyword.id)) due.push_back(std::move(keyword));
    }
  }

  records::RunChecksResult counts;
  // With nothing due, no client is opened and no request is sent; the counts come back as zero.
  if (due.empty()) return counts;
  auto client = dataforseo::open_client(access);
  if (!client) return unexpected(std::move(client).error());
  auto ran = live ? run_live(db, *client, clock, generation, due, counts)
                  : run_standard(db, *client, clock, generation, due, counts);
  if (!ran) return unexpected(std::move(ran).error());
  return counts;
}

namespace {

// Reads every pending check that has a task id, under one lock, then asks for each task in id
// order without the lock. It takes the lock again for each check to settle it. A request error or
// a refused envelope ends the pass; checks settled before it stay settled.
Result<records::CollectResult> run_collection_pass(store::Db& db, const dataforseo::Access& access,
                                                   const util::Clock& clock) {
  std::uint64_t generation = 0;
  auto pending = store::with_db(db, [&](store::Connection& connection) {
    generation = db.generation();
    return connection.query(
        "SELECT id, task_id, posted_at FROM checks WHERE status = 'pending' AND task_id IS NOT "
        "NULL ORDER BY id",
        pending_check_from_row);
  });
  if (!pending) return unexpected(std::move(pending).error());

  records::CollectResult counts;
  if (pending->empty()) return counts;
  auto client = dataforseo::open_client(access);
  if (!client) return unexpected(std::move(client).error());
  // A task still queued and posted before now minus 86,400 seconds (24 hours) is failed as timed
  // out.
  const auto cutoff = clock.now() - std::chrono::seconds(86'400);

  for (const auto& check : *pending) {
    if (db.replaced_since(generation)) return unexpected(store::restored_meanwhile());
    auto reply =
        dataforseo::dataforseo_request(*client, dataforseo::kTaskGetEndpoint,
                                       dataforseo::task_get_path(check.task_id), std::nullopt);
    if (!reply) return unexpected(std::move(reply).error());
    const json::Value& task = dataforseo::element(member(reply->body, "tasks"), 0);
    const auto status = dataforseo::integer_member(member(task, "status_code"));
    // Starts as Failed, so any status other than the ones tested below settles the check as
    // failed.
    Decision decision = Decision::Failed;
    if (status == 40601 || status == 40602) {
      decision = Decision::Queued;
    } else if (status == dataforseo::kOk) {
      decision = Decision::Finished;
    } else if (status == dataforseo::kNoResults) {
      decision = Decision::NoResults;
    }
    std::vector<records::YoutubeResult> items;
    // Items are parsed before the lock is taken, which keeps the time under the lock short.
    if (decision == Decision::Finished) items = dataforseo::parse_youtube_results(task);

    auto guard = store::lock_db(db);
    if (!guard) return unexpected(std::move(guard).error());
    store::Connection& connection = **guard;
    // The ids read at the start belong to the content as it was then: after a restore the
    // next pass collects whatever the restored content holds pending.
    if (db.replaced_since(generation)) return unexpected(store::restored_meanwhile());
    // The envelope is tested after the restore check and before any write, so a refused reply
    // changes no check.
    if (auto refused = dataforseo::envelope_error(*reply)) return unexpected(std::move(*refused));

    switch (decision) {
      case Decision::Finished:
      // NoResults settles the check as done with an empty item list.
      case Decision::NoResults: {
        auto settled = store_finished(connection, check, items, clock.now_rfc3339());
        if (!settled) return unexpected(std::move(settled).error());
        // Counted only when this pass changed the row.
        if (*settled) ++counts.completed;
        break;
      }
      case Decision::Failed: {
        const std::string message = dataforseo::text_member(member(task, "status_message"))
                                        .value_or(std::string(dataforseo::kUnknownError));
        auto changed = connection.execute(
            "UPDATE checks SET status = 'failed', error = ?3, completed_at = ?4\n"
            "WHERE id = ?1 AND task_id = ?2 AND status = 'pending'",
            check.id, check.task_id, message, clock.now_rfc3339());
        if (!changed) return unexpected(std::move(changed).error());
        if (*changed > 0) ++counts.failed;
        break;
      }
      case Decision::Queued: {
        const auto posted = util::parse_rfc3339(check.posted_at);
        // A posted_at that does not parse never times out, so that check stays pending and is
        // counted as still pending.
        if (posted && *posted < cutoff) {
          auto changed = connection.execute(
              "UPDATE checks SET status = 'failed', error = 'Timed out waiting for DataForSEO'\n"
              "WHERE id = ?1 AND task_id = ?2 AND status = 'pending'",
              check.id, check.task_id);
          if (!changed) return unexpected(std::move(changed).error());
          if (*changed > 0) ++counts.failed;
        } else {
          ++counts.still_pending;
        }
        break;
      }
    }
  }
  return counts;
}

}  // namespace

Result<records::CollectResult> collect_pending_checks(store::Db& db,
                                                      const dataforseo::Access& access,
                                                      const util::Clock& clock) {
  auto& registry = pass_registry();
  std::promise<Result<records::CollectResult>> promise;
  {
    std::unique_lock lock(registry.mutex);
    const auto found = registry.running.find(&db);
    if (found != registry.running.end()) {
      // The future is copied before unlocking, so it stays valid after the running pass erases its
      // entry. get blocks until that pass sets its value.
      auto running = found->second;
      lock.unlock();
      return running.get();
    }
    // Registered while the mutex is held, so a second caller that arrives now finds this pass.
    registry.running.emplace(&db, promise.get_future().share());
  }
  // The pass leaves the registry on every path, so a later call starts a pass of its own.
  struct Leave {
    PassRegistry& registry;
    const store::Db* db;
    ~Leave() {
      std::lock_guard lock(registry.mutex);
      registry.running.erase(db);
    }
  };
  // Leave's destructor runs when the lambda returns, before set_value. A caller that arrives in
  // between starts a new pass, while callers already holding the future get this result. If the
  // pass throws, the promise is destroyed unset, and those waiters get std::future_error with
  // broken_promise.
  auto result = [&] {
    Leave leave{registry, &db};
    return run_collection_pass(db, access, clock);
  }();
  // The result is copied into the promise, so every waiting caller and this one receive the same
  // value.
  promise.set_value(result);
  return result;
}

Result<std::int64_t> count_pending_checks(store::Connection& connection) {
  return connection.query_one("SELECT COUNT(*) FROM checks WHERE status = 'pending'",
                              store::first_int64);
}

// An id already held elsewhere, or repeated within `ids`, is claimed only once. The ids are sorted
// so that holds can use binary search.
KeywordClaim KeywordClaim::take(std::span<const std::int64_t> ids) {
  KeywordClaim claim;
  auto& registry = claim_registry();
  std::lock_guard lock(registry.mutex);
  for (const auto id : ids) {
    if (registry.held.insert(id).second) claim.ids_.push_back(id);
  }
  std::sort(claim.ids_.begin(), claim.ids_.end());
  return claim;
}

// A moved-from claim has an empty ids_, because the move constructor clears it, so it releases
// nothing and skips the lock.
KeywordClaim::~KeywordClaim() {
  if (ids_.empty()) return;
  auto& registry = claim_registry();
  std::lock_guard lock(registry.mutex);
  for (const auto id : ids_) registry.held.erase(id);
}

// Relies on the sort done in take.
bool KeywordClaim::holds(std::int64_t id) const {
  return std::binary_search(ids_.begin(), ids_.end(), id);
}

}  // namespace korvanta::rank
