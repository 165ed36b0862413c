#include "main_thread.hpp"

#include <glib.h>

#include <utility>

namespace korvanta::shell {
namespace {

gboolean run_work(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void run_on_main_thread(std::function<void()> work) {
  if (g_main_context_is_owner(g_main_context_default())) {
    work();
    return;
  }
  // Always through a source of the default context, never run in the calling thread:
  // g_main_context_invoke would run it here whenever the main loop is not running.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_work, new std::function<void()>(std::move(work)),
                  delete_work);
}

}  // namespace korvanta::shell
