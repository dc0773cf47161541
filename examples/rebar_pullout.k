# Rebar pull-out: a bar slides out of a concrete block at its bond strength
# =========================================================================
#
# A concrete block, 0.2 x 0.1 x 0.1 m (4 x 2 x 2 linear hexahedra of
# 0.05 m), is held at every node (a rigid anchorage). A steel bar of
# d = 12 mm ("*ELEMENT_REBAR", four bars) lies on the block's axis
# y = z = 0.05 m: its nodes 101 to 104 at x = 0.025, 0.075, 0.125 and
# 0.175 m are embedded in the concrete (each in one element), and the last
# bar leaves the block at x = 0.2 m to node 105 at x = 0.225 m, which is
# pulled along +x at 0.1 m/s (reached after a ramp of 1 ms).
#
# Expected answer (bond closed form)
# The bond law ("*MAT_REBAR", bond strength tau_b = 5 MPa) carries at most
# tau_b over the bond area of each embedded node: pi d times half the
# lengths of the bars that meet there. The four embedded nodes hold
# 0.025 + 0.05 + 0.05 + 0.05 = 0.175 m of bar (the length from node 101
# to the block face), so once every node slips the pull force levels off
# at
#   F = tau_b pi d L = 5e6 Pa x pi x 0.012 m x 0.175 m = 32.99 kN,
# a bar stress of F / (pi d^2 / 4) = 292 MPa, below the yield stress of
# 500 MPa: the bar pulls out intact. The work of the pull goes into the
# bond slip: F times the slip.
#
# What to look at (in the folder where the run started)
# - prescribed.out: "Reaction force in X-direction" of prescribed motion 2
#   (the pulled node) levels off at 32.99 kN after about 2 ms.
# - sensor_rebar.out: sensor 1 on the bar inside the block: "Shear stress"
#   reaches 5 MPa and "Tangential slip" grows with the pull (about 0.8 mm
#   at 10 ms).
# - rebar.out: "Interface slip energy" of bar part 2 is about F times that
#   slip (27 J at 10 ms; the rest of the work, 2 J, is the bar's elastic
#   energy).
# - energy.out: the "Energy balance" column stays within 1 % of the
#   "External - mechanical work".
*UNIT_SYSTEM
SI
*PARAMETER
w = 0.05
# Block nodes section by section along x (x = w (r1 - 1)), nine nodes per
# section, all held (constraint code 7: x, y and z).
*NODE
~repeat 5
[9*r1-8], [%w*(r1-1)], 0.0, 0.0, 7
[9*r1-7], [%w*(r1-1)], %w, 0.0, 7
[9*r1-6], [%w*(r1-1)], [2*%w], 0.0, 7
[9*r1-5], [%w*(r1-1)], 0.0, %w, 7
[9*r1-4], [%w*(r1-1)], %w, %w, 7
[9*r1-3], [%w*(r1-1)], [2*%w], %w, 7
[9*r1-2], [%w*(r1-1)], 0.0, [2*%w], 7
[9*r1-1], [%w*(r1-1)], %w, [2*%w], 7
[9*r1], [%w*(r1-1)], [2*%w], [2*%w], 7
~end_repeat
# The bar nodes: 101 to 104 inside the block, 105 outside.
101, 0.025, 0.05, 0.05
102, 0.075, 0.05, 0.05
103, 0.125, 0.05, 0.05
104, 0.175, 0.05, 0.05
105, 0.225, 0.05, 0.05
# Slice r1 joins sections r1 and r1 + 1: element id, part, the nodes of a
# face in section r1, then the matching nodes of section r1 + 1.
*ELEMENT_SOLID
~repeat 4
[4*r1-3], 1, [9*r1-8], [9*r1-7], [9*r1-4], [9*r1-5], [9*r1+1], [9*r1+2], [9*r1+5], [9*r1+4]
[4*r1-2], 1, [9*r1-7], [9*r1-6], [9*r1-3], [9*r1-4], [9*r1+2], [9*r1+3], [9*r1+6], [9*r1+5]
[4*r1-1], 1, [9*r1-5], [9*r1-4], [9*r1-1], [9*r1-2], [9*r1+4], [9*r1+5], [9*r1+8], [9*r1+7]
[4*r1], 1, [9*r1-4], [9*r1-3], [9*r1], [9*r1-1], [9*r1+5], [9*r1+6], [9*r1+9], [9*r1+8]
~end_repeat
# bar id, part, its two nodes
*ELEMENT_REBAR
      11       2     101     102
      12       2     102     103
      13       2     103     104
      14       2     104     105
*PART
"concrete"
1, 1
# part id, material id, equation of state 0, bar diameter [m]
*PART
"bar"
2, 2, 0, 0.012
# id, density [kg/m^3], Young's modulus [Pa], Poisson's ratio
*MAT_ELASTIC
"concrete"
1, 2400.0, 30e9, 0.2
# id, density [kg/m^3], Young's modulus [Pa]; hardening curve 3, rate
# constants C and eps0 (0: none), failure work Wc (0: none), bond
# strength tau_b [Pa]
*MAT_REBAR
"bonded steel"
2, 7850.0, 200e9
3, 0.0, 0.0, 0.0, 5e6
# yield stress [Pa] against plastic strain
*CURVE
"yield"
3
0.0, 500e6
1.0, 600e6
# pull velocity [m/s] against time [s]
*CURVE
"pull velocity"
1
0.0, 0.0
1e-3, 0.1
1.0, 0.1
*SET_NODE
"pulled end"
2
105
# Prescribed motion 2: node set (entity type 1) 2, no held direction
# (constraint code 0); then six motion lines of type, direction, curve,
# scale, activation: a velocity (1) along x (1) on curve 1 times 1, and
# five unused lines (direction 0).
*BC_MOTION
"pulled end"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 1, 1, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
# A rebar sensor (type -8) on the bar in the middle of the block.
*OUTPUT_SENSOR
"mid-block"
1, -8, 0.1, 0.05, 0.05
*OUTPUT
1.0, 1e-4
*TIME
1e-02
*END
