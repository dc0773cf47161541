// Small geometric routines of contact handling that keep no state: triangle
// normals, contact-face look-up, convex-edge flags, face curvature, edge
// angles, the decay of kept penetration offsets, the split of a face into
// contact triangles and edge interpolation weights. Node, face and edge
// numbers are 1-based.
#pragma once

#include <cstdint>

// normal = unit((x1 - x3) x (x2 - x3)) of the triangle of three nodes; area
// (also returned) = half the length of that cross product.
double triangle_normal_area(const double* coord, const std::int32_t* corners, double* normal, double& area);

// The first contact face (1..contact_run_state.face_count) whose three
// corners (ip_csup_conn) are all among a, b, c; 0 when there is none.
int find_contact_face(int a, int b, int c);

// For each of the face_count faces with active = 1: flag k = 1 when the side
// opposite corner k is convex (the node normals of its two corners lean
// away from the face centroid by more than 0.2), else 0. Inactive faces keep
// their flags. node_normal: three doubles per node.
void contact_face_edge_flags(const std::int32_t* corners, std::int32_t* flags, const std::int32_t* active,
                             const double* coord, const double* node_normal, int face_count);

// 1.5 x the largest distance, along the triangle's unit normal, between the
// curved global face f and the flat contact triangle j at the midpoints of
// its sides; 0 for flat face types 1 and 2. parloc: ip_csup_parloc (six
// local coordinates per contact face).
double contact_face_curvature(int j, int f, const std::int32_t* corners, double* normal, const float* parloc,
                              double& result, const double* coord);

// Per edge e (1..edge_count): the angle in degrees between the most
// different pair of the usable faces (use != 0) listed for it in
// faces(ptr(e)) .. faces(ptr(e + 1) - 1); the absolute cosine counts, so
// opposite faces give 0. normal: three doubles per face.
void edge_angles(const std::int32_t* ptr, const std::int32_t* faces, const std::int32_t* use, const double* normal,
                 double* angle, int edge_count);

// The nodal penetration history shifts (pair(2) = pair(1), pair(1) = 0 per
// node), and the kept offsets of the contact points of every active face
// whose first bound is not positive decay by 0.999.
void shift_and_decay_offsets(float* offsets, const std::int32_t* ptr, float* pair, const float* bound,
                             const std::int32_t* active, int node_count, int face_count);

// Contact triangles of one global face: node triplets in tri (three per
// triangle), natural coordinates of their corners in xi (two per corner),
// weights (36 doubles, filled with 18 pairs (1, 0)), their count in ntri.
// sides = 100 adds the reversed triangles. The "all" form treats every type
// other than 1, 3, 5 as a quadrilateral; the "known" form splits only types
// 2, 4, 6 as quadrilaterals and leaves the outputs other than weights alone
// for other codes.
void split_contact_face_all(int type, int sides, const std::int32_t* corners, std::int32_t* tri, double* xi,
                            double* weights, int& ntri);
void split_contact_face_known(int type, int sides, const std::int32_t* corners, std::int32_t* tri, double* xi,
                              double* weights, int& ntri);

// out(r) = sum over k of w(r, k) x(k), r = 1, 2, k = 1..6 (w: two rows of
// six; x: six points; out: two vectors).
void six_point_weighted_sums(const double* w, const double* x, double* out);

// Lagrange shape values of a two-, three- or four-node edge (order 1, 2, 3)
// at p in [0, 1], and another set of weights that sum to 1; any other order
// leaves N unchanged.
void edge_shape_values(double p, double* n, int order);
void edge_weights(double p, double* n, int order);
