# Restart command file: the run continues to 15 us.
*TIME
1.5e-5
*END
