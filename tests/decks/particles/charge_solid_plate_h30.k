$ The plate of charge_shell_plate_h30.k as a rigid solid of its size and
$ mass: 5 mm thick (10 x 10 x 2 hexahedra) at 31,400 kg/m^3, its lower
$ face 0.30 m above 1 kg of TNT, 10,000 particles, 0.4 ms. Node (i, j, k)
$ has the id 400 k + 20 j + i.
*UNIT_SYSTEM
SI
*PARAMETER
nx = 10
b = 0.05
t = 0.0025
h = 0.30
*NODE
~repeat 3
~repeat %nx+1
~repeat %nx+1
[400*(r1-1)+20*r2+r3], [%b*(r3-1)-%nx*%b/2], [%b*(r2-1)-%nx*%b/2], [%h+%t*(r1-1)]
~end_repeat
~end_repeat
~end_repeat
# Lower layer (k = 0 to 1), then upper layer (k = 1 to 2): element id,
# part, four nodes of the lower face, four of the upper face.
*ELEMENT_SOLID
~repeat %nx
~repeat %nx
[20*r1+r2], 1, [20*r1+r2], [20*r1+r2+1], [20*r1+r2+21], [20*r1+r2+20], [20*r1+r2+400], [20*r1+r2+401], [20*r1+r2+421], [20*r1+r2+420]
~end_repeat
~end_repeat
~repeat %nx
~repeat %nx
[20*r1+r2+400], 1, [20*r1+r2+400], [20*r1+r2+401], [20*r1+r2+421], [20*r1+r2+420], [20*r1+r2+800], [20*r1+r2+801], [20*r1+r2+821], [20*r1+r2+820]
~end_repeat
~end_repeat
*PART
"plate"
1, 1
# id, density [kg/m^3], Young's modulus [Pa], Poisson's ratio
*MAT_RIGID
"rigid plate"
1, 31400, 210e9, 0.3
# Line 1: the structure the gas meets (entity type 6 = part, id 1), the
# number of particles of the whole domain, further settings 0 (the
# defaults: no friction, the default penalty stiffness, no impulse
# smoothing; quentar.info lists them under "[ PARTICLE DOMAIN ]"); line 2:
# the box (x0, y0, z0, x1, y1, z1); line 3: its faces x0, y0, z0, x1, y1,
# z1 (1 reflects the gas, 0 lets it leave); line 4: defaults.
*PARTICLE_DOMAIN
         6         1     10000       0.0       0.0       0.0       0.0       0.0
      -0.5      -0.5      -0.5       0.5       0.5       0.5
         0         0         0         0         0         0
         0       0.0         0
# Air fills the box (geometry 0: everywhere outside the other sub-domains).
*PARTICLE_AIR
"air"
         1
AIR                0
# The charge: built-in TNT inside geometry 1.
*PARTICLE_HE
"charge"
         2
TNT                1
# id and coordinate system; centre x, y, z and radius [m]
*GEOMETRY_SPHERE
"charge"
         1         0
       0.0       0.0       0.0    0.0527       0.0
       0.0
# The detonation starts at the charge centre at time 0.
*PARTICLE_DETONATION
"centre"
         1         0
       0.0       0.0       0.0       0.0       0.0       0.0         0
# result interval, history (ASCII) interval [s]
*OUTPUT
      2e-4      1e-5
*TIME
      4e-4
*END
