#pragma once

// What every command may use: the registered database, the application handle, the two
// secrets, the clock and the runner of task commands.

#include <filesystem>
#include <functional>
#include <string>

#include "korvanta/error.hpp"
#include "korvanta/secrets/secrets.hpp"
#include "korvanta/store/shared_db.hpp"
#include "korvanta/util/clock.hpp"

namespace korvanta::commands {

class TaskRunner;

// The application as the commands see it.
struct AppHandle {
  std::string version;
  // The user's Downloads folder (never created here), or the path service's error text.
  std::function<Result<std::filesystem::path, std::string>()> downloads_dir;
  // Shows a file in its folder, or the operating system's error text.
  std::function<Result<void, std::string>(const std::filesystem::path&)> reveal;
};

struct Context {
  store::Db* db = nullptr;  // registered at start-up, before the page can call
  AppHandle app;
  secrets::Secrets& secrets;
  const util::Clock& clock;
  TaskRunner& tasks;
};

}  // namespace korvanta::commands
