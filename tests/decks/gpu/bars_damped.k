# Stiffness damping of every bar, relaxing with time constant 1 us, and a
# purely viscous one on part 2 (tau 0).
*LOAD_DAMPING
"relaxing stiffness damping of the bars"
       100         0         0    2.0e+3    1.0e-6
*LOAD_DAMPING
"viscous stiffness damping of part 2"
         6         2         0    1.0e+3       0.0
*END
