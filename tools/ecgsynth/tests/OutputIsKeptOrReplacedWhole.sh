#!/usr/bin/env bash
# OutputIsKeptOrReplacedWhole.sh <ecgsynth> <the file "ecgsynth OUTPUT" writes>
# ecgsynth over a file that is there: every option it refuses names the option and the value and
# leaves the file byte for byte, as does a write that fails half-way (a file size limit); a good run
# replaces the file with the whole recording. No run leaves another file beside it.
set -uo pipefail
program=${1:?ecgsynth}
expected=${2:?expected output}
work=$(mktemp -d) || { echo "cannot make a temporary folder" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
mkdir "$work/out"
target="$work/out/existing.xml"
failed=0

# run <exit code> <standard error> <argument...>: the arguments with OUT for the existing file.
run() {
  local code=$1 message=$2
  shift 2
  local arguments=() argument
  for argument in "$@"; do
    [ "$argument" = OUT ] && argument=$target
    arguments+=("$argument")
  done
  printf 'a recording the user keeps\n' >"$target"
  cp "$target" "$work/before"
  # A refusal takes milliseconds; a program that starts writing a recording it should refuse is stopped.
  (cd "$work/out" && exec timeout 20 "$program" "${arguments[@]}") >"$work/stdout" 2>"$work/stderr"
  check "$code" "$message" "$*" $?
}

# check <exit code> <standard error> <what ran> <its exit code>
check() {
  local code=$1 message=$2 what=$3 got=$4
  local problems=()
  [ "$got" -eq "$code" ] || problems+=("exit code $got, not $code")
  [ "$(cat "$work/stderr")" = "$message" ] || problems+=("standard error '$(cat "$work/stderr")', not '$message'")
  if [ "$code" -eq 0 ]; then
    cmp -s "$target" "$expected" || problems+=("the file is not the whole recording")
  else
    cmp -s "$target" "$work/before" || problems+=("the file changed: now $(stat -c %s "$target") bytes")
  fi
  [ "$(ls -A "$work/out")" = existing.xml ] || problems+=("files beside it: $(ls -A "$work/out" | tr '\n' ' ')")
  if [ ${#problems[@]} -gt 0 ]; then
    echo "ecgsynth $what:"
    printf '  %s\n' "${problems[@]}"
    failed=1
  fi
}

usage="usage: ecgsynth [--leads 1|12] [--seconds S] [--rate HZ] [--heart-rate BPM] [--no-annotations] [--no-median] OUTPUT"
seconds="takes a length above 0 and up to 604800 seconds"
run 2 "ecgsynth: --leads takes 1 or 12, not '3'" --leads 3 OUT
run 2 "ecgsynth: --leads takes 1 or 12, not '12x'" --leads 12x OUT
run 2 "ecgsynth: --leads takes 1 or 12, not ''" --leads "" OUT
for value in abc 0 -1 1e9 nan inf 10s; do
  run 2 "ecgsynth: --seconds $seconds, not '$value'" --seconds "$value" OUT
done
for value in 0 -500 1001 500.5 5e2; do
  run 2 "ecgsynth: --rate takes a whole number of 1 to 1000 Hz, not '$value'" --rate "$value" OUT
done
for value in 20 301 nan seventy; do
  run 2 "ecgsynth: --heart-rate takes beats per minute above 20 and up to 300, not '$value'" --heart-rate "$value" OUT
done
run 2 "ecgsynth: --seconds 0.0001 at --rate 500 gives no sample" --seconds 0.0001 OUT
# An option refused after the output is named, and one after a good option.
run 2 "ecgsynth: --leads takes 1 or 12, not '3'" OUT --seconds 2 --leads 3
run 2 "ecgsynth: --seconds needs a value" OUT --seconds
run 2 "ecgsynth: unknown option '--bogus'"$'\n'"$usage" --bogus OUT
run 2 "ecgsynth: one OUTPUT only, not '$target' and 'second.xml'" OUT second.xml

# A write that fails half-way: 16 KiB at most, the signal that would end the program ignored, so
# that the write itself fails as on a full disk.
printf 'a recording the user keeps\n' >"$target"
cp "$target" "$work/before"
(ulimit -f 16; trap '' XFSZ; exec "$program" "$target") >"$work/stdout" 2>"$work/stderr"
check 1 "ecgsynth: writing '$target' failed: File too large" "under a 16 KiB file size limit" $?

run 0 "" OUT
exit "$failed"
