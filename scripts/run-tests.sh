#!/usr/bin/env bash
# Runs every test of a build tree with CTest, and fails when any did not run:
# a skipped test is a tool missing from the set-up, not a pass.
#   run-tests.sh BUILD-DIRECTORY JOBS
set -euo pipefail
log=$1/ctest.log
status=0
ctest --test-dir "$1" --output-on-failure -j "$2" 2>&1 | tee "$log" || status=$?
if grep -q '^The following tests did not run:' "$log"; then
  echo "$0: tests in $1 did not run (above); every test must run" >&2
  exit 1
fi
exit "$status"
