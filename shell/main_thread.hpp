#pragma once

// Runs work on the GTK main thread, from any thread. GTK and WebKit objects are touched
// only there.

#include <functional>

namespace korvanta::shell {

// Runs `work` at once when called from the thread that runs the main loop; otherwise
// queues it for that loop.
void run_on_main_thread(std::function<void()> work);

}  // namespace korvanta::shell
