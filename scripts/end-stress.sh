#!/usr/bin/env bash
# Ends the suite again and again right after it has shown a long recording, in three ways: File >
# Exit, the window's close (Alt+F4, as a window manager gives it) and SIGTERM. Every end must come
# within the limit with exit code 0; an end that does not is a hang: the stacks of its threads are
# saved (with gdb, when installed), a picture of the screen too, and the process is killed.
#
# Usage: scripts/end-stress.sh [ROUNDS [SECONDS [LIMIT]]]
#   ROUNDS   ends of each kind (default 30)
#   SECONDS  length of the generated 12-lead recording (default 86400, a day; a day-long file is
#            about 1.8 GB and takes minutes to write; it is kept in the work folder for later runs)
#   LIMIT    seconds an end may take before it counts as a hang (default 60)
# Environment: BUILD_DIR (default build; a copy of it keeps a rebuild from changing the program
#   under a long run), STRESS_DIR (work folder, default /tmp/end-stress-$USER),
#   WAYS (default "exit close term": the kinds of end to run).
# Needs the suite and ecgsynth as ./test.sh's whole build makes them (./run.sh builds no ecgsynth) and
# xvfb-run, xdotool and openbox (the window manager that turns Alt+F4 into a close); gdb and
# imagemagick's import are used when present.
# This is not part of ./test.sh: it runs for an hour or more.
set -uo pipefail
case "${1:-}" in
  -h|--help)
    # The comment above, from its first line to the line before "set".
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0 ;;
esac
# The script runs itself again under xvfb-run from the repository root: by its absolute path, so
# that a start by a path relative to another folder (./end-stress.sh inside scripts/) still finds it.
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
cd "$(dirname "$self")/.."

rounds=${1:-30}
seconds=${2:-86400}
limit=${3:-60}
build_dir=${BUILD_DIR:-build}
work=${STRESS_DIR:-/tmp/end-stress-${USER:-$(id -un)}}
ways=${WAYS:-exit close term}
case "$build_dir" in /*) ;; *) build_dir="$PWD/$build_dir" ;; esac
suite="$build_dir/bin/QuorvaneSuite"
synth="$build_dir/bin/ecgsynth"

fail() { echo "end-stress.sh: $*" >&2; exit 2; }

for number in "$rounds" "$seconds" "$limit"; do
  [[ "$number" =~ ^[1-9][0-9]*$ ]] || fail "ROUNDS, SECONDS and LIMIT are whole numbers above 0 (got '$number')"
done
for way in $ways; do
  case "$way" in exit|close|term) ;; *) fail "unknown way of ending '$way' (known: exit close term)" ;; esac
done
missing=()
for tool in xvfb-run xdotool openbox; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
[ ${#missing[@]} -eq 0 ] || fail "needs ${missing[*]}: install them with apt-get install xvfb xdotool openbox"
[ -x "$suite" ] && [ -x "$synth" ] || fail "no built suite in $build_dir/bin: run ./test.sh first"

# Inside the X server of xvfb-run: one round per call of this script's own function.
if [ "${END_STRESS_INSIDE:-}" != 1 ]; then
  mkdir -p "$work" || fail "cannot make the work folder $work"
  recording="$work/recording-${seconds}s.xml"
  if [ ! -s "$recording" ]; then
    echo "Writing a ${seconds} s 12-lead recording to $recording ..."
    "$synth" --leads 12 --seconds "$seconds" "$recording.part" && mv "$recording.part" "$recording" ||
      fail "ecgsynth could not write $recording"
  fi
  export END_STRESS_INSIDE=1 END_STRESS_RECORDING="$recording" END_STRESS_WORK="$work"
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$self" "$rounds" "$seconds" "$limit"
fi

recording=$END_STRESS_RECORDING
log="$work/results.txt"
: >"$log"
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null' EXIT
sleep 1

home="$work/home"
runtime="$work/runtime"
rm -rf "$home" "$runtime"
mkdir -p "$home/Zevo/Vireltra" "$runtime"
chmod 700 "$runtime"
export XDG_CONFIG_HOME="$home" XDG_RUNTIME_DIR="$runtime"
options="$home/Zevo/Vireltra/Vireltra.txt"

# Milliseconds since the epoch.
now() { date +%s%3N; }

# One round: starts the suite on the recording, waits until it is shown, ends it one way and
# waits for the end. Prints "way round result end-seconds exit-code".
round() {
  local way=$1 number=$2
  local state="$work/state.ssf" out="$work/run.out"
  rm -f "$state"
  "$suite" -f "$state" "$recording" >"$out" 2>&1 &
  local pid=$!
  # The state file is written once the recording is read, just before it is shown.
  local waited=0
  while [ ! -e "$state" ] && kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 6000 ]; do
    sleep 0.1; waited=$((waited + 1))
  done
  if [ ! -e "$state" ]; then
    kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    echo "$way $number not-shown - -"; return
  fi
  local window
  window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name '^Vireltra' 2>/dev/null | head -n 1)
  local start
  start=$(now)
  case "$way" in
    exit)
      xdotool windowactivate --sync "$window" 2>/dev/null
      xdotool key --clearmodifiers alt+f Up Return ;;
    close)
      xdotool windowactivate --sync "$window" 2>/dev/null
      xdotool key --clearmodifiers alt+F4 ;;
    term)
      kill -TERM "$pid" ;;
  esac
  local deadline=$((start + limit * 1000))
  while kill -0 "$pid" 2>/dev/null && [ "$(now)" -lt "$deadline" ]; do
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    local stem="$work/hang-$way-$number"
    command -v import >/dev/null && import -window root "$stem.png" 2>/dev/null
    command -v gdb >/dev/null && gdb -p "$pid" -batch -ex "thread apply all bt" >"$stem.stacks.txt" 2>&1
    cp "$out" "$stem.out"
    kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    echo "$way $number hang - -"; return
  fi
  wait "$pid"
  local code=$?
  local took=$(($(now) - start))
  local result=ended
  [ "$code" -eq 0 ] || { result=failed; cp "$out" "$work/failed-$way-$number.out"; }
  # The settings written at this end must load at the next start: a whole archive.
  head -c 40 "$options" 2>/dev/null | grep -q "serialization::archive" || result="$result-no-settings"
  printf '%s %s %s %d.%02d %s\n' "$way" "$number" "$result" $((took / 1000)) $((took % 1000 / 10)) "$code"
}

for number in $(seq 1 "$rounds"); do
  for way in $ways; do
    line=$(round "$way" "$number")
    echo "$line" | tee -a "$log"
  done
done

echo
echo "Results ($rounds rounds, ${seconds} s recording, limit ${limit} s; log in $log):"
bad=0
for way in $ways; do
  n=$(awk -v way="$way" '$1 == way' "$log" | wc -l)
  times=$(awk -v way="$way" '$1 == way && $3 == "ended" { print $4 }' "$log" | sort -n)
  ok=$(echo "$times" | grep -c .)
  slowest=$(echo "$times" | tail -n 1)
  median=
  [ "$ok" -eq 0 ] || median=$(echo "$times" | sed -n "$(((ok + 1) / 2))p")
  printf '  %-5s %d of %d ended normally within %d s; median end %s s, slowest %s s\n' \
    "$way" "$ok" "$n" "$limit" "${median:--}" "${slowest:--}"
  bad=$((bad + n - ok))
done
[ "$bad" -eq 0 ]
