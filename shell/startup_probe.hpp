#pragma once

// The start-up benchmark's probe: with KORVANTA_STARTUP_PROBE=1 the program prints one line
// per phase of its start to stderr, "[startup] phase <name> <ms>", in milliseconds since
// main() began, "[startup] first command <name>" when the page's first message arrives,
// and "[startup] answered <name> <ms>" when the page is answered a command, so that a
// benchmark can tell when the page has what it shows. Otherwise it prints nothing.

#include <string_view>

namespace korvanta::shell {

// Call first thing in main(): the moment the phases are measured from.
void probe_begin();
// Marks the end of a phase of the start.
void probe_phase(std::string_view name);
// The page's first bridge message; later calls print nothing.
void probe_first_command(std::string_view name);
// The page is given its answer to a command.
void probe_answered(std::string_view name);

}  // namespace korvanta::shell
