# *MAT_POWDER_BURN as a user gives it: its report shows the burn
# parameters and the user ID of its required burn-rate curve (12).
*MAT_POWDER_BURN
"powder"
1, 1600, 0, 0, 0, 0, 0
718, 1.25, 3.5e6, 1e-3, 12, 293, 1e5
*CURVE
"burn rate"
12
0.0, 0.0
1e8, 1.0
*TIME
1e-6
*END
