// Times the rank read commands on a year of history: 300 keywords checked daily for 365
// days with 100 results each (see year_workspace.hpp for a smaller one), some of them the
// workspace's own, some its competitors'. Each command goes through the command layer as the page
// calls it, cold (the cache of marks emptied first), warm (the median of several calls) and cold
// again after each kind of change of the ownership context (a competitor added, an own video
// tracked, the channel link changed; each undone after), beside the plain reference of the same
// read model. Then the client report of 365 days and the CSV export of the whole history, cold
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
#include "year_workspace.hpp"

namespace korvanta {
namespace {

using bench::Clock;
using bench::fail;
using bench::ms_since;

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
  if (!bench::ensure_workspace(path, bench::shape_from_env())) return 1;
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
