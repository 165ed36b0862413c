#pragma once

// One thread that runs work in the order it was posted: the commands that the command
// layer or a handler answers run here, one after the other, instead of on the thread
// that received them. Stopping (or destroying) the thread runs what is already queued,
// then joins it; work posted after that is dropped unrun, which answers a dropped call
// with its "ended without an answer" error.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace korvanta::commands {

class CommandThread {
 public:
  CommandThread();
  CommandThread(const CommandThread&) = delete;
  CommandThread& operator=(const CommandThread&) = delete;
  ~CommandThread() { stop(); }

  // Queues `work` behind everything posted before it. The work must not let an
  // exception escape.
  void post(std::function<void()> work);

  // Returns true once nothing is queued or running, false when `timeout` passes first.
  bool wait_idle(std::chrono::milliseconds timeout);

  // Runs what is queued, then joins the thread. Called again, does nothing.
  void stop();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  bool running_work_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace korvanta::commands
