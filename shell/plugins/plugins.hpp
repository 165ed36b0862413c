#pragma once

// The plugin operations that the page may call ("plugin:<plugin>|<operation>"). The
// permission list is consulted first; the checks on addresses and paths run before
// anything is handed to the desktop. What touches the desktop goes through `PluginHost`,
// so this part is plain C++.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "korvanta/commands/call.hpp"
#include "korvanta/error.hpp"
#include "korvanta/json/value.hpp"
#include "plugins/subscriptions.hpp"
#include "plugins/updates.hpp"

namespace korvanta::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "korvanta"
};

// The open-file dialog's options as the page sends them.
struct FileDialogOptions {
  bool multiple = false;
  bool directory = false;
  std::vector<FileFilter> filters;
};

class PluginHost {
 public:
  virtual ~PluginHost() = default;

  // Hands a checked address to the system's default handler.
  virtual Result<void, std::string> open_url(const std::string& url) = 0;
  // Opens a checked file with its default program.
  virtual Result<void, std::string> open_path(const std::filesystem::path& path) = 0;
  // The user's Downloads folder.
  virtual Result<std::filesystem::path, std::string> downloads_dir() = 0;
  // Shows the open-file dialog and answers `call` when the user chooses or cancels:
  // the chosen path (a list of paths with `multiple`), or null.
  virtual void choose_file(const FileDialogOptions& options, commands::Call call) = 0;
  // Ends the application and starts it again.
  virtual void restart() = 0;
  virtual Subscriptions& subscriptions() = 0;
  // The updater; none when the program has none.
  virtual Updates* updates() = 0;
  // Runs `task` on a thread of its own, never on the main thread. The task must not let an
  // exception escape.
  virtual void spawn(std::function<void()> task) = 0;
  // What hands a value to a page callback: callable from any thread, for as long as the
  // program runs; the callback runs on the main thread.
  virtual PageChannel::Sender page_callbacks() = 0;
};

// Runs the plugin operation of `call` (its name starts with "plugin:") with the page's
// `args` object, and answers the call, now or (the file dialog) later.
void run_plugin(PluginHost& host, commands::Call call, const json::Value& args);

}  // namespace korvanta::shell
