# A notched bar pulled apart: fracture into fragments
# ===================================================
#
# A brittle bar (glass-like: E = 70 GPa, nu = 0.2, 2500 kg/m^3), 60 mm long
# with a 10 x 10 mm section, is meshed as 12 slices of 2 x 2 linear
# hexahedra of 5 mm. Two notches cut a quarter of the section away: the
# corner element (y, z > 5 mm) of slices 4 and 9 (x = 15 to 20 mm and 40 to
# 45 mm) is missing. The bar is stretched by its initial velocities: the
# nodes of section k (x = 5 mm (k - 1)) start at v (2 (k - 1) / 12 - 1)
# along x, from -v at x = 0 to +v at x = 60 mm with v = 4.5 m/s (a strain
# rate of 150/s); nothing holds it, so it rings in its first mode (period
# 2 L / c = 11.3 us), stretched and compressed in turn.
#
# The material fails by node splitting ("*PROP_DAMAGE_STRAIN", failure type
# 3, stress-based crack direction) at a strain of 0.1 %. The notched slices
# carry the load on 3/4 of the section, so their strain leads: between
# 30 and 35 us the bar cracks at the outer faces of both notches (x = 15 and
# 45 mm) and flies apart in three fragments.
#
# Expected answer (fragment count and masses)
# - Three fragments. Each element weighs 2500 kg/m^3 x 125 mm^3 =
#   0.3125 g: the two ends (slices 1 to 3 and 10 to 12, 12 elements each)
#   3.75 g, the middle piece (slices 4 to 9, 22 elements) 6.875 g; the bar,
#   46 elements, 14.375 g.
# - Momentum: the bar starts with none (the velocities are symmetric), so
#   the fragments' momenta sum to zero: the two ends move at opposite
#   velocities (they recoil inwards at about 0.3 m/s, as the stretched bar
#   breaks near its largest stretch), the middle piece stays at rest.
#
# What to look at (in the folder where the run started)
# - The result database (quentar.qnt and the state files quentar_0001.qnt,
#   ...: "Fragment list output" is on in "*OUTPUT") lists at every state
#   the fragments with their nodes, mass, centre and velocity.
#   python3 scripts/result_to_vtk.py quentar.qnt converts the states for
#   ParaView (docs/results.md): the pieces show apart from 35 us on.
# - node.out: "X-coordinate" of node 1 (left end), 58 (middle) and 117
#   (right end); the middle node stays at x = 30 mm.
# - quentar.info: "[ NUMBER OF NODES ]" reports 368: every node shared
#   across a face by splitting elements has its own copy per element.
# - energy.out: the kinetic energy of the initial velocities (0.050 J)
#   becomes elastic energy and back. The "Energy balance" column stays
#   within 0.1 % of it, before and after the cracks open: see README.md,
#   "Energy balance".
*UNIT_SYSTEM
SI
*PARAMETER
n = 12
w = 0.005
v = 4.5
# Section r1 (x = w (r1 - 1)): nine nodes, numbered 9 r1 - 8 to 9 r1.
*NODE
~repeat %n+1
[9*r1-8], [%w*(r1-1)], 0.0, 0.0
[9*r1-7], [%w*(r1-1)], %w, 0.0
[9*r1-6], [%w*(r1-1)], [2*%w], 0.0
[9*r1-5], [%w*(r1-1)], 0.0, %w
[9*r1-4], [%w*(r1-1)], %w, %w
[9*r1-3], [%w*(r1-1)], [2*%w], %w
[9*r1-2], [%w*(r1-1)], 0.0, [2*%w]
[9*r1-1], [%w*(r1-1)], %w, [2*%w]
[9*r1], [%w*(r1-1)], [2*%w], [2*%w]
~end_repeat
# Slice r1 joins sections r1 and r1 + 1. The fourth element of a slice
# (the corner y, z > w) is written only when (r1 - 4) (r1 - 9) is not 0:
# slices 4 and 9 keep three elements, which makes the notches.
*ELEMENT_SOLID
~repeat %n
[4*r1-3], 1, [9*r1-8], [9*r1+1], [9*r1+2], [9*r1-7], [9*r1-5], [9*r1+4], [9*r1+5], [9*r1-4]
[4*r1-2], 1, [9*r1-7], [9*r1+2], [9*r1+3], [9*r1-6], [9*r1-4], [9*r1+5], [9*r1+6], [9*r1-3]
[4*r1-1], 1, [9*r1-5], [9*r1+4], [9*r1+5], [9*r1-4], [9*r1-2], [9*r1+7], [9*r1+8], [9*r1-1]
~if (r1-4)*(r1-9)
[4*r1], 1, [9*r1-4], [9*r1+5], [9*r1+6], [9*r1-3], [9*r1-1], [9*r1+8], [9*r1+9], [9*r1]
~end_if
~end_repeat
*PART
"bar"
1, 1
# id, failure type 3 (node splitting, crack along the largest principal
# stress); strains: geometric 0, largest principal 0.1 %
*PROP_DAMAGE_STRAIN
"splitting at 0.1 %"
1, 3
0, 0.001
# id, density [kg/m^3], Young's modulus [Pa], Poisson's ratio, damage
# property 1
*MAT_ELASTIC
"glass"
1, 2500.0, 7.0e10, 0.2, 1
# One node set and one initial velocity per section (a "*SET_NODE" line
# holds at most eight nodes: the ninth goes on the next line).
~repeat %n+1
*SET_NODE
"section"
[100+r1]
[9*r1-8], [9*r1-7], [9*r1-6], [9*r1-5], [9*r1-4], [9*r1-3], [9*r1-2], [9*r1-1]
[9*r1]
*INITIAL_VELOCITY
1, [100+r1], [%v*(2*(r1-1)/%n-1)], 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
~end_repeat
*OUTPUT_NODE
0, 1
0, 58
0, 117
# result interval, history (ASCII) interval [s], dump interval 0 (none),
# fragment list output 1 (yes)
*OUTPUT
5e-6, 1e-6, 0, 1
*TIME
40e-6
*END
