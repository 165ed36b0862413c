/*
 * Turns a seed into keyword ideas. The seed is normalized and expanded into queries. A free pass
 * asks the public suggestion service three queries at a time. If that pass was abandoned or failed
 * for more than a quarter of the queries, a paid DataForSEO pass asks all of them again, six at a
 * time, and logs each reply to the ledger. The lists from the pass used merge into ranked ideas,
 * stored as a JSON document in a keyword_ideas row.
 */
#include "korvanta/research/ideas.hpp"

#include <algorithm>
#include <exception>
#include <future>
#include <span>
#include <unordered_map>
#include <utility>

#include "korvanta/dataforseo/google.hpp"
#include "korvanta/store/ledger.hpp"
#include "korvanta/util/text.hpp"

namespace korvanta::research {

namespace {

using Lists = std::vector<std::vector<std::string>>;

// What one pass gathered: the lists of its successful queries, in query order, and the
// number of queries that failed.
struct PassOutcome {
  // One list per answered query, possibly empty; failed queries leave no entry.
  Lists results;
  std::uint32_t failed = 0;
  bool abandoned = false;  // every query of the first chunk failed; the rest were not sent
};

// Starts `work` on a thread of its own; a thread that cannot be started gives a future
// that holds that failure.
template <class Work>
auto start_task(Work work) -> std::future<decltype(work())> {
  try {
    // std::async throws when no thread can be started.
    return std::async(std::launch::async, std::move(work));
  } catch (...) {
    std::promise<decltype(work())> failed;
    // Delivering the failure through the future makes get() rethrow it, so callers count it like
    // any other failed query.
    failed.set_exception(std::current_exception());
    return failed.get_future();
  }
}

std::vector<std::future<Result<std::vector<std::string>, std::string>>> spawn_suggest_tasks(
    std::span<const std::string> chunk, const suggest::Client& client,
    const std::string& language_code, std::int64_t location_code) {
  std::vector<std::future<Result<std::vector<std::string>, std::string>>> tasks;
  tasks.reserve(chunk.size());
  for (const auto& query : chunk) {
    // The query and language code are copied into the task. The suggest client is held by
    // reference; it outlives the tasks because each chunk's futures are all waited on before the
    // pass moves on.
    tasks.push_back(start_task([&client, query, language_code, location_code] {
      return suggest::fetch_google_suggestions(client, query, language_code, location_code);
    }));
  }
  return tasks;
}

std::vector<std::future<Result<dataforseo::AutocompleteReply>>> spawn_autocomplete_tasks(
    std::span<const std::string> chunk, const dataforseo::Client& client,
    const std::string& language_code, std::int64_t location_code) {
  std::vector<std::future<Result<dataforseo::AutocompleteReply>>> tasks;
  tasks.reserve(chunk.size());
  for (const auto& query : chunk) {
    // Here the client is captured by value, so each task works on its own copy.
    tasks.push_back(start_task([client, query, language_code, location_code] {
      return dataforseo::fetch_autocomplete_suggestions(client, query, location_code,
                                                        language_code);
    }));
  }
  return tasks;
}

// The free pass, three queries at a time. It stops after the first chunk when every query
// of it failed.
PassOutcome public_pass(const IdeasAccess& access, const IdeasRequest& request,
                        const std::vector<std::string>& queries) {
  PassOutcome pass;
  const std::span<const std::string> all(queries);
  for (std::size_t start = 0; start < all.size(); start += kSuggestChunk) {
    // The last chunk takes what is left: 27 queries give nine chunks of 3, and 31 give ten of 3
    // and one of 1.
    const auto chunk = all.subspan(start, std::min(kSuggestChunk, all.size() - start));
    auto tasks =
        spawn_suggest_tasks(chunk, access.suggest, request.language_code, request.location_code);
    // Tasks of a chunk run together. get() waits on them in query order, so results keep query
    // order and the next chunk starts only when this one is done.
    for (auto& task : tasks) {
      try {
        auto outcome = task.get();
        if (outcome) {
          pass.results.push_back(std::move(*outcome));
        } else {
          ++pass.failed;
        }
      } catch (...) {
        ++pass.failed;
      }
    }
    // Results stay empty only while every query so far has failed, so this can hold only after the
    // first chunk.
    if (pass.results.empty() && pass.failed >= chunk.size()) {
      pass.abandoned = true;
      break;
    }
  }
  return pass;
}

// What the paid pass adds: the cost of every logged reply and the first check_url any reply
// carried.
struct FallbackOutcome {
  PassOutcome pass;
  double cost_usd = 0;
  std::optional<std::string> source_url;
};

// The paid pass, six queries at a time: every reply received is written to the ledger
// before its status is judged.
Result<FallbackOutcome> fallback_pass(const IdeasAccess& access, const IdeasRequest& request,
                                      const store::ReadWorkspace& workspace,
                                      const std::vector<std::string>& queries) {
  // Opened once for the whole pass; failing here returns before any paid request.
  auto client = dataforseo::open_client(access.dataforseo);
  if (!client) return unexpected(std::move(client).error());

  FallbackOutcome out;
  // The first failure is kept to report when no query gets answered.
  std::optional<AppError> first_error;
  const auto fail = [&](AppError error) {
    ++out.pass.failed;
    if (!first_error) first_error = std::move(error);
  };
  const std::span<const std::string> all(queries);
  for (std::size_t start = 0; start < all.size(); start += kAutocompleteChunk) {
    const auto chunk = all.subspan(start, std::min(kAutocompleteChunk, all.size() - start));
    auto tasks =
        spawn_autocomplete_tasks(chunk, *client, request.language_code, request.location_code);
    for (auto& task : tasks) {
      std::optional<Result<dataforseo::AutocompleteReply>> outcome;
      try {
        outcome.emplace(task.get());
      } catch (...) {
        // The other tasks of the chunk finish before their futures go away.
        return unexpected(
            AppError::message("Request task failed: " + exception_text(std::current_exception())));
      }
      // A request that got no reply counts as failed without a ledger row, since there is nothing
      // to log.
      if (!*outcome) {
        fail(std::move(*outcome).error());
        continue;
      }
      auto& received = **outcome;
      if (!out.source_url && received.check_url) out.source_url = received.check_url;
      const auto& reply = received.reply;
      // A ledger write that fails ends the whole pass with that error, even though suggestions
      // were received.
      auto logged = store::with_db(access.db, [&](store::Connection& connection) {
        return store::log_api_call(connection, store::ledger_workspace(access.db, workspace),
                                   reply.endpoint, reply.cost, reply.status_code, access.clock);
      });
      if (!logged) return unexpected(std::move(logged).error());
      // Counted for every logged reply, whether or not its status passes.
      out.cost_usd += reply.cost;
      if (auto error = dataforseo::envelope_error(reply)) {
        fail(std::move(*error));
        continue;
      }
      if (auto status = dataforseo::check_task_status(reply, 0); !status) {
        fail(std::move(status).error());
        continue;
      }
      out.pass.results.push_back(std::move(received.suggestions));
    }
    // As in the free pass, this can hold only after the first chunk, and it stops further paid
    // requests when that chunk got nothing.
    if (out.pass.results.empty() && out.pass.failed == chunk.size()) break;
  }

  // Only a pass in which no query was answered fails. One answered query, even with no
  // suggestion in its reply, makes a list: the user paid for it and the ledger holds it.
  if (out.pass.results.empty()) {
    if (first_error) return unexpected(std::move(*first_error));
    return unexpected(AppError::message("No suggestions came back."));
  }
  return out;
}

Result<std::int64_t> store_idea_list(store::Db& db, const records::IdeaList& list) {
  return store::with_db(db, [&](store::Connection& connection) -> Result<std::int64_t> {
    // The list is serialized before its id is known, so the document keeps the default id;
    // load_idea_list puts the row's id in its place.
    auto data = json::to_stored_document(list);
    if (!data) return unexpected(std::move(data).error());
    auto inserted = connection.execute(
        "INSERT INTO keyword_ideas (seed, location_code, language_code, deep, idea_count, data, "
        "cost_usd, created_at)\n"
        "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        list.seed, list.location_code, list.language_code, list.deep,
        static_cast<std::int64_t>(list.ideas.size()), *data, list.cost_usd, list.created_at);
    if (!inserted) return unexpected(std::move(inserted).error());
    return connection.last_insert_rowid();
  });
}

}  // namespace

std::string normalize_phrase(std::string_view text) {
  return util::to_lower(util::collapse_white_space(text));
}

void alphabet_queries(std::string_view seed, std::vector<std::string>& queries) {
  // 26 queries, one per lower-case letter.
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    std::string query(seed);
    query.push_back(' ');
    query.push_back(letter);
    queries.push_back(std::move(query));
  }
}

