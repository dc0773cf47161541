// Face shadowing: which faces of a list can be seen from a viewpoint.
//
// A face is hidden when it is turned away from the viewpoint or when the ray
// from the viewpoint to its centre crosses another listed face (or, with
// reflection on, the mirror image of one) nearer to the viewpoint. The faces
// are binned into 100 x 100 cells of view angles around an axis, and a face
// is tested only against the faces entered in the cell of its centre.
#pragma once

#include <cstdint>

// faces[0 .. n-1]: positive face indices on entry; hidden faces come back
// negated. csys != 0 replaces the viewpoint by that system's origin. With
// reflect == 1 the viewpoint and the faces are mirrored in the plane through
// plane_point normal to direction; otherwise direction is the grid axis (a
// zero vector: from the viewpoint toward the faces). direction is normalised
// in place. grazing: faces turned away by less than this cosine are judged
// from just in front of their plane. nearest: the shortest distance to a
// visible face centre (1e20 when none).
void shadow_faces(int csys, double* viewpoint, std::int32_t* faces, int n, double& nearest, int reflect,
                  const double* plane_point, double* direction, double grazing);

// Sets hit to 1 when the line through x along the unit direction d passes
// through triangle abc (barycentric tolerance 0.001); never clears it.
void ray_crosses_triangle(const double* a, const double* b, const double* c, const double* x, const double* d,
                          int& hit);
