#!/usr/bin/env bash
# Builds quentar and its tests once more in Debug with the address,
# undefined-behaviour and float-to-int overflow sanitizers (./build-sanitize)
# and runs the tests there, all but those labelled "long" (long runs of code
# paths that shorter tests cover; scripts/test.sh runs them); the first
# sanitizer report fails its test. QUENTAR_SANITIZE_ALL=1 runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$root/build-sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENTAR_SANITIZE=ON \
  -DQUENTAR_BENCHMARKS=OFF -DQUENTAR_CUDA=OFF >/dev/null
# nproc follows OMP_NUM_THREADS: read the processor count before it is set.
jobs="$(nproc)"
cmake --build "$root/build-sanitize" -j "$jobs"
cd "$root/build-sanitize"
export OMP_NUM_THREADS="${OMP_NUM_THREADS:-2}" OMP_WAIT_POLICY="${OMP_WAIT_POLICY:-passive}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}"
skip=(-LE long)
[ "${QUENTAR_SANITIZE_ALL:-0}" = 1 ] && skip=()
ctest --output-on-failure -j "$jobs" "${skip[@]}"
