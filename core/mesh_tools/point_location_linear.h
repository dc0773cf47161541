// Whether a point lies inside one linear solid element (tetrahedron type 1,
// hexahedron type 2, prism type 7), from the element's corner coordinates
// alone: the point's natural coordinates come from the damped fixed-point
// iteration of the element point location (corner_global_to_local, at most
// 200 steps), and the element boundary counts as inside within 1e-6. Any other type, and a degenerate element, is outside.
#pragma once

// corners: (x, y, z) triples in element node order (4, 8 or 6 of them).
int point_in_linear_element(int type, const double* corners, const double* point);
