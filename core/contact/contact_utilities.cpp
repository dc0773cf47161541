/*
 * Geometric and numerical helpers for triangular contact faces and the element faces beneath them.
 * Faces are split into triangles, whose normals, edge flags, fold angles and bulge are then
 * measured from the nodal coordinates; further routines age contact offsets and evaluate weights
 * along an edge. Node and face numbers, and the pointer tables into lists, are 1-based, while the
 * arrays themselves start at 0. Results go to buffers the caller supplies. Only the face lookup
 * reads the shared pool and run state directly.
 */
#include "core/contact/contact_utilities.h"

#include <algorithm>
#include <cmath>

#include "core/contact/contact_state.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/timers.h"
#include "core/mesh/faces.h"
#include "core/mesh/shape_functions.h"
#include "core/mesh/tensor_math.h"

namespace {

// Equals 180 / 3.141592, so a right angle comes out as about 90.00002.
constexpr double kDegreesPerRadian = 57.29579143313326;

// Node 1 sits at offset 0. The index is widened to 64 bits before the multiplication by 3, so
// large node numbers do not overflow.
const double* node_x(const double* coord, std::int32_t n) { return coord + 3 * std::int64_t{n - 1}; }

void unit(double* v) {
  double length;
  normalize_vector(v, length);
}

bool is_triangle_type(int type) { return type == 1 || type == 3 || type == 5; }

// One triangle t of a split: its three nodes and the natural coordinates of
// its corners.
void put_triangle(int t, std::int32_t a, std::int32_t b, std::int32_t c, const double (&xi)[6], std::int32_t* tri,
                  double* out) {
  tri[3 * t] = a;
  tri[3 * t + 1] = b;
  tri[3 * t + 2] = c;
  std::copy_n(xi, 6, out + 6 * t);
}

// Corners c[0], c[1], c[2] lie at (1,0), (0,1), (0,0). With sides equal to 100 the same triangle
// is added in reverse node order, giving an opposite normal; its coordinates are reversed too, so
// each stays with its node.
void split_triangle(int sides, const std::int32_t* c, std::int32_t* tri, double* xi, int& ntri) {
  put_triangle(0, c[0], c[1], c[2], {1.0, 0.0, 0.0, 1.0, 0.0, 0.0}, tri, xi);
  ntri = 1;
  if (sides == 100) {
    put_triangle(1, c[2], c[1], c[0], {0.0, 0.0, 0.0, 1.0, 1.0, 0.0}, tri, xi);
    ntri = 2;
  }
}

// Cuts along the diagonal c[0]-c[2], both halves keeping the winding of the quadrilateral. With
// sides equal to 100 two reversed copies follow, so tri needs room for 12 entries and xi for 24.
void split_quadrilateral(int sides, const std::int32_t* c, std::int32_t* tri, double* xi, int& ntri) {
  put_triangle(0, c[1], c[2], c[0], {1.0, -1.0, 1.0, 1.0, -1.0, -1.0}, tri, xi);
  put_triangle(1, c[3], c[0], c[2], {-1.0, 1.0, -1.0, -1.0, 1.0, 1.0}, tri, xi);
  ntri = 2;
  if (sides == 100) {
    put_triangle(2, c[0], c[2], c[1], {-1.0, -1.0, 1.0, 1.0, 1.0, -1.0}, tri, xi);
    put_triangle(3, c[2], c[0], c[3], {1.0, 1.0, -1.0, -1.0, -1.0, 1.0}, tri, xi);
    ntri = 4;
  }
}

// Writes 36 doubles whatever the number of triangles, so the buffer must have that size.
void reset_split_weights(double* weights) {
  for (int i = 0; i < 18; ++i) {
    weights[2 * i] = 1.0;
    weights[2 * i + 1] = 0.0;
  }
}

}  // namespace

// The cross product's length is twice the area: corners (0,0,0), (2,0,0), (0,1,0) give length 2,
// area 1 and normal +z. Swapping two corners flips the normal.
double triangle_normal_area(const double* coord, const std::int32_t* corners, double* normal, double& area) {
  const double* x1 = node_x(coord, corners[0]);
  const double* x2 = node_x(coord, corners[1]);
  const double* x3 = node_x(coord, corners[2]);
  const double a[3] = {x1[0] - x3[0], x1[1] - x3[1], x1[2] - x3[2]};
  const double b[3] = {x2[0] - x3[0], x2[1] - x3[1], x2[2] - x3[2]};
  cross_product(a, b, normal);
  double length;
  normalize_vector(normal, length);
  area = 0.5 * length;
  return area;
}

// Matches regardless of node order, so a face and its reversed copy are not told apart: the lower
// number is returned. 0 means no match. The search is linear in the face count.
int find_contact_face(int a, int b, int c) {
  const std::int32_t* conn = pool_i + ip_csup_conn;
  const int faces = contact_run_state.face_count;
  for (int j = 1; j <= faces; ++j) {
    const std::int32_t* k = conn + 3 * std::int64_t{j - 1};
    bool all = true;
    for (int i = 0; i < 3 && all; ++i) all = k[i] == a || k[i] == b || k[i] == c;
    if (all) return j;
  }
  return 0;
}

