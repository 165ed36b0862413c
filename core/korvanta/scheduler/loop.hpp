#pragma once

// The background scheduler's loop: one thread that runs a pass at once and then again
// after each pause, and numbers the passes. Stopping wakes the thread from its pause at
// once; a pass that is running is finished first.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace korvanta::scheduler {

inline constexpr std::chrono::milliseconds kPassInterval = std::chrono::seconds(60);

// One pass of the scheduler, given its number: 0 for the first pass, then one more for
// each pass after it. It must not let an exception escape.
using Pass = std::function<void(std::uint64_t pass_number)>;

class SchedulerLoop {
 public:
  // Starts the thread, which runs `pass` at once and then once after every `interval`.
  explicit SchedulerLoop(Pass pass, std::chrono::milliseconds interval = kPassInterval);
  SchedulerLoop(const SchedulerLoop&) = delete;
  SchedulerLoop& operator=(const SchedulerLoop&) = delete;
  // Stops the loop and waits for its thread.
  ~SchedulerLoop() { stop(); }

  // Asks the loop to end and waits for its thread; a second call does nothing.
  void stop();

 private:
  void run(std::stop_token stop);

  Pass pass_;
  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;  // last: started once everything above is in place
};

}  // namespace korvanta::scheduler
