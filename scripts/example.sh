#!/usr/bin/env bash
# Sets up, builds and runs a bundled example, then plots its energies.
#
#   bash scripts/example.sh            elastic wave in a bar (examples/wave_bar.k, about a second)
#   bash scripts/example.sh taylor     Taylor impact of a copper cylinder (examples/taylor_impact.k, a few seconds)
#
# The results go to build/example/<name>/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
case "${1:-wave}" in
  wave | wave_bar) name=wave_bar ;;
  taylor | taylor_impact) name=taylor_impact ;;
  *) echo "usage: bash scripts/example.sh [wave|taylor]" >&2; exit 2 ;;
esac
bash "$root/scripts/setup.sh"
# The example needs the solver only, not the test programs.
bash "$root/scripts/build.sh" quentar
folder="$root/build/example/$name"
rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
"$root/build/quentar" i="$root/examples/$name.k"
python3 "$root/scripts/plot_energy.py" energy.out energy.png

echo
echo "Results of examples/$name.k are in $folder:"
case "$name" in
  wave_bar)
    echo "  element.out     stresses of elements 25, 50, 75: \"Stress XX\" drops to -471 MPa as the front passes"
    echo "  node.out        velocities of node 401 (free end, -10 -> +10 m/s at 16.7 us) and node 201"
    echo "  prescribed.out  reaction force of the support (about 471 N while the wave travels)"
    ;;
  taylor_impact)
    echo "  node.out        node 751: \"Z-coordinate\" is the rod length; node 19: \"X-coordinate\" is the mushroom radius"
    echo "  element.out     stresses and plastic strain at the impact end (element 1) and the free end (element 505)"
    ;;
esac
echo "  energy.out      energies; energy.png is its plot (the \"Energy balance\" line stays flat)"
echo "  part.out        mass, momentum and centre of gravity; dt.out the time step"
echo "  quentar.info    the set-up report"
