#!/usr/bin/env bash
# Sets up, builds and runs every test of quentar.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
cd "$root/build"
# Many test programs run at once: each keeps to two threads that sleep when idle.
# (The count of test programs is read first: nproc follows OMP_NUM_THREADS.)
jobs="$(nproc)"
export OMP_NUM_THREADS="${OMP_NUM_THREADS:-2}" OMP_WAIT_POLICY="${OMP_WAIT_POLICY:-passive}"
ctest --output-on-failure -j "$jobs"
