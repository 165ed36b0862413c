/*
 * Checks SchedulerLoop, which calls the given function once straight away and again after each
 * pause, with a pass number counted from zero, until stop() or destruction ends it. The loop keeps
 * running while the test goes on, so PassCounter records passes under a mutex. The tests wait on
 * its condition variable with a 30-second cap instead of sleeping.
 */
#include "korvanta/scheduler/loop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace korvanta::scheduler {
namespace {

using namespace std::chrono_literals;

// Counts passes and lets the test wait for a given count.
struct PassCounter {
  std::mutex mutex;
  std::condition_variable changed;
  int passes = 0;
  std::vector<std::uint64_t> numbers;

  void pass(std::uint64_t number) {
    std::lock_guard lock(mutex);
    ++passes;
    numbers.push_back(number);
    changed.notify_all();
  }
  // Returns false if the count is not reached within 30 seconds, so a stuck loop fails the test
  // instead of hanging it.
  bool wait_for_passes(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 30s, [&] { return passes >= count; });
  }
  int count() {
    std::lock_guard lock(mutex);
    return passes;
  }
  std::vector<std::uint64_t> passed() {
    std::lock_guard lock(mutex);
    return numbers;
  }
};

TEST(SchedulerLoop, RunsAPassAtOnce) {
  PassCounter counter;
  // An hour's pause leaves the immediate pass as the only one the test can see.
  SchedulerLoop loop([&](std::uint64_t number) { counter.pass(number); }, std::chrono::hours(1));
  EXPECT_TRUE(counter.wait_for_passes(1));
}

TEST(SchedulerLoop, StoppingDuringTheLongPauseEndsTheLoopWithoutAnotherPass) {
  PassCounter counter;
  SchedulerLoop loop([&](std::uint64_t number) { counter.pass(number); });  // the real 60 s pause
  ASSERT_TRUE(counter.wait_for_passes(1));
  loop.stop();  // a loop that waited out its pause would hold the test for a minute
  EXPECT_EQ(counter.count(), 1);
}

TEST(SchedulerLoop, DestroyingTheLoopStopsIt) {
  PassCounter counter;
  {
    SchedulerLoop loop([&](std::uint64_t number) { counter.pass(number); });
    ASSERT_TRUE(counter.wait_for_passes(1));
  }
  // Leaving the scope must end the loop during its 60-second pause, before any second pass.
  EXPECT_EQ(counter.count(), 1);
}

TEST(SchedulerLoop, PassesRepeatAfterEachPause) {
  PassCounter counter;
  SchedulerLoop loop([&](std::uint64_t number) { counter.pass(number); }, 1ms);
  EXPECT_TRUE(counter.wait_for_passes(3));
}

TEST(SchedulerLoop, NumbersItsPassesFromZeroOnward) {
  PassCounter counter;
  SchedulerLoop loop([&](std::uint64_t number) { counter.pass(number); }, 1ms);
  ASSERT_TRUE(counter.wait_for_passes(12));
  // Stopping first freezes the list, which may hold more than twelve numbers by then.
  loop.stop();
  const auto numbers = counter.passed();
  // Each number must equal its index: consecutive and starting at zero.
  for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], i);
}

TEST(SchedulerLoop, StoppingTwiceIsHarmless) {
  SchedulerLoop loop([](std::uint64_t) {});
  loop.stop();
  loop.stop();
}

}  // namespace
}  // namespace korvanta::scheduler
