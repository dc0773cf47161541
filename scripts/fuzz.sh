#!/usr/bin/env bash
# Fuzzes the command-file reader, the model set-up and short runs: AFL++
# mutates short command files of tests/decks and runs the solver,
# instrumented and built with the address and undefined-behaviour sanitizers
# (without the CUDA back end: the fuzzed solver runs on the CPU). Two fuzzers
# share the findings: "setup" runs each input in set-up-only mode with the
# particle domains (m=12: fast, the reader and every check of the set-up),
# "run" runs it whole, so the parts of the set-up that only a run reaches
# (node splitting, the GPU layer) and the first steps are fuzzed too.
#
#   bash scripts/fuzz.sh [seconds]      (default 300)
#
# The seeds are the short decks below whose sanitized run (or set-up) ends
# within a fifth of the time limit, each fuzzer its own, so that AFL++'s
# calibration is quick and no seed is itself a "hang". A crash (a sanitizer
# report included) is a finding. A run longer than the time limit (10 s) is
# replayed on the release build (./build/quentar, built then if missing): it is
# a hang only when it takes longer than the limit there too; the others are
# listed as slow only under the sanitizers. The script ends with status 1
# when there is a crash or a hang.
#
# It builds into ./build-fuzz and leaves the findings in
# ./build-fuzz/findings/{setup,run}/{crashes,hangs}; replay one in the
# fuzzer's folder, where the seeds' include files are, with
#   cd build-fuzz/scratch/setup/a/b/c && ../../../../../quentar i=<finding> m=12
# (without m=12 for a finding of "run").
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-300}"
bash "$root/scripts/setup.sh" fuzz

build="$root/build-fuzz"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
CC=afl-clang-fast CXX=afl-clang-fast++ cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENTAR_SANITIZE=ON -DQUENTAR_BENCHMARKS=OFF -DQUENTAR_CUDA=OFF >/dev/null
jobs="$(nproc)"
[ "$jobs" -gt 4 ] && jobs=4
cmake --build "$build" --target quentar -j "$jobs"

