// Korvanta's desktop shell: one GTK window holding a WebKit view that shows the embedded
// front end through the app:// scheme, the bridge to the command layer, the
// notification-area icon and the background scheduler.

#include <gtk/gtk.h>
#include <malloc.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_icon.hpp"
#include "app_routes.hpp"
#include "app_scheme.hpp"
#include "bridge.hpp"
#include "event_hub.hpp"
#include "glib_ptr.hpp"
#include "korvanta/commands/command_thread.hpp"
#include "korvanta/commands/events.hpp"
#include "korvanta/commands/tasks.hpp"
#include "korvanta/http/curl_transport.hpp"
#include "korvanta/http/transport.hpp"
#include "korvanta/rank/rebuild.hpp"
#include "korvanta/scheduler/loop.hpp"
#include "korvanta/scheduler/pass.hpp"
#include "korvanta/secrets/secrets.hpp"
#include "korvanta/store/migrations.hpp"
#include "korvanta/store/settings.hpp"
#include "korvanta/store/shared_db.hpp"
#include "korvanta/update/config.hpp"
#include "korvanta/update/feed.hpp"
#include "korvanta/util/clock.hpp"
#include "korvanta/version.hpp"
#include "main_thread.hpp"
#include "notifier_libnotify.hpp"
#include "platform.hpp"
#include "plugins/updates.hpp"
#include "secret_store_libsecret.hpp"
#include "startup_probe.hpp"
#include "tray.hpp"

namespace korvanta::shell {
namespace {

constexpr int kDefaultWidth = 1200;
constexpr int kDefaultHeight = 780;
constexpr int kMinWidth = 900;
constexpr int kMinHeight = 600;
constexpr std::string_view kAutomationFlag = "--automation";
constexpr const char* kApplicationName = "korvanta";
// A package may take a while on a slow line; the limit holds for the whole download.
constexpr std::chrono::minutes kPackageTimeout{30};

struct Shell {
  bool automation = false;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  store::Db* db = nullptr;
  bool restart_requested = false;
};

// Keeps the view on app://main/: navigation elsewhere and requests for new windows are
// refused. Links to other places are the page's to hand to the opener.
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

// Closing the window hides it while the user keeps Korvanta in the tray, when there is a
// tray to bring it back from; otherwise the window closes and the application ends.
gboolean on_delete_event(GtkWidget* window, GdkEvent* /*event*/, gpointer data) {
  const Shell& shell = *static_cast<Shell*>(data);
  if (tray_host_available() && store::keep_running_in_tray_enabled(*shell.db)) {
    gtk_widget_hide(window);
    return TRUE;
  }
  return FALSE;
}

void on_window_destroy(GtkWidget* /*window*/, gpointer data) {
  static_cast<Shell*>(data)->window = nullptr;
  // The window is also destroyed after the main loop has ended, when quitting from the tray.
  if (gtk_main_level() > 0) gtk_main_quit();
}

// The page or the automation session asked to close the view: the window goes with it.
void on_view_close(WebKitWebView* /*view*/, gpointer data) {
  const Shell& shell = *static_cast<Shell*>(data);
  if (shell.window != nullptr) gtk_widget_destroy(shell.window);
}

// The pause after the first page has loaded before the start's spare heap is handed back.
constexpr guint kTrimDelaySeconds = 3;

// The start leaves freed memory inside the heap (the store's migrations, the embedded files
// served to the page, GTK's and WebKit's set-up): once the page's first calls are answered
// it goes back to the system. A single pass over a few MiB, well within a main-loop turn.
gboolean trim_heap(gpointer /*data*/) {
  malloc_trim(0);
  return G_SOURCE_REMOVE;
}

// How often the readers' page caches are looked at, and how long reads must have paused
// before the caches go back to the system.
constexpr guint kIdleCheckSeconds = 2;
constexpr auto kReadsPaused = std::chrono::seconds(5);

// Once the reads of a burst (a page opening, a change of period) have paused, the readers'
// page caches and the heap they leave free go back to the system: the application stays
// open all day. Freeing a few thousand pages and trimming the heap take a few ms at most.
gboolean release_idle_memory(gpointer data) {
  if (store::release_idle_readers(*static_cast<store::Db*>(data), kReadsPaused)) malloc_trim(0);
  return G_SOURCE_CONTINUE;
}

// A page committed to the view replaces the one before it, whose event callbacks are gone.
void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<EventHub*>(data)->page_loaded();
  static bool first_load_finished = false;
  if (event == WEBKIT_LOAD_FINISHED && !first_load_finished) {
    first_load_finished = true;
    probe_phase("page-loaded");
    g_timeout_add_seconds(kTrimDelaySeconds, trim_heap, nullptr);
  }
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession* /*session*/, gpointer data) {
  return static_cast<Shell*>(data)->view;
}

void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                           gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kApplicationName);
  unsigned major = 0;
  unsigned minor = 0;
  unsigned micro = 0;
  const std::string version(kAppVersion);
  if (std::sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &micro) == 3) {
    webkit_application_info_set_version(info, static_cast<guint64>(major),
                                        static_cast<guint64>(minor), static_cast<guint64>(micro));
  }
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

