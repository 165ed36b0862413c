#pragma once

// Runs work on the GTK main thread, from any thread. GTK and WebKit objects are touched
// only there.

#include <functional>

namespace korvanta::shell {

// Queues `work` for the main loop of the default main context; when called on the main
// thread while that loop runs, `work` runs at once.
void run_on_main_thread(std::function<void()> work);

}  // namespace korvanta::shell
