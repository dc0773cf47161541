// Shape functions of the six face types and the nine solid element types.
//
// Natural points: a triangle face takes (L1, L2, L3), a quadrilateral face
// (xi, eta, -); a tetrahedron (L1, L2, L3, L4), a hexahedron (xi, eta, zeta, -),
// a quadratic or cubic prism (r1, r2, r3, zeta) and the linear prism
// (r1, r2, -, zeta) with r3 taken as 1 - r1 - r2. Values are written in the
// node order of the type and only up to its node count.
//
// Node orders. Tetrahedra: corners 1-4; tetq edge midpoints 5 (1-2), 6 (2-3),
// 7 (3-1), 8 (2-4), 9 (3-4), 10 (1-4), the local edge order of the element
// store; tetc two nodes per edge on the same edges, the one nearer the first
// corner first, then face centres 17 (1-2-3), 18 (1-2-4), 19 (2-3-4),
// 20 (1-3-4). Hexahedra: by 1-D position codes (kHexqCodes, kHexcCodes).
// Prisms: corners 1 (C1, bottom), 2 (C2, bottom), 3 (C2, top), 4 (C1, top),
// 5 (C3, bottom), 6 (C3, top); the linear prism's natural point has r1 at C3
// and r2 at C2 (node 1 is where r1 = r2 = 0).
//
// Every routine is a stateless leaf, safe to call from worker threads.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// One-dimensional families and triangle functions.