std::vector<std::string> build_query_list(std::string_view seed, bool deep,
                                          std::string_view language_code) {
  // The seed itself is always first; without deep it is the only query.
  std::vector<std::string> queries{std::string(seed)};
  if (!deep) return queries;
  alphabet_queries(seed, queries);
  if (language_code == "en") {
    for (const std::string_view prefix : {"how to", "best", "why", "what is"}) {
      // For the seed "cake", deep and "en": "cake", "cake a" to "cake z", then "how to cake",
      // "best cake", "why cake" and "what is cake".
      queries.push_back(std::string(prefix) + " " + std::string(seed));
    }
  }
  return queries;
}

std::vector<records::Idea> merge_suggestion(std::string_view seed, const Lists& lists) {
  const std::string normalized_seed = normalize_phrase(seed);
  std::vector<records::Idea> ideas;  // in the order first seen
  std::unordered_map<std::string, std::size_t> index;
  for (const auto& list : lists) {
    // Positions are 1-based and count every entry of the list, including those skipped below, so a
    // position is the rank the service gave.
    std::uint32_t position = 0;
    for (const auto& suggestion : list) {
      ++position;
      std::string phrase = normalize_phrase(suggestion);
      if (phrase.empty() || phrase == normalized_seed) continue;
      // For lists ["cake", "cake pop"] and ["Cake Pop"] with seed "cake": "cake" is skipped at
      // position 1, and "cake pop" is added at position 2, then found again, giving hits 2 and
      // best_position 1.
      if (const auto found = index.find(phrase); found != index.end()) {
        auto& idea = ideas[found->second];
        ++idea.hits;
        idea.best_position = std::min(idea.best_position, position);
        continue;
      }
      // The phrase is normalized, so single blanks separate the words and the word count is the
      // number of blanks plus one.
      const auto words =
          static_cast<std::uint32_t>(std::count(phrase.begin(), phrase.end(), ' ') + 1);
      index.emplace(phrase, ideas.size());
      ideas.push_back(records::Idea{std::move(phrase), 1, position, words});
    }
  }
  std::stable_sort(ideas.begin(), ideas.end(), [](const records::Idea& a, const records::Idea& b) {
    if (a.hits != b.hits) return a.hits > b.hits;
    if (a.best_position != b.best_position) return a.best_position < b.best_position;
    return a.keyword.size() < b.keyword.size();
  });
  return ideas;
}

