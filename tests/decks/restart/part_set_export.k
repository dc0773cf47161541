# Restart command file: a part set of its own (the tetrahedron's part 2)
# names the parts whose state the dumps keep; the run continues to 15 us.
*TIME
1.5e-5
*SET_PART
"pulled"
        55
2
*OUTPUT
1e-6, 2.5e-7, 3e-6
0, 0, 7, 55
*END
