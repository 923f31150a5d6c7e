#!/usr/bin/env bash
# Usage: scripts/fuzz.sh [seconds [workers]]
#        scripts/fuzz.sh --seeds [seconds]
#        scripts/fuzz.sh --classify <target program> <findings folder>
#        scripts/fuzz.sh --help      prints this text
#
# scripts/fuzz.sh [seconds] [workers]
# Fuzzes the suite's libFuzzer targets: the whole reading road of a file (tools/fuzz, ecgread_fuzz), the
# XLI and Base64 decoders (xli/fuzz, xli_fuzz) and the beat detection (signalprocessing/fuzz,
# ondralis_beat_fuzz). Builds the fuzz configuration (clang, ASan, UBSan, libFuzzer) in its own build
# folder, puts the readers' INI files and the vocabulary stores into its run folder, and runs each target
# from its seeds on the given number of workers (default: every core). The seconds (default 600) are
# shared: the reading road gets two thirds, each decoder target a sixth (at least one second each).
# Seconds and workers are whole numbers above 0 and at most 2147483647 (an empty one is refused, a
# missing one takes the default). Each crash, time-out (20 s), out-of-memory (an input taking over
# 512 MB, or over 256 MB in one allocation) or leak is printed with the path of its reproducer, and
# each target's summary with the inputs it ran and the coverage it reached.
# Exit status: 0 nothing found; 1 findings; 2 a command line refused, or a target did not build, did
# not start or ran no input.
#
# scripts/fuzz.sh --seeds [seconds]
# Builds nothing: runs each target of an existing fuzz build on its seeds for a few seconds (default 5)
# on one worker. Ends with 77 (skipped) when clang or a target of the fuzz build is missing; 2 when a
# target does not start or runs no input (or the seconds are refused); 1 when it finds something.
#
# scripts/fuzz.sh --classify <target program> <findings folder>
# Builds and fuzzes nothing: tells the findings from the noise among what one target's run left in a
# findings folder (its log fuzz.log beside them), as every run does at its end. A reproducer is a
# finding when the target fails on it alone, or when the run itself reported one of its kind (the
# fork mode's last count of crashes, time-outs and out-of-memory ends of its jobs, and the
# sanitizers' error lines of those jobs). Anything else is named as noise and not counted: a
# reproducer written where no job of the run failed and that the target runs cleanly. Ends with 0
# (no finding), 1 (findings) or 2 (the log or the target is missing).
#
#   FUZZ_BUILD_DIR              the build folder (default build-fuzz)
#   CMAKE_BUILD_PARALLEL_LEVEL  the build's parallel jobs (default: the workers)
# Reproduce one finding: build-fuzz/bin/<target> <reproducer>
set -euo pipefail
case "${1:-}" in
  -h|--help)
    # The comment above, from its first line to the line before "set".
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0 ;;
esac
cd "$(dirname "$0")/.."

mode=fuzz
if [ "${1:-}" = "--seeds" ]; then
  mode=seeds
  shift
