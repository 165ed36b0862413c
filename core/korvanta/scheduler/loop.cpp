#include "korvanta/scheduler/loop.hpp"

#include <utility>

namespace korvanta::scheduler {

SchedulerLoop::SchedulerLoop(Pass pass, std::chrono::milliseconds interval)
    : pass_(std::move(pass)),
      interval_(interval),
      thread_([this](std::stop_token stop) { run(std::move(stop)); }) {}

void SchedulerLoop::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();  // wakes the wait below through its stop callback
  thread_.join();
}

void SchedulerLoop::run(std::stop_token stop) {
  for (std::uint64_t pass_number = 0; !stop.stop_requested(); ++pass_number) {
    pass_(pass_number);
    std::unique_lock lock(mutex_);
    // Returns early only when a stop is requested; there is nothing else to wait for.
    wake_.wait_for(lock, stop, interval_, [] { return false; });
  }
}

}  // namespace korvanta::scheduler
