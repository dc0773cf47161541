*TIME
      0.01      -0.5
*END
