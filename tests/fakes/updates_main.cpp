// The fake update feed as a program of its own, for the end-to-end tests of the real
// executable:
//
//   korvanta_fake_updates FOLDER [PIECE_BYTES [PAUSE_MS]]
//
// prints its origin ("http://127.0.0.1:PORT") on one line and serves FOLDER until SIGTERM
// or SIGINT: its latest.json at "/updates/latest.json", with "{origin}" replaced by the
// origin, and its other files at "/<name>", read afresh for every request. With
// PIECE_BYTES, packages go out in pieces of that size, PAUSE_MS (default 50) apart.

#include <chrono>
#include <cstdlib>
#include <iostream>

#include "fakes/program.hpp"
#include "fakes/update_server.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::cerr << "usage: korvanta_fake_updates FOLDER [PIECE_BYTES [PAUSE_MS]]\n";
    return 2;
  }
  const sigset_t stop_signals = korvanta::fakes::block_stop_signals();

  korvanta::fakes::UpdateServer server(argv[1]);
  if (argc >= 3) {
    const long pause = argc == 4 ? std::atol(argv[3]) : 50;
    server.set_pieces(static_cast<std::size_t>(std::atol(argv[2])),
                      std::chrono::milliseconds(pause));
  }
  std::cout << server.origin() << std::endl;
  korvanta::fakes::serve_until_stopped(stop_signals, [] {});
  return 0;
}