elif [ "${1:-}" = "--classify" ]; then
  mode=classify
  shift
  [ $# -eq 2 ] || { echo "fuzz.sh: --classify <target program> <findings folder>" >&2; exit 2; }
fi
# count <name> <text>: the text as a whole number above 0 and at most 2147483647, libFuzzer's
# largest option value (written in decimals, leading zeros allowed), or the script ends naming the
# argument it refuses and why. An empty text is refused, not taken for the default: only a missing
# argument takes that.
readonly largest_count=2147483647
count() {
  local digits
  case "$2" in
    '')
      echo "fuzz.sh: $1 is empty, not a whole number above 0" >&2
      exit 2 ;;
    *[!0-9]*) ;;
    *)
      digits=${2#"${2%%[!0]*}"}
      if [ ${#digits} -gt ${#largest_count} ] || { [ -n "$digits" ] && [ "$digits" -gt "$largest_count" ]; }; then
        echo "fuzz.sh: $1 is too large: at most $largest_count, not '$2'" >&2
        exit 2
      fi
      if [ -n "$digits" ]; then
        echo "$digits"
        return 0
      fi ;;
  esac
  echo "fuzz.sh: $1 is a whole number above 0, not '$2'" >&2
  exit 2
}
if [ "$mode" = classify ]; then
  seconds=0
  workers=1
elif [ "$mode" = seeds ]; then
  [ $# -le 1 ] || { echo "fuzz.sh: --seeds takes one argument at most (seconds), not $#" >&2; exit 2; }
  seconds=$(count seconds "${1-5}")
  workers=1
else
  [ $# -le 2 ] || { echo "fuzz.sh: two arguments at most (seconds and workers), not $#" >&2; exit 2; }
  seconds=$(count seconds "${1-600}")
  workers=$(count workers "${2-$(nproc)}")
fi
build_dir=${FUZZ_BUILD_DIR:-build-fuzz}
run_dir=$build_dir/bin

# target, seed folder, share of the time in sixths, options of its own
targets=(ecgread_fuzz xli_fuzz ondralis_beat_fuzz)
declare -A seeds=([ecgread_fuzz]=tools/fuzz/corpus [xli_fuzz]=xli/fuzz/corpus
                  [ondralis_beat_fuzz]=signalprocessing/fuzz/corpus)
declare -A share=([ecgread_fuzz]=4 [xli_fuzz]=1 [ondralis_beat_fuzz]=1)
declare -A options=([ecgread_fuzz]="-dict=tools/fuzz/ecgread.dict -max_len=65536"
                    [xli_fuzz]="-max_len=16384" [ondralis_beat_fuzz]="-max_len=65536")
# What one input may take: 512 MB of the process in all, 256 MB in one allocation. No input is longer
# than 64 KB, a reader takes room only for what the bytes really decode to, and the seeds run in tens of
# MB: an input of 64 KB that takes 600 MB is a finding.
memory=(-rss_limit_mb=512 -malloc_limit_mb=256)
# AddressSanitizer keeps freed memory back to catch late uses; 64 MB of it, not 256, so that what
# honest inputs freed before does not count against the next one (the caller's ASAN_OPTIONS win).
export ASAN_OPTIONS=quarantine_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}

failed() {
  echo "fuzz.sh: FAILED: $*" >&2
  exit 2
}

# classify <target program> <findings folder> <target name>: prints each reproducer of the folder as
# "FINDING <name> <kind>: <path>" (with the target's summary of it) or "NOISE <name> <kind>: <path>
# (...)", and sets count (findings) and noise. Returns 2, saying why, when it cannot tell.
classify() {
  local program=$1 findings=$2 name=$3
  local log=$findings/fuzz.log
  count=0
  noise=0
  [ -f "$log" ] || { echo "fuzz.sh: no log $log to tell findings from noise by" >&2; return 2; }
  [ -x "$program" ] || { echo "fuzz.sh: no target program $program to run the reproducers with" >&2; return 2; }
  # What the run reported: "#<inputs>: cov: ... oom/timeout/crash: <ooms>/<time-outs>/<crashes> ...",
  # each line counting every job merged so far, and the error lines of the jobs that failed.
  local counts ooms=0 timeouts=0 crashes=0 errors leaks
  counts=$(grep -oE "oom/timeout/crash: [0-9]+/[0-9]+/[0-9]+" "$log" | tail -n 1 | sed -E 's/.*: //' || true)
  if [ -n "$counts" ]; then
    IFS=/ read -r ooms timeouts crashes <<<"$counts"
  fi
  errors=$(grep -cE "ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|MemorySanitizer|libFuzzer)|runtime error:" "$log" || true)
  leaks=$(grep -c "ERROR: LeakSanitizer" "$log" || true)
  local reproducer kind reported output status summary
  for reproducer in "$findings"/crash-* "$findings"/timeout-* "$findings"/oom-* "$findings"/leak-*; do
    [ -e "$reproducer" ] || continue
    kind=$(basename "$reproducer" | cut -d- -f1)
    case "$kind" in
      crash) reported=$((crashes + errors)) ;;
      leak) reported=$((crashes + leaks)) ;;
      timeout) reported=$timeouts ;;
      oom) reported=$ooms ;;
    esac
    set +e
    output=$("$program" -timeout=20 "${memory[@]}" "$reproducer" 2>&1)
    status=$?
    set -e
    summary=$(grep -m1 -E "^SUMMARY:|ERROR: libFuzzer|runtime error" <<<"$output" || true)
    if [ "$status" -ne 0 ]; then
      count=$((count + 1))
      echo "FINDING $name $kind: $reproducer"
      echo "  fails alone (status $status)${summary:+: $summary}"
    elif [ "$reported" -gt 0 ]; then
      count=$((count + 1))
      echo "FINDING $name $kind: $reproducer"
      echo "  the run reported $kind(s); the input alone runs cleanly"
    else
      noise=$((noise + 1))
      echo "NOISE $name $kind: $reproducer ($(stat -c %s "$reproducer") bytes): no job of the run reported a $kind, and the input runs cleanly"
    fi
  done
  return 0
}

if [ "$mode" = classify ]; then
  classify "$1" "$2" "$(basename "$1")" || exit 2
  [ "$count" -eq 0 ] && exit 0
  exit 1
fi

if [ "$mode" = seeds ]; then
  if ! command -v clang++ >/dev/null; then
    echo "fuzz.sh: SKIPPED: no clang++ on this machine, so there is no fuzz build to run"
    exit 77
  fi
  missing=()
  for target in "${targets[@]}"; do
    [ -x "$run_dir/$target" ] || missing+=("$target")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "fuzz.sh: SKIPPED: not built in $build_dir: ${missing[*]} (scripts/fuzz.sh builds every target)"
    exit 77
  fi
