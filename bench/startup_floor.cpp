// The floor that the start-up benchmark measures Korvanta against: a bare GTK window with
// a WebKit view and nothing else (no store, no tray, no scheduler, no command layer). It
// loads the same embedded front end from the same app:// scheme, with the web view set up
// as the application sets it up (its own data and cache folders, the smallest cache model,
// no GPU compositing, the window's size), and answers the page through the same message
// handler: `has_credentials` with false, so that the page shows the first-run card as it
// does on an empty profile, and every other call with null.
//
// With KORVANTA_STARTUP_PROBE=1 it prints the same "[startup] …" lines as the application,
// "[startup] first command <name>" among them. Its profile lives in the user's data and
// cache folders under its own name; bench/startup.sh gives it a scratch home.

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "app_routes.hpp"
#include "app_scheme.hpp"
#include "bridge_message.hpp"
#include "glib_ptr.hpp"
#include "startup_probe.hpp"

namespace korvanta::shell {
namespace {

constexpr std::string_view kProfileName = "korvanta-startup-floor";
constexpr std::string_view kHandlerName = "korvanta";
// The application window's default and smallest size.
constexpr int kDefaultWidth = 1200;
constexpr int kDefaultHeight = 780;
constexpr int kMinWidth = 900;
constexpr int kMinHeight = 600;

bool make_private_dir(const std::filesystem::path& dir) {
  if (g_mkdir_with_parents(dir.c_str(), 0700) == 0) return true;
  const int error = errno;
  std::cerr << "startup floor: cannot create " << dir << ": " << std::strerror(error) << '\n';
  return false;
}

// The page's call gets the reply the first-run card needs; the rest get null.
gboolean on_message(WebKitUserContentManager* /*manager*/, JSCValue* value,
                    WebKitScriptMessageReply* reply, gpointer /*data*/) {
  std::string text;
  if (jsc_value_is_string(value)) {
    GMallocPtr<char> raw(jsc_value_to_string(value));
    if (raw) text = raw.get();
  }
  auto message = parse_bridge_message(text);
  probe_first_command(message ? message->cmd : std::string_view());
  if (!message) {
    webkit_script_message_reply_return_error_message(reply, message.error().c_str());
    return TRUE;
  }
  const char* answer = message->cmd == "has_credentials" ? "false" : "null";
  GObjectPtr<JSCValue> result(jsc_value_new_string(jsc_value_get_context(value), answer));
  webkit_script_message_reply_return_value(reply, result.get());
  return TRUE;
}

void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer /*data*/) {
  static bool first_load_finished = false;
  if (event == WEBKIT_LOAD_FINISHED && !first_load_finished) {
    first_load_finished = true;
    probe_phase("page-loaded");
  }
}

int run(int argc, char** argv) {
  const std::filesystem::path data =
      std::filesystem::path(g_get_user_data_dir()) / std::string(kProfileName) / "webview";
  const std::filesystem::path cache =
      std::filesystem::path(g_get_user_cache_dir()) / std::string(kProfileName);
  if (!make_private_dir(data)) return EXIT_FAILURE;
  (void)make_private_dir(cache);
  probe_phase("store");

  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "startup floor: cannot open the display\n";
    return EXIT_FAILURE;
  }
  probe_phase("display");

  GObjectPtr<WebKitWebsiteDataManager> data_manager(WEBKIT_WEBSITE_DATA_MANAGER(
      webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                      cache.c_str(), nullptr)));
  GObjectPtr<WebKitWebContext> web_context(
      webkit_web_context_new_with_website_data_manager(data_manager.get()));
  register_app_scheme(web_context.get());
  webkit_web_context_set_cache_model(web_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Korvanta start-up floor");
  gtk_window_set_default_size(GTK_WINDOW(window), kDefaultWidth, kDefaultHeight);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  const std::string handler(kHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(),
                                                                         handler.c_str(), nullptr);
  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(on_message), nullptr);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                            web_context.get(), "user-content-manager",
                                            content.get(), nullptr));
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  const std::string start_uri(kAppStartUri);
  webkit_web_view_load_uri(view, start_uri.c_str());
  gtk_widget_show_all(window);
  probe_phase("window");

  gtk_main();
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace korvanta::shell

int main(int argc, char** argv) {
  korvanta::shell::probe_begin();
  return korvanta::shell::run(argc, argv);
}
