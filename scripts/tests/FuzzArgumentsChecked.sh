#!/usr/bin/env bash
# scripts/fuzz.sh refuses seconds and workers that are no whole number above 0, naming the argument
# it refuses, before it installs or builds anything; accepted ones reach the build as given. Runs
# with fakes on PATH: dpkg-query says every package is installed, cmake records what it is asked and
# builds nothing.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-arguments.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/log"

cat >"$scratch/bin/cmake" <<FAKE
#!/bin/bash
echo "\$*" >>"$scratch/log/cmake"
# The build fails, so that the script ends right after it.
[ "\${1:-}" = --build ] && exit 1
exit 0
FAKE
cp "$root/scripts/tests/fakes/dpkg-query" "$scratch/bin/"
chmod +x "$scratch"/bin/*

failures=0
# fuzz <expected exit code> <expected last line of standard error> <CMAKE_BUILD_PARALLEL_LEVEL or
# -> <arguments...>: runs fuzz.sh and compares.
fuzz() {
  local code=$1 error=$2 level=$3
  shift 3
  rm -f "$scratch/log/cmake"
  local set_level=()
  [ "$level" != - ] && set_level=("CMAKE_BUILD_PARALLEL_LEVEL=$level")
  local status=0
  env -u CMAKE_BUILD_PARALLEL_LEVEL PATH="$scratch/bin:$PATH" FUZZ_BUILD_DIR="$scratch/build" "${set_level[@]}" \
    "$root/scripts/fuzz.sh" "$@" >"$scratch/log/out" 2>"$scratch/log/err" || status=$?
  local last
  last=$(tail -n 1 "$scratch/log/err")
  if [ "$status" -ne "$code" ] || [ "$last" != "$error" ]; then
    echo "FAIL fuzz.sh $*: exit code $status (expected $code), standard error ends with:"
    echo "  '$last'"
    echo "  expected '$error'"
    failures=$((failures + 1))
  fi
}
# What the last fuzz asked cmake to build.
builds() {
  grep -e '--build' "$scratch/log/cmake" 2>/dev/null || true
}

# Refused before anything is installed or built.
fuzz 2 "fuzz.sh: seconds is a whole number above 0, not '0'" - 0
fuzz 2 "fuzz.sh: seconds is a whole number above 0, not '000'" - 000 4
fuzz 2 "fuzz.sh: seconds is a whole number above 0, not 'ten'" - ten
fuzz 2 "fuzz.sh: seconds is a whole number above 0, not '-5'" - -5
fuzz 2 "fuzz.sh: workers is a whole number above 0, not '0'" - 10 0
fuzz 2 "fuzz.sh: workers is a whole number above 0, not '2x'" - 10 2x
# An empty value is no default, and a number past what libFuzzer takes does not wrap around.
fuzz 2 "fuzz.sh: seconds is empty, not a whole number above 0" - '' 2
fuzz 2 "fuzz.sh: workers is empty, not a whole number above 0" - 10 ''
fuzz 2 "fuzz.sh: seconds is empty, not a whole number above 0" - --seeds ''
fuzz 2 "fuzz.sh: seconds is too large: at most 2147483647, not '99999999999999999999'" - 99999999999999999999 1
fuzz 2 "fuzz.sh: seconds is too large: at most 2147483647, not '18446744073709551616'" - 18446744073709551616
fuzz 2 "fuzz.sh: seconds is too large: at most 2147483647, not '2147483648'" - 2147483648
fuzz 2 "fuzz.sh: workers is too large: at most 2147483647, not '0000000000002147483648'" - 10 0000000000002147483648
fuzz 2 "fuzz.sh: two arguments at most (seconds and workers), not 3" - 10 2 1
fuzz 2 "fuzz.sh: seconds is a whole number above 0, not '0'" - --seeds 0
fuzz 2 "fuzz.sh: --seeds takes one argument at most (seconds), not 2" - --seeds 5 2
if [ -e "$scratch/log/cmake" ]; then
  echo "FAIL a refused line ran cmake: $(cat "$scratch/log/cmake")"
  failures=$((failures + 1))
fi
# A variable the user set is named by its name.
fuzz 2 "fuzz.sh: CMAKE_BUILD_PARALLEL_LEVEL is a whole number above 0, not '0'" 0 10 2

# Accepted: the workers reach the build (leading zeros read as decimals), which fails here; the
# largest count is taken.
fuzz 2 "fuzz.sh: FAILED: the fuzz targets do not build" 3 2147483647 00000000002
# Accepted: the workers reach the build (leading zeros read as decimals), which fails here.
fuzz 2 "fuzz.sh: FAILED: the fuzz targets do not build" - 10 08
case "$(builds)" in
  *"-j 8 "*) ;;
  *) echo "FAIL fuzz.sh 10 08 built with: $(builds)"; failures=$((failures + 1)) ;;
esac
fuzz 2 "fuzz.sh: FAILED: the fuzz targets do not build" 3 10 08
case "$(builds)" in
  *"-j 3 "*) ;;
  *) echo "FAIL CMAKE_BUILD_PARALLEL_LEVEL=3 fuzz.sh 10 08 built with: $(builds)"; failures=$((failures + 1)) ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "fuzz.sh checks its arguments"
