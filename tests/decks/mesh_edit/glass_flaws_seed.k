# The flawed glass cube of glass_flaws.k with another seed.
*PARAMETER_GLOBAL
seed = 2
*INCLUDE
glass_flaws.k