# Seeds: the shortest command file of each folder of tests/decks (below 4 KB
# where the folder has one), and up to four short ones (below 4 KB) of each
# folder of the newer subsystems: a few dozen decks, every subsystem's
# commands. AFL++ calibrates every seed before it mutates any, which took
# longer than a whole run with all the decks of the tests.
seeds="$build/seeds"
rm -rf "$seeds" "$build/seeds_setup" "$build/seeds_run" "$build/findings" "$build/scratch"
mkdir -p "$seeds"
newer='^(particles|particles_sph|sph|gpu[a-z_]*|mesh_edit|mesh_holes|mesh_layers|mesh_merge|fracture|trim|export|python)$'
{
  find "$root/tests/decks" -name '*.k' -printf '%s %h %p\n' | sort -k2,2 -k1,1n | awk '!seen[$2]++ {print $3}'
  find "$root/tests/decks" -name '*.k' -size -4k -printf '%s %h %p\n' | sort -k2,2 -k1,1n |
    awk -v newer="$newer" '{n = split($2, f, "/"); if (f[n] ~ newer && count[$2]++ < 4) print $3}'
} | sort -u >"$build/seed_decks.txt"
while read -r deck; do
  cp "$deck" "$seeds/$(echo "${deck#"$root"/tests/decks/}" | tr '/' '_')"
done <"$build/seed_decks.txt"

# Each fuzzer runs in a folder of its own three levels down (the mutated file
# is written there), next to copies of the files the seeds include, at the
# same relative paths as beside the seed (so "../../../examples/mesh.k" too).
for fuzzer in setup run; do
  mkdir -p "$build/scratch/$fuzzer/a/b/c"
done
python3 - "$build/seed_decks.txt" "$build/scratch" <<'PYTHON'
import os, shutil, sys
seed_list, scratch = sys.argv[1:3]
def includes(path):
    lines = open(path, errors="replace").read().splitlines()
    for i, line in enumerate(lines):
        if line.strip().upper() != "*INCLUDE":
            continue
        for name in lines[i + 1:i + 3]:
            name = name.strip().replace("\\", "/")
            if name and not name.startswith(("$", "#", "*")):
                yield name
                break
def copy_along(deck, source_folder, target, seen):
    for name in includes(deck):
        if os.path.isabs(name):
            continue
        source = os.path.normpath(os.path.join(source_folder, name))
        to = os.path.normpath(os.path.join(target, name))
        if not os.path.isfile(source) or not to.startswith(scratch) or (source, to) in seen:
            continue
        seen.add((source, to))
        os.makedirs(os.path.dirname(to), exist_ok=True)
        shutil.copyfile(source, to)
        copy_along(source, os.path.dirname(source), os.path.dirname(to), seen)
for original in open(seed_list).read().split():
    for fuzzer in ("setup", "run"):
        copy_along(original, os.path.dirname(original), os.path.join(scratch, fuzzer, "a", "b", "c"), set())
PYTHON

# One thread per run; the sanitizers abort, so that AFL++ sees the crash.
export OMP_NUM_THREADS=1
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0
export UBSAN_OPTIONS=abort_on_error=1:halt_on_error=1:symbolize=0
export AFL_SKIP_CPUFREQ=1 AFL_NO_AFFINITY=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1 AFL_FAST_CAL=1
limit_ms=10000
limit_s=$((limit_ms / 1000))
seed_s=$((limit_s / 5))
options_of() { [ "$1" = setup ] && echo m=12 || true; }

# The seeds of each fuzzer: those whose sanitized run with the fuzzer's
# options ends within seed_s seconds without a crash, tried side by side in
# the fuzzer's folder (each with an output folder of its own). A seed that
# crashes is a finding already.
mkdir -p "$build/findings/seeds"
for fuzzer in setup run; do
  mkdir -p "$build/seeds_$fuzzer"
  folder="$build/scratch/$fuzzer/a/b/c"
  # shellcheck disable=SC2016
  find "$seeds" -name '*.k' -print0 | xargs -0 -P "$jobs" -I{} bash -c '
    seed="$1" folder="$2" binary="$3" limit="$4" options="$5" keep="$6" crashes="$7"
    name="$(basename "$seed" .k)"
    cp "$seed" "$folder/dry_$name.k"
    status=0
    (cd "$folder" && timeout -k 2 "$limit" "$binary" i="dry_$name.k" o="dry_$name" $options >/dev/null 2>&1) || status=$?
    rm -rf "$folder/dry_$name.k" "$folder/dry_$name"
    if [ "$status" -lt 124 ]; then cp "$seed" "$keep/"; fi
    if [ "$status" -gt 128 ]; then cp "$seed" "$crashes/"; fi
    exit 0' _ {} "$folder" "$build/quentar" "$seed_s" "$(options_of "$fuzzer")" "$build/seeds_$fuzzer" \
      "$build/findings/seeds"
  echo "$fuzzer: $(find "$build/seeds_$fuzzer" -name '*.k' | wc -l) of $(find "$seeds" -name '*.k' | wc -l) seeds end within $seed_s s"
done

status=0
fuzz() {
  local fuzzer="$1" role="$2"
  (cd "$build/scratch/$fuzzer/a/b/c" &&
     afl-fuzz "$role" "$fuzzer" -i "$build/seeds_$fuzzer" -o "$build/findings" -f "$PWD/input.k" -m none \
       -t "$limit_ms" -V "$seconds" -- "$build/quentar" i=input.k $(options_of "$fuzzer") \
       >"$build/fuzz_$fuzzer.log" 2>&1) ||
    { tail -20 "$build/fuzz_$fuzzer.log"; return 1; }
}
fuzz setup -M &
setup_fuzzer=$!
fuzz run -S &
run_fuzzer=$!
wait "$setup_fuzzer" || status=1
wait "$run_fuzzer" || status=1

# The release build replays the runs that took longer than the limit (it
# is built only when there is one and it is missing).
release="$root/build/quentar"
if [ ! -x "$release" ] && [ -n "$(find "$build/findings"/*/hangs -type f -name 'id:*' 2>/dev/null | head -1)" ]; then
  env -u OMP_NUM_THREADS bash "$root/scripts/build.sh" quentar  # nproc follows OMP_NUM_THREADS
fi
# Files below a folder (0 when it is missing).
count() { find "$1" -type f -name "$2" 2>/dev/null | wc -l || true; }
crashes=$(count "$build/findings/seeds" '*.k')
hangs=0
slow=0
for fuzzer in setup run; do
  stats="$build/findings/$fuzzer/fuzzer_stats"
  echo "$fuzzer:"
  [ -f "$stats" ] && grep -E 'execs_done|execs_per_sec|corpus_count|saved_crashes|saved_hangs' "$stats"
  crashes=$((crashes + $(count "$build/findings/$fuzzer/crashes" 'id:*')))
  folder="$build/scratch/$fuzzer/a/b/c"
  while IFS= read -r -d '' finding; do
    cp "$finding" "$folder/replay.k"
    replay=0
    # shellcheck disable=SC2046
    (cd "$folder" && timeout -k 2 "$limit_s" "$release" i=replay.k o=replay $(options_of "$fuzzer") >/dev/null 2>&1) ||
      replay=$?
    rm -rf "$folder/replay.k" "$folder/replay"
    if [ "$replay" -eq 124 ]; then
      hangs=$((hangs + 1))
      echo "  hang (also on the release build): $finding"
    else
      slow=$((slow + 1))
    fi
  done < <(find "$build/findings/$fuzzer/hangs" -type f -name 'id:*' -print0 2>/dev/null)
done
echo "Crashes: $crashes  Hangs: $hangs  (slow only under the sanitizers: $slow)"
[ "$status" -eq 0 ] && [ "$crashes" -eq 0 ] && [ "$hangs" -eq 0 ]
