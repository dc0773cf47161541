# A steel wedge (45 degree deadrise, 0.2 m wide, 0.1 m high, one prism in
# the collapsed-hexahedron form) enters a pool of water at 2 m/s. The pool
# (0.4 x 0.1 x 0.2 m, 512 SPH particles 0.025 m apart) is held by walls of
# "*SPH_DOMAIN" on its sides and bottom; the wedge is the SPH contact
# entity. No gravity: the water's push in sph_contact.out slows the wedge
# by its impulse.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.205
2, 0.1, 0.0, 0.305
3, -0.1, 0.0, 0.305
5, 0.0, 0.1, 0.205
6, 0.1, 0.1, 0.305
7, -0.1, 0.1, 0.305
*ELEMENT_SOLID
1, 1, 1, 2, 6, 5, 3, 3, 7, 7
*PART
"wedge"
1, 1
*MAT_ELASTIC
1, 7850, 2.1e11, 0.3
*PART
"water"
2, 2
*MAT_FLUID
"water"
2, 1000, 4e5, 0, 0, 0, 0
0
*GEOMETRY_BOX
"pool"
1, 0
-0.2, 0.0, 0.0, 0.2, 0.1, 0.2
*SPH
6, 1, 0.0, 0.0, 0.0, 0.0, 1
2, 1, 0.025
*SPH_DOMAIN
-0.2, 0.0, 0.0, 0.2, 0.1, 0.0
1, 1, 1, 1, 1, 0
*INITIAL_VELOCITY
6, 1, 0, 0, -2, 0, 0, 0
0, 0, 0, 0, 0, 0
*OUTPUT
0.01, 1e-6
*TIME
0.035
*END
