#!/usr/bin/env bash
# check_run_target.sh <build folder> <run target>
# Fails when the run target (what ./run.sh builds) leaves out a file that a whole build puts into the
# run folder for the program to read: a library, a page or input module, a plugin's settings, a
# vocabulary store, a summary template. Programs other than the suite and the dump tool are the
# tests', benchmarks' and generators' own and need not be built for a run. What is a program is read
# from the build graph (the rule that links it), not from the folder: the check says the same before
# and after the whole build has made them.
set -euo pipefail
build=${1:?build folder}
target=${2:?run target}
if ! command -v ninja >/dev/null; then
  echo "ninja is not installed: cannot read the build graph" >&2
  exit 1
fi
if [ ! -f "$build/build.ninja" ]; then
  echo "$build holds no Ninja build: cannot read the build graph" >&2
  exit 1
fi
# Every file a build edge writes, as the graph's node labels (paths relative to the build folder).
files_of() {
  ninja -C "$build" -t graph "$1" | sed -n 's/.*label="\(bin\/[^"]*\)".*/\1/p' | sort -u
}
whole=$(files_of all)
run=$(files_of "$target")
if [ -z "$whole" ] || [ -z "$run" ]; then
  echo "the build graph names no file of the run folder for 'all' or '$target'" >&2
  exit 1
fi
# The programs of the run folder: the files a rule linking an executable writes ("bin/x: CXX_EXECUTABLE_LINKER__x_...").
programs=$(ninja -C "$build" -t targets all | sed -n 's/^\(bin\/[^:]*\): [A-Z]*_EXECUTABLE_LINKER.*/\1/p' | sort -u)
if [ -z "$programs" ]; then
  echo "the build graph names no program of the run folder: cannot tell the suite's files from the programs" >&2
  exit 1
fi
missing=0
while IFS= read -r file; do
  name=${file##*/}
  if [ "$name" != QuorvaneSuite ] && [ "$name" != ecgdump ] && grep -qxF "$file" <<<"$programs"; then
    continue
  fi
  if ! grep -qxF "$file" <<<"$run"; then
    echo "$target does not build $file" >&2
    missing=1
  fi
done <<<"$whole"
if [ "$missing" -ne 0 ]; then
  exit 1
fi
echo "$target builds every file of the run folder ($(wc -l <<<"$run") files)"
