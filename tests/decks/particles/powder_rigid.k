$ One free powder grain (a 10 cm hexahedron of 1.6 kg) in a box of air that
$ does not touch it, never ignited. Every node is pushed by 1 N along x:
$ the grain translates rigidly at 8 N / 1.6 kg = 5 m/s2. Nodes 1 and 7 are
$ written to node.out.
*UNIT_SYSTEM
SI
*NODE
       1          0.4500          0.4500          0.4500
       2          0.5500          0.4500          0.4500
       3          0.5500          0.5500          0.4500
       4          0.4500          0.5500          0.4500
       5          0.4500          0.4500          0.5500
       6          0.5500          0.4500          0.5500
       7          0.5500          0.5500          0.5500
       8          0.4500          0.5500          0.5500
*ELEMENT_SOLID
       1       1       1       2       3       4       5       6       7       8
*PART
"grain"
         1         1
*MAT_POWDER_BURN
"propellant"
1, 1600, 0, 0, 0, 0, 0
718, 1.25, 3.5e6, 1e-3, 12, 1e6, 1e9
*CURVE
"burn rate"
12
0.0, 1.0
1.0, 1.0
*CURVE
"one newton"
5
0.0, 1.0
1.0, 1.0
*LOAD_FORCE
"push 1"
1
0, 1, 1, 5, 1.0, 0, 0.0, 0.0
*LOAD_FORCE
"push 2"
2
0, 2, 1, 5, 1.0, 0, 0.0, 0.0
*LOAD_FORCE
"push 3"
3
0, 3, 1, 5, 1.0, 0, 0.0, 0.0
*LOAD_FORCE
"push 4"
4
0, 4, 1, 5, 1.0, 0, 0.0, 0.0
*LOAD_FORCE
"push 5"
5
0, 5, 1, 5, 1.0, 0, 0.0, 0.0
*LOAD_FORCE
"push 6"
6
0, 6, 1, 5, 1.0, 0, 0.0, 0.0
*LOAD_FORCE
"push 7"
7
0, 7, 1, 5, 1.0, 0, 0.0, 0.0
*LOAD_FORCE
"push 8"
8
0, 8, 1, 5, 1.0, 0, 0.0, 0.0
*OUTPUT_NODE
0, 1
*OUTPUT_NODE
0, 7
*PARTICLE_DOMAIN
         0         0      2000       0.0       0.0       0.0       0.0       0.0
       0.0       0.0       0.0       1.0       1.0       1.0
         1         1         1         1         1         1
         0       0.0         0
*PARTICLE_AIR
"air"
         1
AIR                0
*POWDER_BURN
        10
*OUTPUT
      2e-4      5e-5
*TIME
      1e-3
*END
