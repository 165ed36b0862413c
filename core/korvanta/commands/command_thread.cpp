#include "korvanta/commands/command_thread.hpp"

#include <utility>

namespace korvanta::commands {

CommandThread::CommandThread() : thread_([this] { run(); }) {}

void CommandThread::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      queue_.push_back(std::move(work));
      wake_.notify_one();
      return;
    }
  }
  work = nullptr;  // dropped outside the lock: what it captured may answer a call
}

bool CommandThread::wait_idle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, timeout, [this] { return queue_.empty() && !running_work_; });
}

void CommandThread::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
}

void CommandThread::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and everything queued has run
    std::function<void()> work = std::move(queue_.front());
    queue_.pop_front();
    running_work_ = true;
    lock.unlock();
    work();
    work = nullptr;  // release what the work captured before it counts as done
    lock.lock();
    running_work_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
}

}  // namespace korvanta::commands
