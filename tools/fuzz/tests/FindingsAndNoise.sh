#!/usr/bin/env bash
# How scripts/fuzz.sh tells what a fuzz run found from what libFuzzer left behind without a failure:
# fake findings folders (a log and reproducers) classified with a fake target that fails on every
# input holding "BOOM", as the real one fails on a reproducer.
set -euo pipefail
script="$(cd "$(dirname "$0")/../../.." && pwd)/scripts/fuzz.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-classify.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

target=$scratch/fake_fuzz
cat >"$target" <<'TARGET'
#!/bin/sh
for input; do :; done
if grep -q BOOM "$input"; then
  echo "==1==ERROR: AddressSanitizer: SEGV on unknown address"
  echo "SUMMARY: AddressSanitizer: SEGV in Reader"
  exit 1
fi
exit 0
TARGET
chmod +x "$target"

failures=0
# check <case> <expected status> <expected text>...: classifies $scratch/<case> and checks the status and
# that each text is in the output.
check() {
  local name=$1 expected=$2 output status
  shift 2
  set +e
  output=$("$script" --classify "$target" "$scratch/$name" 2>&1)
  status=$?
  set -e
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL $name: status $status, expected $expected"$'\n'"$output"
    failures=$((failures + 1))
    return
  fi
  local text
  for text; do
    if ! grep -qF -- "$text" <<<"$output"; then
      echo "FAIL $name: no '$text' in"$'\n'"$output"
      failures=$((failures + 1))
    fi
  done
  echo "ok $name"
}

# A fork-mode log whose jobs all ended well, counting up to the last line.
quiet_log() {
  printf '%s\n' "INFO: -fork=2: fuzzing in separate process(s)" \
    "#120: cov: 700 ft: 900 corp: 40 exec/s: 60 oom/timeout/crash: $1 time: 3s job: 1 dft_time: 0" \
    "#400: cov: 710 ft: 950 corp: 44 exec/s: 61 oom/timeout/crash: $2 time: 9s job: 2 dft_time: 0" \
    "INFO: fuzzed for 10 seconds, wrapping up soon" "INFO: exiting: 0 time: 11s"
}

# The empty input's name, left where no job failed; the input runs cleanly: noise, not counted.
mkdir -p "$scratch/empty_crash"
quiet_log 0/0/0 0/0/0 >"$scratch/empty_crash/fuzz.log"
: >"$scratch/empty_crash/crash-da39a3ee5e6b4b0d3255bfef95601890afd80709"
check empty_crash 0 "NOISE fake_fuzz crash: $scratch/empty_crash/crash-da39a3ee5e6b4b0d3255bfef95601890afd80709 (0 bytes)"

# A reproducer the target fails on alone is a finding whatever the log says.
mkdir -p "$scratch/real_crash"
quiet_log 0/0/0 0/0/0 >"$scratch/real_crash/fuzz.log"
echo "<xml>BOOM</xml>" >"$scratch/real_crash/crash-0a1b"
: >"$scratch/real_crash/crash-da39a3ee5e6b4b0d3255bfef95601890afd80709"
check real_crash 1 "FINDING fake_fuzz crash: $scratch/real_crash/crash-0a1b" "SUMMARY: AddressSanitizer: SEGV in Reader" \
  "NOISE fake_fuzz crash: $scratch/real_crash/crash-da39a3ee5e6b4b0d3255bfef95601890afd80709"

# A crash the run counted, and the sanitizer's line it printed, even when the input alone passes.
mkdir -p "$scratch/reported_crash"
quiet_log 0/0/0 0/0/1 >"$scratch/reported_crash/fuzz.log"
echo "==7==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020" >>"$scratch/reported_crash/fuzz.log"
echo "state" >"$scratch/reported_crash/crash-77aa"
check reported_crash 1 "FINDING fake_fuzz crash: $scratch/reported_crash/crash-77aa" "the run reported crash(s)"

# Time-outs and out-of-memory ends are counted apart: a time-out reported is a finding, an
# out-of-memory reproducer where none was reported is noise.
mkdir -p "$scratch/timeout_reported"
quiet_log 0/1/0 0/1/0 >"$scratch/timeout_reported/fuzz.log"
echo "slow" >"$scratch/timeout_reported/timeout-5c"
echo "big" >"$scratch/timeout_reported/oom-6d"
check timeout_reported 1 "FINDING fake_fuzz timeout: $scratch/timeout_reported/timeout-5c" \
  "NOISE fake_fuzz oom: $scratch/timeout_reported/oom-6d"

# A leak the run's jobs reported.
mkdir -p "$scratch/leak_reported"
quiet_log 0/0/0 0/0/0 >"$scratch/leak_reported/fuzz.log"
echo "==9==ERROR: LeakSanitizer: detected memory leaks" >>"$scratch/leak_reported/fuzz.log"
echo "kept" >"$scratch/leak_reported/leak-12"
check leak_reported 1 "FINDING fake_fuzz leak: $scratch/leak_reported/leak-12"

# Nothing to tell by: no log, or no target.
mkdir -p "$scratch/no_log"
echo "<xml>BOOM</xml>" >"$scratch/no_log/crash-0a1b"
check no_log 2 "no log"
set +e
"$script" --classify "$scratch/missing_fuzz" "$scratch/empty_crash" >/dev/null 2>&1
status=$?
set -e
if [ "$status" -ne 2 ]; then
  echo "FAIL missing target: status $status, expected 2"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all cases pass"
