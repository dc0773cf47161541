// Where a point (a particle centre) lies relative to one element face of the
// structure: its local coordinates on the face, its signed distance, the
// face normal there, the face shape values at the projected point and the
// size measures of the face. Every particle-to-structure contact asks this.
//
// Face types are the FaceType codes: 1 three-node triangle, 2 four-node
// quadrilateral, 3 six-node triangle, 4 nine-node quadrilateral, 5 ten-node
// triangle, 6 sixteen-node quadrilateral. A face node list has 16 entries
// (1-based node numbers, 0 past the face's nodes). Coordinates and normals
// are the global node arrays (3 doubles per node).
//
// A point that cannot be projected is signalled by the distance 1e10, which
// is larger than any search distance. The routines allocate nothing and
// touch no shared state: every contact thread calls them at once.
#pragma once

#include <cstdint>

// Kept in its own namespace: other contact families have their own
// projection records under the same short names.
namespace particle_face {

inline constexpr double kFaceUnreachable = 1.0e10;

struct FaceProjection {
  // Quadrilaterals (xi, eta, 0); triangles the area coordinates (L1, L2, L3).
  double local[3] = {0.0, 0.0, 0.0};
  double dist = 0.0;  // signed, positive on the side the normal points to
  double shape[16] = {};
  double normal[3] = {0.0, 0.0, 0.0};
  // Quadrilaterals: lengths along xi and eta; triangles: corner heights.
  double len[3] = {0.0, 0.0, 0.0};
  double cosine = 1.0;  // multiplies the signed distance in the contact tests
  double size = 0.0;    // largest of the size measures
};

// Newton projection onto a 4-, 9- or 16-node quadrilateral. mode 1 keeps the
// raw result (normal of the corner diagonals, distance along the iterate's
// normal); any other mode returns the closest point of the face (local
// coordinates clamped to [-1, 1], normal along the point's direction).
void project_quad_face(const double* node_coord, const double* point, const std::int32_t* face_nodes, int face_type,
                       int mode, FaceProjection& p);

// Newton projection onto a 3-, 6- or 10-node triangle along an offset
// surface that follows the node normals. `reversed` 1: the caller reversed
// the face's node order (the node normals are taken negated).
void project_tri_face(const double* node_coord, const double* node_norm, const double* point,
                      const std::int32_t* face_nodes, int face_type, double tolerance, int reversed, FaceProjection& p);

// The serial contact's variants: the quadrilateral keeps the tangent-plane
// normal of its iterate and gives up (distance 1e10) after 50 iterations;
// the triangle offsets along its one planar normal. Neither has a cosine.
void project_quad_face_simple(const double* node_coord, const double* point, const std::int32_t* face_nodes,
                              int face_type, FaceProjection& p);
void project_tri_face_simple(const double* node_coord, const double* point, const std::int32_t* face_nodes,
                             int face_type, double tolerance, FaceProjection& p);

// How far outside the face's outline the projected point lies: the outside
// measure (in local coordinates) and the outside distance (a length).
struct FaceOutside {
  double measure = 0.0;
  double distance = 0.0;
};
FaceOutside face_outside(int face_type, const FaceProjection& p);

// The candidate rule: inside the outline up to 0.005 (quadrilaterals) or
// 0.003 (triangles) and, by the side of the point, s D < search distance in
// front of the face or s D > -tolerance behind it.
bool face_projection_candidate(int face_type, const FaceProjection& p, const FaceOutside& o, double search_distance,
                               double tolerance);

// Projection by face type plus the classification above (cosine set to 1
// first; `reversed` goes to the triangle routine, `mode` to the
// quadrilateral routine). Returns the candidate flag.
bool classify_face_projection(const double* node_coord, const double* node_norm, const double* point,
                              const std::int32_t* face_nodes, int face_type, int reversed, int mode,
                              double tolerance, double search_distance, FaceProjection& p, FaceOutside& o);

}  // namespace particle_face
