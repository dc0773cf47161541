# Restart command file: the run continues to 15 us, then a springback phase
# (tolerance 0.01, a sample every 0.25 us) brings the two parts to rest.
*TIME
1.5e-5
*SPRINGBACK
      0.01    2.5e-7
*END
