#pragma once

// Runs work on the GTK main thread, from any thread. GTK and WebKit objects are touched
// only there.

#include <functional>
#include <future>
#include <memory>
#include <utility>

namespace korvanta::shell {

// Runs `work` at once when called from the thread that runs the main loop; otherwise
// queues it for that loop.
void run_on_main_thread(std::function<void()> work);

// Runs `work` on the main thread and returns its result: at once when called there;
// otherwise the calling thread waits until the main loop has run it, so the loop must be
// running (or iterated) meanwhile. Work dropped unrun with the loop throws
// std::future_error in the waiting thread.
template <class T>
T call_on_main_thread(std::function<T()> work) {
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  run_on_main_thread([promise, work = std::move(work)] { promise->set_value(work()); });
  return future.get();
}

}  // namespace korvanta::shell
