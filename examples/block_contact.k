# Two steel blocks in contact: momentum and energy
# ================================================
#
# Two equal steel blocks, 10 x 10 x 20 mm (2 x 2 x 4 linear hexahedra of
# 5 mm each), stand on the z axis with a gap of 0.1 mm. The upper block
# (part 2, "striker") moves at v = 10 m/s along -z onto the lower one
# (part 1, "target", at rest); one frictionless "*CONTACT" between the two
# parts makes them collide after 10 us. Nothing else acts on them.
#
# Expected answer
# - Momentum is conserved: the model (part 0 of part.out) keeps
#   m v = 7850 kg/m^3 x 2e-6 m^3 x 10 m/s = 0.157 Ns along -z at every row.
# - Energy is conserved: the kinetic energy 0.5 m v^2 = 0.785 J becomes
#   elastic energy of the blocks and of the contact during the impact and
#   kinetic energy again after it.
# - Velocities swap as for two equal elastic bars (one-dimensional wave
#   theory): the contact lasts two wave transits of a block, 2 L / c =
#   7.7 us, then the target leaves at about v and the striker is nearly at
#   rest. The blocks are short (Poisson's ratio 0.3), so part of the energy
#   stays in their vibration: the target leaves at 9.5 m/s, the striker
#   keeps 0.5 m/s, and their kinetic energy is 93 % of the initial one.
#
# What to look at (in the folder where the run started)
# - part.out: "Momentum in Z-direction" of part 0 (the whole model) stays
#   -0.157 Ns; "Velocity in Z-direction" of part 1 goes from 0 to about
#   -9.5 m/s and that of part 2 from -10 to about -0.5 m/s between 10 and
#   19 us.
# - contact.out: "Contact force in Z-direction" is non-zero only during the
#   impact, from 10 to 19 us (20 to 26 kN; rho c A v / 2 = 20.3 kN for
#   bars); "Elastic contact energy" returns to 0 once the blocks part, and
#   "Damping energy" keeps the 0.03 J the contact damping (its default
#   coefficient 0.1) took.
# - energy.out: kinetic energy turns into elastic energy and back; the
#   "Energy balance" column starts at 0.785 J and stays within 5 % of it
#   (it swings with the step, see "Energy balance" in README.md).
#
# Layout: the nodes of each block come section by section (nine nodes per
# section, ~repeat over the n + 1 sections), the elements four per slice.
# Change w (element size), n (slices per block), gap or v below.
*UNIT_SYSTEM
SI
*PARAMETER
n = 4
w = 0.005
gap = 0.0001
v = 10.0
# Target (part 1): sections at z = w (r1 - 1), nodes 1 to 9 (n + 1).
*NODE
~repeat %n+1
[9*r1-8], 0.0, 0.0, [%w*(r1-1)]
[9*r1-7], %w, 0.0, [%w*(r1-1)]
[9*r1-6], [2*%w], 0.0, [%w*(r1-1)]
[9*r1-5], 0.0, %w, [%w*(r1-1)]
[9*r1-4], %w, %w, [%w*(r1-1)]
[9*r1-3], [2*%w], %w, [%w*(r1-1)]
[9*r1-2], 0.0, [2*%w], [%w*(r1-1)]
[9*r1-1], %w, [2*%w], [%w*(r1-1)]
[9*r1], [2*%w], [2*%w], [%w*(r1-1)]
~end_repeat
# Striker (part 2): the same sections, numbered from 101, starting a gap
# above the target's top face.
~repeat %n+1
[100+9*r1-8], 0.0, 0.0, [%n*%w+%gap+%w*(r1-1)]
[100+9*r1-7], %w, 0.0, [%n*%w+%gap+%w*(r1-1)]
[100+9*r1-6], [2*%w], 0.0, [%n*%w+%gap+%w*(r1-1)]
[100+9*r1-5], 0.0, %w, [%n*%w+%gap+%w*(r1-1)]
[100+9*r1-4], %w, %w, [%n*%w+%gap+%w*(r1-1)]
[100+9*r1-3], [2*%w], %w, [%n*%w+%gap+%w*(r1-1)]
[100+9*r1-2], 0.0, [2*%w], [%n*%w+%gap+%w*(r1-1)]
[100+9*r1-1], %w, [2*%w], [%n*%w+%gap+%w*(r1-1)]
[100+9*r1], [2*%w], [2*%w], [%n*%w+%gap+%w*(r1-1)]
~end_repeat
# Slice r1 joins sections r1 and r1 + 1: element id, part, the four nodes
# of the lower section, then the four above them.
*ELEMENT_SOLID
~repeat %n
[4*r1-3], 1, [9*r1-8], [9*r1-7], [9*r1-4], [9*r1-5], [9*r1+1], [9*r1+2], [9*r1+5], [9*r1+4]
[4*r1-2], 1, [9*r1-7], [9*r1-6], [9*r1-3], [9*r1-4], [9*r1+2], [9*r1+3], [9*r1+6], [9*r1+5]
[4*r1-1], 1, [9*r1-5], [9*r1-4], [9*r1-1], [9*r1-2], [9*r1+4], [9*r1+5], [9*r1+8], [9*r1+7]
[4*r1], 1, [9*r1-4], [9*r1-3], [9*r1], [9*r1-1], [9*r1+5], [9*r1+6], [9*r1+9], [9*r1+8]
~end_repeat
~repeat %n
[100+4*r1-3], 2, [100+9*r1-8], [100+9*r1-7], [100+9*r1-4], [100+9*r1-5], [100+9*r1+1], [100+9*r1+2], [100+9*r1+5], [100+9*r1+4]
[100+4*r1-2], 2, [100+9*r1-7], [100+9*r1-6], [100+9*r1-3], [100+9*r1-4], [100+9*r1+2], [100+9*r1+3], [100+9*r1+6], [100+9*r1+5]
[100+4*r1-1], 2, [100+9*r1-5], [100+9*r1-4], [100+9*r1-1], [100+9*r1-2], [100+9*r1+4], [100+9*r1+5], [100+9*r1+8], [100+9*r1+7]
[100+4*r1], 2, [100+9*r1-4], [100+9*r1-3], [100+9*r1], [100+9*r1-1], [100+9*r1+5], [100+9*r1+6], [100+9*r1+9], [100+9*r1+8]
~end_repeat
# part id, material id
*PART
"target"
1, 1
*PART
"striker"
2, 1
# id, density [kg/m^3], Young's modulus [Pa], Poisson's ratio
*MAT_ELASTIC
"steel"
1, 7850.0, 2.1e11, 0.3
# The striker (entity type 6, part 2) moves at -v along z.
*INITIAL_VELOCITY
6, 2, 0.0, 0.0, [-%v], 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
# contact id; then entity type and id of the two sides (6 = part: the
# external faces of parts 1 and 2), friction coefficient 0, penalty
# stiffness 0 (automatic), activation and deactivation time 0 (always on).
*CONTACT
"blocks"
1
6, 1, 6, 2, 0.0, 0.0, 0.0, 0.0
# result interval (no result states before the end), history interval,
# restart dump interval [s]: a dump at 25 us (quentar_database1.bin) and
# one at the end (see block_contact_restart.k)
*OUTPUT
1.0, 1e-6, 25e-6
*TIME
50e-6
*END
