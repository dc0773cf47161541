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

// The two members of the mesh cut: the face moves along directions instead
// of its own normal, P = sum N_i (x_i + r d_i), and the face shape values at
// the result are returned too. `directions` holds one 3-vector per node,
// indexed like the coordinates. face_distance is the distance between the
// point and the unmoved face point sum N_i x_i at the result.
//
// Triangle: every node moves along its own direction; start on the corner
// plane as project_point_to_face_tri; a start far off the face returns the
// plane distance at once (face_distance and shape values untouched but
// cleared); convergence as the standard member, the 100th step a failure.
// Failure: distance 1e10 (face_distance 1e10 for a folded moved face or no
// convergence, untouched for a foot off the bounds). shape: 10 values.
void project_point_along_directions_tri(const double* coords, const double* point, const double* directions,
                                        const std::int32_t* nodes, int type, double* local, double& distance,
                                        double* shape, double& face_distance);
// Quadrilateral: mode 1 moves every node along `direction`, mode 0 each
// along its own direction. local and distance are in/out: the iteration
// starts from the caller's values and makes exactly 50 Newton steps (steps
// of the local coordinates limited to 0.5), then returns the last iterate.
// A local coordinate beyond +-2.5, or (mode 0) a folded moved face, fails:
// distance and face_distance 1e10. shape: 16 values.
void project_point_along_directions_quad(const double* coords, const double* point, const double* directions,
                                         const double* direction, const std::int32_t* nodes, int type,
                                         double* local, double& distance, double* shape, int mode,
                                         double& face_distance);

// The global face (1-based) in current coordinates (ip_node_coord).
void project_point_to_face(const double* point, int face, double* local, double& distance, double& outside);
