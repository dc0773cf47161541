#!/usr/bin/env bash
# The sanitizer pass: quentar built once more with the address,
# undefined-behaviour and float-to-int overflow sanitizers (./build-sanitize,
# Debug with line tables: the reports name file and line); the first
# sanitizer report ends the program with status 86 and fails its test. It
# is compiled with clang, so that CI compiles the solver with a second
# compiler besides the release build's g++ (code that only one of them
# accepts breaks CI, not the fuzz build).
#
#   bash scripts/sanitize.sh        every test program built sanitized; every
#                                   test but those labelled "long"
#                                   (QUENTAR_SANITIZE_ALL=1: every test)
#   bash scripts/sanitize.sh --ci   what CI runs: the sanitized solvers and
#                                   the unit tests of the input, memory and
#                                   format code (tests/input, tests/database,
#                                   tests/persist); then the deck tests of the
#                                   release build (./build, made by
#                                   scripts/test.sh) run through the sanitized
#                                   solvers: the set-up of every deck, and
#                                   the short tests (those whose release run
#                                   took under half a second) but those
#                                   labelled "sanitize_skip"
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ci=0
case "${1:-}" in
  "") ;;
  --ci) ci=1 ;;
  *) echo "usage: bash scripts/sanitize.sh [--ci]" >&2; exit 2 ;;
esac
source "$root/scripts/stage_time.sh"
bash "$root/scripts/setup.sh"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
started=$(date +%s)
# A build folder configured with another compiler is made anew (CMake keeps
# the compiler of its first configuration).
cache="$root/build-sanitize/CMakeCache.txt"
if [ -f "$cache" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$cache"; then rm -rf "$root/build-sanitize"; fi
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1" \
  -DQUENTAR_SANITIZE=ON -DQUENTAR_BENCHMARKS=OFF -DQUENTAR_CUDA=OFF >/dev/null
# nproc follows OMP_NUM_THREADS: read the processor count before it is set.
jobs="$(nproc)"
targets=()
[ $ci = 1 ] && targets=(--target quentar quentar_host test_input test_database test_persist)
cmake --build "$root/build-sanitize" -j "$jobs" "${targets[@]}"
stage sanitizer-build "$started"

export OMP_NUM_THREADS="${OMP_NUM_THREADS:-2}" OMP_WAIT_POLICY="${OMP_WAIT_POLICY:-passive}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-exitcode=86}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:exitcode=86}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0:exitcode=86}"
started=$(date +%s)
status=0
cd "$root/build-sanitize"
if [ $ci = 0 ]; then
  skip=(-LE long)
  [ "${QUENTAR_SANITIZE_ALL:-0}" = 1 ] && skip=()
  ctest --output-on-failure -j "$jobs" "${skip[@]}" || status=$?
  stage sanitized-tests "$started"
  exit $status
fi
ctest --output-on-failure -j "$jobs" -L '^(input|database|persist)$' -LE long || status=$?
stage sanitized-units "$started"
started=$(date +%s)
if [ ! -x "$root/build/quentar" ]; then
  echo "The deck tests need the release build: run bash scripts/test.sh first" >&2
  exit 1
fi
cd "$root/build"
export QUENTAR_TEST_BINARY="$root/build-sanitize/quentar"
export QUENTAR_TEST_HOST_BINARY="$root/build-sanitize/quentar_host"
export QUENTAR_SETUP_OUTPUTS_BINARY="$QUENTAR_TEST_BINARY"
# The short tests: those whose release run (scripts/test.sh, just before)
# took under half a second, by ctest's record of each test's time, but those
# labelled "long" or "sanitize_skip", those of the programs that ran
# sanitized above and the set-up tests (run on their own just before). (ctest takes the list by test number; its label filters do
# not combine with such a list.)
short="$(python3 - "$root/build/Testing/Temporary/CTestCostData.txt" <<'PYTHON'
import json, os, subprocess, sys
costs = {}
if not os.path.exists(sys.argv[1]):
    sys.exit(0)
with open(sys.argv[1]) as f:
    for line in f:
        if line.startswith("---"):
            break
        name, _, cost = line.rstrip("\n").rsplit(" ", 2)
        costs[name] = float(cost)
listing = json.loads(subprocess.run(["ctest", "--show-only=json-v1"], capture_output=True, text=True,
                                    check=True).stdout)
left_out = {"long", "sanitize_skip", "input", "database", "persist"}
numbers = []
for number, test in enumerate(listing["tests"], 1):
    labels = set()
    for p in test.get("properties", []):
        if p["name"] == "LABELS":
            labels.update(p["value"])
    if costs.get(test["name"], 1e9) < 0.5 and not labels & left_out and "SetupOutputs" not in test["name"]:
        numbers.append(str(number))
print(",".join(numbers))
PYTHON
)"
if [ -z "$short" ]; then
  echo "No test times of the release run in $root/build: run bash scripts/test.sh first" >&2
  exit 1
fi
# The device decks of tests/decks/gpu are left out of that comparison: the
# sanitized build has the host device back end in place of the CUDA one, so
# their set-up (a driver that is missing against emulated devices) differs.
ctest --output-on-failure -j "$jobs" -R 'SetupOutputs' -E 'SetupOutputs.*/gpu  ' || status=$?
ctest --output-on-failure -j "$jobs" -I "0,0,0,$short" || status=$?
stage sanitized-decks "$started"
exit $status
