# Taylor impact: a copper cylinder hits a rigid wall
# ==================================================
#
# A cylinder of OFHC copper, 7.6 mm in diameter and 25.4 mm long, flies
# along -z at 190 m/s and hits a rigid, frictionless wall at z = 0. The
# impact end flattens into a mushroom while a plastic front climbs the rod;
# the rod has nearly stopped after 60 us, shortened by about a third.
#
# Model
# - Quarter model (x >= 0, y >= 0) of 525 linear hexahedra; the mesh is in
#   taylor_mesh.k (write a finer or coarser one with make_taylor_mesh.py).
# - *BC_SYMMETRY code 7 (XYZ) holds the nodes on the planes x = 0, y = 0
#   (the two cut planes of the quarter model) and z = 0 (the wall: nodes
#   touching it slide freely along it but cannot leave it).
# - Johnson-Cook plasticity (*MAT_JC) with strain hardening, strain-rate
#   hardening and heating by plastic work, SI units.
#
# What to look at (in the folder where the run started)
# - node.out: node 751 is the centre of the free end; its "Z-coordinate"
#   is the current length of the rod (25.4 mm -> about 17.4 mm). Node 19 is
#   the edge of the impact face; its "X-coordinate" is the radius of the
#   mushroom (3.8 mm -> about 7 mm).
# - energy.out: the kinetic energy (45 J in the quarter model) turns into
#   plastic work; the nodes of the impact face lie on the wall, which holds
#   them from time 0, so they start at rest (a warning says so) and the rod
#   starts with 2 % less than 1/2 m v^2; the "Energy balance" column stays
#   constant.
#   Plot it: python3 scripts/plot_energy.py energy.out energy.png
# - element.out: stresses, plastic strain and volume of element 1 (at the
#   axis, on the wall) and element 505 (at the axis, at the free end).
# - part.out, dt.out: part sums (mass, momentum, centre of gravity) and the
#   time step.
*UNIT_SYSTEM
SI
*PARAMETER
v = 190.0
*INCLUDE
taylor_mesh.k
*PART
"copper rod"
1, 1
# id, density [kg/m^3], Young's modulus [Pa], Poisson's ratio
# A [Pa], B [Pa], n, C, m, T0 [K], Tm [K], reference strain rate [1/s]
# heat capacity [J/(kg K)], fraction of plastic work turned into heat
*MAT_JC
"OFHC copper"
1, 8960.0, 124.0e9, 0.34
90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0
383.0, 0.9
*INITIAL_VELOCITY
6, 1, 0.0, 0.0, [-%v], 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*BC_SYMMETRY
7, 0, 0, 0, 0.0
*OUTPUT_NODE
0, 751
*OUTPUT_NODE
0, 19
*OUTPUT_ELEMENT
4, 1
*OUTPUT_ELEMENT
4, 505
# result interval, history (ASCII) interval [s]
*OUTPUT
5.0e-6, 0.5e-6
*TIME
60.0e-6
*END
