// Runs one command of the application against a database file and the session's real
// credential store, then prints its answer as one line: "ok <reply JSON>" (exit 0) or
// "error <text>" (exit 1; 2 for a wrong command line). Each run is a fresh process, so a
// secret it reports has come from the store and not from a cache.
//
//   korvanta_secret_probe <database-path> <command-name> [<json-args>]

#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "korvanta/commands/call.hpp"
#include "korvanta/commands/context.hpp"
#include "korvanta/commands/registry.hpp"
#include "korvanta/commands/tasks.hpp"
#include "korvanta/http/curl_transport.hpp"
#include "korvanta/secrets/secrets.hpp"
#include "korvanta/store/migrations.hpp"
#include "korvanta/store/shared_db.hpp"
#include "korvanta/util/clock.hpp"
#include "korvanta/version.hpp"
#include "secret_store_libsecret.hpp"

namespace {

using korvanta::commands::Answer;

// The answer's text on one line, whatever the text holds.
int print_answer(const Answer& answer) {
  std::string body = answer.body;
  for (char& c : body) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::cout << (answer.ok ? "ok " : "error ") << body << '\n';
  return answer.ok ? 0 : 1;
}

int run(const std::filesystem::path& database, const std::string& name, const std::string& args) {
  using namespace korvanta;

  auto connection = store::open_database(database);
  if (!connection) return print_answer(Answer::failure(connection.error().message()));
  store::Db db(std::move(*connection));

  shell::LibsecretStore credential_store;
  secrets::Secrets secrets(credential_store);
  commands::TaskRunner tasks;
  http::CurlTransport transport;
  commands::Context context{
      .db = &db,
      .app = {
          .version = std::string(kAppVersion),
          .downloads_dir = []() -> Result<std::filesystem::path, std::string> {
            return unexpected(std::string("no Downloads folder in this tool"));
          },
          .reveal = [](const std::filesystem::path&) -> Result<void, std::string> {
            return unexpected(std::string("no file manager in this tool"));
          },
      },
      .secrets = secrets,
      .clock = util::system_clock(),
      .tasks = tasks,
      .transport = transport,
  };

  // A task command answers on a thread of its own.
  std::mutex mutex;
  std::optional<Answer> answer;
  commands::invoke(context, commands::Call(name, args, [&](Answer given) {
                     std::lock_guard lock(mutex);
                     answer = std::move(given);
                   }));
  tasks.wait_idle();

  std::lock_guard lock(mutex);
  if (!answer) return print_answer(Answer::failure("the command gave no answer"));
  return print_answer(*answer);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::cout << "error usage: korvanta_secret_probe <database-path> <command-name> "
                 "[<json-args>]\n";
    return 2;
  }
  return run(argv[1], argv[2], argc == 4 ? argv[3] : "{}");
}
