#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test quentar.
# Idempotent and quiet when everything is already present.
set -euo pipefail
# clang with its sanitizer runtime and OpenMP builds the sanitizer pass
# (scripts/sanitize.sh).
packages=(g++ cmake ninja-build ccache libfmt-dev liblzma-dev python3-dev libgtest-dev libgmock-dev libbenchmark-dev
  python3-matplotlib clang libclang-rt-14-dev libomp-dev)
# "fuzz": what scripts/fuzz.sh needs besides (AFL++, which builds with that clang).
if [ "${1:-}" = fuzz ]; then
  packages+=(afl++)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
