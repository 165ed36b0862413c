#!/usr/bin/env bash
# Saves, reads and clears the two secrets through the command layer against a real Secret
# Service, and checks every step from the outside with secret-tool. Each probe run is a
# new process, so what it reports comes from the keyring, never from a cache.
#
#   secret_service_test.sh <path-to-korvanta_secret_probe>
#
# Nothing of the user's own session is touched: the script runs itself again inside a
# D-Bus session of its own, with HOME and the XDG folders in a scratch folder that is
# removed at the end, and starts a keyring daemon there that only this run uses.
set -euo pipefail

readonly kTag="[secret-service]"
readonly kSecretMarker="secret-42"

if [[ $# -ne 1 ]]; then
  echo "usage: $0 <path-to-korvanta_secret_probe>" >&2
  exit 2
fi
probe=$(realpath -e "$1")
script=$(realpath -e "${BASH_SOURCE[0]}")

# ---------------------------------------------------------------------------------------
# Outer run: the scratch folders and the private bus.

if [[ -z "${KORVANTA_SECRET_TEST_SCRATCH:-}" ]]; then
  for tool in dbus-run-session dbus-send gdbus gnome-keyring-daemon secret-tool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "$kTag $tool is missing (scripts/setup installs it)" >&2
      exit 1
    fi
  done

  scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvanta-secret-test.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
  mkdir -m 700 "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cache" \
    "$scratch/runtime" "$scratch/work"

  export HOME="$scratch/home"
  export XDG_DATA_HOME="$scratch/data"
  export XDG_CONFIG_HOME="$scratch/config"
  export XDG_CACHE_HOME="$scratch/cache"
  export XDG_RUNTIME_DIR="$scratch/runtime"
  # No way back to the user's session: its bus, keyring or screen (where a keyring prompt
  # would appear).
  unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK DISPLAY WAYLAND_DISPLAY
  export KORVANTA_SECRET_TEST_SCRATCH="$scratch"

  status=0
  dbus-run-session -- bash "$script" "$probe" || status=$?
  exit "$status"
fi

# ---------------------------------------------------------------------------------------
# Inner run: inside the private session.

scratch="$KORVANTA_SECRET_TEST_SCRATCH"
database="$scratch/work/korvanta.sqlite3"

current_step=""
step() {
  current_step="$1"
  echo "$kTag $current_step"
}
fail() {
  echo "$kTag FAILED at step \"$current_step\": $1" >&2
  exit 1
}

# The keyring daemons started by this run, told apart from every other process by the
# scratch path in their environment. Used when the daemon never got as far as the bus.
keyring_pids_of_run() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [[ "$(readlink "/proc/$pid/exe" 2>/dev/null)" == */gnome-keyring-daemon ]] || continue
    if tr '\0' '\n' <"$environ" 2>/dev/null |
      grep -qxF "KORVANTA_SECRET_TEST_SCRATCH=$scratch"; then
      echo "$pid"
    fi
  done
}

keyring_pid=""
stop_keyring() {
  local pid
  if [[ -n "$keyring_pid" ]]; then
    kill "$keyring_pid" 2>/dev/null || true
  else
    for pid in $(keyring_pids_of_run); do
      kill "$pid" 2>/dev/null || true
    done
  fi
}
trap stop_keyring EXIT

step "start the keyring daemon"
keyring_env=$(printf '%s' 'scratch-keyring-password' |
  gnome-keyring-daemon --unlock --components=secrets) || fail "gnome-keyring-daemon did not start"
set -a
eval "$keyring_env"
set +a
# The daemon answers before it has claimed its bus name; wait for the name (without
# activating anything) so no call reaches the bus's own activation of a second keyring.
gdbus wait --session --timeout 60 org.freedesktop.secrets ||
  fail "the keyring daemon never took org.freedesktop.secrets"
owner=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets) ||
  fail "nobody owns org.freedesktop.secrets on the private bus"
keyring_pid=$(awk '{ print $2 }' <<<"$owner")
[[ "$keyring_pid" =~ ^[0-9]+$ ]] || fail "unexpected owner reply: $owner"
echo "$kTag   keyring daemon pid $keyring_pid"

