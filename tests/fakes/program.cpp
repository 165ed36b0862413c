#include "fakes/program.hpp"

#include <pthread.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>

namespace korvanta::fakes {

sigset_t block_stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

void serve_until_stopped(const sigset_t& signals, const std::function<void()>& poll) {
  const timespec pause{0, 50'000'000};
  for (;;) {
    poll();
    // sigtimedwait returns -1 when 50 ms pass without a stop signal, so polling goes on until one
    // arrives.
    if (sigtimedwait(&signals, nullptr, &pause) >= 0) return;
  }
}

void ControlFile::poll(const std::function<bool(const std::string&)>& apply) {
  std::string text;
  if (std::ifstream in(path_); in) {
    std::ostringstream read;
    read << in.rdbuf();
    text = read.str();
  }
  // seen_ starts as none, so the first poll applies even an empty text; since it is set before
  // apply, a refused text waits for the next change.
  if (seen_ == text) return;
  seen_ = text;
  if (!apply(text)) {
    std::cerr << "[fake] " << path_ << ": cannot use \"" << text << "\"\n";
    return;
  }
  const std::string seen = path_ + ".seen";
  const std::string partial = seen + ".partial";
  {
    std::ofstream out(partial, std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::cerr << "[fake] cannot write " << partial << "\n";
      return;
    }
  }
  // Written beside it and then renamed, so the test never reads a half-written ".seen".
  if (std::rename(partial.c_str(), seen.c_str()) != 0) {
    std::cerr << "[fake] cannot write " << seen << "\n";
  }
}

}  // namespace korvanta::fakes
