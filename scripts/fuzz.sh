#!/usr/bin/env bash
# scripts/fuzz.sh [seconds] [workers]
# Fuzzes the whole reading road of a file (tools/fuzz): builds the fuzz configuration (clang, ASan, UBSan,
# libFuzzer) in its own build folder, puts the readers' INI files and the vocabulary stores into its run
# folder, and runs the target for the given time (default 600 s) on the given number of workers (default:
# every core). Each crash, time-out, out-of-memory or leak is printed with the path of its reproducer;
# the exit status is 1 when there was any.
#   FUZZ_BUILD_DIR   the build folder (default build-fuzz)
# Reproduce one finding: build-fuzz/bin/ecgread_fuzz <reproducer>
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
workers=${2:-$(nproc)}
build_dir=${FUZZ_BUILD_DIR:-build-fuzz}

./scripts/install-deps.sh --fuzz

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DFUZZ=ON \
  "${launcher[@]}" >/dev/null
cmake --build "$build_dir" -j "$workers" --target ecgread_fuzz

run_dir=$build_dir/bin
mkdir -p "$run_dir/Plugins"
for ini in Lib-PluginSystem/InputPlugins/*/*.ini; do
  cp "$ini" "$run_dir/Plugins/"
done
for store in publicCodeSystems.voc privateCodeSystems.voc HL7VocabularyDomain.voc customerCodeSystems.xml; do
  if [ ! -f "$run_dir/Plugins/$store" ]; then
    echo "fuzz.sh: the vocabulary store $store is missing from $run_dir/Plugins" >&2
    exit 2
  fi
done

# The working corpus grows from the seeds and is kept between runs; findings are kept per run.
work=$build_dir/fuzz
corpus=$work/corpus
findings=$work/findings-$(date +%Y%m%d-%H%M%S)
mkdir -p "$corpus" "$findings"
cp -n tools/fuzz/corpus/* "$corpus/"

echo "Fuzzing the reading road for $seconds s on $workers workers; log in $findings/fuzz.log"
set +e
"$run_dir/ecgread_fuzz" "$corpus" \
  -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
  -dict=tools/fuzz/ecgread.dict -artifact_prefix="$findings/" -print_final_stats=1 -print_funcs=0 \
  >"$findings/fuzz.log" 2>&1
status=$?
set -e
tail -n 5 "$findings/fuzz.log"

count=0
for reproducer in "$findings"/crash-* "$findings"/timeout-* "$findings"/oom-* "$findings"/leak-*; do
  [ -e "$reproducer" ] || continue
  count=$((count + 1))
  kind=$(basename "$reproducer" | cut -d- -f1)
  summary=$("$run_dir/ecgread_fuzz" -timeout=20 -rss_limit_mb=2048 "$reproducer" 2>&1 |
    grep -m1 -E "^SUMMARY:|ERROR: libFuzzer|runtime error" || true)
  echo "FINDING $kind: $reproducer"
  [ -n "$summary" ] && echo "  $summary"
done
if [ "$count" -eq 0 ] && [ "$status" -eq 0 ]; then
  echo "No findings."
  exit 0
fi
echo "$count finding(s); libFuzzer exit status $status"
exit 1
