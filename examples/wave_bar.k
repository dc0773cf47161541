# Elastic wave in a bar
# =====================
#
# A steel bar of n = 100 linear hexahedra (100 x 1 x 1 mm) moves at 10 m/s
# along -x and hits a fixed support at x = 0 at time 0. Every node is held
# sideways (constraint code 5 of *NODE: y and z fixed), so the bar is in
# one-dimensional strain and the impact sends a plane compression wave
# along it:
#
#   wave speed   c = sqrt(E (1 - nu) / ((1 + nu) (1 - 2 nu)) / rho)
#                  = 6001 m/s
#   stress       sigma_xx = -rho c v = -471 MPa behind the front
#                sigma_yy = sigma_zz = nu / (1 - nu) sigma_xx = -202 MPa
#   particles behind the front stand still.
#
# The front reaches the free end at t = L / c = 16.7 us; the end then
# bounces back at +10 m/s and an unloading wave runs back to the support.
#
# What to look at (in the folder where the run started)
# - element.out: "Stress XX" of elements 25, 50 and 75 (8 integration
#   points each) jumps from 0 to -471 MPa when the front passes,
#   at 4.1, 8.3 and 12.4 us.
# - node.out: "X-velocity" of node 401 (free end) goes from -10 to +10 m/s
#   at 16.7 us; node 201 (middle) stops at 8.3 us.
# - prescribed.out: the force that holds the support, 471 N (the stress
#   times the 1 mm^2 section) while the wave travels.
# - energy.out: kinetic energy turns into elastic energy and back; the
#   "Energy balance" column stays constant (within 1 %).
#   Plot it: python3 scripts/plot_energy.py energy.out energy.png
#
# The mesh is built by repeat blocks: change n, h or v below.
*UNIT_SYSTEM
SI
*PARAMETER
n = 100
h = 0.001
v = 10.0
# Four nodes per cross-section at x = h (r1 - 1), held in y and z (code 5).
*NODE
~repeat %n+1
[4*r1-3], [%h*(r1-1)], 0.0, 0.0, 5
[4*r1-2], [%h*(r1-1)], %h, 0.0, 5
[4*r1-1], [%h*(r1-1)], %h, %h, 5
[4*r1], [%h*(r1-1)], 0.0, %h, 5
~end_repeat
# Element r1 joins cross-sections r1 and r1 + 1.
*ELEMENT_SOLID
~repeat %n
[r1], 1, [4*r1-3], [4*r1-2], [4*r1-1], [4*r1], [4*r1+1], [4*r1+2], [4*r1+3], [4*r1+4]
~end_repeat
*PART
"bar"
1, 1
# id, density [kg/m^3], Young's modulus [Pa], Poisson's ratio
*MAT_ELASTIC
"steel"
1, 7850.0, 2.1e11, 0.3
# The whole part (entity type 6, part 1) moves at -v along x.
*INITIAL_VELOCITY
6, 1, [-%v], 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
# The support: the four nodes at x = 0, held in x, y and z (code 7).
*SET_NODE
"support"
1
1, 2, 3, 4
*BC_MOTION
"support"
1
1, 1, 7, 0, 0, 0, 0.0, 0.0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_NODE
0, 401
*OUTPUT_NODE
0, 201
*OUTPUT_ELEMENT
4, 25
*OUTPUT_ELEMENT
4, 50
*OUTPUT_ELEMENT
4, 75
# result interval, history (ASCII) interval [s]
*OUTPUT
2.0e-6, 0.1e-6
*TIME
24.0e-6
*END
