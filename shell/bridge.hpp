#pragma once

// The native half of the page's bridge: the script-message handler "korvanta". The page
// posts {"cmd", "args"} as JSON text and gets a promise; success resolves it with the
// reply's JSON text, failure rejects it with the error's text. Plugin operations (names
// starting with "plugin:") pass the permission list first and run here; every other name
// goes to the command layer.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "event_hub.hpp"
#include "korvanta/commands/context.hpp"
#include "plugins/updates.hpp"

namespace korvanta::shell {

struct BridgeHost {
  GtkWindow* window = nullptr;    // the window "main"
  WebKitWebView* view = nullptr;  // its view, the only one whose messages are accepted
  commands::Context* context = nullptr;
  EventHub* events = nullptr;
  Updates* updates = nullptr;     // the updater, if the program has one
  std::function<void()> restart;  // ends the application and starts it again
};

// The content manager to build the main view with, with the handler registered. `host`
// must outlive the view.
WebKitUserContentManager* new_bridge_content_manager(BridgeHost& host);

}  // namespace korvanta::shell
