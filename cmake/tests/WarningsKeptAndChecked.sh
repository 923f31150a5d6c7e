#!/usr/bin/env bash
# How a warning reaches check_warnings.sh: a small project with the suite's compiler launcher
# (cmake/CompilerWarnings.cmake), built once as ./run.sh builds (a warning stays a warning) and
# checked afterwards without compiling again, as ./test.sh checks a folder ./run.sh built.
set -euo pipefail
# The compiler's texts as this test looks for them.
export LC_ALL=C
cmake_dir="$(cd "$(dirname "$0")/.." && pwd)"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/warnings-kept.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
source=$scratch/source
build=$scratch/build
mkdir "$source"

failures=0
fail() {
  echo "FAIL $1: $2"
  failures=$((failures + 1))
}
# project <sources>...: the small project's CMakeLists.txt, one library of the sources.
project() {
  cat >"$source/CMakeLists.txt" <<PROJECT
cmake_minimum_required(VERSION 3.25)
project(WarningsKept LANGUAGES CXX)
include($cmake_dir/CompilerWarnings.cmake)
add_compile_options(-Wall)
add_library(parts STATIC $*)
PROJECT
}
# build <case> <expected status of the build>: configures and builds; the build's output in $built.
build() {
  local status=0
  cmake -S "$source" -B "$build" -G Ninja >/dev/null || fail "$1" "the small project did not configure"
  built=$(cmake --build "$build" 2>&1) || status=$?
  [ "$status" -eq "$2" ] || fail "$1" "the build's status $status, expected $2"$'\n'"$built"
}
# check <case> <expected status> [<text the check must say>]: runs check_warnings.sh on the build.
check() {
  local status=0 said
  said=$("$cmake_dir/check_warnings.sh" "$build" 2>&1) || status=$?
  [ "$status" -eq "$2" ] || fail "$1" "check_warnings.sh's status $status, expected $2"$'\n'"$said"
  if [ $# -gt 2 ] && ! grep -qF -- "$3" <<<"$said"; then
    fail "$1" "no '$3' in what check_warnings.sh said:"$'\n'"$said"
  fi
}

echo 'int quiet() { return 1; }' >"$source/quiet.cpp"
echo 'int loud() { int unused = 2; return 1; }' >"$source/loud.cpp"
project quiet.cpp loud.cpp
# The warning does not stop the build and is shown there; the check afterwards finds it, with no
# compile in between.
build shown_in_the_build 0
grep -qF "unused variable 'unused'" <<<"$built" || fail shown_in_the_build "the build did not show the warning"
check kept_for_the_check 1 "loud.cpp:1:"
check counted 1 "1 of the 2 compiles gave warnings"
[ "$(cmake --build "$build" -- -n | grep -c Building || true)" -eq 0 ] || fail kept_for_the_check "the check needs a compile"

# The unit compiled again without the warning: nothing kept.
echo 'int loud() { return 1; }' >"$source/loud.cpp"
build compiled_again_quiet 0
check compiled_again_quiet 0

# A unit whose compile fails keeps nothing; its failure is the build's.
echo 'int loud() { int unused = 2; return missing; }' >"$source/loud.cpp"
build failed_compile 1
check failed_compile 0

# A warning kept beside the object of a source the project no longer builds does not count.
echo 'int loud() { int unused = 2; return 1; }' >"$source/loud.cpp"
build removed_source 0
check removed_source 1
project quiet.cpp
build removed_source 0
check removed_source 0

# A folder whose compiles do not keep their warnings cannot be checked: said, and a failure.
rm -rf "$build"
sed -i '/CompilerWarnings.cmake/d' "$source/CMakeLists.txt"
build without_the_launcher 0
check without_the_launcher 1 "do not keep their warnings"

[ "$failures" -eq 0 ] && echo "ok: warnings kept beside their objects and checked"
[ "$failures" -eq 0 ]