// The pause between scheduler passes. Under automation only, the end-to-end tests may
// shorten it with KORVANTA_SCHEDULER_INTERVAL_MS (a whole number of milliseconds, at least 100).
std::chrono::milliseconds scheduler_interval(bool automation) {
  const char* value = automation ? g_getenv("KORVANTA_SCHEDULER_INTERVAL_MS") : nullptr;
  if (value == nullptr) return scheduler::kPassInterval;
  char* end = nullptr;
  const long long ms = std::strtoll(value, &end, 10);
  if (end == value || *end != '\0' || ms < 100) return scheduler::kPassInterval;
  return std::chrono::milliseconds(ms);
}

// A remote service's origin: the shipped one, or a loopback origin from `variable`.
Result<std::string> service_origin(const char* variable, std::string_view shipped) {
  const char* override_origin = g_getenv(variable);
  if (override_origin == nullptr) return std::string(shipped);
  return http::loopback_origin(override_origin);
}

// The update feed: the shipped one, or for end-to-end tests a loopback origin from
// KORVANTA_UPDATES_ORIGIN, whose packages must then lie on that origin too. Either way the
// packages must carry the signature of the build's key.
Result<update::FeedSettings> update_feed() {
  update::FeedSettings feed{std::string(update::kUpdateEndpoint), std::string(kAppVersion),
                            std::string(update::platform_target()), ""};
  const char* override_origin = g_getenv("KORVANTA_UPDATES_ORIGIN");
  if (override_origin == nullptr) return feed;
  auto origin = http::loopback_origin(override_origin);
  if (!origin) return unexpected(std::move(origin).error());
  feed.endpoint = *origin + std::string(update::kManifestPath);
  feed.package_origin = std::move(*origin);
  return feed;
}

// The application handle for commands that run off the main thread: the Downloads folder
// is looked up once, here (GLib's lookup is not safe from several threads), and the file
// manager is asked from the main thread.
commands::AppHandle command_thread_app_handle() {
  commands::AppHandle app = make_app_handle();
  auto downloads = app.downloads_dir();
  app.downloads_dir = [downloads = std::move(downloads)] { return downloads; };
  app.reveal = [reveal = std::move(app.reveal)](const std::filesystem::path& file) {
    return call_on_main_thread<Result<void, std::string>>([&] { return reveal(file); });
  };
  return app;
}

int fail_start(std::string_view reason) {
  std::cerr << "error while starting Korvanta: " << reason << '\n';
  return EXIT_FAILURE;
}

std::string display_failure_reason() {
  const char* display = g_getenv("DISPLAY");
  const char* wayland = g_getenv("WAYLAND_DISPLAY");
  if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
    return "cannot open a display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  }
  return "cannot open the display";
}

// Replaces the process with a fresh start of the installed program (an update may have
// replaced it meanwhile) with the same arguments.
void restart_process(const std::filesystem::path& installed,
                     const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  ::execv(installed.c_str(), argv.data());
  const int error = errno;
  std::cerr << "Korvanta could not restart: " << std::strerror(error) << '\n';
}

