/*
 * Times the program's start for a benchmark. `probe_begin` reads the environment switch and
 * records the start on a steady clock, and the other functions print to stderr only when the probe
 * is enabled, measuring from that moment. All state lives in one function-local static Probe, so
 * `probe_begin` must run first for the times to mean anything.
 */
#include "startup_probe.hpp"

#include <glib.h>

#include <chrono>
#include <cstdio>

namespace korvanta::shell {
namespace {

using Clock = std::chrono::steady_clock;

struct Probe {
  bool enabled = false;
  Clock::time_point begun;
  bool first_command_seen = false;
};

Probe& probe() {
  static Probe instance;
  return instance;
}

long long elapsed_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - probe().begun)
      .count();
}

}  // namespace

void probe_begin() {
  const char* value = g_getenv("KORVANTA_STARTUP_PROBE");
  // Only the exact text "1" turns the probe on; "true" or "01" leave it off.
  probe().enabled = value != nullptr && std::string_view(value) == "1";
  probe().begun = Clock::now();
}

void probe_phase(std::string_view name) {
  if (!probe().enabled) return;
  // %.*s with an explicit length, because a string_view need not be NUL-terminated.
  std::fprintf(stderr, "[startup] phase %.*s %lld\n", static_cast<int>(name.size()), name.data(),
               elapsed_ms());
  // Flushed on each line, so a reader sees every mark at once.
  std::fflush(stderr);
}

void probe_first_command(std::string_view name) {
  if (!probe().enabled || probe().first_command_seen) return;
  // The flag is set only while the probe is enabled, so a disabled probe records nothing.
  probe().first_command_seen = true;
  // The phase line carries the time; the next line names the command.
  probe_phase("first-command");
  std::fprintf(stderr, "[startup] first command %.*s\n", static_cast<int>(name.size()),
               name.data());
  std::fflush(stderr);
}

void probe_answered(std::string_view name) {
  if (!probe().enabled) return;
  std::fprintf(stderr, "[startup] answered %.*s %lld\n", static_cast<int>(name.size()),
               name.data(), elapsed_ms());
  std::fflush(stderr);
}

}  // namespace korvanta::shell
