# The random-damage deck with another seed.
*PARAMETER_GLOBAL
seed = 2
*INCLUDE
random_damage.k
