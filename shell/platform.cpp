#include "platform.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include "glib_ptr.hpp"
#include "korvanta/version.hpp"

namespace korvanta::shell {
namespace {

constexpr int kDbusTimeoutMs = 2000;

Result<std::filesystem::path, std::string> downloads_dir() {
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (special != nullptr && *special != '\0') return std::filesystem::path(special);
  const char* home = g_get_home_dir();
  if (home == nullptr || *home == '\0') {
    return unexpected(std::string("The Downloads folder cannot be found: no home folder"));
  }
  return std::filesystem::path(home) / "Downloads";
}

// Asks the file manager to show the file selected in its folder.
bool show_in_file_manager(const char* file_uri) {
  GError* raw_error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  if (!bus) {
    g_clear_error(&raw_error);
    return false;
  }
  const char* uris[] = {file_uri, nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kDbusTimeoutMs, nullptr, &raw_error);
  if (reply == nullptr) {
    g_clear_error(&raw_error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

Result<void, std::string> reveal(const std::filesystem::path& file) {
  GError* raw_error = nullptr;
  GMallocPtr<char> file_uri(g_filename_to_uri(file.c_str(), nullptr, &raw_error));
  if (!file_uri) {
    GErrorPtr error(raw_error);
    return unexpected(std::string(error->message));
  }
  if (show_in_file_manager(file_uri.get())) return {};
  // No file manager answers: open the folder itself with its default handler.
  GMallocPtr<char> folder_uri(g_filename_to_uri(file.parent_path().c_str(), nullptr, &raw_error));
  if (!folder_uri || !g_app_info_launch_default_for_uri(folder_uri.get(), nullptr, &raw_error)) {
    GErrorPtr error(raw_error);
    return unexpected(std::string(error != nullptr ? error->message : "cannot open the folder"));
  }
  return {};
}

Result<void, std::string> make_private_dir(const std::filesystem::path& dir) {
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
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
  app.downloads_dir = downloads_dir;
  app.reveal = reveal;
  return app;
}

bool tray_host_available() {
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, kDbusTimeoutMs, nullptr, nullptr);
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

}  // namespace korvanta::shell
