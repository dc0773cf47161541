// Projection of a point onto one boundary face: the local coordinates of the
// foot of the point on the face, the signed distance along the face normal
// and how far the foot lies outside the face. The tie-point set-ups of glue
// surfaces and spot welds attach their points to faces with it.
//
// Local coordinates (3 doubles): triangles (types 1, 3, 5) the area
// coordinates L1, L2, L3 = 1 - L1 - L2; quadrilaterals (types 2, 4, 6)
// xi, eta in [-1, 1] and 0. The signed distance is positive on the side of
// the right-hand normal of corners 1-2-3. The distance outside is 0 for a
// foot on the face, else sqrt(max(|xi| - 1, 0)^2 + max(|eta| - 1, 0)^2) or
// max(0, -L1, -L2, -L3).
//
// A failed projection (no convergence, the foot far off the face, a folded
// or degenerate face) shows only in the outputs: the distance is 1e10 and
// the distance outside 1e10. A triangle whose start lies far off the face
// returns its plane distance with the distance outside 1e10, so a caller
// tests both. Nothing is allocated or reported; the routines keep no state.
#pragma once

#include <cstdint>

inline constexpr double kFaceProjectionFailed = 1e10;

// Coordinates are three doubles per node, addressed by the 1-based node index
// (coords[3 * (n - 1)]); nodes is the face's node list in the order of its
// type (corners first).
void project_point_to_face_quad(const double* coords, const double* point, const std::int32_t* nodes, int type,
                                double* local, double& distance, double& outside);
void project_point_to_face_tri(const double* coords, const double* point, const std::int32_t* nodes, int type,
                               double* local, double& distance, double& outside);

// The global face (1-based) in current coordinates (ip_node_coord).
void project_point_to_face(const double* point, int face, double* local, double& distance, double& outside);
