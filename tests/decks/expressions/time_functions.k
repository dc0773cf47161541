# Functions of time written at every output time: they must see the time
# and the time step of the run. One free hexahedron of 10 mm steel.
*NODE
1, 0, 0, 0
2, 0.01, 0, 0
3, 0.01, 0.01, 0
4, 0, 0.01, 0
5, 0, 0, 0.01
6, 0.01, 0, 0.01
7, 0.01, 0.01, 0.01
8, 0, 0.01, 0.01
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*FUNCTION
"linear"
1
1+t*1000
*FUNCTION
"time step"
2
dt
*FUNCTION
"sine"
3
sinr(t*1e5)
*TIME
1e-5
*END
