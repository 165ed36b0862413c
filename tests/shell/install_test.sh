#!/usr/bin/env bash
# scripts/install puts the program, its desktop entry and its icons into a scratch home's
# XDG folders, and --uninstall takes exactly those away again, leaving the user's data.
# Usage: install_test.sh <korvanta executable>
set -u
korvanta=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/data" XDG_BIN_HOME="$scratch/home/bin"
mkdir -p "$HOME" "$XDG_DATA_HOME/app.korvanta.desktop"
touch "$XDG_DATA_HOME/app.korvanta.desktop/korvanta.sqlite3"

bash "$root/scripts/install" "$korvanta" >/dev/null || fail "install exited with $?"
cmp -s "$korvanta" "$XDG_BIN_HOME/korvanta" || fail "the program was not copied"
[[ -x "$XDG_BIN_HOME/korvanta" ]] || fail "the program is not executable"
entry="$XDG_DATA_HOME/applications/app.korvanta.desktop.desktop"
for line in "Type=Application" "Name=Korvanta" \
            "Comment=Korvanta – YouTube SEO & rank tracking (bring your own DataForSEO key)" \
            "Exec=\"$XDG_BIN_HOME/korvanta\"" "Icon=app.korvanta.desktop" "Categories=Office;Network;"; do
  grep -qxF -- "$line" "$entry" 2>/dev/null || fail "the desktop entry lacks: $line"
done
for size in 16 24 32 48 64 256; do
  cmp -s "$root/shell/icons/korvanta-$size.png" \
    "$XDG_DATA_HOME/icons/hicolor/${size}x${size}/apps/app.korvanta.desktop.png" ||
    fail "icon $size"
done
[[ -f "$XDG_DATA_HOME/icons/hicolor/scalable/apps/app.korvanta.desktop.svg" ]] || fail "scalable icon"
[[ -z "$(find "$XDG_BIN_HOME" -name '.korvanta-install-*')" ]] || fail "a partial copy was left"

bash "$root/scripts/install" --uninstall >/dev/null || fail "uninstall exited with $?"
left=$(find "$XDG_BIN_HOME" "$XDG_DATA_HOME/applications" "$XDG_DATA_HOME/icons" -type f 2>/dev/null)
[[ -z "$left" ]] || fail "uninstall left: $left"
[[ -f "$XDG_DATA_HOME/app.korvanta.desktop/korvanta.sqlite3" ]] || fail "uninstall removed the data"

[[ $failures -eq 0 ]] && echo "ok   install and uninstall"
exit $((failures > 0))