// Flag k belongs to the edge opposite corner k and is set when both its ends lean outwards.
// Entries of inactive faces keep their old values.
void contact_face_edge_flags(const std::int32_t* corners, std::int32_t* flags, const std::int32_t* active,
                             const double* coord, const double* node_normal, int face_count) {
  for (int f = 0; f < face_count; ++f) {
    if (active[f] != 1) continue;
    const std::int32_t* c = corners + 3 * std::int64_t{f};
    double g[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k)
      for (int d = 0; d < 3; ++d) g[d] += node_x(coord, c[k])[d] / 3.0;
    double lean[3];
    for (int k = 0; k < 3; ++k) {
      const double* x = node_x(coord, c[k]);
      double v[3] = {x[0] - g[0], x[1] - g[1], x[2] - g[2]};
      unit(v);
      // With a unit node normal this is the cosine between the normal and the direction from
      // centroid to corner: 0 on a flat patch, above 0.2 once the normal tilts outwards to within
      // about 78 degrees of that direction.
      lean[k] = dot_product(v, node_x(node_normal, c[k]));
    }
    std::int32_t* out = flags + 3 * std::int64_t{f};
    out[0] = lean[1] > 0.2 && lean[2] > 0.2 ? 1 : 0;
    out[1] = lean[2] > 0.2 && lean[0] > 0.2 ? 1 : 0;
    out[2] = lean[0] > 0.2 && lean[1] > 0.2 ? 1 : 0;
  }
}

// Estimates how far the curved element face f bulges from its contact triangle j: 1.5 times the
// largest out-of-plane gap at the three side midpoints, so a gap of 0.02 gives 0.03. For types
// outside 3 to 6 the result is 0 and normal is not written.
double contact_face_curvature(int j, int f, const std::int32_t* corners, double* normal, const float* parloc,
                              double& result, const double* coord) {
  result = 0.0;
  const int type = face_type(f);
  if (type < 3 || type > 6) return result;
  const double* x[3] = {node_x(coord, corners[0]), node_x(coord, corners[1]), node_x(coord, corners[2])};
  const double a[3] = {x[1][0] - x[0][0], x[1][1] - x[0][1], x[1][2] - x[0][2]};
  const double b[3] = {x[2][0] - x[0][0], x[2][1] - x[0][1], x[2][2] - x[0][2]};
  cross_product(a, b, normal);
  unit(normal);
  int nodes[kMaxFaceNodes];
  face_nodes(f, nodes);
  const int count = face_type_node_count(type);
  const float* local = parloc + 6 * std::int64_t{j - 1};
  for (int side = 0; side < 3; ++side) {
    const int p = side, q = (side + 1) % 3;
    // Averaging the natural coordinates of the side's ends gives a point on the curved face, which
    // is compared below with the midpoint of the straight chord.
    const double xi = 0.5 * (static_cast<double>(local[2 * p]) + local[2 * q]);
    const double eta = 0.5 * (static_cast<double>(local[2 * p + 1]) + local[2 * q + 1]);
    double n[kMaxFaceNodes] = {};
    if (type == 3 || type == 5) {
      const double point[3] = {xi, eta, 1.0 - xi - eta};
      face_shape_values_tri(n, point, type);
    } else {
      const double point[2] = {xi, eta};
      face_shape_values_quad(n, point, type);
    }
    double s[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < count; ++i)
      for (int d = 0; d < 3; ++d) s[d] += n[i] * node_x(coord, nodes[i])[d];
    const double gap[3] = {s[0] - 0.5 * (x[p][0] + x[q][0]), s[1] - 0.5 * (x[p][1] + x[q][1]),
                           s[2] - 0.5 * (x[p][2] + x[q][2])};
    result = std::max(result, 1.5 * std::abs(dot_product(gap, normal)));
  }
  return result;
}

// Largest angle between the normals of any two used faces at an edge. The absolute cosine ignores
// orientation, so results stay within 0 to 90 degrees: normals 135 degrees apart give 45. An edge
// with fewer than two used faces gets 0.
void edge_angles(const std::int32_t* ptr, const std::int32_t* faces, const std::int32_t* use, const double* normal,
                 double* angle, int edge_count) {
  for (int e = 0; e < edge_count; ++e) {
    double c = 1.0;
    for (std::int32_t a = ptr[e]; a < ptr[e + 1]; ++a) {
      const std::int32_t fa = faces[a - 1];
      if (fa < 1 || use[fa - 1] == 0) continue;
      for (std::int32_t b = a + 1; b < ptr[e + 1]; ++b) {
        const std::int32_t fb = faces[b - 1];
        if (fb < 1 || fb == fa || use[fb - 1] == 0) continue;
        c = std::min(c, std::fabs(dot_product(normal + 3 * std::int64_t{fa - 1}, normal + 3 * std::int64_t{fb - 1})));
      }
    }
    angle[e] = std::acos(std::min(1.0, c)) * kDegreesPerRadian;
  }
}

