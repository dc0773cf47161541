# A free steel plate of 10 x 1 x 1 linear hexahedra (20 x 2 x 1 mm, two
# parts of 10 mm) bent by its initial velocity: vz = 100 |x - 10 mm| - 0.5
# m/s (the two halves turn the opposite way about the middle, no momentum).
# After 20 us the plate is bent and vibrating; the springback phase stops it,
# takes kinetic energy out whenever it falls (a sample every 5 us) until the
# largest displacement change since the phase start has settled (tolerance
# 1e-5): the plate comes to rest in its sprung-back shape and the phase ends
# the run.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 0.002, 0, 0
3, 0.004, 0, 0
4, 0.006, 0, 0
5, 0.008, 0, 0
6, 0.01, 0, 0
7, 0.012, 0, 0
8, 0.014, 0, 0
9, 0.016, 0, 0
10, 0.018, 0, 0
11, 0.02, 0, 0
12, 0, 0.002, 0
13, 0.002, 0.002, 0
14, 0.004, 0.002, 0
15, 0.006, 0.002, 0
16, 0.008, 0.002, 0
17, 0.01, 0.002, 0
18, 0.012, 0.002, 0
19, 0.014, 0.002, 0
20, 0.016, 0.002, 0
21, 0.018, 0.002, 0
22, 0.02, 0.002, 0
23, 0, 0, 0.001
24, 0.002, 0, 0.001
25, 0.004, 0, 0.001
26, 0.006, 0, 0.001
27, 0.008, 0, 0.001
28, 0.01, 0, 0.001
29, 0.012, 0, 0.001
30, 0.014, 0, 0.001
31, 0.016, 0, 0.001
32, 0.018, 0, 0.001
33, 0.02, 0, 0.001
34, 0, 0.002, 0.001
35, 0.002, 0.002, 0.001
36, 0.004, 0.002, 0.001
37, 0.006, 0.002, 0.001
38, 0.008, 0.002, 0.001
39, 0.01, 0.002, 0.001
40, 0.012, 0.002, 0.001
41, 0.014, 0.002, 0.001
42, 0.016, 0.002, 0.001
43, 0.018, 0.002, 0.001
44, 0.02, 0.002, 0.001
*ELEMENT_SOLID
1, 1, 1, 2, 13, 12, 23, 24, 35, 34
2, 1, 2, 3, 14, 13, 24, 25, 36, 35
3, 1, 3, 4, 15, 14, 25, 26, 37, 36
4, 1, 4, 5, 16, 15, 26, 27, 38, 37
5, 1, 5, 6, 17, 16, 27, 28, 39, 38
6, 2, 6, 7, 18, 17, 28, 29, 40, 39
7, 2, 7, 8, 19, 18, 29, 30, 41, 40
8, 2, 8, 9, 20, 19, 30, 31, 42, 41
9, 2, 9, 10, 21, 20, 31, 32, 43, 42
10, 2, 10, 11, 22, 21, 32, 33, 44, 43
*PART
"left half"
1, 1
*PART
"right half"
2, 1
*MAT_ELASTIC
"steel"
         1    7850.0    2.1e11       0.3
*INITIAL_VELOCITY
6, 1, 0, 0, -0.5, 0, 100, 0
0.01, 0, 0, 0, 0, 0
*INITIAL_VELOCITY
6, 2, 0, 0, -0.5, 0, -100, 0
0.01, 0, 0, 0, 0, 0
*SPRINGBACK
 1.000e-05 5.000e-06
*OUTPUT
1.0, 5e-6
*TIME
2e-5
*END
