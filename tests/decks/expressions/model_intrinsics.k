# One 4 x 2 x 1 brick of part 1 moving at 2 in x: every function asks the
# model one question and is checked against the known answer.
*NODE
1, 0, 0, 0
2, 4, 0, 0
3, 4, 2, 0
4, 0, 2, 0
5, 0, 0, 1
6, 4, 0, 1
7, 4, 2, 1
8, 0, 2, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*INITIAL_VELOCITY
6, 1, 2.0, 0, 0, 0, 0, 0
*FUNCTION
"x"
1
xn(7)
*FUNCTION
"vx"
2
vxn(7)+vn(7)
*FUNCTION
"mass"
3
mpp(1)
*FUNCTION
"momentum"
4
vxp(1)
*FUNCTION
"kinetic"
5
wk
*FUNCTION
"proj"
6
xmaxp(1,2,0,0)
*FUNCTION
"slab"
7
slabx(1,1,0,0)+100*slabx(1,-1,0,0)
*FUNCTION
"slab0"
8
slabx(1,0,0,0)+slaby(1,0,1,0)*1000
*FUNCTION
"smooth"
10
smooth_d(10,0,2e-3)
*FUNCTION
"rnd"
11
rnd
*FUNCTION
"ramp rate"
14
smooth_v(10,0,2e-3)
*GEOMETRY_PART
5, 0
1

*SET_FACE
"closed brick"
4
1, 2, 3, 4
5, 6, 7, 8
1, 2, 6, 5
2, 3, 7, 6
3, 4, 8, 7
4, 1, 5, 8
*FUNCTION
"volume"
15
vol_geo(5)+1000*vol_geo0(5)
*FUNCTION
"rate"
16
dvol_geo(5)+100*vol_fs(1)
*TIME
1e-3
*END
