# Two rebar lines meet end to end: line A (part 2, bars 1-2 over nodes
# 1-2-3) runs from x = 0 to 1 m, line B (part 3, bars 3-4 over nodes 4-5-6)
# from x = 1 to 2 m at y = z = 0.5 m; nodes 3 and 4 coincide. Bars of
# 20 mm steel (A = 0.785398 d^2 = 3.14159e-4 m2, 7850 kg/m3), 0.5 m long:
# 1.23307 kg each, half on each end node. "*MERGE_DUPLICATED_NODES" part 2
# into part 3 (tolerance 1 mm) replaces node 3 by node 4 in bar 2 and moves
# node 3's mass to node 4: node 4 carries 1.23307 kg. A 10 N force along z
# on node 4 for 1 ms moves it by F t^2 / (2 m) = 4.0549e-6 m (twice that
# without the merge). A steel cube far from the bars (part 1) is held.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.5, 0.5
2, 0.5, 0.5, 0.5
3, 1.0, 0.5, 0.5
4, 1.0, 0.5, 0.5
5, 1.5, 0.5, 0.5
6, 2.0, 0.5, 0.5
11, 5.0, 0.0, 0.0
12, 5.1, 0.0, 0.0
13, 5.1, 0.1, 0.0
14, 5.0, 0.1, 0.0
15, 5.0, 0.0, 0.1
16, 5.1, 0.0, 0.1
17, 5.1, 0.1, 0.1
18, 5.0, 0.1, 0.1
*ELEMENT_SOLID
1, 1, 11, 12, 13, 14, 15, 16, 17, 18
*ELEMENT_REBAR
1, 2, 1, 2
2, 2, 2, 3
3, 3, 4, 5
4, 3, 5, 6
*PART
"block"
1, 1
*PART
"line A"
2, 2, 0, 0.02
*PART
"line B"
3, 2, 0, 0.02
*MAT_ELASTIC
"steel"
1, 7850, 2e11, 0.3
*MAT_REBAR
"bar steel"
2, 7850, 2e11, 0, 0, 0, 0, 0
8, 0, 0, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0, 0, 0
*MERGE_DUPLICATED_NODES
"lines"
6, 2, 6, 3, 0.001
*SET_NODE
"block base"
7
11, 12, 13, 14
*BC_MOTION
"held"
1
1, 7, 7, 0, 0, 0, 0.0, 0.0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*LOAD_FORCE
"push"
21
0, 4, 3, 5, 1.0, 0, 0.0, 0.0
*CURVE
"ten newton"
5
0.0, 10.0
1.0, 10.0
*OUTPUT_NODE
0, 4
*CURVE
"bar yield stress"
8
0.0, 5e8
1.0, 6e8
*OUTPUT
1e-4, 1e-5
*TIME
1e-3
*END