void shift_and_decay_offsets(float* offsets, const std::int32_t* ptr, float* pair, const float* bound,
                             const std::int32_t* active, int node_count, int face_count) {
  timer_start(kContactKernelTimer);
  for (int n = 0; n < node_count; ++n) {
    // The current value must move to the second slot before the first is cleared, or the previous
    // value would be lost.
    pair[2 * std::int64_t{n} + 1] = pair[2 * std::int64_t{n}];
    pair[2 * std::int64_t{n}] = 0.0f;
  }
  // Each call shrinks the offsets of active faces whose first bound is not positive by 0.1
  // percent; after 1000 calls about 37 percent remains.
  for (int f = 0; f < face_count; ++f) {
    if (active[f] != 1 || bound[2 * std::int64_t{f}] > 0.0f) continue;
    for (std::int32_t p = ptr[f]; p < ptr[f + 1]; ++p)
      offsets[p - 1] = static_cast<float>(offsets[p - 1] * 0.999);
  }
  timer_stop(kContactKernelTimer);
}

void split_contact_face_all(int type, int sides, const std::int32_t* corners, std::int32_t* tri, double* xi,
                            double* weights, int& ntri) {
  reset_split_weights(weights);
  if (is_triangle_type(type))
    split_triangle(sides, corners, tri, xi, ntri);
  else
    split_quadrilateral(sides, corners, tri, xi, ntri);
}

// Unlike split_contact_face_all, which treats every non-triangle type as a quadrilateral, an
// unknown type leaves tri, xi and ntri untouched. The caller must therefore set ntri beforehand.
void split_contact_face_known(int type, int sides, const std::int32_t* corners, std::int32_t* tri, double* xi,
                              double* weights, int& ntri) {
  reset_split_weights(weights);
  if (is_triangle_type(type))
    split_triangle(sides, corners, tri, xi, ntri);
  else if (type == 2 || type == 4 || type == 6)
    split_quadrilateral(sides, corners, tri, xi, ntri);
}

// Each row of six weights combines the six points into one output point. out must not overlap x,
// since the first point is written before the second is summed.
void six_point_weighted_sums(const double* w, const double* x, double* out) {
  for (int r = 0; r < 2; ++r)
    for (int d = 0; d < 3; ++d) {
      double s = 0.0;
      for (int k = 0; k < 6; ++k) s += w[6 * r + k] * x[3 * k + d];
      out[3 * r + d] = s;
    }
}

// Interpolates through the edge nodes for p from 0 to 1: ends first, then interior nodes, at p =
// 1/2 for order 2 and at 1/3 and 2/3 for order 3. Other orders leave n unchanged.
void edge_shape_values(double p, double* n, int order) {
  const double a = 2.0 * p - 1.0;
  switch (order) {
    case 1:
      n[0] = 1.0 - p, n[1] = p, n[2] = 0.0, n[3] = 0.0;
      break;
    case 2:
      n[0] = (1.0 - p) * (1.0 - 2.0 * p);
      n[1] = -p * (1.0 - 2.0 * p);
      // Taking one value as the remainder makes the sum 1 up to rounding.
      n[2] = 1.0 - n[0] - n[1];
      n[3] = 0.0;
      break;
    case 3:
      n[0] = -(1.0 / 16.0) * (9.0 * a * a * a - 9.0 * a * a - a + 1.0);
      n[2] = (9.0 / 16.0) * (3.0 * a * a * a - a * a - 3.0 * a + 1.0);
      n[3] = -(9.0 / 16.0) * (3.0 * a * a * a + a * a - 3.0 * a - 1.0);
      n[1] = 1.0 - n[0] - n[2] - n[3];
      break;
    default:
      break;
  }
}

// Unlike the shape values, which can dip below zero (order 2 at p = 0.25 gives n[1] = -0.125),
// these weights stay non-negative for p from 0 to 1. At mid-edge order 2 gives 3/8, 3/8, 1/4 and
// order 3 gives four quarters.
void edge_weights(double p, double* n, int order) {
  const double a = 2.0 * p - 1.0;
  switch (order) {
    case 1:
      edge_shape_values(p, n, 1);
      break;
    case 2:
      n[0] = ((a - 4.0) * a + 3.0) / 8.0;
      n[1] = ((a + 4.0) * a + 3.0) / 8.0;
      n[2] = 1.0 - n[0] - n[1];
      n[3] = 0.0;
      break;
    case 3:
      n[0] = (1.0 - a) * (1.0 - a) / 4.0;
      n[2] = (a - 1.0) * (a - 1.0) * (a + 1.0) / 4.0;
      n[3] = (a + 1.0) * (a + 1.0) * (1.0 - a) / 4.0;
      n[1] = 1.0 - n[0] - n[2] - n[3];
      break;
    default:
      break;
  }
}
