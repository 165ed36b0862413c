/*
 * Builds a runCallback script and evaluates it in the view. emit and call_page post that work to
 * the main thread, where each first checks view_, which GObject clears when the view is destroyed.
 */
#include "event_hub.hpp"

#include <string>

#include "korvanta/json/writer.hpp"
#include "main_thread.hpp"

namespace korvanta::shell {

void run_page_callback(WebKitWebView* view, std::uint64_t callback, std::string_view value_json) {
  std::string script = "window.__KORVANTA__.runCallback(";
  json::write_unsigned(script, callback);
  script += ", ";
  // The value is spliced in verbatim: callback 7 with {"a":1} runs
  // window.__KORVANTA__.runCallback(7, {"a":1});.
  script += value_json;
  script += ");";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

EventHub::EventHub(WebKitWebView* view) : view_(view) {
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

EventHub::~EventHub() {
  if (view_ != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
}

void EventHub::emit(std::string_view event) {
  // The name is copied because the caller's text may be gone before the main thread runs this.
  run_on_main_thread([this, name = std::string(event)] {
    if (view_ == nullptr) return;
    // Taken before any callback runs, so a callback that unsubscribes changes nothing here.
    for (const Delivery& delivery : subscriptions_.deliveries(name)) {
      run_page_callback(view_, delivery.handler, delivery.value_json);
    }
  });
}

void EventHub::call_page(std::uint64_t callback, std::string value_json) {
  run_on_main_thread([this, callback, value = std::move(value_json)] {
    if (view_ != nullptr) run_page_callback(view_, callback, value);
  });
}

}  // namespace korvanta::shell
