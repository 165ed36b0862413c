// Korvanta's desktop shell: one GTK window holding a WebKit view that shows the React
// front end, served from the built web/dist folder through the app:// scheme.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "app_routes.hpp"
#include "app_scheme.hpp"
#include "glib_ptr.hpp"

namespace korvanta::shell {
namespace {

constexpr int kDefaultWidth = 1200;
constexpr int kDefaultHeight = 780;
constexpr int kMinWidth = 900;
constexpr int kMinHeight = 600;

// Keeps the view on app://main/: links elsewhere and requests for new windows are refused.
gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer /*user_data*/) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri != nullptr && is_app_uri(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      break;
  }
  return FALSE;  // WebKit's default handling.
}

std::string display_failure_reason() {
  const char* display = g_getenv("DISPLAY");
  const char* wayland = g_getenv("WAYLAND_DISPLAY");
  if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
    return "cannot open a display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  }
  return "cannot open the display";
}

int run(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "error while starting Korvanta: " << display_failure_reason() << '\n';
    return EXIT_FAILURE;
  }

  const std::string dist_dir = KORVANTA_WEB_DIST;
  GMallocPtr<char> index_html(g_build_filename(dist_dir.c_str(), "index.html", nullptr));
  if (!g_file_test(index_html.get(), G_FILE_TEST_IS_REGULAR)) {
    std::cerr << "error while starting Korvanta: the front end is missing (" << index_html.get()
              << " does not exist)\n";
    return EXIT_FAILURE;
  }

  register_app_scheme(webkit_web_context_get_default(), dist_dir);

  // The window is owned by GTK; the view by the window.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Korvanta");
  gtk_window_set_default_size(GTK_WINDOW(window), kDefaultWidth, kDefaultHeight);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = webkit_web_view_new();
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);

  const std::string start_uri(kAppStartUri);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), start_uri.c_str());
  gtk_widget_show_all(window);

  gtk_main();
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace korvanta::shell

int main(int argc, char** argv) { return korvanta::shell::run(argc, argv); }
