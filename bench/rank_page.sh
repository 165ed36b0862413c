#!/usr/bin/env bash
# The rank tracker page on the year-long workspace (300 keywords × 365 daily checks × 100
# results), in the real application: prints the time from choosing the workspace in the
# page to its table being drawn with a row per keyword, for a few runs and their median;
# then, over as many normal starts that open on that page, the memory (PSS of the program
# and its WebKit processes) two and ten seconds after the page's first command.
#
#   bench/rank_page.sh [RUNS] [PATH-TO-KORVANTA]
#
# RUNS defaults to 5. The executable defaults to $KORVANTA_BINARY, else the release build
# (cmake --preset release -B build/release && cmake --build build/release). The workspace
# file is written once by korvanta_year_workspace (bench preset: cmake --preset bench &&
# cmake --build --preset bench) to $KORVANTA_BENCH_FILE (default
# /tmp/korvanta-year-workspace.sqlite3, some 1.5 GB; delete it when done) and reused while
# it has the asked-for shape; KORVANTA_BENCH_KEYWORDS and KORVANTA_BENCH_DAYS make it
# small for a quick try. Prints figures only; it never fails on time.
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${1:-5}"
binary="${2:-${KORVANTA_BINARY:-build/release/shell/korvanta}}"
file="${KORVANTA_BENCH_FILE:-/tmp/korvanta-year-workspace.sqlite3}"
writer="${KORVANTA_YEAR_WORKSPACE:-build/bench/bench/korvanta_year_workspace}"

if [[ ! "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [RUNS] [PATH-TO-KORVANTA]" >&2
  exit 2
fi
if [[ ! -x "$binary" ]]; then
  echo "[rank-page] no executable at $binary: build it with" >&2
  echo "  cmake --preset release -B build/release && cmake --build build/release" >&2
  exit 1
fi
if [[ ! -x "$writer" ]]; then
  echo "[rank-page] no korvanta_year_workspace at $writer: build it with" >&2
  echo "  cmake --preset bench && cmake --build --preset bench" >&2
  exit 1
fi
command -v node >/dev/null 2>&1 || {
  echo "[rank-page] node is missing (bash scripts/setup installs it)" >&2
  exit 1
}

"$writer" "$file"
binary=$(realpath -e "$binary")
exec bash scripts/e2e_session --webdriver -- \
  node bench/rank_page.mjs "$binary" "$file" "${KORVANTA_BENCH_KEYWORDS:-300}" "$runs"
