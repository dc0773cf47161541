#!/usr/bin/env bash
# Sets up, builds and runs the bundled example.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
mkdir -p "$root/build/example"
cd "$root/build/example"
"$root/build/quentar" --version
"$root/build/quentar"
