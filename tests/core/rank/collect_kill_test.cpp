// A process killed while it stores a finished task leaves the check whole: either still
// pending with no items, or done with all of them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fakes/dataforseo_server.hpp"
#include "korvanta/store/db.hpp"
#include "korvanta/store/migrations.hpp"
#include "korvanta/util/clock.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace korvanta {
namespace {

// The number of items the fake server returns for the task; a check that is done must hold exactly
// this many rows in check_items.
constexpr std::size_t kItems = 4000;

class CollectKill : public ::testing::Test {
 protected:
  // Seeds a fresh database with one workspace, one keyword and one pending check that points at a
  // task the fake server already reports as finished, so each probe run has exactly this one check
  // to collect; the later queries rely on that check having id 1.
  void SetUp() override {
    server_.set_items_per_task(kItems);
    task_id_ = server_.add_task("bread", fakes::TaskState::Finished);
    auto opened = store::open_database(path());
    ASSERT_TRUE(opened) << opened.error().message();
    const std::string now = util::system_clock().now_rfc3339();
    auto seeded = opened->execute_batch(
        "INSERT INTO workspaces (name, created_at) VALUES ('Main', '" + now +
        "');"
        "INSERT INTO keywords (workspace_id, keyword, location_code, language_code, created_at) "
        "VALUES (1, 'bread', 2840, 'en', '" +
        now +
        "');"
        "INSERT INTO checks (keyword_id, mode, task_id, status, posted_at) "
        "VALUES (1, 'standard', '" +
        task_id_ + "', 'pending', '" + now + "');");
    ASSERT_TRUE(seeded) << seeded.error().message();
  }

  std::filesystem::path path() const { return dir_ / "korvanta.sqlite3"; }

  // Starts the probe binary with the database path, the fake server's origin and the same
  // credentials the server was built with; its stdout goes to /dev/null. A failed spawn is only an
  // EXPECT, so the caller still gets the pid variable back.
  pid_t start_probe() {
    const std::string database = path().string();
    const std::string origin = server_.origin();
    // argv holds pointers into these strings, so args must stay alive until posix_spawn returns.
    std::vector<std::string> args = {KORVANTA_COLLECT_PROBE, database, origin, "login", "pw"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    return pid;
  }

  struct State {
    std::string status;
    // -1 marks a count that could not be read, so it never matches 0 or kItems.
    std::int64_t items = -1;
  };

  // Opens the file as the next start of the program would, checks it and reads the check.
  State inspect() {
    auto opened = store::Connection::open(path());
    EXPECT_TRUE(opened);
    if (!opened) return {};
    auto integrity = opened->query_one("PRAGMA integrity_check",
                                       [](const store::Row& row) { return row.text(0); });
    EXPECT_TRUE(integrity && *integrity == "ok");
    auto status = opened->query_one("SELECT status FROM checks WHERE id = 1",
                                    [](const store::Row& row) { return row.text(0); });
    auto items = opened->query_one("SELECT COUNT(*) FROM check_items", store::first_int64);
    EXPECT_TRUE(status && items);
    return State{status ? *status : "", items ? *items : -1};
  }

  // Puts the check back to pending with no items, as SetUp left it, so each killed run starts from
  // the same state while the fake task stays finished.
  void reset() {
    auto opened = store::Connection::open(path());
    ASSERT_TRUE(opened);
    auto ran = opened->execute_batch(
        "DELETE FROM check_items; UPDATE checks SET status = 'pending', completed_at = NULL;");
    ASSERT_TRUE(ran);
  }

  support::TempDir dir_;
  // The credentials here match the "login" and "pw" passed to the probe.
  fakes::DataForSeoServer server_{"login", "pw"};
  std::string task_id_;
};

TEST_F(CollectKill, AKilledPassLeavesEitherAPendingCheckWithoutItemsOrADoneCheckWithAll) {
  // One whole run first, to learn how long a pass takes here.
  const auto started = std::chrono::steady_clock::now();
  // The timed span covers process start, the fetch and the store, and the sleeps below are
  // fractions of it.
  const pid_t whole = start_probe();
  int status = 0;
  ASSERT_EQ(waitpid(whole, &status, 0), whole);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto duration = std::chrono::steady_clock::now() - started;
  State done = inspect();
  EXPECT_EQ(done.status, "done");
  EXPECT_EQ(done.items, static_cast<std::int64_t>(kItems));

  int seen_pending = 0, seen_done = 0;
  constexpr int kRuns = 24;
  for (int run = 0; run < kRuns; ++run) {
    reset();
    // The sleep below is duration × (6 + run) / 26: run 0 kills at about 23% of the pass, run 20
    // at 100%, and run 23 at about 112%, when the probe may already have exited.
    const pid_t pid = start_probe();
    // Most kills late in the pass, where the reply is parsed and stored, some past its end.
    std::this_thread::sleep_for(duration * (6 + run) / (kRuns + 2));
    ::kill(pid, SIGKILL);
    // Reaping the child makes sure it has ended before inspect opens the file.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const State state = inspect();
    SCOPED_TRACE("run " + std::to_string(run) + ": " + state.status + " with " +
                 std::to_string(state.items) + " items");
    // Only the two whole states pass; a partial item count, or done with 0 items, fails the
    // expectation.
    const bool whole_pending = state.status == "pending" && state.items == 0;
    const bool whole_done =
        state.status == "done" && state.items == static_cast<std::int64_t>(kItems);
    EXPECT_TRUE(whole_pending || whole_done);
    // These tallies are only printed, not asserted, so a machine where every kill lands on one
    // side still passes.
    seen_pending += whole_pending ? 1 : 0;
    seen_done += whole_done ? 1 : 0;
  }
  std::cout << "[ kill test ] pass " << std::chrono::duration<double, std::milli>(duration).count()
            << " ms; after the kills: " << seen_pending << " pending, " << seen_done << " done\n";
}

}  // namespace
}  // namespace korvanta
