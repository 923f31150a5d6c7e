#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts it on the bundled sample recordings.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
build_dir=${BUILD_DIR:-build}
# Configured as ./test.sh does it (in unity batches, see CMakeLists.txt), so that ./test.sh in the same
# folder compiles nothing again, but only what a run needs is built: the program, its page modules and
# input plugins; the tests and benchmarks are not. A warning stays a warning here.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON \
  -DSUITE_WARNINGS_AS_ERRORS=OFF >/dev/null
# One job per processor, unless CMAKE_BUILD_PARALLEL_LEVEL says how many.
cmake --build "$build_dir" --target suite_runtime -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
bin="$build_dir/bin"
# The recordings of samples/ (its README.md is no recording); the first is selected at start.
recordings=(samples/*.xml samples/*.ecg)
if [ -x "$bin/QuorvaneSuite" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # -e 4: the study tree open down to the recordings (trial, site, subject, visit).
  exec "$bin/QuorvaneSuite" -e 4 "${recordings[@]}"
elif [ -x "$bin/QuorvaneSuite" ] && [ -x "$bin/ecgdump" ]; then
  echo "No display to show the suite's window on (DISPLAY is not set); dumping the sample recordings instead."
  exec "$bin/ecgdump" "${recordings[@]}"
elif [ -x "$bin/ecgdump" ]; then
  echo "The suite's window is not built yet; dumping the sample recordings instead."
  exec "$bin/ecgdump" "${recordings[@]}"
else
  echo "The suite is not built yet: only its libraries and tests exist so far (run ./test.sh)."
fi
