#!/usr/bin/env bash
# Sets up, builds and runs the tests of quentar: every test but those
# labelled "long" (long runs whose code paths shorter tests run too; see
# tests/long_tests.cmake).
#
#   bash scripts/test.sh          the tests CI runs
#   bash scripts/test.sh --long   every test, the long ones included
#   bash scripts/test.sh --only-long
#                                 only the long ones
#
# The wall time of the build and of the tests is printed at the end (and
# added to the file that QUENTAR_STAGE_TIMES names, for .ci/run).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
select=(-LE long)
case "${1:-}" in
  "") ;;
  --long) select=() ;;
  --only-long) select=(-L long) ;;
  *) echo "usage: bash scripts/test.sh [--long | --only-long]" >&2; exit 2 ;;
esac
source "$root/scripts/stage_time.sh"
bash "$root/scripts/setup.sh"
started=$(date +%s)
bash "$root/scripts/build.sh"
stage build "$started"
cd "$root/build"
# Many test programs run at once: each keeps to two threads that sleep when idle.
# (The count of test programs is read first: nproc follows OMP_NUM_THREADS.)
jobs="$(nproc)"
export OMP_NUM_THREADS="${OMP_NUM_THREADS:-2}" OMP_WAIT_POLICY="${OMP_WAIT_POLICY:-passive}"
started=$(date +%s)
status=0
ctest --output-on-failure -j "$jobs" "${select[@]}" || status=$?
stage tests "$started"
exit $status
