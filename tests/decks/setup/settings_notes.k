$ No *TIME, two *VELOCITY_CAP commands: defaults and a table of zeros.
*VELOCITY_CAP
     100.0     200.0
*VELOCITY_CAP
     300.0
*END
