#!/usr/bin/env bash
# scripts/install-deps.sh while another package manager holds apt's or dpkg's lock: it waits and says
# so, installs once the lock is free, and gives up with a clear text when it stays held. apt-get,
# dpkg-query (cmake installed, every other package missing), sudo and sleep (instant, its seconds
# counted) are fakes on PATH.
# The cases run with the script's own wait (5 s pauses, 10 minutes in all), but for the lock held
# for good, which gives up after a few tries of its own figures instead of 120.
set -euo pipefail
script="$(cd "$(dirname "$0")/.." && pwd)/install-deps.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/install-deps-lock.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"

# dpkg-query -W: cmake installed, libgl-dev removed with its configuration kept, no other package
# known.
cat >"$scratch/bin/dpkg-query" <<'FAKE'
#!/bin/sh
for argument; do
  case "$argument" in
    -*) ;;
    cmake) echo "cmake install ok installed" ;;
    libgl-dev) echo "libgl-dev deinstall ok config-files" ;;
    *) echo "dpkg-query: no packages found matching $argument" >&2 ;;
  esac
done
exit 1
FAKE
cat >"$scratch/bin/sudo" <<'FAKE'
#!/bin/sh
exec "$@"
FAKE
cat >"$scratch/bin/sleep" <<'FAKE'
#!/bin/sh
echo "$1" >>"$FAKE_LOG/slept"
FAKE
# apt-get: the call FAKE_HELD_COMMAND (update or install) fails as apt does while the lock is held,
# FAKE_HELD_TRIES times (-1: always); FAKE_FAILURE makes every call fail for another reason.
cat >"$scratch/bin/apt-get" <<'FAKE'
#!/bin/bash
for argument; do
  case "$argument" in update|install) command=$argument ;; esac
done
echo "$command" >>"$FAKE_LOG/calls"
if [ -n "${FAKE_FAILURE:-}" ]; then
  echo "E: $FAKE_FAILURE" >&2
  exit 100
fi
if [ "$command" = "$FAKE_HELD_COMMAND" ]; then
  tries=$(grep -cx "$command" "$FAKE_LOG/calls")
  if [ "$FAKE_HELD_TRIES" -lt 0 ] || [ "$tries" -le "$FAKE_HELD_TRIES" ]; then
    if [ "$command" = update ]; then
      echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
      echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
    else
      echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" >&2
      echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
    fi
    exit 100
  fi
fi
[ "$command" = install ] && echo "$*" >"$FAKE_LOG/installed"
exit 0
FAKE
chmod +x "$scratch"/bin/*

failures=0
fail() {
  echo "FAIL $1: $2"$'\n'"$output"
  failures=$((failures + 1))
}
# The script's figures for the wait (INSTALL_DEPS_LOCK_PAUSE=.. INSTALL_DEPS_LOCK_TRIES=..) in the
# next check; none, its own, whatever the environment this test runs in.
figures=()
# check <case> <held command> <held tries> <failure> <expected status> <expected seconds slept>
#       <expected calls> <texts the output must hold, separated by |>
check() {
  local name=$1 status before=$failures
  export FAKE_LOG="$scratch/$name" FAKE_HELD_COMMAND=$2 FAKE_HELD_TRIES=$3 FAKE_FAILURE=$4
  mkdir "$FAKE_LOG"
  : >"$FAKE_LOG/calls"
  set +e
  output=$(env -u INSTALL_DEPS_LOCK_PAUSE -u INSTALL_DEPS_LOCK_TRIES PATH="$scratch/bin:$PATH" \
    "${figures[@]}" "$script" 2>&1)
  status=$?
  set -e
  [ "$status" -eq "$5" ] || fail "$name" "status $status, expected $5"
  local slept=0 seconds
  if [ -f "$FAKE_LOG/slept" ]; then
    while read -r seconds; do slept=$((slept + seconds)); done <"$FAKE_LOG/slept"
  fi
  [ "$slept" -eq "$6" ] || fail "$name" "slept $slept s, expected $6 s"
  local calls
  calls=$(tr '\n' ' ' <"$FAKE_LOG/calls")
  [ "${calls% }" = "$7" ] || fail "$name" "apt-get calls '${calls% }', expected '$7'"
  local text
  IFS='|' read -ra texts <<<"$8"
  for text in "${texts[@]}"; do
    grep -qF -- "$text" <<<"$output" || fail "$name" "no '$text' in the output"
  done
  if [ "$status" -eq 0 ]; then
    if ! grep -q -- "--no-install-recommends .*g++ .*libgl-dev" "$FAKE_LOG/installed"; then
      fail "$name" "the missing packages were not installed: $(cat "$FAKE_LOG/installed")"
    elif grep -qw cmake "$FAKE_LOG/installed"; then
      fail "$name" "cmake, installed already, was installed again"
    fi
  fi
  [ "$failures" -ne "$before" ] || echo "ok $name"
}

waiting="install-deps.sh: another package manager is at work (Could not get lock"
check update_lock_freed update 3 "" 0 15 "update update update update install" \
  "$waiting /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)); waiting up to 10 minutes"
check dpkg_lock_freed install 2 "" 0 10 "update install install install" \
  "$waiting /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)); waiting up to 10 minutes"
# Held for good: here 4 tries 30 s apart after the first (2 minutes), then a text that says the
# packages were not installed.
figures=(INSTALL_DEPS_LOCK_PAUSE=30 INSTALL_DEPS_LOCK_TRIES=4)
check dpkg_lock_held install -1 "" 1 120 "update install install install install install" \
  "waiting up to 2 minutes|still holds the lock after 2 minutes (Could not get lock /var/lib/dpkg/lock-frontend|the packages were not installed"
figures=()
# The wait is said once, not with apt's error at every try.
if [ "$(grep -c "Could not get lock" <<<"$output")" -ne 2 ]; then
  fail dpkg_lock_held "the lock is named other than in the waiting and the closing text"
fi
# Any other failure is apt's own: shown at once, with its status.
check other_failure none 0 "Unable to locate package cmake" 100 0 "update" "E: Unable to locate package cmake"
if grep -q "waiting" <<<"$output"; then
  fail other_failure "a failure that is not the lock's is waited on"
fi
# Figures that are no whole number of seconds or tries are refused before apt-get runs.
for figure in INSTALL_DEPS_LOCK_PAUSE=0 INSTALL_DEPS_LOCK_TRIES=ten; do
  figures=("$figure")
  check "refused_${figure%%=*}_${figure#*=}" install -1 "" 2 0 "" "install-deps.sh: $figure is not a whole number"
done
figures=()
[ "$failures" -eq 0 ]
