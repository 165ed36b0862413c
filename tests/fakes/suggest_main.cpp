// The fake public search-suggestion service as a program of its own, for the end-to-end
// tests of the real executable:
//
//   korvanta_fake_suggest [STATUS_FILE]
//
// prints its origin ("http://127.0.0.1:PORT") on one line and serves until SIGTERM or
// SIGINT. Every query gets eight suggestions that contain it ("<query> tips", "how to
// <query>" …), so a plain and a deep ideas run both find ideas. STATUS_FILE is a control
// file (see ControlFile): an HTTP status (such as 503) that every query gets from then on;
// empty is the list again.

#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "fakes/program.hpp"
#include "fakes/suggest_server.hpp"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: korvanta_fake_suggest [STATUS_FILE]\n";
    return 2;
  }
  std::optional<korvanta::fakes::ControlFile> status_file;
  if (argc == 2) status_file.emplace(argv[1]);

  const sigset_t stop_signals = korvanta::fakes::block_stop_signals();
  korvanta::fakes::SuggestServer server;
  server.set_default_list({"{query} tips", "{query} ideas", "{query} for beginners",
                           "{query} tutorial", "how to {query}", "best {query}", "{query} at home",
                           "{query} mistakes"});
  std::cout << server.origin() << std::endl;

  korvanta::fakes::serve_until_stopped(stop_signals, [&] {
    if (!status_file) return;
    status_file->poll([&](const std::string& text) {
      std::istringstream words(text);
      std::string word;
      if (!(words >> word)) {
        server.set_default_status(0);
        return true;
      }
      long status = 0;
      std::istringstream number(word);
      if (!(number >> status) || !number.eof() || status < 100 || status > 599) return false;
      server.set_default_status(status);
      return true;
    });
  });
  return 0;
}
