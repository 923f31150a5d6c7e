#!/usr/bin/env bash
# ./run.sh and ./test.sh configure a build folder alike: after ./run.sh, ./test.sh's configure leaves
# every compile line of the run target as it was (so nothing ./run.sh built is compiled again), and
# ./run.sh after ./test.sh leaves them too. test.sh runs its tests as many at once as it builds jobs.
# Both scripts run for real into a scratch build folder, with fakes on PATH: cmake configures for
# real but builds nothing, ctest runs nothing, dpkg-query says every package is installed.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/run-test-alike.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/log"
real_cmake=$(command -v cmake)

cat >"$scratch/bin/cmake" <<FAKE
#!/bin/bash
if [ "\${1:-}" = --build ]; then
  echo "\$*" >>"$scratch/log/builds"
  exit 0
fi
exec "$real_cmake" "\$@"
FAKE
cat >"$scratch/bin/ctest" <<FAKE
#!/bin/bash
echo "\$*" >>"$scratch/log/tests"
FAKE
cp "$root/scripts/tests/fakes/dpkg-query" "$scratch/bin/"
chmod +x "$scratch"/bin/*

build=$scratch/build
failures=0
fail() {
  echo "FAIL $1: $2"
  failures=$((failures + 1))
}
# script <run.sh|test.sh> [<jobs>]: runs the script into the scratch folder (no display: run.sh
# only says that nothing is built to show), with CMAKE_BUILD_PARALLEL_LEVEL=<jobs> when given and
# without it otherwise, whatever the environment this test runs in (./test.sh's own, for one).
script() {
  local level=()
  [ $# -gt 1 ] && level=("CMAKE_BUILD_PARALLEL_LEVEL=$2")
  env -u DISPLAY -u WAYLAND_DISPLAY -u CMAKE_BUILD_PARALLEL_LEVEL \
    PATH="$scratch/bin:$PATH" BUILD_DIR="$build" "${level[@]}" \
    "$root/$1" >"$scratch/log/output" 2>&1 || fail "$1" "ended with $?:"$'\n'"$(cat "$scratch/log/output")"
}
# The compile lines of the run target, one a line.
compile_lines() {
  ninja -C "$build" -t commands suite_runtime | grep -e ' -c ' | sort
}

script run.sh
after_run=$(compile_lines)
[ -n "$after_run" ] || fail run.sh "the run target has no compile line"
script test.sh
after_test=$(compile_lines)
if [ "$after_test" != "$after_run" ]; then
  changed=$(diff <(echo "$after_run") <(echo "$after_test") | grep '^>' || true)
  fail "test.sh after run.sh" "$(grep -c . <<<"$changed") of the $(wc -l <<<"$after_run") compile lines changed, \
the first now:"$'\n'"$(head -1 <<<"$changed" | cut -c 1-400)"
fi
script run.sh
if [ "$(compile_lines)" != "$after_run" ]; then
  fail "run.sh after test.sh" "compile lines changed"
fi

# The tests run as many at once as the build's jobs, whether CMAKE_BUILD_PARALLEL_LEVEL says how
# many or there is one a processor.
: >"$scratch/log/builds"
: >"$scratch/log/tests"
script test.sh 3
script test.sh
expected_builds="--build $build -j 3"$'\n'"--build $build -j $(nproc)"
[ "$(cat "$scratch/log/builds")" = "$expected_builds" ] ||
  fail "build jobs" "builds '$(cat "$scratch/log/builds")', expected '$expected_builds'"
mapfile -t tests <"$scratch/log/tests"
[[ "${tests[0]:-}" == *"-j 3 "* ]] || fail "test jobs" "with CMAKE_BUILD_PARALLEL_LEVEL=3 ctest ran with '${tests[0]:-}'"
[[ "${tests[1]:-}" == *"-j $(nproc) "* ]] || fail "test jobs" "without it ctest ran with '${tests[1]:-}'"

[ "$failures" -eq 0 ] && echo "ok: run.sh and test.sh configure alike; test.sh runs as many tests at once as it builds jobs"
[ "$failures" -eq 0 ]
