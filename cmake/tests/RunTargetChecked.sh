#!/usr/bin/env bash
# What check_run_target.sh says of a small Ninja project laid out as the suite's run folder: a
# program of its own, a test program, a module and a data file the program reads. A run target that
# builds the program, the module and the data file passes before anything is built and after the
# whole build alike (a test program is never the run's, built or not); one that leaves out the
# data file or the module fails, naming it.
set -euo pipefail
export LC_ALL=C
cmake_dir="$(cd "$(dirname "$0")/.." && pwd)"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/run-target-checked.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
source=$scratch/source
build=$scratch/build
mkdir "$source"
echo 'int main() { return 0; }' >"$source/main.cpp"
echo 'int part() { return 1; }' >"$source/part.cpp"
echo 'vocabulary' >"$source/data.voc"
cat >"$source/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(RunTarget LANGUAGES CXX)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_executable(QuorvaneSuite main.cpp)
add_executable(parts_tests main.cpp)
add_library(Page MODULE part.cpp)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/Plugins/data.voc
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data.voc ${CMAKE_BINARY_DIR}/bin/Plugins/data.voc
  DEPENDS ${CMAKE_SOURCE_DIR}/data.voc)
add_custom_target(vocabulary ALL DEPENDS ${CMAKE_BINARY_DIR}/bin/Plugins/data.voc)
add_custom_target(whole_runtime)
add_dependencies(whole_runtime QuorvaneSuite Page vocabulary)
add_custom_target(without_data)
add_dependencies(without_data QuorvaneSuite Page)
add_custom_target(without_module)
add_dependencies(without_module QuorvaneSuite vocabulary)
PROJECT
cmake -S "$source" -B "$build" -G Ninja >/dev/null

failures=0
# check <case> <run target> <expected status> [<line the check must say>]
check() {
  local status=0 said
  said=$("$cmake_dir/tests/check_run_target.sh" "$build" "$2" 2>&1) || status=$?
  if [ "$status" -ne "$3" ]; then
    echo "FAIL $1: check_run_target.sh's status $status, expected $3:"$'\n'"$said"
    failures=$((failures + 1))
  elif [ $# -gt 3 ] && ! grep -qxF -- "$4" <<<"$said"; then
    echo "FAIL $1: no line '$4' in what check_run_target.sh said:"$'\n'"$said"
    failures=$((failures + 1))
  fi
}

check "nothing built" whole_runtime 0
check "nothing built, the data file left out" without_data 1 "without_data does not build bin/Plugins/data.voc"
check "nothing built, the module left out" without_module 1 "without_module does not build bin/libPage.so"
cmake --build "$build" --target whole_runtime >/dev/null
check "the run target built" whole_runtime 0
cmake --build "$build" >/dev/null
[ -x "$build/bin/parts_tests" ] || { echo "FAIL the whole build made no test program"; failures=$((failures + 1)); }
check "the whole build made" whole_runtime 0
check "the whole build made, the data file left out" without_data 1 "without_data does not build bin/Plugins/data.voc"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "check_run_target.sh tells the run's files from the programs, built or not"
