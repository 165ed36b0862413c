#!/usr/bin/env bash
# Start-up benchmark: starts Korvanta and its floor (korvanta_startup_floor, a bare GTK
# window with a WebKit view that loads the same front end from the same app:// scheme and
# answers the page's first message) in turn, in a desktop session of their own
# (scripts/e2e_session: virtual display, private bus, unlocked keyring, scratch home), once
# each to make the profile and then RUNS times each on it. Prints each run, the median time
# from launch to the page's first command with its split by phase, the median memory (PSS
# of the program and its WebKit processes) two and ten seconds later, and the ratio of
# Korvanta's time to the floor's.
#
#   bench/startup.sh [RUNS] [PATH-TO-KORVANTA]
#
# RUNS defaults to 5. The executable defaults to $KORVANTA_BINARY, else the release build
# (cmake --preset release && cmake --build --preset release); the floor to
# $KORVANTA_FLOOR_BINARY, else bench/korvanta_startup_floor of the same build.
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
floor="${KORVANTA_FLOOR_BINARY:-$(dirname "$binary")/../bench/korvanta_startup_floor}"
for program in "$binary" "$floor"; do
  if [[ ! -x "$program" ]]; then
    echo "[startup-bench] no executable at $program: build it with" >&2
    echo "  cmake --preset release && cmake --build --preset release" >&2
    exit 1
  fi
done
command -v node >/dev/null 2>&1 || {
  echo "[startup-bench] node is missing (bash scripts/setup installs it)" >&2
  exit 1
}

binary=$(realpath -e "$binary")
floor=$(realpath -e "$floor")
exec bash scripts/e2e_session -- node bench/startup.mjs "$binary" "$floor" "$runs" "$settle_ms"
