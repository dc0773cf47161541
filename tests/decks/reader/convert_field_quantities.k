# Fields converted by their quantities inside a "~CONVERT_FROM_CMGUS" block
# (g, cm, us) of an SI model. Spot welds: tol 0.1 cm, R 0.2 cm, h 0.1 cm
# give 1e-3, 2e-3, 1e-3 m; m 1e-2 g gives 1e-5 kg; k 1e-3 g/us^2 gives
# 1e6 N/m; Fn, Ft 1e-4 g cm/us^2 give 1000 N; Wn, Wt 1e-5 g cm^2/us^2 give
# 1 J. The detonation point (50, 50, 50) cm is (0.5, 0.5, 0.5) m, its time
# 10 us is 1e-5 s and its radius 10 cm is 0.1 m. The path of the glue
# line, from (0.2, 0.5, 1.0) to (0.8, 0.5, 1.0) cm, lies on the cubes'
# common face at z = 0.01 m; the reserve particles of the upper cube have
# the radius 0.1 cm = 1e-3 m; the centre of the mesh redistribution
# (0.5, 0.4, 0.3) cm is (0.005, 0.004, 0.003) m; the rubber's Prony terms
# G1 1e-6, G2 2e-6 g/(cm us^2) are 1e5, 2e5 Pa and their times 100, 1000 us
# are 1e-4, 1e-3 s; the concrete keeps its damage strains 0.001, 0.01 and
# its cap fraction 0.5, and its viscosity 1e-5 g/(cm us), filter time 10 us
# and K_c 1e-6 g/(cm^0.5 us^2) are 1 Pa s, 1e-5 s and 1e4 Pa m^0.5; its
# rate factors r_s and r_p, 1 g/(cm us) each, are viscosities too: 1e5 Pa s.
# The second concrete keeps its normalised strength limit sfmax of 7 while
# its fc of 4.8e-4 g/(cm us^2) is 48 MPa. Two free steel cubes in a
# box of air with a TNT sphere, at rest.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0
2, 0.01, 0.0, 0.0
3, 0.01, 0.01, 0.0
4, 0.0, 0.01, 0.0
5, 0.0, 0.0, 0.01
6, 0.01, 0.0, 0.01
7, 0.01, 0.01, 0.01
8, 0.0, 0.01, 0.01
101, 0.0, 0.0, 0.01
102, 0.01, 0.0, 0.01
103, 0.01, 0.01, 0.01
104, 0.0, 0.01, 0.01
105, 0.0, 0.0, 0.02
106, 0.01, 0.0, 0.02
107, 0.01, 0.01, 0.02
108, 0.0, 0.01, 0.02
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
101, 2, 101, 102, 103, 104, 105, 106, 107, 108
*PART
"lower"
1, 1
*MAT_ELASTIC
"steel"
1, 7800.0, 210.0e9, 0.3
*TABLE
"weld points"
7, 4
1.0, 0.005, 0.005, 0.01
*PARTICLE_DOMAIN
         0         0      1000       0.0       0.0       0.0       0.0       0.0
      -0.5      -0.5      -0.5       1.0       1.0       1.0
         1         1         1         1         1         1
         0       0.0         0
*GEOMETRY_SPHERE
"charge"
1, 0
0.5, 0.5, 0.5, 0.05
*PARTICLE_AIR
"air"
         1
AIR                0
*PARTICLE_HE
"TNT charge"
         2
TNT                1
~CONVERT_FROM_CMGUS
*PART
"upper"
2, 1, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 8, 0.1
*PATH
"bead"
1
0.2, 0.5, 1.0
0.8, 0.5, 1.0
*MAT_MOONEY_RIVLIN
"rubber"
3, 1.1, 2.0e-2
5.0e-6, 1.0e-6, 1.0e-6, 100.0, 2.0e-6, 1000.0
*MAT_CONCRETE
"concrete"
4, 2.3, 1.2e-1
1.6e-1, 2.0e-1, 2.0e-4, 6.0e-3, 0.1, 3, 3.0e-5, 4.0e-4
1.0, 1.0, 0.001, 0.01, 1.0e-5, 10.0, 0.5, 0.0
1.0e-6
*MAT_HJC_CONCRETE
"concrete 2"
5, 2.4, 1.5e-1
0.79, 1.6, 0.61, 0.007, 4.8e-4, 4.0e-5, 1.0e-6, 0.01
7.0, 1.6e-4, 0.001, 8.0e-3, 0.1, 0.04, 1.0, 8.5e-1
-1.71, 2.08
*REDISTRIBUTE_MESH_CARTESIAN
"centre only"
1
6, 1, 0, 0.0, 0.0, 0.0, 0.0, 0
0.5, 0.4, 0.3
*CONNECTOR_SPOT_WELD
"welds"
1
100, 0, 7, 0.1, 0.0, 0.0
0.2, 0.1, 1.0e-2, 1.0e-3, 1.0e-4, 1.0e-4, 1.0e-5, 1.0e-5
*PARTICLE_DETONATION
"centre"
         1
      50.0      50.0      50.0      10.0      10.0
~END_CONVERT
*CONNECTOR_GLUE_LINE
"glued"
1
6, 1, 6, 2, 1, 0.0, 0.001, 0.002
0.0002, 1200.0, 2.0e9, 0.4
*OUTPUT
1.0e-6, 1.0e-7
*TIME
1.0e-6
*END