Result<records::IdeaList> keyword_ideas(const IdeasAccess& access, const IdeasRequest& request) {
  const std::string seed = normalize_phrase(request.seed);
  if (seed.empty()) return unexpected(AppError::message("Enter a seed keyword"));
  // Read up front, though only the paid pass uses it, for its ledger rows.
  const auto workspace = store::read_workspace(access.db, request.workspace_id);
  const auto queries = build_query_list(seed, request.deep, request.language_code);

  records::IdeaList list;
  list.seed = seed;
  list.location_code = request.location_code;
  list.language_code = request.language_code;
  list.deep = request.deep;
  list.queries = static_cast<std::uint32_t>(queries.size());

  PassOutcome used = public_pass(access, request, queries);
  // The free pass is kept when at most a quarter of the queries failed. With 27 queries, 6
  // failures give 24 <= 27 and pass, while 7 give 28 and fall back. With one query, its failure
  // already abandons the pass.
  if (!used.abandoned && std::uint64_t{used.failed} * 4 <= queries.size()) {
    list.source = records::IdeaSource::Youtube;
  } else {
    // The paid pass asks every query again, and the free pass's lists are dropped rather than
    // combined.
    auto fallback = fallback_pass(access, request, workspace, queries);
    if (!fallback) return unexpected(std::move(fallback).error());
    used = std::move(fallback->pass);
    list.source = records::IdeaSource::Google;
    list.cost_usd = fallback->cost_usd;
    list.source_url = std::move(fallback->source_url);
  }
  // Counts the failures of the pass actually used.
  list.failed_queries = used.failed;
  list.ideas = merge_suggestion(seed, used.results);
  list.created_at = access.clock.now_rfc3339();

  // On a storing failure no list is returned, though any paid replies are already in the ledger.
  auto id = store_idea_list(access.db, list);
  if (!id) return unexpected(std::move(id).error());
  list.id = *id;
  return list;
}

Result<records::IdeaList> load_idea_list(store::Connection& connection, std::int64_t id) {
  auto data = connection.query_optional(
      "SELECT data FROM keyword_ideas WHERE id = ?1",
      [](const store::Row& row) { return row.text(0); }, id);
  if (!data) return unexpected(std::move(data).error());
  // The query succeeded but found no row.
  if (!*data) return unexpected(AppError::message("Idea list not found"));
  auto list = json::parse_document<records::IdeaList>(**data);
  if (!list) return unexpected(std::move(list).error());
  list->id = id;
  return list;
}

records::IdeaListSummary idea_list_summary_from_row(const store::Row& row) {
  // Arguments follow the summary's field order, not the SELECT's: source is column 6, idea_count
  // is 4 and created_at is 5.
  return records::IdeaListSummary{row.int64(0), row.text(1),  row.int64(2), row.boolean(3),
                                  row.text(6),  row.int64(4), row.text(5)};
}

// Columns 0 to 6 feed idea_list_summary_from_row; a document that is invalid or whose source is
// missing or not text reads as 'google'.
Result<std::vector<records::IdeaListSummary>> load_recent_idea_lists(store::Connection& connection,
                                                                     std::int64_t limit) {
  // The source is read only from a well-formed document whose source is text, so that one
  // damaged document (which json_extract would fail the whole query on) hides no list.
  return connection.query(
      "SELECT id, seed, location_code, deep, idea_count, created_at,\n"
      "                CASE WHEN NOT json_valid(data) THEN 'google'\n"
      "                     WHEN json_type(data, '$.source') = 'text'\n"
      "                     THEN json_extract(data, '$.source') ELSE 'google' END\n"
      "         FROM keyword_ideas ORDER BY id DESC LIMIT ?1",
      idea_list_summary_from_row, limit);
}

}  // namespace korvanta::research
