// Geometry helpers of the sensors: how far natural coordinates lie outside
// their element, the intersection of a line with a face, and the
// closest-point projection of a point onto a face.
#pragma once

// Zero or negative exactly when the natural coordinates lie in the element,
// growing with the distance outside it (solid types 1-9).
double natural_inside_measure(int type, const double* natural);

// Intersection of the line through the origin along the unit direction with
// the face's flat corner triangles (1, 2, 3), then (3, 4, 1); the hit point
// lies on the curved face at the natural coordinates of the hit. False when
// the line misses.
bool ray_face_hit(int face, const double* origin, const double* direction, double* natural, double* hit);

// Closest-point projection of the point onto a face: natural coordinates,
// signed distance along the face normal (1e10 when the search fails) and the
// outside measure (0 inside the face, 1e10 when the search fails).
void project_point_on_quad_face(int face, const double* point, double* natural, double& distance, double& outside);
void project_point_on_tri_face(int face, const double* point, double* natural, double& distance, double& outside);
