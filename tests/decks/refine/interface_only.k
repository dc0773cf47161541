# One 0.1 m cube with a self-contact and a "*REFINE_INTERFACE" line naming its
# bottom face: the contact has the five other faces. A line naming nodes
# that form no face of the model is passed over.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 0
2, 0, 0.1, 0, 0
3, 0, 0.1, 0.1, 0
4, 0, 0, 0.1, 0
5, 0.1, 0, 0, 0
6, 0.1, 0.1, 0, 0
7, 0.1, 0.1, 0.1, 0
8, 0.1, 0, 0.1, 0
*ELEMENT_SOLID
1, 1, 1, 5, 6, 2, 4, 8, 7, 3
*PART
"cube"
1, 1
*MAT_ELASTIC
"soft"
         1    1000.0     1.0e8       0.3
*REFINE_INTERFACE
         1         5         8         4
         1         2         3         6
*CONTACT
"self"
        12
         6         1         6         1       0.0
*TIME
1e-9
*END
