$ The pulled bar with its material taken from the material library: the
$ card "test steel" comes in mm-tonne-s units and is converted to SI.
*INCLUDE
pull_cube.k
*MAT_LIBRARY
"test steel", 1
*END
