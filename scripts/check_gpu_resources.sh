#!/usr/bin/env bash
# Static launch-resource check of the device code (needs nvcc, no device):
# reads the assembler's resource report that the build keeps beside every
# CUDA object (scripts/cuda_compile.sh, --resource-usage), so nothing is
# compiled twice, and fails when a kernel needs more registers than its
# largest block can get (65536 per multiprocessor; our own kernels, named
# kernel_..., may be launched with 1024 threads, the library's with 256, a
# bounded kernel with the block its name carries),
# more than 48 KB of static shared memory, spills more than 64 bytes, or when
# no kernel report is found at all.
# Usage: check_gpu_resources.sh [build folder] (default: ./build of the tree).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
if ! command -v nvcc >/dev/null && [ ! -x /usr/local/cuda/bin/nvcc ]; then
  echo "GPU resource check skipped: no nvcc"
  exit 0
fi
# Brings the CUDA objects (and their reports) up to date; nothing is
# compiled when the build already has them.
if ! cmake --build "$build" --target quentar_gpu_runtime_cuda --target quentar_gpu_kernels_cuda --target quentar_module_sph_launch_cuda >/dev/null; then
  echo "GPU resource check failed: no CUDA back end built in $build"
  exit 1
fi
status=0
kernels=0
reports=0
while IFS= read -r report; do
  reports=$((reports + 1))
  # Lines: "ptxas info    : Compiling entry function '<name>' for 'sm_NN'",
  # "... N bytes spill stores, M bytes spill loads" and
  # "ptxas info    : Used R registers, ... S bytes smem ...".
  while IFS='|' read -r name registers smem spill; do
    kernels=$((kernels + 1))
    block=256
    [[ "$name" == *kernel_* ]] && block=1024
    # A bounded kernel names its largest block: its last unsigned template
    # argument (qgpu_bounded_items_kernel<..., MaxBlock>).
    if [[ "$name" == *qgpu_bounded_items_kernel* && "$name" =~ .*Lj([0-9]+)E ]]; then block=${BASH_REMATCH[1]}; fi
    if [ $((registers * block)) -gt 65536 ] || [ "$smem" -gt 49152 ] || [ "$spill" -gt 64 ]; then
      echo "$(basename "$report" .o.resources): $name: $registers registers, $smem bytes shared, $spill bytes spilled"
      status=1
    fi
  done < <(awk '
    /Compiling entry function/ { name = $0; sub(/.*entry function .?/, "", name); sub(/.? for .*/, "", name) }
    /bytes spill stores/ { split($0, f, " "); for (i = 1; i <= NF; i++) if ($(i+1) == "bytes" && $(i+2) == "spill" && $(i+3) == "stores,") s = $i }
    /Used [0-9]+ registers/ {
      r = $0; sub(/.*Used /, "", r); sub(/ registers.*/, "", r)
      m = 0; if ($0 ~ /bytes smem/) { m = $0; sub(/ bytes smem.*/, "", m); sub(/.* /, "", m) }
      if (name != "") print name "|" r "|" m "|" (s == "" ? 0 : s)
      name = ""; s = ""
    }' "$report")
done < <(find "$build" -name '*.cu.o.resources' | sort)
echo "GPU resource check: $kernels kernel entries checked in $reports objects"
if [ "$kernels" -eq 0 ]; then
  echo "GPU resource check failed: no kernel report found under $build"
  exit 1
fi
exit $status
