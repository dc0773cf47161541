$ One linear hexahedron (4 mm, steel) with scattered nodal velocities at the
$ time-step factor 1.0: its highest mode is not stable at that step. The
$ motion blows up while the balance stays flat: the kinetic column
$ (1/2 m v(n-1/2) . v(n+1/2)) falls as far below zero as the elastic energy
$ rises. The energy watch ends the run.
*UNIT_SYSTEM
SI
*NODE
1, -0.002, -0.002, -0.002
2, 0.002, -0.002, -0.002
3, -0.002, 0.002, -0.002
4, 0.002, 0.002, -0.002
5, -0.002, -0.002, 0.002
6, 0.002, -0.002, 0.002
7, -0.002, 0.002, 0.002
8, 0.002, 0.002, 0.002
*ELEMENT_LHEX
1, 1, 1, 2, 4, 3, 5, 6, 8, 7
*MAT_ELASTIC
1, 7800, 2.1e+11, 0.3
*PART
1, 1
*INITIAL_VELOCITY
0, 1, -0.352334, -0.698302, 0.301869, 0, 0, 0
0, 0, 0, 0, 0, 0
0, 2, -0.855127, 0.071764, -0.268622, 0, 0, 0
0, 0, 0, 0, 0, 0
0, 3, -0.884002, 0.0148715, -0.925009, 0, 0, 0
0, 0, 0, 0, 0, 0
0, 4, -0.132709, -0.860289, -0.818574, 0, 0, 0
0, 0, 0, 0, 0, 0
0, 5, -0.150962, 0.653704, -0.752396, 0, 0, 0
0, 0, 0, 0, 0, 0
0, 6, -0.553522, 0.254866, 0.895418, 0, 0, 0
0, 0, 0, 0, 0, 0
0, 7, 0.154206, -0.206639, 0.95251, 0, 0, 0
0, 0, 0, 0, 0, 0
0, 8, -0.906835, 0.716937, -0.420781, 0, 0, 0
0, 0, 0, 0, 0, 0
*OUTPUT
2.0e-3, 4.0e-6
*TIME
2.0e-3, 1.0
*END
