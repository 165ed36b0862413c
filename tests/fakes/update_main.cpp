// The fake update feed as a program of its own, for the end-to-end tests of the real
// executable:
//
//   korvanta_fake_updates FOLDER [PIECE_BYTES [PAUSE_MS]]
//
// prints its origin ("http://127.0.0.1:PORT") on one line and serves FOLDER until SIGTERM
// or SIGINT: its latest.json at "/updates/latest.json", with "{origin}" replaced by the
// origin, and its other files at "/<name>", read afresh for every request. With
// PIECE_BYTES, packages go out in pieces of that size, PAUSE_MS (default 50) apart.

#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "fakes/update_server.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::cerr << "usage: korvanta_fake_updates FOLDER [PIECE_BYTES [PAUSE_MS]]\n";
    return 2;
  }
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  korvanta::fakes::UpdateServer server(argv[1]);
  if (argc >= 3) {
    const long pause = argc == 4 ? std::atol(argv[3]) : 50;
    server.set_pieces(static_cast<std::size_t>(std::atol(argv[2])),
                      std::chrono::milliseconds(pause));
  }
  std::cout << server.origin() << std::endl;
  int signal = 0;
  sigwait(&stop_signals, &signal);
  return 0;
}
