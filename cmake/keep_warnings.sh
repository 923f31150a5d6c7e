#!/usr/bin/env bash
# keep_warnings.sh <compiler> <argument>...: the compiler launcher of every build (see
# CompilerWarnings.cmake). Runs the compile and shows what it says; when the compile succeeded and said
# something, that is kept in <object>.warnings beside the object it wrote (-o), else no such file is
# left. The compile's status is the launcher's.
set -uo pipefail
object=
previous=
for argument; do
  [ "$previous" = -o ] && object=$argument
  previous=$argument
done
[ -n "$object" ] || exec "$@"
kept="$object.warnings"
rm -f "$kept"
said=$(mktemp "$kept.XXXXXX") || exit 1
"$@" 2>"$said"
status=$?
cat "$said" >&2
if [ "$status" -eq 0 ] && [ -s "$said" ]; then
  mv "$said" "$kept"
else
  rm -f "$said"
fi
exit "$status"
