#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
build_dir=${BUILD_DIR:-build}
# A whole build compiles in unity batches (see CMakeLists.txt); -DCMAKE_UNITY_BUILD=OFF overrides.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON "$@" >/dev/null
# One job per processor, unless CMAKE_BUILD_PARALLEL_LEVEL says how many.
cmake --build "$build_dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cd "$build_dir"
ctest --output-on-failure -j "$(nproc)" --timeout 600