else
  # A machine shared with other builds sets its own bound on the build's jobs.
  build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$workers}
  case "$build_jobs" in
    *[!0-9]* | 0) echo "fuzz.sh: CMAKE_BUILD_PARALLEL_LEVEL is a whole number above 0, not '$build_jobs'" >&2; exit 2 ;;
  esac
  ./scripts/install-deps.sh --fuzz
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Compiled in unity batches, as ./test.sh compiles a whole build: each batch parses the headers once.
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DFUZZ=ON \
    -DCMAKE_UNITY_BUILD=ON "${launcher[@]}" >/dev/null || failed "the fuzz configuration cannot be set up in $build_dir"
  cmake --build "$build_dir" -j "$build_jobs" --target "${targets[@]}" || failed "the fuzz targets do not build"
  for target in "${targets[@]}"; do
    [ -x "$run_dir/$target" ] || failed "$target was not built (is clang with libFuzzer installed?)"
  done
fi

mkdir -p "$run_dir/Plugins"
for ini in Lib-PluginSystem/InputPlugins/*/*.ini; do
  cp "$ini" "$run_dir/Plugins/"
done
for store in publicCodeSystems.voc privateCodeSystems.voc HL7VocabularyDomain.voc customerCodeSystems.xml; do
  [ -f "$run_dir/Plugins/$store" ] || failed "the vocabulary store $store is missing from $run_dir/Plugins"
done

stamp=$(date +%Y%m%d-%H%M%S)-$$
total_findings=0
summaries=()
for target in "${targets[@]}"; do
  seed_dir=${seeds[$target]}
  [ -n "$(ls -A "$seed_dir" 2>/dev/null)" ] || failed "$target has no seeds in $seed_dir"
  if [ "$mode" = seeds ]; then
    # The seeds stay as they are: what the run adds goes to a scratch corpus.
    work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-seeds-$target.XXXXXX")
    corpus=$work/corpus
    findings=$work/findings
    target_seconds=$seconds
    mkdir -p "$corpus" "$findings"
    corpora=("$corpus" "$seed_dir")
  else
    work=$build_dir/fuzz/$target
    corpus=$work/corpus
    findings=$work/findings-$stamp
    target_seconds=$((seconds * ${share[$target]} / 6))
    [ "$target_seconds" -ge 1 ] || target_seconds=1
    mkdir -p "$corpus" "$findings"
    # The working corpus grows from the seeds and is kept between runs; findings are kept per run.
    cp -n "$seed_dir"/* "$corpus/"
    corpora=("$corpus")
  fi
  log=$findings/fuzz.log

  # Each seed once: a target that cannot start or read its seeds is not fuzzed.
  if ! "$run_dir/$target" -runs=0 -timeout=20 "${memory[@]}" ${options[$target]} "$seed_dir" \
      >"$findings/start.log" 2>&1 || ! grep -q "INITED" "$findings/start.log"; then
    tail -n 20 "$findings/start.log" >&2
    failed "$target does not start on its seeds (log $findings/start.log)"
  fi

  echo "Fuzzing $target for $target_seconds s on $workers worker(s); log in $log"
  set +e
  # shellcheck disable=SC2086 # the options are separate words
  "$run_dir/$target" "${corpora[@]}" \
    -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$target_seconds" -timeout=20 "${memory[@]}" ${options[$target]} \
    -artifact_prefix="$findings/" -print_final_stats=1 -print_funcs=0 \
    >"$log" 2>&1
  status=$?
  set -e

  # The fork mode's progress lines: "#<inputs run>: cov: <edges> ft: <features> corp: <inputs> ...".
  last=$(grep -E "^#[0-9]+: cov: [0-9]+ ft: [0-9]+" "$log" | tail -n 1 || true)
  inputs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
  coverage=$(sed -E 's/.* cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*/\1 edges, \2 features, corpus of \3 inputs/' <<<"$last")

  classify "$run_dir/$target" "$findings" "$target" || failed "cannot tell the findings of $target from noise"
  total_findings=$((total_findings + count))

  if [ -z "$last" ] || [ "${inputs:-0}" -eq 0 ]; then
    tail -n 20 "$log" >&2
    failed "$target ran no input (libFuzzer exit status $status; log $log)"
  fi
  if [ "$status" -ne 0 ] && [ "$count" -eq 0 ]; then
    tail -n 20 "$log" >&2
    failed "$target ended with status $status without a reproducer (log $log)"
  fi
  line="$target: $inputs inputs run, coverage $coverage, $count finding(s)"
  [ "$noise" -gt 0 ] && line+=", $noise noise (not counted)"
  summaries+=("$line")
  # A scratch corpus goes once the run found nothing; reproducers and logs of a failure are kept.
  if [ "$mode" = seeds ] && [ "$count" -eq 0 ]; then
    rm -rf "$work"
  fi
done

echo "Summary:"
for line in "${summaries[@]}"; do
  echo "  $line"
done
if [ "$total_findings" -eq 0 ]; then
  echo "No findings."
  exit 0
fi
echo "$total_findings finding(s)"
exit 1
