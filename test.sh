#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
build_dir=${BUILD_DIR:-build}
# Configured as ./run.sh does it, so that what ./run.sh built in the same folder is not compiled
# again. A whole build compiles in unity batches (see CMakeLists.txt); -DCMAKE_UNITY_BUILD=OFF
# overrides. The ordinary build also makes each fuzz target's entry point with a driver that runs it
# on its seeds (tests *_runs_on_its_seeds), so a fuzz target that no longer builds fails here too.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON \
  -DSUITE_WARNINGS_AS_ERRORS=OFF "$@" >/dev/null
# One job per processor, unless CMAKE_BUILD_PARALLEL_LEVEL says how many; the tests run as many at once.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --build "$build_dir" -j "$jobs"
# A compiler warning in the suite's own code fails here (and so in CI), not in a user's build: the
# warnings every compile of the folder gave, this build's or an earlier one's (./run.sh's), were kept.
./cmake/check_warnings.sh "$build_dir"
# In a sanitizer build the leak checker passes over what the system's libraries keep to the end of a
# process (cmake/lsan-suppressions.txt); the programs the tests start take it over too. A setting of
# the caller's own comes after it, and so wins.
export LSAN_OPTIONS="suppressions='$PWD/cmake/lsan-suppressions.txt'${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# The address sanitizer of GCC 12 takes some blocks of a thread's dynamic thread-local storage (that
# of a library loaded at run time) for those of a C library older than 2.25 and gives the leak
# checker a range that does not exist, which it then dies reading ("Tracer caught signal 11") after
# the tests passed. Those blocks come from the heap all the same, where the checker finds them.
export ASAN_OPTIONS="intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
cd "$build_dir"
# The tests' processes get per-user folders of the run's own, removed when the run ends however it
# ends: a test that opens a window or reads the settings without its own folders (Qt makes
# /tmp/runtime-<user> for a process without a runtime folder) leaves nothing in /tmp or the home.
user_folders=$(mktemp -d "${TMPDIR:-/tmp}/zevo-test-run.XXXXXX")
trap 'rm -rf "$user_folders"' EXIT
mkdir -m 0700 "$user_folders/runtime" "$user_folders/config" "$user_folders/state"
export XDG_RUNTIME_DIR="$user_folders/runtime" XDG_CONFIG_HOME="$user_folders/config" \
  XDG_STATE_HOME="$user_folders/state"
ctest --output-on-failure -j "$jobs" --timeout 600
