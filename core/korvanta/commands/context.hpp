#pragma once

// What every command may use: the registered database, the application handle, the two
// secrets, the clock, the runner of task commands, the HTTP transports with the origins
// that remote requests go to, and the thread that runs the commands that are not tasks.

#include <filesystem>
#include <functional>
#include <string>

#include "korvanta/error.hpp"
#include "korvanta/http/transport.hpp"
#include "korvanta/secrets/secrets.hpp"
#include "korvanta/store/shared_db.hpp"
#include "korvanta/util/clock.hpp"

namespace korvanta::rank {
class MarksRebuild;
}  // namespace korvanta::rank

namespace korvanta::commands {

class CommandThread;
class TaskRunner;

// The application as the commands see it. Its functions are called from the command
// thread and from tasks, so they must be safe to call from any thread.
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
  http::Transport& transport;
  // The real service in the shipped program; a loopback origin only in tests
  // (http::loopback_origin).
  std::string dataforseo_origin = std::string(http::kDataForSeoOrigin);
  std::string anthropic_origin = std::string(http::kAnthropicOrigin);
  // The transport of Anthropic requests, whose replies may take minutes; `transport` when
  // none is given.
  http::Transport* anthropic_transport = nullptr;
  // The public search-suggestion service, likewise overridable in tests only.
  std::string suggest_origin = std::string(http::kSuggestOrigin);
  // The transport of the suggestion service's requests, whose whole time-out is shorter
  // than DataForSEO's; `transport` when none is given.
  http::Transport* suggest_transport = nullptr;
  // Where the commands that are not tasks run, one after the other in arrival order;
  // without one they run on the calling thread.
  CommandThread* command_thread = nullptr;
  // Rebuilds the cache of marks after the commands that make it stale; none in tests
  // that do not ask for it (the reads stay right without it).
  rank::MarksRebuild* marks_rebuild = nullptr;
};

}  // namespace korvanta::commands
