#!/usr/bin/env bash
# Sets up, builds and runs the bundled example deck (set-up only, with the
# report files kept) and shows the set-up report.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
mkdir -p "$root/build/example"
cd "$root/build/example"
"$root/build/quentar" i="$root/examples/cube.k" m=4
echo
echo "----- quentar.info -----"
cat quentar.info
