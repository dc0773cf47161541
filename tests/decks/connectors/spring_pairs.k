# Pairs of free nodes joined by spring connectors; each spring carries 2 kg,
# so each node has 1 kg (m_eff = 0.5 kg). The second node of every pair
# starts at 1 m/s away from the first.
#  7: k = 100 N/m: oscillates with period 2 pi sqrt(m_eff / k) = 0.44429 s
#  8: force from curve 5 (100 N/m, linear): the same period
#  9: k = 100 N/m, tension only: pulls for half a period, then hangs slack
# 10: no stiffness, damping function 6 (10 N per m/s): a pure damper, the
#     separation rate decays as exp(-20 t)
# The springs' stable step is sqrt(1 kg / k) = 0.1 s; the largest step of
# 1 ms resolves the period to 0.1 %.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 1, 0, 0
3, 0, 1, 0
4, 1, 1, 0
5, 0, 2, 0
6, 1, 2, 0
7, 0, 3, 0
8, 1, 3, 0
*CONNECTOR_SPRING
         7         1         2       2.0     100.0       0.0       0.0         0
8, 3, 4, 2.0, fcn(5), 0.0, 0.0, 0
9, 5, 6, 2.0, 100.0, 0.0, 0.0, 1
10, 7, 8, 2.0, 0.0, fcn(6), 0.0, 0
*CURVE
"spring force"
5
-1.0, -100.0
1.0, 100.0
*CURVE
"damper force"
6
-10.0, -100.0
10.0, 100.0
*INITIAL_VELOCITY
0, 2, 1, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0
*INITIAL_VELOCITY
0, 4, 1, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0
*INITIAL_VELOCITY
0, 6, 1, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0
*INITIAL_VELOCITY
0, 8, 1, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0
*OUTPUT
1.0, 0.001
*TIME
0.6, 0.0, 0.0, 0.001
*END
