#!/usr/bin/env bash
# Start-up benchmark: starts Korvanta several times in a desktop session of its own
# (scripts/e2e_session: virtual display, private bus, unlocked keyring, scratch home) and
# prints the median time from launch to the page's first command, and the median memory
# (PSS of the application and its WebKit processes) once the page has loaded.
#
#   bench/startup.sh [RUNS] [PATH-TO-KORVANTA]
#
# RUNS defaults to 5. The executable defaults to $KORVANTA_BINARY, else the release build
# (cmake --preset release -B build/release && cmake --build build/release).
# KORVANTA_STARTUP_SETTLE_MS (default 2000) is the wait after the first command before the
# memory is read. Prints figures only; it never fails on time or size.
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${1:-5}"
binary="${2:-${KORVANTA_BINARY:-build/release/shell/korvanta}}"
settle_ms="${KORVANTA_STARTUP_SETTLE_MS:-2000}"

if [[ ! "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [RUNS] [PATH-TO-KORVANTA]" >&2
  exit 2
fi
if [[ ! -x "$binary" ]]; then
  echo "[startup-bench] no executable at $binary: build it with" >&2
  echo "  cmake --preset release -B build/release && cmake --build build/release" >&2
  exit 1
fi
command -v node >/dev/null 2>&1 || {
  echo "[startup-bench] node is missing (bash scripts/setup installs it)" >&2
  exit 1
}

binary=$(realpath -e "$binary")
exec bash scripts/e2e_session -- node bench/startup.mjs "$binary" "$runs" "$settle_ms"
