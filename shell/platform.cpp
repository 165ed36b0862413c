/*
 * Finds and creates the per-user folders the application keeps its data in, fills the application
 * handle that the commands use, and asks the system for the executable's path and for a tray host.
 * Folders are created owner-only with any missing parents, and a folder that cannot be made is
 * reported with its path and the system's error text, except the web view's cache folder, which is
 * optional.
 */
#include "platform.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include "glib_ptr.hpp"
#include "korvanta/version.hpp"
#include "reveal.hpp"

namespace korvanta::shell {
namespace {

constexpr int kDbusTimeoutMs = 2000;

Result<std::filesystem::path, std::string> downloads_dir() {
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // An unset or empty XDG Downloads entry falls back to the home folder's Downloads, e.g.
  // /home/a/Downloads.
  if (special != nullptr && *special != '\0') return std::filesystem::path(special);
  const char* home = g_get_home_dir();
  if (home == nullptr || *home == '\0') {
    return unexpected(std::string("The Downloads folder cannot be found: no home folder"));
  }
  return std::filesystem::path(home) / "Downloads";
}

Result<void, std::string> make_private_dir(const std::filesystem::path& dir) {
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
    // errno is saved at once, before building the message can change it. A folder that already
    // exists counts as made and keeps its mode.
    const int error = errno;
    return unexpected("cannot create " + dir.string() + ": " + std::strerror(error));
  }
  return {};
}

}  // namespace

Result<std::filesystem::path, std::string> prepare_data_dir() {
  const std::filesystem::path dir =
      std::filesystem::path(g_get_user_data_dir()) / std::string(kAppIdentifier);
  if (auto made = make_private_dir(dir); !made) return unexpected(std::move(made.error()));
  return dir;
}

Result<WebViewDirs, std::string> prepare_web_view_dirs(const std::filesystem::path& data_dir) {
  WebViewDirs dirs{data_dir / std::string(kWebViewDataDirName),
                   std::filesystem::path(g_get_user_cache_dir()) / std::string(kAppIdentifier)};
  if (auto made = make_private_dir(dirs.data); !made) return unexpected(std::move(made.error()));
  // The view works without its caches: a cache folder that cannot be made stops nothing.
  (void)make_private_dir(dirs.cache);
  return dirs;
}

commands::AppHandle make_app_handle() {
  commands::AppHandle app;
  app.version = std::string(kAppVersion);
  // The function itself is stored, not its result, so the folder is looked up each time a command
  // asks for it.
  app.downloads_dir = downloads_dir;
  app.reveal = reveal_in_file_manager;
  return app;
}

std::filesystem::path installed_executable() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  // When the link cannot be read or gives no absolute path, the link's own path is returned
  // instead.
  if (error || path.empty() || !path.is_absolute()) return "/proc/self/exe";
  return path;
}

bool tray_host_available() {
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, kDbusTimeoutMs, nullptr, nullptr);
  // Any failure, whether no session bus, a refused call or the two-second timeout, reads as no
  // tray host.
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

}  // namespace korvanta::shell
