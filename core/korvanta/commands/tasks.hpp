#pragma once

// Runs each task command on a thread of its own: no queue and no limit. Destroying the
// runner waits for the tasks that are still running.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace korvanta::commands {

class TaskRunner {
 public:
  TaskRunner() = default;
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;
  ~TaskRunner() { wait_idle(); }

  // Starts `task` at once on a new thread. The task must not let an exception escape.
  void spawn(std::function<void()> task);
  // Returns when no task is running.
  void wait_idle();

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
};

}  // namespace korvanta::commands
