#!/usr/bin/env bash
# check_help.sh <usage line> <program>
# Runs "<program> --help" in an empty folder of its own and fails unless it ends with exit code 0,
# prints the usage line among its lines on standard output, writes nothing to standard error and
# leaves the folder empty.
set -uo pipefail
usage=${1:?usage line}
program=${2:?program}
work=$(mktemp -d) || { echo "cannot make a temporary folder" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
mkdir "$work/run"
(cd "$work/run" && exec "$program" --help >"$work/out" 2>"$work/err")
code=$?
failed=0
[ "$code" -eq 0 ] || { echo "$program --help ended with exit code $code, not 0"; failed=1; }
grep -qxF -- "$usage" "$work/out" || { echo "$program --help did not print the line '$usage'"; failed=1; }
[ ! -s "$work/err" ] || { echo "$program --help wrote to standard error:"; cat "$work/err"; failed=1; }
[ -z "$(ls -A "$work/run")" ] || { echo "$program --help left files behind:"; ls -A "$work/run"; failed=1; }
[ "$failed" -eq 0 ] || { echo "standard output was:"; cat "$work/out"; }
exit "$failed"
