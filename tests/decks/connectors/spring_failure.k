# A spring of 100 N/m between two free nodes (1 kg each) that separate at
# 1 m/s breaks when its force passes the failure force of 0.5 N (at an
# elongation of 5 mm, after about 5 ms); afterwards its rows are zero and
# the nodes fly apart. Spring 12 in compression has a failure force of
# 0.5 N too, which a compressive force never reaches. A restart dump is
# written at 20 ms. The springs' stable step is sqrt(1 kg / k) = 0.1 s; the
# largest step of 1 ms resolves the failure at 6 ms.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 1, 0, 0
3, 0, 1, 0
4, 1, 1, 0
*CONNECTOR_SPRING
11, 1, 2, 2.0, 100.0, 0.0, 0.5, 0
12, 3, 4, 2.0, 100.0, 0.0, 0.5, 0
*INITIAL_VELOCITY
0, 2, 1, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0
*INITIAL_VELOCITY
0, 4, -1, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0
*OUTPUT_NODE
0, 2
*OUTPUT
1.0, 0.001, 0.02
*TIME
0.05, 0.0, 0.0, 0.001
*END
