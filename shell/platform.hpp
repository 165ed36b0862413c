#pragma once

// The desktop services that the application uses outside its window: the per-user data
// folder, the Downloads folder, showing a file in the file manager, and whether the
// session has a notification area.

#include <filesystem>
#include <string>

#include "korvanta/commands/context.hpp"
#include "korvanta/error.hpp"

namespace korvanta::shell {

inline constexpr std::string_view kAppIdentifier = "app.korvanta.desktop";
inline constexpr std::string_view kDatabaseFileName = "korvanta.sqlite3";
inline constexpr std::string_view kWebViewDataDirName = "webview";

// $XDG_DATA_HOME/app.korvanta.desktop, created (owner only) with any missing parents.
Result<std::filesystem::path, std::string> prepare_data_dir();

// Where WebKit keeps the page's own data (local storage, IndexedDB …) and its caches.
struct WebViewDirs {
  std::filesystem::path data;   // `webview` inside the application's data folder
  std::filesystem::path cache;  // $XDG_CACHE_HOME/app.korvanta.desktop
};

// Both folders of the web view, created (owner only) with any missing parents; only a data
// folder that cannot be created is an error. Without them WebKit would name its folders
// after the program instead of the application.
Result<WebViewDirs, std::string> prepare_web_view_dirs(const std::filesystem::path& data_dir);

// The application as the commands see it: the version, the Downloads folder and the
// file manager.
commands::AppHandle make_app_handle();

// The installed executable's path, as the system started this process: where an update
// puts the new program and what a restart starts. Found once, at start-up, before an update
// can replace the file (afterwards the running image is the old, deleted one).
std::filesystem::path installed_executable();

// Whether a StatusNotifierWatcher is on the session bus, i.e. whether a tray icon can
// be shown and a hidden window can be brought back.
bool tray_host_available();

}  // namespace korvanta::shell
