#!/usr/bin/env bash
# Sets up, builds and runs a bundled example, then plots its energies.
#
#   bash scripts/example.sh            elastic wave in a bar (examples/wave_bar.k, about a second)
#   bash scripts/example.sh taylor     Taylor impact of a copper cylinder (examples/taylor_impact.k, a few seconds)
#   bash scripts/example.sh contact    two steel blocks in contact (examples/block_contact.k)
#   bash scripts/example.sh tnt        a 1 kg TNT charge loading a plate (examples/tnt_plate.k, about 10 seconds)
#   bash scripts/example.sh dam        SPH dam break (examples/sph_dam_break.k, a few seconds)
#   bash scripts/example.sh rebar      a rebar pulled out of a concrete block (examples/rebar_pullout.k)
#   bash scripts/example.sh fracture   a notched bar breaking into fragments (examples/notched_bar_fracture.k)
#   bash scripts/example.sh restart    the blocks of contact, continued from a restart dump
#                                      (examples/block_contact_restart.k)
#
# The results go to build/example/<name>/ (the deck's name without .k).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
case "${1:-wave}" in
  wave | wave_bar) name=wave_bar ;;
  taylor | taylor_impact) name=taylor_impact ;;
  contact | block_contact) name=block_contact ;;
  tnt | tnt_plate) name=tnt_plate ;;
  dam | sph_dam_break) name=sph_dam_break ;;
  rebar | rebar_pullout) name=rebar_pullout ;;
  fracture | notched_bar_fracture) name=notched_bar_fracture ;;
  restart | block_contact_restart) name=block_contact_restart ;;
  *)
    echo "usage: bash scripts/example.sh [wave|taylor|contact|tnt|dam|rebar|fracture|restart]" >&2
    exit 2
    ;;
esac
bash "$root/scripts/setup.sh"
# The example needs the solver only, not the test programs.
bash "$root/scripts/build.sh" quentar
folder="$root/build/example/$name"
rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
if [ "$name" = block_contact_restart ]; then
  # The blocks' run writes a dump at 25 us; the restart file continues it
  # from there to 100 us in a folder of its own.
  "$root/build/quentar" i="$root/examples/block_contact.k" o=blocks
  "$root/build/quentar" d=blocks/quentar_database1.bin i="$root/examples/$name.k" o=blocks_continued
  python3 "$root/scripts/plot_energy.py" blocks_continued/energy.out energy.png
else
  "$root/build/quentar" i="$root/examples/$name.k"
  python3 "$root/scripts/plot_energy.py" energy.out energy.png
fi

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
  block_contact)
    echo "  part.out        part 0 keeps \"Momentum in Z-direction\" -0.157 Ns; part 1 leaves at about -9.5 m/s, part 2 keeps -0.5 m/s"
    echo "  contact.out     \"Contact force in Z-direction\" (20 to 26 kN) only between 10 and 19 us"
    ;;
  tnt_plate)
    echo "  particle_contact.out  \"Total impulse in Z-direction\" of part 1 (the plate): about 423 Ns (estimate 406 Ns)"
    echo "  part.out        the plate's \"Momentum in Z-direction\" equals that impulse; it leaves at about 10.8 m/s"
    ;;
  sph_dam_break)
    echo "  sph_sensor_flow.out  the first non-zero \"Flow\" of sensors 1-4: the front at x/a = 1.5, 2, 2.5, 3"
    echo "                  (0.117, 0.168, 0.213, 0.253 s; t sqrt(2g/a) = 1.16, 1.67, 2.11, 2.51)"
    ;;
  rebar_pullout)
    echo "  prescribed.out  \"Reaction force in X-direction\" of motion 2 levels off at 32.99 kN (tau_b pi d L)"
    echo "  sensor_rebar.out  \"Shear stress\" 5 MPa (the bond strength) and the \"Tangential slip\""
    echo "  rebar.out       \"Interface slip energy\" of bar part 2"
    ;;
  notched_bar_fracture)
    echo "  quentar.qnt, quentar_0*.qnt  the result states with the fragment lists (three fragments: 3.75, 6.875, 3.75 g)"
    echo "  node.out        coordinates and velocities of nodes 1 (left end), 58 (middle), 117 (right end)"
    ;;
  block_contact_restart)
    echo "  blocks/             the first run (dumps quentar_database1.bin at 25 us, quentar_database2.bin at 50 us)"
    echo "  blocks_continued/   the run continued from 25 us to 100 us: its part.out, contact.out, energy.out"
    echo "                      are those of one run to 100 us"
    ;;
esac
if [ "$name" = block_contact_restart ]; then
  echo "  energy.png      the plot of blocks_continued/energy.out (the \"Energy balance\" line stays within 5 %)"
  exit 0
fi
if [ "$name" = notched_bar_fracture ]; then
  echo "  energy.out      energies; energy.png is its plot (the \"Energy balance\" swings by 10 % and rises after the cracks open:"
  echo "                  see the deck's comments)"
else
  echo "  energy.out      energies; energy.png is its plot (the \"Energy balance\" line stays flat)"
fi
echo "  part.out        mass, momentum and centre of gravity; dt.out the time step"
echo "  quentar.info    the set-up report"
