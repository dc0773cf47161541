$ Two powder grains in a closed box of air. Grain 1 is two hexahedra that
$ share a face (x 0.25 .. 0.35), grain 2 one hexahedron (x 0.675 .. 0.725);
$ both 5 cm high and deep around y = z = 0.5. A sphere at the centre
$ ignites both; they burn at 2 m/s and release their mass as gas. Nodes
$ 13 and 20, opposite corners of grain 2, are written to node.out.
*UNIT_SYSTEM
SI
*NODE
       1          0.2500          0.4750          0.4750
       2          0.2500          0.4750          0.5250
       3          0.2500          0.5250          0.4750
       4          0.2500          0.5250          0.5250
       5          0.3000          0.4750          0.4750
       6          0.3000          0.4750          0.5250
       7          0.3000          0.5250          0.4750
       8          0.3000          0.5250          0.5250
       9          0.3500          0.4750          0.4750
      10          0.3500          0.4750          0.5250
      11          0.3500          0.5250          0.4750
      12          0.3500          0.5250          0.5250
      13          0.6750          0.4750          0.4750
      14          0.6750          0.4750          0.5250
      15          0.6750          0.5250          0.4750
      16          0.6750          0.5250          0.5250
      17          0.7250          0.4750          0.4750
      18          0.7250          0.4750          0.5250
      19          0.7250          0.5250          0.4750
      20          0.7250          0.5250          0.5250
*ELEMENT_SOLID
       1       1       1       5       7       3       2       6       8       4
       2       1       5       9      11       7       6      10      12       8
       3       1      13      17      19      15      14      18      20      16
*PART
"grains"
         1         1
*MAT_POWDER_BURN
"propellant"
1, 1600, 0, 0, 0, 0, 0
718, 1.25, 3.5e6, 1e-3, 12, 293, 1e5
*CURVE
"burn rate"
12
0.0, 2.0
1.0, 2.0
*OUTPUT_NODE
0, 13
*OUTPUT_NODE
0, 20
*PARTICLE_DOMAIN
         6         1      5000       0.0       0.0       0.0       0.0       0.0
       0.0       0.0       0.0       1.0       1.0       1.0
         1         1         1         1         1         1
         0       0.0         0
*PARTICLE_AIR
"air"
         1
AIR                0
*POWDER_BURN
       301
       0.5       0.5       0.5       0.3    2000.0
*OUTPUT
      2e-4      5e-5
*TIME
      1e-3
*END