namespace shape_detail {

// Quadratic Lagrange functions on (-1, 0, 1); the middle one as one minus the others.
constexpr void lagrange2(double x, double* f) {
  f[0] = x * (x - 1.0) / 2.0;
  f[2] = x * (x + 1.0) / 2.0;
  f[1] = 1.0 - f[0] - f[2];
}

// Cubic Lagrange functions on (-1, -1/3, 1/3, 1); the last as one minus the others.
constexpr void lagrange3(double x, double* f) {
  const double x2 = x * x, x3 = x2 * x;
  f[0] = -(9.0 * x3 - 9.0 * x2 - x + 1.0) / 16.0;
  f[1] = 9.0 * (3.0 * x3 - x2 - 3.0 * x + 1.0) / 16.0;
  f[2] = -9.0 * (3.0 * x3 + x2 - 3.0 * x - 1.0) / 16.0;
  f[3] = 1.0 - f[0] - f[1] - f[2];
}

// Non-negative one-dimensional weights at the quadratic and cubic positions.
constexpr void weights2(double x, double* w) {
  w[0] = (3.0 - 4.0 * x + x * x) / 8.0;
  w[1] = (1.0 - x * x) / 4.0;
  w[2] = (3.0 + 4.0 * x + x * x) / 8.0;
}

constexpr void weights3(double x, double* w) {
  const double m = 1.0 - x, p = 1.0 + x;
  w[0] = m * m / 4.0;
  w[1] = m * m * p / 4.0;
  w[2] = p * p * m / 4.0;
  w[3] = p * p / 4.0;
}

// Cubic corner function c(L) and edge function e(Li, Lj) of the node nearer corner i.
constexpr double cubic_corner(double l) { return 4.5 * (l * l * l - l * l) + l; }
constexpr double cubic_edge(double li, double lj) { return 4.5 * li * lj * (3.0 * li - 1.0); }

// The ten cubic triangle functions: corners, edge nodes (1-2, 2-1, 2-3, 3-2,
// 3-1, 1-3) and the centroid.
constexpr void cubic_triangle(double l1, double l2, double l3, double* t) {
  t[0] = cubic_corner(l1);
  t[1] = cubic_corner(l2);
  t[2] = cubic_corner(l3);
  t[3] = cubic_edge(l1, l2);
  t[4] = cubic_edge(l2, l1);
  t[5] = cubic_edge(l2, l3);
  t[6] = cubic_edge(l3, l2);
  t[7] = cubic_edge(l3, l1);
  t[8] = cubic_edge(l1, l3);
  t[9] = 27.0 * l1 * l2 * l3;
}

// Non-negative cubic triangle weights in the same order.
constexpr void cubic_triangle_weights(double l1, double l2, double l3, double* t) {
  t[0] = l1 * l1;
  t[1] = l2 * l2;
  t[2] = l3 * l3;
  t[3] = 2.0 * l1 * l1 * l2;
  t[4] = 2.0 * l2 * l2 * l1;
  t[5] = 2.0 * l2 * l2 * l3;
  t[6] = 2.0 * l3 * l3 * l2;
  t[7] = 2.0 * l3 * l3 * l1;
  t[8] = 2.0 * l1 * l1 * l3;
  t[9] = 6.0 * l1 * l2 * l3;
}

// hexq and hexc nodes by 1-D position index along xi, eta, zeta (from 0).
struct Position3 {
  std::int8_t i, j, k;
};

constexpr Position3 decode(int code) {
  return {static_cast<std::int8_t>(code / 100 - 1), static_cast<std::int8_t>(code / 10 % 10 - 1),
          static_cast<std::int8_t>(code % 10 - 1)};
}

inline constexpr int kHexqCodes[27] = {111, 311, 331, 131, 113, 313, 333, 133, 211, 321, 231, 121, 213, 323,
                                       233, 123, 112, 312, 332, 132, 122, 322, 212, 232, 221, 223, 222};

inline constexpr int kHexcCodes[64] = {
    111, 411, 441, 141, 114, 414, 444, 144, 211, 311, 421, 431, 341, 241, 131, 121,
    214, 314, 424, 434, 344, 244, 134, 124, 112, 113, 412, 413, 442, 443, 142, 143,
    122, 123, 133, 132, 422, 432, 433, 423, 212, 312, 313, 213, 242, 243, 343, 342,
    221, 231, 331, 321, 224, 324, 334, 234, 222, 322, 332, 232, 223, 323, 333, 233};

template <int N>
struct PositionTable {
  Position3 p[N];
};

template <int N>
constexpr PositionTable<N> make_positions(const int (&codes)[N]) {
  PositionTable<N> t{};
  for (int n = 0; n < N; ++n) t.p[n] = decode(codes[n]);
  return t;
}

inline constexpr PositionTable<27> kHexqPositions = make_positions(kHexqCodes);
inline constexpr PositionTable<64> kHexcPositions = make_positions(kHexcCodes);

// Prism nodes as (triangle function, level). priq triangle functions: 0-2
// corners, 3 edge 1-2, 4 edge 2-3, 5 edge 1-3; levels -1, 0, +1. pric:
// the cubic_triangle order; levels -1, -1/3, +1/3, +1.
struct PrismNode {
  std::int8_t tri, level;
};

inline constexpr PrismNode kPriqNodes[18] = {{0, 0}, {1, 0}, {1, 2}, {0, 2}, {2, 0}, {2, 2}, {3, 0}, {1, 1}, {3, 2},
                                             {0, 1}, {2, 1}, {5, 0}, {4, 0}, {4, 2}, {5, 2}, {3, 1}, {4, 1}, {5, 1}};

inline constexpr PrismNode kPricNodes[40] = {
    {0, 0}, {1, 0}, {1, 3}, {0, 3}, {2, 0}, {2, 3}, {3, 0}, {4, 0}, {1, 1}, {1, 2}, {4, 3}, {3, 3}, {0, 2}, {0, 1},
    {2, 1}, {2, 2}, {8, 0}, {7, 0}, {5, 0}, {6, 0}, {5, 3}, {6, 3}, {8, 3}, {7, 3}, {3, 1}, {3, 2}, {4, 2}, {4, 1},
    {5, 1}, {5, 2}, {6, 2}, {6, 1}, {7, 1}, {7, 2}, {8, 2}, {8, 1}, {9, 0}, {9, 3}, {9, 1}, {9, 2}};

// tetc edge nodes (corner indices from 0, nearer corner first) and face nodes.
inline constexpr std::int8_t kTetcEdges[12][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 0}, {0, 2},
                                                  {1, 3}, {3, 1}, {2, 3}, {3, 2}, {0, 3}, {3, 0}};
