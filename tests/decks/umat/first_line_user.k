$ The pulled cube of pull_cube.k with the test library's elastic model
$ under number 5, read inside a transformation block that shifts material
$ IDs by 100: the material's ID and the part's reference to it move
$ together, while the constants after Poisson's ratio (4, 5 and 6) reach the
$ library as given; it fails the element when they differ from c1 to c3.
*TRANSFORM
"shifted"
0.0, 0.0, 0.0, 0, 0, 0, 100, 0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0
*INCLUDE
pull_cube.k
*MAT_USER_5
"steel"
1, 7850.0, 2.1e11, 0.3, 4.0, 5.0, 6.0
4.0, 5.0, 6.0
*TRANSFORM_END
0
*END
