# Bond-slip pull-out: a fixed elastic block (0.2 x 0.1 x 0.1 m, two
# linear hexahedra) holds three rebar nodes of a bar line (d = 10 mm) at
# x = 0.05, 0.1 and 0.15 m; the line leaves the block to a free node at
# x = 0.3 m, which is pulled along x at 0.1 m/s after a ramp. The bond
# strength is 1 MPa, so the embedded nodes slide and the pull force
# levels off at the bond strength times their bond area.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0, 0, 7
2, 0.1, 0, 0, 7
3, 0.2, 0, 0, 7
4, 0.0, 0.1, 0, 7
5, 0.1, 0.1, 0, 7
6, 0.2, 0.1, 0, 7
7, 0.0, 0, 0.1, 7
8, 0.1, 0, 0.1, 7
9, 0.2, 0, 0.1, 7
10, 0.0, 0.1, 0.1, 7
11, 0.1, 0.1, 0.1, 7
12, 0.2, 0.1, 0.1, 7
101, 0.05, 0.05, 0.05
102, 0.1, 0.05, 0.05
103, 0.15, 0.05, 0.05
104, 0.3, 0.05, 0.05
*ELEMENT_SOLID
1, 1, 1, 2, 5, 4, 7, 8, 11, 10
2, 1, 2, 3, 6, 5, 8, 9, 12, 11
*ELEMENT_REBAR
      11       2     101     102
      12       2     102     103
      13       2     103     104
*PART
"concrete"
1, 1
*PART
"bar"
2, 2, 0, 0.01
*MAT_ELASTIC
"concrete"
1, 2400.0, 30e9, 0.2
*MAT_REBAR
"bonded steel"
2, 7850.0, 200e9
3, 0.0, 0.0, 0.0, 1e6
*CURVE
"yield"
3
0.0, 500e6
1.0, 600e6
*CURVE
"pull velocity"
1
0.0, 0.0
1e-3, 0.1
1.0, 0.1
*SET_NODE
"pulled end"
2
104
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
*OUTPUT_SENSOR
"entry node"
1, -8, 0.15, 0.05, 0.05
*OUTPUT
1.0, 1e-4
*TIME
1e-02
*END
