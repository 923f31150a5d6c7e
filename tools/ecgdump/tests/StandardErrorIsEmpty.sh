#!/usr/bin/env bash
# Runs ecgdump on files that a reader takes and checks that nothing reaches standard error.
# Arguments: the program, then the files.
set -euo pipefail
program=$1
shift
errors=$("$program" "$@" 2>&1 >/dev/null)
if [ -n "$errors" ]; then
  echo "ecgdump wrote to standard error:"
  echo "$errors"
  exit 1
fi
