$ A device is no command file: reading /dev/zero would never end.
*INCLUDE
/dev/zero
*END
