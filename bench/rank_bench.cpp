// Times the rank read commands on a year of history: 300 keywords checked daily for 365
// days with 100 results each, some of them the workspace's own, some its competitors'.
// Each command goes through the command layer as the page calls it, cold (the cache of
// marks emptied first), warm (the median of several calls) and cold again after each
// kind of change of the ownership context (a competitor added, an own video tracked, the
// channel link changed; each undone after), beside the plain reference of the same read
// model. Then the client report of 365 days and the CSV export of the whole history, cold
// and warm, each beside its goal of under 2 s (their files go to a scratch folder).
//
//   korvanta_rank_bench [database file [command filter [--no-reference]]]
//
// The file defaults to korvanta-rank-bench.sqlite3 in the current folder; the filter
// keeps the rows whose label contains it (for profiling one command).
//
// The file is generated once and reused while it has the expected shape.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/rank/reference_rank.hpp"
#include "korvanta/commands/registry.hpp"
#include "korvanta/commands/tasks.hpp"
#include "korvanta/store/migrations.hpp"
#include "korvanta/store/settings.hpp"
#include "korvanta/store/shared_db.hpp"
#include "korvanta/util/rfc3339.hpp"
#include "support/fake_transport.hpp"
#include "support/memory_secret_store.hpp"

namespace korvanta {
namespace {

constexpr int kKeywords = 300;
constexpr int kDays = 365;
constexpr int kResults = 100;
constexpr std::string_view kShapeKey = "bench:shape";
const std::string kShape = "300 keywords x 365 daily checks x 100 results, v1";

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool fail(const AppError& error) {
  std::fprintf(stderr, "%s\n", error.message().c_str());
  return false;
}

// Writes the workspace: its own channel, 2 own and 1 other tracked video, 3 competitor
// channels. About 60% of checks hold an own result, most hold a competitor's; the rest of
// the results come from 2000 other channels.
bool generate(const std::filesystem::path& path) {
  std::filesystem::remove(path);
  std::filesystem::remove(path.string() + "-wal");
  std::filesystem::remove(path.string() + "-shm");
  auto opened = store::open_database(path);
  if (!opened) return fail(opened.error());
  store::Connection& db = *opened;
  if (auto ensured = store::ensure_read_schema(db); !ensured) return fail(ensured.error());
  if (auto ran = db.execute_batch(R"sql(
    PRAGMA synchronous = OFF;
    BEGIN;
    INSERT INTO workspaces (id, name, channel_url, created_at)
      VALUES (1, 'Bench', 'https://www.youtube.com/@benchowner', '2025-01-01T00:00:00+00:00');
    INSERT INTO tracked_videos (workspace_id, video_id, is_own) VALUES
      (1, 'OwnVideo001', 1), (1, 'OwnVideo002', 1), (1, 'OtherVid001', 0);
    INSERT INTO competitor_channels (workspace_id, channel_url, label, created_at) VALUES
      (1, 'https://www.youtube.com/@rival1', 'Rival 1', '2025-01-01T00:00:00+00:00'),
      (1, 'https://www.youtube.com/@rival2', NULL, '2025-01-01T00:00:00+00:00'),
      (1, 'https://www.youtube.com/channel/UCrival3rival3rival3riv3', NULL,
       '2025-01-01T00:00:00+00:00');
  )sql");
      !ran) {
    return fail(ran.error());
  }
  auto keyword = db.prepare(
      "INSERT INTO keywords (workspace_id, keyword, location_code, language_code, created_at) "
      "VALUES (1, ?1, 2840, 'en', '2025-01-01T00:00:00+00:00')");
  auto check = db.prepare(
      "INSERT INTO checks (keyword_id, mode, status, posted_at, completed_at) "
      "VALUES (?1, 'standard', 'done', ?2, ?2)");
  auto item = db.prepare(
      "INSERT INTO check_items (check_id, rank, video_id, title, channel_name, channel_id, "
      "channel_url, views_count) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!keyword || !check || !item) return fail(AppError::database("prepare failed"));

  std::mt19937 random(365);
  const auto pick = [&](unsigned n) { return static_cast<int>(random() % n); };
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  for (int k = 0; k < kKeywords; ++k) {
    keyword->reset();
    if (!keyword->bind(1, "keyword " + std::to_string(k)) || !keyword->run()) {
      return fail(db.failure());
    }
    const std::int64_t keyword_id = db.last_insert_rowid();
    for (int d = kDays - 1; d >= 0; --d) {
      const auto at = today - std::chrono::days(d) + std::chrono::minutes(pick(24 * 60));
      check->reset();
      if (!check->bind_all(keyword_id, util::format_rfc3339(at)) || !check->run()) {
        return fail(db.failure());
      }
      const std::int64_t check_id = db.last_insert_rowid();
      const int own_at = pick(10) < 6 ? 1 + pick(kResults) : 0;
      const int rival_at = pick(10) < 8 ? 1 + pick(kResults) : 0;
      for (int rank = 1; rank <= kResults; ++rank) {
        std::string video = "video" + std::to_string(1000000 + pick(900000));
        std::optional<std::string> channel_id;
        std::string channel_url = "https://www.youtube.com/@channel" + std::to_string(pick(2000));
        if (rank == own_at) {
          video = pick(2) == 0 ? "OwnVideo001" : "benchown" + std::to_string(100 + pick(900));
          channel_url = "https://www.youtube.com/@BenchOwner";
        } else if (rank == rival_at) {
          const int rival = pick(3);
          if (rival == 2) {
            channel_id = "UCrival3rival3rival3riv3";
            channel_url = "https://www.youtube.com/channel/UCrival3rival3rival3riv3";
          } else {
            channel_url = "https://www.youtube.com/@rival" + std::to_string(rival + 1);
          }
        }
        item->reset();
        if (!item->bind_all(check_id, rank, video, "A video title " + std::to_string(rank),
                            "Channel name", channel_id, channel_url, std::int64_t{pick(100000)}) ||
            !item->run()) {
          return fail(db.failure());
        }
      }
    }
    if (k % 50 == 49) std::fprintf(stderr, "  %d keywords written\n", k + 1);
  }
  keyword = store::Statement();
  check = store::Statement();
  item = store::Statement();
  if (auto set = store::set_setting(db, kShapeKey, kShape); !set) return fail(set.error());
  if (auto ran = db.execute_batch("COMMIT; PRAGMA wal_checkpoint(TRUNCATE); ANALYZE;"); !ran) {
    return fail(ran.error());
  }
  return true;
}

bool has_shape(const std::filesystem::path& path) {
  if (!std::filesystem::exists(path)) return false;
  auto db = store::open_database(path);
  if (!db) return false;
  auto shape = store::get_setting(*db, kShapeKey);
  return shape && *shape && **shape == kShape;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Bench {
  store::Db& db;
  commands::Context& context;

  // One call through the command layer; its time in milliseconds.
  double call(const std::string& name, const std::string& args) {
    std::promise<commands::Answer> answered;
    auto answer = answered.get_future();
    const auto start = Clock::now();
    commands::Call call(name, args, [&](commands::Answer a) { answered.set_value(std::move(a)); });
    if (!commands::dispatch(commands::command_index(), context, call)) {
      std::fprintf(stderr, "%s not found\n", name.c_str());
    }
    const commands::Answer result = answer.get();
    const double elapsed = ms_since(start);
    if (!result.ok) std::fprintf(stderr, "%s failed: %s\n", name.c_str(), result.body.c_str());
    return elapsed;
  }

  void clear_cache() { run("DELETE FROM check_marks"); }

  void run(const char* sql) {
    auto guard = store::lock_db(db);
    if (!guard) return;
    if (auto ran = (*guard)->execute_batch(sql); !ran) fail(ran.error());
  }

  template <class Work>
  double reference(Work&& work) {
    auto guard = store::lock_db(db);
    const auto start = Clock::now();
    auto result = work(**guard);
    const double elapsed = ms_since(start);
    if (!result) std::fprintf(stderr, "reference failed: %s\n", result.error().message().c_str());
    return elapsed;
  }
};

}  // namespace
}  // namespace korvanta

int main(int argc, char** argv) {
  using namespace korvanta;
  const std::filesystem::path path = argc > 1 ? argv[1] : "korvanta-rank-bench.sqlite3";
  const std::string filter = argc > 2 ? argv[2] : "";
  const bool with_reference = !(argc > 3 && std::string(argv[3]) == "--no-reference");
  if (!has_shape(path)) {
    std::fprintf(stderr, "generating %s (%s)...\n", path.c_str(), kShape.c_str());
    const auto start = Clock::now();
    if (!generate(path)) return 1;
    std::fprintf(stderr, "generated in %.1f s\n", ms_since(start) / 1000);
  }
  auto opened = store::open_database(path);
  if (!opened) return 1;
  store::Db db(std::move(*opened));
  support::MemorySecretStore secret_store;
  secrets::Secrets secrets(secret_store);
  support::FakeTransport no_network;  // the rank reads make no request
  commands::TaskRunner tasks;
  std::string scratch = (std::filesystem::temp_directory_path() / "korvanta-bench-XXXXXX").string();
  if (::mkdtemp(scratch.data()) == nullptr) return 1;
  const std::filesystem::path downloads = scratch;
  commands::AppHandle app;
  app.downloads_dir = [&]() -> Result<std::filesystem::path, std::string> { return downloads; };
  commands::Context context{&db, app, secrets, util::system_clock(), tasks, no_network};
  Bench bench{db, context};

  // The read schema's indexes are created on the first read of a file that lacks them.
  bench.call("rank_overview", R"({"workspaceId":1})");

  struct Row {
    const char* label;
    std::string name;
    std::string args;
    std::function<double()> reference;
    int reference_runs;
  };
  const auto& clock = util::system_clock();
  std::vector<Row> rows = {
      {"rank_overview", "rank_overview", R"({"workspaceId":1})",
       [&] {
         return bench.reference(
             [&](store::Connection& c) { return reference::keyword_overview(c, 1); });
       },
       3},
      {"rank_summary", "rank_summary", R"({"workspaceId":1})",
       [&] {
         return bench.reference(
             [&](store::Connection& c) { return reference::rank_summary(c, 1, 7, clock); });
       },
       3},
      {"keyword_detail", "keyword_detail", R"({"keywordId":1})",
       [&] {
         return bench.reference(
             [&](store::Connection& c) { return reference::keyword_detail(c, 1); });
       },
       3},
      {"rank_visibility 30", "rank_visibility", R"({"workspaceId":1,"days":30})",
       [&] {
         return bench.reference(
             [&](store::Connection& c) { return reference::visibility(c, 1, 30, clock); });
       },
       1},
      {"rank_visibility 365", "rank_visibility", R"({"workspaceId":1,"days":365})",
       [&] {
         return bench.reference(
             [&](store::Connection& c) { return reference::visibility(c, 1, 365, clock); });
       },
       1},
  };

  // Changes of the ownership context, each with its undoing.
  struct Change {
    const char* label;
    const char* apply;
    const char* undo;
  };
  const Change changes[] = {
      {"+competitor",
       "INSERT INTO competitor_channels (workspace_id, channel_url, label, created_at) "
       "VALUES (1, 'https://www.youtube.com/@channel7', NULL, '2025-01-01T00:00:00+00:00')",
       "DELETE FROM competitor_channels WHERE channel_url = 'https://www.youtube.com/@channel7'"},
      {"+own video",
       "INSERT INTO tracked_videos (workspace_id, video_id, is_own) VALUES (1, 'benchown500', 1)",
       "DELETE FROM tracked_videos WHERE workspace_id = 1 AND video_id = 'benchown500'"},
      {"link changed",
       "UPDATE workspaces SET channel_url = 'https://www.youtube.com/@channel42' WHERE id = 1",
       "UPDATE workspaces SET channel_url = 'https://www.youtube.com/@benchowner' WHERE id = 1"},
  };

  const int kWarmRuns = filter.empty() ? 15 : 200;
  std::printf("%-22s %10s %10s %10s", "command", "cold ms", "warm ms", "warm min");
  for (const auto& change : changes) std::printf(" %13s", change.label);
  std::printf(" %14s %10s\n", "reference ms", "ref/warm");
  for (auto& row : rows) {
    if (std::string(row.label).find(filter) == std::string::npos) continue;
    if (!with_reference) row.reference_runs = 0;
    bench.clear_cache();
    const double cold = bench.call(row.name, row.args);
    std::vector<double> warm;
    for (int i = 0; i < kWarmRuns; ++i) warm.push_back(bench.call(row.name, row.args));
    std::vector<double> reference;
    for (int i = 0; i < row.reference_runs; ++i) reference.push_back(row.reference());
    // Cold after each change; the undoing is read once untimed, so that the next change
    // starts from a warm cache.
    std::vector<double> after_change;
    for (const auto& change : changes) {
      bench.run(change.apply);
      after_change.push_back(bench.call(row.name, row.args));
      bench.run(change.undo);
      bench.call(row.name, row.args);
    }
    const double warm_ms = median(warm);
    const double reference_ms = reference.empty() ? 0.0 : median(reference);
    std::printf("%-22s %10.1f %10.2f %10.2f", row.label, cold, warm_ms,
                *std::min_element(warm.begin(), warm.end()));
    for (const double ms : after_change) std::printf(" %13.1f", ms);
    std::printf(" %14.1f %9.0fx\n", reference_ms, reference_ms / warm_ms);
    std::fflush(stdout);
  }

  // The files written into Downloads: built under the Db lock, written after it.
  struct FileRow {
    const char* label;
    std::string name;
    std::string args;
  };
  const FileRow files[] = {
      {"create_report 365", "create_report", R"({"workspaceId":1,"days":365})"},
      {"export_rank_history", "export_rank_history", R"({"workspaceId":1})"},
  };
  constexpr double kGoalMs = 2000;
  constexpr int kFileRuns = 3;
  std::printf("\n%-22s %10s %10s %10s\n", "file", "cold ms", "warm ms", "goal ms");
  for (const auto& row : files) {
    if (std::string(row.label).find(filter) == std::string::npos) continue;
    bench.clear_cache();
    const double cold = bench.call(row.name, row.args);
    std::vector<double> warm;
    for (int i = 0; i < kFileRuns; ++i) warm.push_back(bench.call(row.name, row.args));
    const double warm_ms = median(warm);
    std::printf("%-22s %10.1f %10.1f %10.0f %s\n", row.label, cold, warm_ms, kGoalMs,
                std::max(cold, warm_ms) < kGoalMs ? "met" : "MISSED");
    std::fflush(stdout);
  }
  std::error_code ignored;
  std::filesystem::remove_all(downloads, ignored);
  return 0;
}