struct Outcome {
  int exit_code = EXIT_SUCCESS;
  bool restart = false;  // the page asked for a fresh start of the process
};

Outcome run(int argc, char** argv, const std::filesystem::path& installed) {
  Shell shell;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == kAutomationFlag) shell.automation = true;
  }

  // The store and the web view's data folder come first: a start that cannot prepare them
  // shows no window at all.
  auto data_dir = prepare_data_dir();
  if (!data_dir) return {fail_start(data_dir.error())};
  auto opened = store::open_database(*data_dir / std::string(kDatabaseFileName));
  if (!opened) return {fail_start(opened.error().message())};
  store::Db db(std::move(*opened));
  shell.db = &db;
  auto web_dirs = prepare_web_view_dirs(*data_dir);
  if (!web_dirs) return {fail_start(web_dirs.error())};
  probe_phase("store");

  if (!gtk_init_check(&argc, &argv)) return {fail_start(display_failure_reason())};
  probe_phase("display");

  // End-to-end tests point the program at loopback fakes of the remote services; nothing
  // else is accepted, so a login or key can never be sent anywhere but the real service or
  // this machine.
  auto dataforseo_origin = service_origin("KORVANTA_DATAFORSEO_ORIGIN", http::kDataForSeoOrigin);
  if (!dataforseo_origin) return {fail_start(dataforseo_origin.error().message())};
  auto anthropic_origin = service_origin("KORVANTA_ANTHROPIC_ORIGIN", http::kAnthropicOrigin);
  if (!anthropic_origin) return {fail_start(anthropic_origin.error().message())};
  auto suggest_origin = service_origin("KORVANTA_SUGGEST_ORIGIN", http::kSuggestOrigin);
  if (!suggest_origin) return {fail_start(suggest_origin.error().message())};
  auto feed = update_feed();
  if (!feed) return {fail_start(feed.error().message())};

  // Declared before the task runner, which waits for running tasks when it goes away.
  LibsecretStore secret_store;
  secrets::Secrets secrets(secret_store);
  http::CurlTransport transport;
  // An answer from the Anthropic API may take minutes to write; the suggestion service
  // gets a short time-out.
  http::CurlTransport anthropic_transport(std::chrono::seconds(300));
  http::CurlTransport suggest_transport(std::chrono::seconds(15));
  // Before the task runner: the updater's tasks use them.
  http::CurlTransport feed_transport(update::kCheckTimeout, update::kMaxManifestSize);
  http::CurlTransport package_transport(kPackageTimeout);
  Updates updates(std::move(*feed), update::kUpdatePublicKey, installed, feed_transport,
                  package_transport);
  // Before the task runner: the tasks that it waits for may ask for a rebuild.
  rank::MarksRebuild marks_rebuild(db);
  commands::TaskRunner tasks;
  commands::Context context{
      &db,       command_thread_app_handle(),  secrets, util::system_clock(), tasks,
      transport, std::move(*dataforseo_origin)};
  context.anthropic_origin = std::move(*anthropic_origin);
  context.anthropic_transport = &anthropic_transport;
  context.suggest_origin = std::move(*suggest_origin);
  context.suggest_transport = &suggest_transport;
  // Declared after the context, so that it stops (running what is queued) before the
  // context goes away.
  commands::CommandThread command_thread;
  context.command_thread = &command_thread;
  context.marks_rebuild = &marks_rebuild;

  // WebKit's own data (the page's local storage among it) and caches stay in the
  // application's folders; WebKit's default context would use folders named after the
  // program instead.
  GObjectPtr<WebKitWebsiteDataManager> data_manager(WEBKIT_WEBSITE_DATA_MANAGER(
      webkit_website_data_manager_new("base-data-directory", web_dirs->data.c_str(),
                                      "base-cache-directory", web_dirs->cache.c_str(), nullptr)));
  GObjectPtr<WebKitWebContext> web_context(
      webkit_web_context_new_with_website_data_manager(data_manager.get()));
  register_app_scheme(web_context.get());
  // One page from one local origin: WebKit's smallest caches are enough.
  webkit_web_context_set_cache_model(web_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (shell.automation) {
    webkit_web_context_set_automation_allowed(web_context.get(), TRUE);
    g_signal_connect(web_context.get(), "automation-started", G_CALLBACK(on_automation_started),
                     &shell);
  }

  set_default_window_icon();  // without it the program runs with no icon

  // The window is owned by GTK; the view by the window.
  shell.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(shell.window);
  gtk_window_set_title(window, "Korvanta");
  gtk_window_set_default_size(window, kDefaultWidth, kDefaultHeight);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  g_signal_connect(shell.window, "delete-event", G_CALLBACK(on_delete_event), &shell);
  g_signal_connect(shell.window, "destroy", G_CALLBACK(on_window_destroy), &shell);

  BridgeHost host;
  host.window = window;
  host.context = &context;
  host.updates = &updates;
  host.restart = [&shell] {
    shell.restart_requested = true;
    gtk_main_quit();
  };
  GObjectPtr<WebKitUserContentManager> content(new_bridge_content_manager(host));
  shell.view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context.get(), "user-content-manager",
                   content.get(), "is-controlled-by-automation", shell.automation, nullptr));
  host.view = shell.view;
  // The pages are plain documents with small inline charts: drawing them without the GPU
  // compositor saves some 80 MiB across the web view's processes, at no visible cost.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(shell.view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  EventHub events(shell.view);
  host.events = &events;
  g_signal_connect(shell.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(shell.view, "close", G_CALLBACK(on_view_close), &shell);
  g_signal_connect(shell.view, "load-changed", G_CALLBACK(on_load_changed), &events);
  const guint idle_memory = g_timeout_add_seconds(kIdleCheckSeconds, release_idle_memory, &db);
  gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));

  TrayActions tray{window};
  setup_tray(tray, write_tray_icon(web_dirs->cache));
  LibnotifyNotifier notifier;
  scheduler::SchedulerLoop scheduler(scheduler::make_pass(context, events, notifier),
                                     scheduler_interval(shell.automation));

  const std::string start_uri(kAppStartUri);
  webkit_web_view_load_uri(shell.view, start_uri.c_str());
  gtk_widget_show_all(shell.window);
  probe_phase("window");
  // A file from before the cache of marks, or from elsewhere, gets it in the background.
  marks_rebuild.request();

  gtk_main();
  g_source_remove(idle_memory);

  // Quitting: the window goes at once and the requests in flight end (their tasks answer
  // with a network error and store nothing), so waiting for the tasks below is short.
  if (shell.window != nullptr) gtk_widget_hide(shell.window);
  gdk_display_flush(gdk_display_get_default());
  transport.cancel();
  anthropic_transport.cancel();
  suggest_transport.cancel();
  feed_transport.cancel();  // a download cut off here leaves the installed program as it was
  package_transport.cancel();
  // The commands still queued run to their end while the loop delivers their answers and
  // whatever they wait for on the main thread; later ones are refused.
  while (!command_thread.wait_idle(std::chrono::milliseconds(5))) {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  }
  command_thread.stop();
  scheduler.stop();
  tasks.wait_idle();
  // Deliver the answers that finished tasks queued for the page.
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  if (shell.window != nullptr) gtk_widget_destroy(shell.window);

  return {EXIT_SUCCESS, shell.restart_requested};
}

}  // namespace
}  // namespace korvanta::shell

int main(int argc, char** argv) {
  korvanta::shell::probe_begin();
  // The command thread, the scheduler and the tasks would each get a heap arena of their
  // own; two arenas hold what they keep far more tightly.
  mallopt(M_ARENA_MAX, 2);
  const std::vector<std::string> arguments(argv, argv + argc);
  const std::filesystem::path installed = korvanta::shell::installed_executable();
  // Everything of the first run, the database included, is closed before a restart.
  const auto outcome = korvanta::shell::run(argc, argv, installed);
  if (outcome.restart) {
    korvanta::shell::restart_process(installed, arguments);  // returns only when it failed
    return EXIT_FAILURE;
  }
  return outcome.exit_code;
}
