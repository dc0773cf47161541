// Wall thickness of thin-walled parts for the features that read it (forming
// runs and the damage criterion that scales its size axes by the
// thickness), and the characteristic size axes of an element.
//
// element_aux_setup does nothing unless the forming
// switch or the thickness flag of the damage set-up is on; mode 1 measures
// the thickness of the parts that need it, any other mode copies each
// element's thickness into the material state ("*MAT_METAL" history variable
// 28, "*MAT_VISCOUS_FOAM" 18).
#pragma once

// The element thickness state of the initial-state phase: mode 1 before,
// mode 2 after the material states.
void element_aux_setup(int mode);

// Measures the current wall thickness of every part whose material has the
// thickness-needing damage criterion (parameter 80 = 14), or of every part in
// a forming run, and stores one value per solid element of those parts
// (1e20 for a part without a surface to measure).
void compute_part_wall_thickness();

// Whether the ray through x along the unit vector n meets the triangle
// (p1, p2, p3) projected on the plane through x normal to n: hit becomes 1
// when every barycentric coordinate lies within 1 % outside the triangle (it
// is left as it was otherwise); b1, b2, b3 receive the coordinates.
void point_in_projected_triangle(const double* p1, const double* p2, const double* p3, const double* x,
                                 const double* n, int& hit, double& b1, double& b2, double& b3);

// Characteristic axes of the element: nine values, column by column, each
// column a direction times a length (longest, middle, shortest for
// hexahedra; height and two in-plane axes for prisms; the regular
// tetrahedron's edge times the identity), scaled by the type's size factor.
void element_size_axes(int e, int type, double* axes);