inline constexpr std::int8_t kTetcFaces[4][3] = {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {0, 2, 3}};
// tetq edge midpoints in local edge order.
inline constexpr std::int8_t kTetqEdges[6][2] = {{0, 1}, {1, 2}, {0, 2}, {1, 3}, {2, 3}, {0, 3}};

}  // namespace shape_detail

// ---------------------------------------------------------------------------
// Solid shape functions per type: (natural point, values out).

constexpr void shape_functions_tetl(const double* p, double* n) {
  n[0] = p[0];
  n[1] = p[1];
  n[2] = p[2];
  n[3] = p[3];
}

constexpr void shape_functions_hexl(const double* p, double* n) {
  const double xm = 1.0 - p[0], xp = 1.0 + p[0];
  const double ym = 1.0 - p[1], yp = 1.0 + p[1];
  const double zm = 1.0 - p[2], zp = 1.0 + p[2];
  n[0] = xm * ym * zm / 8.0;
  n[1] = xp * ym * zm / 8.0;
  n[2] = xp * yp * zm / 8.0;
  n[3] = xm * yp * zm / 8.0;
  n[4] = xm * ym * zp / 8.0;
  n[5] = xp * ym * zp / 8.0;
  n[6] = xp * yp * zp / 8.0;
  n[7] = xm * yp * zp / 8.0;
}

constexpr void shape_functions_tetq(const double* p, double* n) {
  for (int i = 0; i < 4; ++i) n[i] = p[i] * (2.0 * p[i] - 1.0);
  for (int e = 0; e < 6; ++e)
    n[4 + e] = 4.0 * p[shape_detail::kTetqEdges[e][0]] * p[shape_detail::kTetqEdges[e][1]];
}

constexpr void shape_functions_hexq(const double* p, double* n) {
  double fx[3] = {}, fy[3] = {}, fz[3] = {};
  shape_detail::lagrange2(p[0], fx);
  shape_detail::lagrange2(p[1], fy);
  shape_detail::lagrange2(p[2], fz);
  for (int a = 0; a < 27; ++a) {
    const shape_detail::Position3 q = shape_detail::kHexqPositions.p[a];
    n[a] = fx[q.i] * fy[q.j] * fz[q.k];
  }
}

constexpr void shape_functions_tetc(const double* p, double* n) {
  using namespace shape_detail;
  for (int i = 0; i < 4; ++i) n[i] = cubic_corner(p[i]);
  for (int e = 0; e < 12; ++e) n[4 + e] = cubic_edge(p[kTetcEdges[e][0]], p[kTetcEdges[e][1]]);
  for (int f = 0; f < 4; ++f) n[16 + f] = 27.0 * p[kTetcFaces[f][0]] * p[kTetcFaces[f][1]] * p[kTetcFaces[f][2]];
}

constexpr void shape_functions_hexc(const double* p, double* n) {
  double fx[4] = {}, fy[4] = {}, fz[4] = {};
  shape_detail::lagrange3(p[0], fx);
  shape_detail::lagrange3(p[1], fy);
  shape_detail::lagrange3(p[2], fz);
  for (int a = 0; a < 64; ++a) {
    const shape_detail::Position3 q = shape_detail::kHexcPositions.p[a];
    n[a] = fx[q.i] * fy[q.j] * fz[q.k];
  }
}

constexpr void shape_functions_pril(const double* p, double* n) {
  const double r1 = p[0], r2 = p[1], s = 1.0 - p[0] - p[1];
  const double lo = (1.0 - p[3]) / 2.0, hi = (1.0 + p[3]) / 2.0;
  n[0] = s * lo;
  n[1] = r2 * lo;
  n[2] = r2 * hi;
  n[3] = s * hi;
  n[4] = r1 * lo;
  n[5] = r1 * hi;
}

