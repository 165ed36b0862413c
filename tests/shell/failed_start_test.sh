#!/usr/bin/env bash
# A start that cannot prepare its store or the web view's data folder ends at once with
# "error while starting Korvanta: …" on stderr and a non-zero exit, before any window exists
# (no display is given, so a start that went further would fail differently).
# Usage: failed_start_test.sh <korvanta executable>
set -u
korvanta=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

expect_failed_start() {
  local label=$1 data_home=$2 expected=$3
  local err status
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$scratch/home" XDG_DATA_HOME="$data_home" \
        ASAN_OPTIONS=detect_leaks=0 "$korvanta" 2>&1 >/dev/null)
  status=$?
  if [[ $status -eq 0 ]]; then
    echo "FAIL $label: exit status 0"; failures=$((failures + 1)); return
  fi
  if [[ $err != "error while starting Korvanta: "*"$expected"* ]]; then
    echo "FAIL $label: stderr was: $err"; failures=$((failures + 1)); return
  fi
  echo "ok   $label"
}

mkdir -p "$scratch/home"

# The data folder cannot be created: a file stands where its parent should be.
touch "$scratch/not-a-folder"
expect_failed_start "data folder" "$scratch/not-a-folder" "cannot create"

# The database file is no database.
mkdir -p "$scratch/garbage/app.korvanta.desktop"
head -c 4096 /dev/urandom > "$scratch/garbage/app.korvanta.desktop/korvanta.sqlite3"
expect_failed_start "unreadable database" "$scratch/garbage" "Database error: "

# The web view's data folder cannot be created: a file stands where it should be.
mkdir -p "$scratch/blocked/app.korvanta.desktop"
touch "$scratch/blocked/app.korvanta.desktop/webview"
expect_failed_start "web view data folder" "$scratch/blocked" "cannot create"

# A readable store but no display: the start fails on the display, still without a window.
expect_failed_start "no display" "$scratch/fresh" "display"
if [[ ! -f "$scratch/fresh/app.korvanta.desktop/korvanta.sqlite3" ]]; then
  echo "FAIL no display: the store was not created first"; failures=$((failures + 1))
fi
if [[ $(stat -c %a "$scratch/fresh/app.korvanta.desktop") != 700 ]]; then
  echo "FAIL data folder mode: $(stat -c %a "$scratch/fresh/app.korvanta.desktop")"
  failures=$((failures + 1))
fi
if [[ $(stat -c %a "$scratch/fresh/app.korvanta.desktop/webview" 2>&1) != 700 ]]; then
  echo "FAIL web view data folder mode: $(stat -c %a "$scratch/fresh/app.korvanta.desktop/webview" 2>&1)"
  failures=$((failures + 1))
fi

exit $((failures > 0))
