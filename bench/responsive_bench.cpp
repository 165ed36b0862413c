// How the application keeps answering while long work runs, on the year-long workspace
// (bench/year_workspace.hpp; KORVANTA_BENCH_KEYWORDS and KORVANTA_BENCH_DAYS make it
// smaller). The commands go through the command layer as the shell sends them: the
// calling thread stands for the GTK main thread, with the command thread, the task
// runner and the background rebuild of marks as the shell sets them up.
//
//   korvanta_responsive_bench [database file]
//
// It prints, per goal:
// 1. each call's time cold and warm, and how long it held the calling thread;
// 2. during each long operation (first read without the cache of marks, ownership change
//    with its rebuild, backup, restore, the client report and the CSV export), with the
//    calling thread running a GLib main loop as the shell's main thread does (answers
//    reach it through the loop): the worst lateness of a 10 ms timer on that loop, and how
//    long a get_auto_check sent from the loop every 10 ms waited for its answer;
// 3. the first calls after an ownership change and after a restore, while the rebuild
//    runs and once it is through, and how long the rebuild took.
//
// The file is generated once (as for korvanta_rank_bench) and left with its shape: the
// ownership change is undone and the restore puts back a backup of the same content.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>

#include "korvanta/commands/command_thread.hpp"
#include "korvanta/commands/registry.hpp"
#include "korvanta/commands/tasks.hpp"
#include "korvanta/rank/rebuild.hpp"
#include "korvanta/store/migrations.hpp"
#include "korvanta/store/shared_db.hpp"
#include "support/fake_transport.hpp"
#include "support/memory_secret_store.hpp"
#include "year_workspace.hpp"

