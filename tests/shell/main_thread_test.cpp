/*
 * Tests run_on_main_thread against the default GLib main context. Work posted from another thread
 * runs on the thread that iterates that context, and it waits in the queue while nothing iterates
 * it. Called from the loop's own thread, it runs at once.
 */
#include "main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace korvanta::shell {
namespace {

// Iterates the default main context until `done` or a generous limit of iterations.
void iterate_until(const std::atomic<bool>& done) {
  // Passing FALSE makes each iteration return when nothing is pending instead of blocking, so this
  // loop cannot stall on work that never arrives.
  for (int i = 0; i < 10000 && !done; ++i) g_main_context_iteration(nullptr, FALSE);
}

TEST(MainThread, WorkFromAnotherThreadRunsOnTheLoopsThread) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  const std::thread::id loop_thread = std::this_thread::get_id();
  std::thread::id ran_on;
  std::thread worker([&] {
    run_on_main_thread([&] {
      ran_on = std::this_thread::get_id();
      g_main_loop_quit(loop);
    });
  });
  g_main_loop_run(loop);
  worker.join();
  g_main_loop_unref(loop);
  EXPECT_EQ(ran_on, loop_thread);
}

TEST(MainThread, WorkIsQueuedEvenWhileNoLoopRuns) {
  // Nobody runs the loop now; the work must still wait for it, not run in the worker.
  std::atomic<bool> ran{false};
  std::thread::id ran_on;
  std::thread worker([&] {
    run_on_main_thread([&] {
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  });
  worker.join();
  // Checked right after join: the worker has finished, yet the work has not run, because nothing
  // has iterated the context yet.
  EXPECT_FALSE(ran);
  iterate_until(ran);
  EXPECT_TRUE(ran);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(MainThread, WorkOnTheLoopsOwnThreadRunsAtOnce) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  bool at_once = false;
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* flag = static_cast<bool*>(data);
        // This runs inside an idle callback, so it is already on the loop's thread. The flag is
        // read only after the second idle source has quit the loop.
        run_on_main_thread([flag] { *flag = true; });
        return G_SOURCE_REMOVE;
      },
      &at_once);
  g_idle_add(
      [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  EXPECT_TRUE(at_once);
}

}  // namespace
}  // namespace korvanta::shell
