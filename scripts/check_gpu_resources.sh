#!/usr/bin/env bash
# Static launch-resource check of the device code (needs nvcc, no device):
# compiles every .cu source of ext/gpu for architecture 75 with the
# assembler's resource report and fails when a kernel needs more registers
# than its largest block can get (65536 per multiprocessor; our own kernels,
# named kernel_..., may be launched with 1024 threads, the library's with
# 256), more than 48 KB of static shared memory, or spills more than 64
# bytes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
nvcc_bin="$(command -v nvcc || true)"
[ -z "$nvcc_bin" ] && [ -x /usr/local/cuda/bin/nvcc ] && nvcc_bin=/usr/local/cuda/bin/nvcc
if [ -z "$nvcc_bin" ]; then
  echo "GPU resource check skipped: no nvcc"
  exit 0
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
kernels=0
while IFS= read -r source; do
  report="$work/report.txt"
  "$nvcc_bin" -std=c++17 -arch=sm_75 --fmad=false --resource-usage -I"$root" -c "$source" \
    -o "$work/unit.o" >"$report" 2>&1 || { cat "$report"; exit 1; }
  # Lines: "ptxas info    : Function properties for <name>" then
  # "... N bytes spill stores, M bytes spill loads" and
  # "ptxas info    : Used R registers, ... S bytes smem ...".
  while IFS='|' read -r name registers smem spill; do
    kernels=$((kernels + 1))
    block=256
    [[ "$name" == *kernel_* ]] && block=1024
    if [ $((registers * block)) -gt 65536 ] || [ "$smem" -gt 49152 ] || [ "$spill" -gt 64 ]; then
      echo "$(basename "$source"): $name: $registers registers, $smem bytes shared, $spill bytes spilled"
      status=1
    fi
  done < <(awk '
    /Compiling entry function/ { name = $0; sub(/.*entry function .?/, "", name); sub(/.? for .*/, "", name) }
    /bytes spill stores/ { spill = $0; sub(/.*, */, "", spill); split($0, f, " "); for (i = 1; i <= NF; i++) if ($(i+1) == "bytes" && $(i+2) == "spill" && $(i+3) == "stores,") s = $i }
    /Used [0-9]+ registers/ {
      r = $0; sub(/.*Used /, "", r); sub(/ registers.*/, "", r)
      m = 0; if ($0 ~ /bytes smem/) { m = $0; sub(/ bytes smem.*/, "", m); sub(/.* /, "", m) }
      if (name != "") print name "|" r "|" m "|" (s == "" ? 0 : s)
      name = ""; s = ""
    }' "$report")
done < <(find "$root/ext/gpu" -name '*.cu' | sort)
echo "GPU resource check: $kernels kernel entries checked"
exit $status