namespace korvanta {
namespace {

using bench::Clock;
using bench::ms_since;

// One call in flight: its answer, and how long sending it held the calling thread.
struct Sent {
  std::shared_ptr<std::promise<commands::Answer>> promise;
  std::future<commands::Answer> answer;
  Clock::time_point start;
  double held_ms = 0;
};

struct Timing {
  double total_ms = 0;
  double held_ms = 0;
};

struct Waits {
  std::vector<double> ms;
  double median() const {
    if (ms.empty()) return 0;
    auto sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
  double worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

class Driver {
 public:
  Driver(store::Db& db, commands::Context& context, rank::MarksRebuild& rebuild)
      : db_(db), context_(context), rebuild_(rebuild) {}

  Sent send(const std::string& name, const std::string& args) {
    Sent sent;
    sent.promise = std::make_shared<std::promise<commands::Answer>>();
    sent.answer = sent.promise->get_future();
    sent.start = Clock::now();
    commands::invoke(context_,
                     commands::Call(name, args, [promise = sent.promise](commands::Answer a) {
                       promise->set_value(std::move(a));
                     }));
    sent.held_ms = ms_since(sent.start);
    return sent;
  }

  commands::Answer finish(Sent& sent, const std::string& name, Timing* timing = nullptr) {
    commands::Answer answer = sent.answer.get();
    if (timing != nullptr) *timing = {ms_since(sent.start), sent.held_ms};
    if (!answer.ok) std::fprintf(stderr, "%s failed: %s\n", name.c_str(), answer.body.c_str());
    return answer;
  }

  Timing timed(const std::string& name, const std::string& args) {
    Sent sent = send(name, args);
    Timing timing;
    finish(sent, name, &timing);
    return timing;
  }

  // Runs `name` while a get_auto_check goes out every 10 ms; with `with_rebuild`, the
  // probing goes on until the background rebuild is through as well.
  struct Probed {
    Timing operation;
    double rebuild_ms = 0;
    Waits waits;
    Waits lateness;  // of the 10 ms timer on the loop
    std::string answer;
  };
  static constexpr std::chrono::milliseconds kProbeInterval{10};
  // The calling thread as the shell's main thread: a GLib main loop to which every answer
  // comes back as an idle source, with a 10 ms timer that notes how late it fires and
  // sends a get_auto_check whenever none is waiting.
  struct Loop {
    Driver& driver;
    std::string name;
    bool with_rebuild;
    Probed probed;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    Clock::time_point start;
    bool answered = false;
    bool checking = false;
    Clock::time_point check_start;
    Clock::time_point due;

    Loop(Driver& d, std::string n, bool rebuild) : driver(d), name(std::move(n)), with_rebuild(rebuild) {}
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;
    ~Loop() { g_main_loop_unref(loop); }

    // Runs `work` on the loop, as the shell hands an answer to its main thread.
    static void post(std::function<void()> work) {
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
          },
          new std::function<void()>(std::move(work)),
          [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    void send(const std::string& command, const std::string& args,
              std::function<void(commands::Answer)> done) {
      commands::invoke(driver.context_,
                       commands::Call(command, args, [done = std::move(done)](commands::Answer a) {
                         post([done, a = std::move(a)] { done(a); });
                       }));
    }

    bool tick() {
      const auto now = Clock::now();
      probed.lateness.ms.push_back(
          std::max(0.0, std::chrono::duration<double, std::milli>(now - due).count()));
      due = now + kProbeInterval;
      if (answered && !checking &&
          (!with_rebuild || driver.rebuild_.wait_idle(std::chrono::milliseconds(0)))) {
        if (with_rebuild) probed.rebuild_ms = ms_since(start);
        g_main_loop_quit(loop);
        return G_SOURCE_REMOVE;
      }
      if (!checking) {
        checking = true;
        check_start = Clock::now();
        send("get_auto_check", "{}", [this](const commands::Answer&) {
          probed.waits.ms.push_back(ms_since(check_start));
          checking = false;
        });
      }
      return G_SOURCE_CONTINUE;
    }

    void run(const std::string& args) {
      start = Clock::now();
      send(name, args, [this](const commands::Answer& answer) {
        probed.operation.total_ms = ms_since(start);
        if (!answer.ok) std::fprintf(stderr, "%s failed: %s\n", name.c_str(), answer.body.c_str());
        probed.answer = answer.body;
        answered = true;
      });
      probed.operation.held_ms = ms_since(start);
      due = Clock::now() + kProbeInterval;
      g_timeout_add(
          kProbeInterval.count(),
          [](gpointer data) -> gboolean { return static_cast<Loop*>(data)->tick(); }, this);
      g_main_loop_run(loop);
    }
  };

  Probed probe(const std::string& name, const std::string& args, bool with_rebuild) {
    Loop loop{*this, name, with_rebuild};
    loop.run(args);
    return std::move(loop.probed);
  }

  std::string scalar(const char* text) {
    auto guard = store::lock_db(db_);
    if (!guard) return "";
    auto value = (*guard)->query_one(text, [](const store::Row& row) { return row.text(0); });
    return value ? *value : "";
  }

  void sql(const char* text) {
    auto guard = store::lock_db(db_);
    if (!guard) return;
    if (auto ran = (*guard)->execute_batch(text); !ran) bench::fail(ran.error());
  }

 private:
  store::Db& db_;
  commands::Context& context_;
  rank::MarksRebuild& rebuild_;
};

void print_timing(const char* label, const Timing& cold, const Timing& warm) {
  std::printf("  %-24s cold %9.1f ms (held %5.2f ms)   warm %8.1f ms (held %5.2f ms)\n", label,
              cold.total_ms, cold.held_ms, warm.total_ms, warm.held_ms);
}

void print_probe(const char* label, const Driver::Probed& probed) {
  std::printf("  %-34s %9.1f ms (held %5.2f ms)", label, probed.operation.total_ms,
              probed.operation.held_ms);
  if (probed.rebuild_ms > 0) std::printf("  rebuilt after %8.1f ms", probed.rebuild_ms);
  std::printf("\n  %34s 10 ms timer late by at most %5.2f ms (goal 50)   get_auto_check x%zu: "
              "median %5.2f ms, worst %6.2f ms (goal 100)\n",
              "", probed.lateness.worst(), probed.waits.ms.size(), probed.waits.median(),
              probed.waits.worst());
  std::fflush(stdout);
}

}  // namespace
}  // namespace korvanta

int main(int argc, char** argv) {
  using namespace korvanta;
  const std::filesystem::path path = argc > 1 ? argv[1] : "korvanta-rank-bench.sqlite3";
  const bench::Shape shape = bench::shape_from_env();
  if (!bench::ensure_workspace(path, shape)) return 1;
  const std::filesystem::path downloads =
      std::filesystem::absolute(path).parent_path() / "korvanta-bench-downloads";
  std::filesystem::create_directories(downloads);

  auto opened = store::open_database(path);
  if (!opened) return 1;
  store::Db db(std::move(*opened));
  support::MemorySecretStore secret_store;
  secrets::Secrets secrets(secret_store);
  support::FakeTransport no_network;  // nothing here makes a request
  rank::MarksRebuild rebuild(db);
  commands::TaskRunner tasks;
  commands::AppHandle app{
      "bench", [&]() -> Result<std::filesystem::path, std::string> { return downloads; },
      [](const std::filesystem::path&) -> Result<void, std::string> { return {}; }};
  commands::Context context{&db, app, secrets, util::system_clock(), tasks, no_network};
  commands::CommandThread command_thread;
  context.command_thread = &command_thread;
  context.marks_rebuild = &rebuild;
  Driver driver(db, context, rebuild);

  std::printf("workspace: %s\n", shape.text().c_str());
  // The video that the ownership change tracks is not tracked yet (a run stopped half way
  // may have left it).
  driver.sql("DELETE FROM tracked_videos WHERE video_id = 'benchown500'");
  // The read schema's indexes are created on the first read of a file that lacks them.
  driver.timed("rank_overview", R"({"workspaceId":1})");
  // A file that lacks the digests or the marks of its checks (a fresh one, or one from an
  // older version) gets them in the background, as at the application's start.
  {
    const auto start = Clock::now();
    rebuild.request();
    rebuild.wait_idle(std::chrono::hours(1));
    std::printf("digests and marks of every check in place after %.1f s\n", ms_since(start) / 1000);
  }

  const std::string ws = R"({"workspaceId":1})";
  struct Read {
    const char* label;
    const char* name;
    std::string args;
  };
  const Read reads[] = {
      {"rank_overview", "rank_overview", ws},
      {"rank_summary", "rank_summary", ws},
      {"keyword_detail", "keyword_detail", R"({"keywordId":1})"},
      {"rank_visibility 30", "rank_visibility", R"({"workspaceId":1,"days":30})"},
      {"rank_visibility 365", "rank_visibility", R"({"workspaceId":1,"days":365})"},
  };

  std::printf(
      "\ngoal 1: calls through the command thread; 'held' is how long sending held the "
      "calling (main) thread\n");
  for (const char* name : {"get_auto_check", "list_workspaces", "list_tracked_videos",
                           "list_competitor_channels", "cost_summary"}) {
    const std::string args = std::string(name) == "get_auto_check" ||
                                     std::string(name) == "list_workspaces" ||
                                     std::string(name) == "cost_summary"
                                 ? "{}"
                                 : ws;
    const auto cold = driver.timed(name, args);
    const auto warm = driver.timed(name, args);
    print_timing(name, cold, warm);
  }
  for (const Read& read : reads) {
    driver.sql("DELETE FROM check_marks");
    const auto cold = driver.timed(read.name, read.args);
    // Warm: once the background thread has kept what the cold call worked out.
    rebuild.wait_idle(std::chrono::hours(1));
    driver.timed(read.name, read.args);
    const auto warm = driver.timed(read.name, read.args);
    print_timing(read.label, cold, warm);
  }

  std::printf("\ngoal 2: a get_auto_check every 10 ms while each long operation runs\n");
  {
    driver.sql("DELETE FROM check_marks");
    print_probe("first read: rank_overview", driver.probe("rank_overview", ws, false));
    driver.sql("DELETE FROM check_marks");
    print_probe("first read: rank_visibility 365",
                driver.probe("rank_visibility", R"({"workspaceId":1,"days":365})", false));
    // The cache back in full for what follows.
    rebuild.request();
    rebuild.wait_idle(std::chrono::hours(1));
  }
  const auto own_video = driver.probe(
      "add_tracked_video", R"({"workspaceId":1,"input":"benchown500","isOwn":true})", true);
  print_probe("ownership change + rebuild", own_video);
  const auto backup = driver.probe("backup_data", "{}", false);
  print_probe("backup_data", backup);
  const auto restore = driver.probe("restore_data", R"({"path":)" + backup.answer + "}", true);
  print_probe("restore_data + rebuild", restore);
  print_probe("create_report 365",
              driver.probe("create_report", R"({"workspaceId":1,"days":365})", false));
  print_probe("export_rank_history", driver.probe("export_rank_history", ws, false));

  std::printf("\ngoal 3: the first calls after each event\n");
  // The own video tracked above is dropped again.
  const std::string tracked =
      driver.scalar("SELECT CAST(id AS TEXT) FROM tracked_videos WHERE video_id = 'benchown500'");
  const auto drop = driver.timed("delete_tracked_video", R"({"id":)" + tracked + "}");
  std::printf("  %-40s %9.1f ms\n", "delete_tracked_video (ownership change)", drop.total_ms);
  for (const Read& read : reads) {
    const auto first = driver.timed(read.name, read.args);
    std::printf("  %-40s %9.1f ms\n", (std::string("right after: ") + read.label).c_str(),
                first.total_ms);
  }
  const auto rebuild_start = Clock::now();
  rebuild.wait_idle(std::chrono::hours(1));
  std::printf("  %-40s %9.1f ms more\n", "rebuild through", ms_since(rebuild_start));
  for (const Read& read : reads) {
    const auto first = driver.timed(read.name, read.args);
    std::printf("  %-40s %9.1f ms\n", (std::string("once rebuilt: ") + read.label).c_str(),
                first.total_ms);
  }
  const auto restored = driver.timed("restore_data", R"({"path":)" + backup.answer + "}");
  std::printf("  %-40s %9.1f ms\n", "restore_data", restored.total_ms);
  for (const Read& read : reads) {
    const auto first = driver.timed(read.name, read.args);
    std::printf("  %-40s %9.1f ms\n", (std::string("after restore: ") + read.label).c_str(),
                first.total_ms);
  }
  // The restored backup tracks the video again: the file is left as it was generated.
  driver.timed("delete_tracked_video", R"({"id":)" + tracked + "}");
  rebuild.wait_idle(std::chrono::hours(1));

  // A file from a version without the cache of marks or the digests: the background
  // rebuild starts as at the application's start, and the page's calls come at once.
  driver.sql("DELETE FROM check_marks; DELETE FROM check_digests; DELETE FROM result_channels");
  rebuild.request();
  for (const Read& read : reads) {
    const auto first = driver.timed(read.name, read.args);
    std::printf("  %-40s %9.1f ms\n", (std::string("without any cache: ") + read.label).c_str(),
                first.total_ms);
  }
  {
    const auto start = Clock::now();
    rebuild.wait_idle(std::chrono::hours(1));
    std::printf("  %-40s %9.1f ms more\n", "rebuild through", ms_since(start));
  }
  command_thread.stop();
  tasks.wait_idle();
  std::error_code ignored;
  std::filesystem::remove_all(downloads, ignored);
  return 0;
}
