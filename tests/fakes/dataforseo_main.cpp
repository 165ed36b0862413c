// The fake DataForSEO API as a program of its own, for the end-to-end tests of the real
// executable:
//
//   korvanta_fake_dataforseo LOGIN PASSWORD [FINISH_AFTER_MS [ITEMS_FILE]]
//
// prints its origin ("http://127.0.0.1:PORT") on one line and serves until SIGTERM or
// SIGINT. Posted tasks stay queued for FINISH_AFTER_MS (default 1500) and are finished
// after that, so the check that posted them finds them still queued and a later
// collection finds them done. When ITEMS_FILE holds a number, that many videos are in
// each result from then on (the test writes it to move ranks between checks).

#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "fakes/dataforseo_server.hpp"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::cerr << "usage: korvanta_fake_dataforseo LOGIN PASSWORD [FINISH_AFTER_MS [ITEMS_FILE]]\n";
    return 2;
  }
  const std::chrono::milliseconds finish_after(argc >= 4 ? std::atol(argv[3]) : 1500);
  const std::string items_file = argc == 5 ? argv[4] : "";

  // The signals that end the fake are taken by sigtimedwait below, on this thread only;
  // the server's threads inherit the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  korvanta::fakes::DataForSeoServer server(argv[1], argv[2]);
  std::cout << server.origin() << std::endl;

  using Clock = std::chrono::steady_clock;
  std::map<std::string, Clock::time_point> first_seen;
  const timespec poll{0, 100'000'000};
  while (sigtimedwait(&stop_signals, nullptr, &poll) < 0) {
    if (!items_file.empty()) {
      std::ifstream in(items_file);
      std::size_t items = 0;
      if (in >> items) server.set_items_per_task(items);
    }
    const auto now = Clock::now();
    for (const std::string& id : server.task_ids()) {
      const auto [entry, added] = first_seen.emplace(id, now);
      if (!added && now - entry->second >= finish_after) {
        server.set_task_state(id, korvanta::fakes::TaskState::Finished);
      }
    }
  }
  return 0;
}
