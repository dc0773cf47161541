#!/usr/bin/env bash
# Compiler launcher of the CUDA sources: runs the compile command it is given
# (ccache first when the build uses it) and keeps what the compile printed
# next to its object, as "<object>.resources": with --resource-usage that is
# the assembler's report of every kernel, which
# scripts/check_gpu_resources.sh reads instead of compiling the sources again.
# The report is shown only when the compile fails.
set -uo pipefail
object=""
previous=""
for arg in "$@"; do
  [ "$previous" = "-o" ] && object="$arg"
  previous="$arg"
done
log="$(mktemp)"
"$@" >"$log" 2>&1
status=$?
if [ $status -ne 0 ]; then
  cat "$log" >&2
elif [ -n "$object" ]; then
  cp "$log" "$object.resources"
fi
rm -f "$log"
exit $status
