/*
 * Explores one keyword. The YouTube search and, when asked, the Google trend are fetched at once,
 * and each reply received is written to the ledger. The search must succeed, while a failed trend
 * is kept only as error text. The results and their difficulty are then stored as one JSON
 * document in a new explorations row. The loaders take a Connection and read a row back whole by
 * id, or the newest rows as summaries.
 */
#include "korvanta/research/explorer.hpp"

#include <exception>
#include <future>
#include <utility>

#include "korvanta/dataforseo/google.hpp"
#include "korvanta/dataforseo/youtube.hpp"
#include "korvanta/research/difficulty.hpp"
#include "korvanta/store/ledger.hpp"
#include "korvanta/util/text.hpp"

namespace korvanta::research {

namespace {

using SearchOutcome = Result<std::pair<dataforseo::Reply, std::vector<records::YoutubeResult>>>;
using TrendOutcome = Result<dataforseo::TrendReply>;

// Runs the trend request beside the search, on a thread of its own, and hands back both
// outcomes once both have finished. No trend asked for gives none.
std::pair<SearchOutcome, std::optional<TrendOutcome>> join_serp_and_trend(
    const dataforseo::Client& client, const std::string& keyword, const ExploreRequest& request) {
  // Stays empty when no trend is asked for or when its thread cannot start; in the second case
  // trend_failed_to_start is filled instead, and the search still runs.
  std::optional<std::future<TrendOutcome>> trend;
  std::optional<TrendOutcome> trend_failed_to_start;
  if (request.include_trend) {
    try {
      // The task holds references to the caller's client, keyword and request; they stay alive
      // because each path below waits on this future, and a future from std::async also waits for
      // its task when destroyed.
      trend = std::async(std::launch::async, [&client, &keyword, &request] {
        return dataforseo::fetch_google_trend(client, keyword, request.location_code,
                                              request.language_code);
      });
    } catch (...) {
      // std::async throws when it cannot start a thread, and that becomes a failed trend, not a
      // failed exploration.
      trend_failed_to_start.emplace(unexpected(
          AppError::message("Request task failed: " + exception_text(std::current_exception()))));
    }
  }
  SearchOutcome search = dataforseo::search_youtube_organic_live(
      client, keyword, request.location_code, request.language_code);
  if (!trend) return {std::move(search), std::move(trend_failed_to_start)};
  try {
    // get rethrows whatever the trend task threw, and the handler below turns that into a failed
    // trend outcome.
    return {std::move(search), trend->get()};
  } catch (...) {
    return {std::move(search),
            TrendOutcome(unexpected(AppError::message("Request task failed: " +
                                                      exception_text(std::current_exception()))))};
  }
}

Result<void> log_reply(store::Db& db, const store::ReadWorkspace& workspace,
                       const dataforseo::Reply& reply, const util::Clock& clock) {
  // One ledger row per reply, with its endpoint, cost and status code, charged to the workspace
  // that ledger_workspace picks.
  return store::with_db(db, [&](store::Connection& connection) {
    return store::log_api_call(connection, store::ledger_workspace(db, workspace), reply.endpoint,
                               reply.cost, reply.status_code, clock);
  });
}

}  // namespace

Result<records::Exploration> explore_keyword(store::Db& db, const dataforseo::Access& access,
                                             const util::Clock& clock,
                                             const ExploreRequest& request) {
  // Trimmed and lower-cased once: this form is searched, matched against titles for difficulty,
  // stored and returned.
  const std::string keyword = util::to_lower(util::trim_white_space(request.keyword));
  // Checked before the client opens, so an empty keyword costs no request.
  if (keyword.empty()) return unexpected(AppError::message("Enter a keyword"));
  const auto workspace = store::read_workspace(db, request.workspace_id);
  auto client = dataforseo::open_client(access);
  if (!client) return unexpected(std::move(client).error());

  auto [search, trend] = join_serp_and_trend(*client, keyword, request);

  double cost = 0;
  if (trend && *trend) {
    // A received trend reply is logged before the search outcome is looked at, so a paid trend is
    // in the ledger even when the search fails below.
    if (auto logged = log_reply(db, workspace, (*trend)->reply, clock); !logged) {
      return unexpected(std::move(logged).error());
    }
  }
  if (!search) return unexpected(std::move(search).error());
  auto& [reply, results] = *search;
  // Logged before the envelope and task status are judged, because a reply reporting an error was
  // still charged.
  if (auto logged = log_reply(db, workspace, reply, clock); !logged) {
    return unexpected(std::move(logged).error());
  }
  cost += reply.cost;
  // Any search failure ends the exploration with nothing stored; the costs already logged stay in
  // the ledger.
  if (auto error = dataforseo::envelope_error(reply)) return unexpected(std::move(*error));
  if (auto status = dataforseo::check_task_status(reply, 0); !status) {
    return unexpected(std::move(status).error());
  }

  records::StoredExploration stored;
  // Trend failures of any kind become trend_error and the exploration goes on; the trend is kept
  // only when its envelope and task status both pass.
  if (trend) {
    if (!*trend) {
      stored.trend_error = trend->error().message();
    } else {
      auto& received = **trend;
      // Added before its status is judged, to match the ledger row already written for it.
      cost += received.reply.cost;
      if (auto error = dataforseo::envelope_error(received.reply)) {
        stored.trend_error = error->message();
      } else if (auto status = dataforseo::check_task_status(received.reply, 0); !status) {
        stored.trend_error = status.error().message();
      } else {
        stored.trend = std::move(received.trend);
      }
    }
  }
  // Must run before results are moved on the next line, since it reads them; clock.now() sets the
  // two-year cutoff for old results.
  stored.difficulty = compute_difficulty(keyword, results, clock.now());
  stored.results = std::move(results);
  const std::string created_at = clock.now_rfc3339();

  auto id = store::with_db(db, [&](store::Connection& connection) -> Result<std::int64_t> {
    auto data = json::to_stored_document(stored);
    if (!data) return unexpected(std::move(data).error());
    // The score also goes in its own column, so summaries can list it without parsing the
    // document.
    auto inserted = connection.execute(
        "INSERT INTO explorations (keyword, location_code, language_code, difficulty, data, "
        "cost_usd, created_at)\n"
        "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        keyword, request.location_code, request.language_code, stored.difficulty.score, *data, cost,
        created_at);
    if (!inserted) return unexpected(std::move(inserted).error());
    return connection.last_insert_rowid();
  });
  if (!id) return unexpected(std::move(id).error());

  return records::Exploration{*id,
                              keyword,
                              request.location_code,
                              request.language_code,
                              std::move(stored.results),
                              std::move(stored.trend),
                              std::move(stored.trend_error),
                              std::move(stored.difficulty),
                              cost,
                              created_at};
}

Result<records::Exploration> load_exploration(store::Connection& connection, std::int64_t id) {
  struct Row {
    std::string keyword;
    std::int64_t location_code;
    std::string language_code;
    std::string data;
    double cost_usd;
    std::string created_at;
  };
  auto row = connection.query_one(
      "SELECT keyword, location_code, language_code, data, cost_usd, created_at FROM "
      "explorations WHERE id = ?1",
      [](const store::Row& r) {
        return Row{r.text(0), r.int64(1), r.text(2), r.text(3), r.real(4), r.text(5)};
      },
      id);
  if (!row) return unexpected(std::move(row).error());
  auto stored = json::parse_document<records::StoredExploration>(row->data);
  if (!stored) return unexpected(std::move(stored).error());
  return records::Exploration{id,
                              std::move(row->keyword),
                              row->location_code,
                              std::move(row->language_code),
                              std::move(stored->results),
                              std::move(stored->trend),
                              std::move(stored->trend_error),
                              std::move(stored->difficulty),
                              row->cost_usd,
                              std::move(row->created_at)};
}

records::ExplorationSummary exploration_summary_from_row(const store::Row& row) {
  // Indices follow the column order of load_recent_explorations' SELECT: id, keyword,
  // location_code, difficulty, created_at.
  return records::ExplorationSummary{row.int64(0), row.text(1), row.int64(2), row.int64(3),
                                     row.text(4)};
}

Result<std::vector<records::ExplorationSummary>> load_recent_explorations(
    store::Connection& connection, std::int64_t limit) {
  return connection.query(
      "SELECT id, keyword, location_code, difficulty, created_at FROM explorations ORDER BY id "
      "DESC LIMIT ?1",
      exploration_summary_from_row, limit);
}

}  // namespace korvanta::research
