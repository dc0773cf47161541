# A notched bar pulled apart: fracture into fragments
# ===================================================
#
# A brittle bar (glass-like: E = 70 GPa, nu = 0.2, 2500 kg/m^3), 60 mm long
# with a 10 x 10 mm section, is meshed as 12 slices of 2 x 2 linear
# hexahedra of 5 mm. Two notches cut a quarter of the section away: the
# corner element (y, z > 5 mm) of slices 4 and 9 (x = 15 to 20 mm and 40 to
# 45 mm) is missing. "*BC_MOTION" pulls the two end sections (x = 0 and
# 60 mm) apart along x at v = 1.5 m/s each, reached over 20 us by the curve
# "pull velocity" (a strain rate of 50/s, slow against the 11.3 us the
# wave needs to run along the bar and back, so the stretch is nearly even).
#
# The material fails by node splitting ("*PROP_DAMAGE_STRAIN", failure type
# 3, stress-based crack direction) at a strain of 0.1 %. The notched slices
# carry the load on 3/4 of the section, so their strain is 4/3 of the
# rest's: between 20 and 25 us both faces of both notched slices crack and
# the bar flies apart in five fragments.
#
# Expected answer (fragment count and masses)
# - Five fragments. Each element weighs 2500 kg/m^3 x 125 mm^3 =
#   0.3125 g: the two ends (slices 1 to 3 and 10 to 12, 12 elements each)
#   3.75 g, the two notched slices (3 elements each) 0.9375 g, the middle
#   piece (slices 5 to 8, 16 elements) 5.0 g; the bar, 46 elements,
#   14.375 g.
# - Momentum: the pull is symmetric, so the fragments' momenta sum to zero:
#   the ends and the notched slices move at opposite velocities, the middle
#   piece stays at rest.
#
# What to look at (in the folder where the run started)
# - The result database (quentar.qnt and the state files quentar_0001.qnt,
#   ...: "Fragment list output" is on in "*OUTPUT") lists at every state
#   the fragments with their nodes, mass, centre and velocity.
#   python3 scripts/result_to_vtk.py quentar.qnt converts the states for
#   ParaView (docs/results.md): the pieces show apart from 25 us on.
# - node.out: "X-coordinate" of node 1 (left end), 58 (middle) and 117
#   (right end); the middle node stays at x = 30 mm.
# - quentar.info: "[ NUMBER OF NODES ]" reports 368: every node shared
#   across a face by splitting elements has its own copy per element.
# - energy.out: the pull's work ("External - mechanical work", 0.095 J at
#   60 us) becomes elastic, kinetic and fracture energy; the "Energy
#   balance" column stays within 1 % of the work, before and after the
#   cracks open: see README.md, "Energy balance".
*UNIT_SYSTEM
SI
*PARAMETER
n = 12
w = 0.005
v = 1.5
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
# One node set per section (a "*SET_NODE" line holds at most eight nodes:
# the ninth goes on the next line); sets 101 and 113 are the end sections.
~repeat %n+1
*SET_NODE
"section"
[100+r1]
[9*r1-8], [9*r1-7], [9*r1-6], [9*r1-5], [9*r1-4], [9*r1-3], [9*r1-2], [9*r1-1]
[9*r1]
~end_repeat
*CURVE
"pull velocity"
1
0.0, 0.0
20e-6, 1.0
1.0, 1.0
# type 1 (node set), set, nothing fixed, birth 0, death 0 (never); motion
# 1: velocity along x on curve 1, scaled by -v (left) or +v (right)
*BC_MOTION
"left end"
1
1, 101, 0, 0, 0, 0, 0.0, 0.0
1, 1, 1, -%v, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"right end"
2
1, 113, 0, 0, 0, 0, 0.0, 0.0
1, 1, 1, %v, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_NODE
0, 1
0, 58
0, 117
# result interval, history (ASCII) interval [s], dump interval 0 (none),
# fragment list output 1 (yes)
*OUTPUT
5e-6, 1e-6, 0, 1
*TIME
60e-6
*END
