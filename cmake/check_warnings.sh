#!/usr/bin/env bash
# check_warnings.sh <build folder>: fails, showing them, when the compiles of the objects the build
# makes gave warnings (kept beside each object by keep_warnings.sh, whichever build compiled it). A
# file left beside an object the build no longer makes (its source removed) does not count.
set -euo pipefail
build=${1:?build folder}
fail() { echo "check_warnings.sh: $*" >&2; exit 1; }
command -v ninja >/dev/null || fail "ninja is not installed: cannot read the build graph"
[ -f "$build/build.ninja" ] || fail "$build holds no Ninja build: cannot read the build graph"
# Without the launcher in the compile lines no warning is kept, and none would be seen.
grep -qF keep_warnings.sh "$build/build.ninja" "$build/CMakeFiles/rules.ninja" 2>/dev/null ||
  fail "the compiles of $build do not keep their warnings (keep_warnings.sh): cannot check them"
objects=$(ninja -C "$build" -t targets all | sed -n 's/^\(.*\.o\): CXX_COMPILER.*/\1/p')
[ -n "$objects" ] || fail "the build graph of $build names no compiled object"
warned=0
while IFS= read -r object; do
  if [ -s "$build/$object.warnings" ]; then
    cat "$build/$object.warnings" >&2
    warned=$((warned + 1))
  fi
done <<<"$objects"
if [ "$warned" -ne 0 ]; then
  fail "$warned of the $(wc -l <<<"$objects") compiles gave warnings (above): a warning in the suite's own code fails here"
fi
