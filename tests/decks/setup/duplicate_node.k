$ Node 2 is defined twice.
*NODE
       1             0.0             0.0             0.0
       2             1.0             0.0             0.0
       2             2.0             0.0             0.0
*END