constexpr void shape_functions_priq(const double* p, double* n) {
  const double r1 = p[0], r2 = p[1], r3 = p[2];
  const double t[6] = {r1 - (4.0 * r1 * r2 + 4.0 * r1 * r3) / 2.0,
                       r2 - (4.0 * r2 * r1 + 4.0 * r2 * r3) / 2.0,
                       r3 - (4.0 * r3 * r1 + 4.0 * r3 * r2) / 2.0,
                       4.0 * r1 * r2,
                       4.0 * r2 * r3,
                       4.0 * r1 * r3};
  double fz[3] = {};
  shape_detail::lagrange2(p[3], fz);
  for (int a = 0; a < 18; ++a) n[a] = t[shape_detail::kPriqNodes[a].tri] * fz[shape_detail::kPriqNodes[a].level];
}

constexpr void shape_functions_pric(const double* p, double* n) {
  double t[10] = {}, fz[4] = {};
  shape_detail::cubic_triangle(p[0], p[1], p[2], t);
  shape_detail::lagrange3(p[3], fz);
  for (int a = 0; a < 40; ++a) n[a] = t[shape_detail::kPricNodes[a].tri] * fz[shape_detail::kPricNodes[a].level];
}

// Values of all shape functions of solid type 1-9 at a natural point; any
// other type writes nothing.
constexpr void shape_values_solid(const double* point, int type, double* values) {
  switch (type) {
    case 1: shape_functions_tetl(point, values); break;
    case 2: shape_functions_hexl(point, values); break;
    case 3: shape_functions_tetq(point, values); break;
    case 4: shape_functions_hexq(point, values); break;
    case 5: shape_functions_tetc(point, values); break;
    case 6: shape_functions_hexc(point, values); break;
    case 7: shape_functions_pril(point, values); break;
    case 8: shape_functions_priq(point, values); break;
    case 9: shape_functions_pric(point, values); break;
    default: break;
  }
}

// The element formulations' per-type routines; they share the implementation
// above, so the two always agree.
constexpr void shape_values_by_type(int type, const double* point, double* values) {
  shape_values_solid(point, type, values);
}

// Non-negative interpolation weights of solid type 1-9 (sum 1 inside the
// element); any other type writes nothing.
void shape_values_solid_nonneg(const double* point, int type, double* weights);

// Linear shape values of the corners of the type's family (4, 8 or 6) at a
// natural point of the type.
void corner_shape_values(int type, const double* natural, double* values);

// ---------------------------------------------------------------------------
// Faces. An odd face type is a triangle, an even one a quadrilateral; within a
// parity every code other than 1 (2) and 3 (4) is the cubic family.

void face_shape_values(const double* point, int type, double* values);
void face_shape_values_tri(double* values, const double* point, int type);
void face_shape_values_quad(double* values, const double* point, int type);
void face_shape_values_nonneg(const double* point, int type, double* weights);
void face_shape_values_quad_nonneg(double* weights, const double* point, int type);
void face_shape_values_tri_nonneg(double* weights, const double* point, int type);

// Values and derivatives. The derivative array is column-major with a
// leading dimension of 10 (triangles) or 16 (quadrilaterals): column 1 the
// derivatives along the first face coordinate, column 2 along the second.
// The triangle routine first stores L3 = 1 - L1 - L2 into the point and
// differentiates with L3 dependent; the six-node triangle takes its
// derivatives at the point clamped into the triangle, the bilinear
// quadrilateral at xi and eta clamped to [-1, 1].
inline constexpr int kTriDerivLead = 10;
inline constexpr int kQuadDerivLead = 16;
void face_shape_and_derivs_tri(double* values, double* derivs, double* point, int type);
void face_shape_and_derivs_quad(double* values, double* derivs, const double* point, int type);
