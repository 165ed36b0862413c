#pragma once

// The start-up benchmark's probe: with KORVANTA_STARTUP_PROBE=1 the program prints one line
// per phase of its start to stderr, "[startup] phase <name> <ms>", in milliseconds since
// main() began, and "[startup] first command <name>" when the page's first message
// arrives. Otherwise it prints nothing.

#include <string_view>

namespace korvanta::shell {

// Call first thing in main(): the moment the phases are measured from.
void probe_begin();
// Marks the end of a phase of the start.
void probe_phase(std::string_view name);
// The page's first bridge message; later calls print nothing.
void probe_first_command(std::string_view name);

}  // namespace korvanta::shell
