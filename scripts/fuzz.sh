#!/usr/bin/env bash
# Fuzzes the command-file reader and the model set-up: AFL++ mutates short
# command files of tests/decks and runs the solver, instrumented and built
# with the address and undefined-behaviour sanitizers, in set-up-only mode on
# each. A crash (a sanitizer report included) or a run longer than the time
# limit is a finding; the script ends with status 1 when there is one.
#
#   bash scripts/fuzz.sh [seconds]      (default 300)
#
# It builds into ./build-fuzz and leaves the findings in
# ./build-fuzz/findings/default/{crashes,hangs}; replay one with
#   ./build-fuzz/quentar i=<finding> m=4
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-300}"
bash "$root/scripts/setup.sh" fuzz

build="$root/build-fuzz"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
CC=afl-clang-fast CXX=afl-clang-fast++ cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENTAR_SANITIZE=ON -DQUENTAR_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target quentar -j "$(nproc)"

# Seeds: the shortest command file of each folder of tests/decks, below 4 KB
# (a few dozen decks, every subsystem's commands). AFL++ calibrates every
# seed before it mutates any, which took longer than a whole run with all
# the decks of the tests.
seeds="$build/seeds"
rm -rf "$seeds" "$build/findings" "$build/scratch"
mkdir -p "$seeds" "$build/scratch"
find "$root/tests/decks" -name '*.k' -size -4k -printf '%s %h %p\n' | sort -k2,2 -k1,1n | awk '!seen[$2]++ {print $3}' |
  while read -r deck; do
    cp "$deck" "$seeds/$(echo "${deck#"$root"/tests/decks/}" | tr '/' '_')"
  done

# One thread per run; the sanitizers abort, so that AFL++ sees the crash.
export OMP_NUM_THREADS=1
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0
export UBSAN_OPTIONS=abort_on_error=1:halt_on_error=1:symbolize=0
export AFL_SKIP_CPUFREQ=1 AFL_NO_AFFINITY=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1
cd "$build/scratch"
afl-fuzz -i "$seeds" -o "$build/findings" -m none -t 10000 -V "$seconds" -- \
  "$build/quentar" i=@@ m=4 >"$build/fuzz.log" 2>&1 || { tail -20 "$build/fuzz.log"; exit 1; }

crashes=$(find "$build/findings/default/crashes" -type f -name 'id:*' | wc -l)
hangs=$(find "$build/findings/default/hangs" -type f -name 'id:*' | wc -l)
grep -E 'execs_done|execs_per_sec|corpus_count|saved_crashes|saved_hangs' "$build/findings/default/fuzzer_stats" || true
echo "Crashes: $crashes  Hangs: $hangs"
[ "$crashes" -eq 0 ] && [ "$hangs" -eq 0 ]
