# SPH dam break: the surge front against the experiment
# =====================================================
#
# A water column a = 0.2 m wide and 2a = 0.4 m high stands against the back
# wall x = 0 of a channel 1 m long and collapses under gravity at time 0.
# The water is 400 SPH particles 0.02 m apart (10 x 2 x 20) in a slab
# 0.04 m thick between two side walls (a thin slice of the wide channel of
# the experiment), Classic SPH formulation with the default artificial
# viscosity (alpha = beta = 0.5); its bulk modulus gives a sound
# speed of 10 sqrt(2 g a), fast enough for the water to be nearly
# incompressible at the 20 m/s step it allows.
#
# Expected answer (against the experiment)
# The front runs along the floor. In the non-dimensional time
# T = t sqrt(2 g / a) the classic collapse experiments of a column of
# height 2a (Martin and Moyce, 1952) put it at
#
#   x / a          1.5          2.0          2.5          3.0
#   experiment T   1.15 - 1.24  1.66 - 1.72  2.16 - 2.20  2.55 - 2.72
#   this deck T    1.16         1.67         2.11         2.51
#
# The model front stays inside the experiment's band up to x = 2a and
# runs 2 % ahead of it beyond (a frictionless floor, a column released at
# once where the experiment lifted a gate); it is never ahead of the
# shallow-water front T = (x / a - 1) / 2. Times in seconds are T / 9.905.
# A smaller artificial viscosity (alpha, the fourth real of the part line
# of "*SPH") makes the front faster: 0.1 puts it 5 to 13 % ahead.
#
# What to look at (in the folder where the run started)
# - sph_sensor_flow.out: sensors 1 to 4 count the mass that has passed the
#   planes x = 1.5a, 2a, 2.5a and 3a ("Flow"); the first row of a sensor
#   with a non-zero flow is the arrival of the front there (0.117, 0.168,
#   0.213 and 0.253 s). Plot the four sensors:
#   python3 scripts/plot_history.py sph_sensor_flow.out -c Flow -o flow.png
# - energy.out: gravity does work ("External - mechanical work", 4.0 J at
#   the end) that becomes kinetic energy and heat of the artificial
#   viscosity ("SPH - artificial viscosity energy"); the "Energy balance"
#   column stays within 0.1 % of that work.
# - part.out: the "Physical mass" of part 1 stays 3.2 kg (400 x 0.008 kg).
# - sph.info: the SPH set-up and timing report.
*UNIT_SYSTEM
SI
*PART
"water"
1, 1
# id, density [kg/m^3], bulk modulus [Pa] (the sound speed is
# sqrt(K / rho) = 19.8 m/s = 10 sqrt(2 g a)), viscosity 0, pressure
# cut-off -100 Pa (the water takes a little tension), a field not used (0),
# equation-of-state ID 0 (none); the second line: artificial shear
# stiffness 0.
*MAT_FLUID
"water"
1, 1000, 3.92e5, 0, -100, 0, 0
0
# Geometry 1, the water column: x0, y0, z0, x1, y1, z1 [m].
*GEOMETRY_BOX
"water column"
1, 0
0.0, 0.0, 0.0, 0.2, 0.04, 0.4
# Line 1: no structure in contact with the particles (0, 0), four contact
# settings 0, formulation 1 (Classic SPH). Then one line per SPH part:
# part 1 fills geometry 1 with particles 0.02 m apart (further reals:
# spacings along y and z, alpha, beta, shifting; 0 takes the defaults).
*SPH
0, 0, 0.0, 0.0, 0.0, 0.0, 1
1, 1, 0.02
# The tank: x0, y0, z0, x1, y1, z1 [m], then one flag per face x0, y0,
# z0, x1, y1, z1 (1: a wall the particles cannot cross, 0: open). The
# second line is needed: without it the tank has no walls.
*SPH_DOMAIN
0.0, 0.0, 0.0, 1.0, 0.04, 0.0
1, 1, 1, 1, 1, 0
# Gravity along -z (direction 3) of the size of curve 1.
*LOAD_GRAVITY
"earth"
3, 1, 0, 0
*CURVE
"g"
1
0.0, 9.81
10.0, 9.81
# id, a point of the plane, radius of the disc, normal: a particle is
# counted once when it crosses the disc against its normal (here, moving
# along +x past x = 0.3, 0.4, 0.5, 0.6 m).
*SPH_SENSOR_FLOW
1, 0.3, 0.02, 0.0, 1.0, -1.0, 0.0, 0.0
*SPH_SENSOR_FLOW
2, 0.4, 0.02, 0.0, 1.0, -1.0, 0.0, 0.0
*SPH_SENSOR_FLOW
3, 0.5, 0.02, 0.0, 1.0, -1.0, 0.0, 0.0
*SPH_SENSOR_FLOW
4, 0.6, 0.02, 0.0, 1.0, -1.0, 0.0, 0.0
# result interval, history (ASCII) interval [s]
*OUTPUT
0.05, 0.001
*TIME
0.28
*END