# Runs the probe and leaves its one line in `reply` and its exit code in `reply_status`. The
# probe's stderr (sanitizer reports, GLib warnings) is shown, after checking that it does not
# hold the secret.
reply=""
reply_status=0
run_probe() {
  local stderr_file="$scratch/probe-stderr"
  reply_status=0
  reply=$("$probe" "$database" "$@" 2>"$stderr_file") || reply_status=$?
  if grep -aq -- "$kSecretMarker" "$stderr_file"; then
    fail "the probe wrote the secret to stderr"
  fi
  cat "$stderr_file" >&2
  if [[ "$reply" == *"$kSecretMarker"* ]]; then
    fail "the probe's reply holds the secret"
  fi
}

# expect_probe <expected line> <command> [<json-args>]
expect_probe() {
  local expected="$1"
  shift
  run_probe "$@"
  local expected_status=0
  [[ "$expected" == ok* ]] || expected_status=1
  if [[ "$reply" != "$expected" || "$reply_status" -ne "$expected_status" ]]; then
    fail "expected \"$expected\" (exit $expected_status), got \"$reply\" (exit $reply_status)"
  fi
  echo "$kTag   $reply"
}

# lookup <account>: the stored text in `stored`, empty with `stored_found` 0 when none.
stored=""
stored_found=0
lookup() {
  stored_found=1
  stored=$(secret-tool lookup service app.korvanta.desktop account "$1") || stored_found=0
}

expect_no_entry() {
  lookup "$1"
  if [[ "$stored_found" -ne 0 || -n "$stored" ]]; then
    fail "secret-tool still finds the $1 entry"
  fi
  echo "$kTag   no $1 entry"
}

# --- The DataForSEO login -----------------------------------------------------------------

step "has_credentials before saving"
expect_probe "ok false" has_credentials

step "save_credentials"
expect_probe "ok null" save_credentials \
  '{"login":"  user@example.com ","password":"p\"w\\x secret-42"}'

step "has_credentials in a new process"
expect_probe "ok true" has_credentials

step "secret-tool reads the stored login"
lookup dataforseo
[[ "$stored_found" -eq 1 ]] || fail "secret-tool finds no dataforseo entry"
# The stored text is a secret: a mismatch is reported by its size only.
expected_stored='{"login":"user@example.com","password":"p\"w\\x secret-42"}'
if [[ "$stored" != "$expected_stored" ]]; then
  fail "the stored text differs from the login's JSON form (${#stored} bytes, expected ${#expected_stored})"
fi
echo "$kTag   stored text matches"

step "diagnostics reports the connection"
run_probe diagnostics
if [[ "$reply_status" -ne 0 || "$reply" != ok* || "$reply" != *"DataForSEO connected: yes"* ]]; then
  fail "expected an ok reply with \"DataForSEO connected: yes\", got \"$reply\" (exit $reply_status)"
fi
echo "$kTag   DataForSEO connected: yes"

step "the database holds no secret"
[[ -e "$database" ]] || fail "no database file at $database"
for file in "$database" "$database-wal" "$database-shm"; do
  if [[ -e "$file" ]] && grep -aq -- "$kSecretMarker" "$file"; then
    fail "$(basename "$file") contains the password"
  fi
done
echo "$kTag   none in $(basename "$database") and its journal files"

step "clear_credentials"
expect_probe "ok null" clear_credentials

step "secret-tool finds no login after clearing"
expect_no_entry dataforseo

step "has_credentials after clearing"
expect_probe "ok false" has_credentials

# --- The Anthropic key, written by another tool --------------------------------------------

step "has_anthropic_key before storing"
expect_probe "ok false" has_anthropic_key

step "secret-tool stores an Anthropic key"
printf '%s' 'sk-ant-test-secret-42' |
  secret-tool store --label=x service app.korvanta.desktop account anthropic ||
  fail "secret-tool store failed"

step "has_anthropic_key in a new process"
expect_probe "ok true" has_anthropic_key

step "clear_anthropic_key"
expect_probe "ok null" clear_anthropic_key

step "secret-tool finds no Anthropic key after clearing"
expect_no_entry anthropic

step "has_anthropic_key after clearing"
expect_probe "ok false" has_anthropic_key

echo "$kTag all steps passed"
