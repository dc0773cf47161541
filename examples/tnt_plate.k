# A 1 kg TNT charge loading a steel plate: the impulse
# ====================================================
#
# A sphere of 1 kg of TNT (radius 52.7 mm at 1630 kg/m^3) is detonated at
# its centre, the origin, in free air. A free steel plate, 0.5 x 0.5 m and
# 20 mm thick (10 x 10 x 2 linear hexahedra), lies 0.25 m above the charge
# centre, parallel to the x-y plane. The gas is modelled by 20,000 blast
# particles ("*PARTICLE_DOMAIN", air and explosive in one box of 1 m with
# open faces: gas that leaves the box is gone, as in free air); the
# particles bounce off the plate's faces and push it up.
#
# Expected answer (impulse estimate)
# The detonation products carry a radial momentum of about
# sqrt(2 M E) = sqrt(2 x 1 kg x 4.29 MJ) = 2929 Ns, M the charge mass and E
# its chemical energy (both in the "[ PARTICLE SUB-DOMAINS ]" table of
# quentar.info). The share that meets the plate face-on is the integral of
# cos(theta) over the solid angle of the plate, divided by 4 pi: 1.741 sr /
# 4 pi = 0.139 for a square of half-width 0.25 m at 0.25 m (one face of a
# cube around the charge). A gas that stops on the plate gives it
#   I = 0.139 x 2929 Ns = 406 Ns,
# a gas that bounces back elastically twice that. The run gives 438 Ns
# (the air between charge and plate adds a little): the plate of
# 39.25 kg leaves at I / m = 11.1 m/s. The impulse is complete after about
# 0.5 ms.
#
# What to look at (in the folder where the run started)
# - particle_contact.out: "Total impulse in Z-direction" of part 1 (the
#   plate) rises to about 438 Ns; "Impulse in Z-direction from air" and
#   "Impulse in Z-direction from HE" split it (about 94 and 344 Ns). Plot it:
#   python3 scripts/plot_history.py particle_contact.out
#     -c "Total impulse in Z-direction" -i 1 -o impulse.png
# - part.out: "Momentum in Z-direction" of part 1 equals that impulse, and
#   "Velocity in Z-direction" ends near 11.1 m/s.
# - energy.out: the chemical energy of the charge starts as the internal
#   energy of the particles ("Discrete particle - internal energy"), turns
#   into their kinetic energy and leaves through the open faces
#   ("Discrete particle - energy flux across boundary"); the plate takes
#   some 2.6 kJ. The "Energy balance" column stays at 4.586 MJ (within
#   0.1 %).
# - particle_domain.out: particle counts and energies of the gas.
#
# Layout: node (i, j, k) of the plate has the id 400 k + 20 j + i
# (i, j = 1 .. 11 along x and y, k = 0 .. 2 through the thickness), so the
# elements of each layer are one ~repeat line. Change nx (elements along
# each side of the plate), b (their size), t (layer thickness) and h (the
# height of the plate's lower face) below; keep nx + 1 below 20.
*UNIT_SYSTEM
SI
*PARAMETER
nx = 10
b = 0.05
t = 0.01
h = 0.25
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
*MAT_ELASTIC
"steel"
1, 7850.0, 2.1e11, 0.3
# Line 1: the structure the gas meets (entity type 6 = part, id 1), the
# number of particles of the whole domain, further settings 0 (the
# defaults: no friction, the default penalty stiffness, no impulse
# smoothing; quentar.info lists them under "[ PARTICLE DOMAIN ]"); line 2:
# the box (x0, y0, z0, x1, y1, z1); line 3: its faces x0, y0, z0, x1, y1,
# z1 (1 reflects the gas, 0 lets it leave); line 4: defaults.
*PARTICLE_DOMAIN
         6         1     20000       0.0       0.0       0.0       0.0       0.0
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
      6e-4
*END
