/*
 * Evaluates shape functions, their derivatives and non-negative interpolation weights at a natural
 * point, writing only to arrays the caller provides. Face calls split by parity into triangles,
 * which use closed formulas in L1-L3, and quadrilaterals, which multiply 1-D values picked through
 * node position tables. The solid weights follow the same pattern, with prisms combining a
 * triangle function and a 1-D weight along zeta. The derivative routines take their values from
 * the plain value routines, so both use the same node order.
 */
#include "core/mesh/shape_functions.h"

#include <algorithm>

#include "core/mesh/element_types.h"

using namespace shape_detail;

namespace {

// Quadrilateral node positions (1-D index along xi and eta).
struct Position2 {
  std::int8_t i, j;
};
// Indices 0, 1, 2 stand for -1, 0, 1, the order in which lagrange2 and weights2 fill their arrays.
// The entry {1, 0} is thus the middle node of the edge eta = -1.
constexpr Position2 kQuad9[9] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 0}, {2, 1}, {1, 2}, {0, 1}, {1, 1}};
// Indices 0 to 3 stand for -1, -1/3, 1/3, 1. The order of the entries is the node order of the
// output, so it must match the face connectivity.
constexpr Position2 kQuad16[16] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}, {1, 0}, {2, 0}, {3, 1}, {3, 2},
                                   {2, 3}, {1, 3}, {0, 2}, {0, 1}, {1, 1}, {2, 1}, {2, 2}, {1, 2}};
constexpr double kQuadSigns[4][2] = {{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}};

// Comparing with zero also catches negative odd codes, for which % gives -1.
bool is_triangle(int type) { return type % 2 != 0; }

// Derivatives of the 1-D families.
void lagrange2_deriv(double x, double* d) {
  d[0] = x - 0.5;
  d[2] = x + 0.5;
  // The three functions sum to one, so their slopes sum to zero; the middle slope, -2x, therefore
  // has to be computed after the outer two.
  d[1] = -(d[0] + d[2]);
}

void lagrange3_deriv(double x, double* d) {
  const double x2 = x * x;
  d[0] = -(27.0 * x2 - 18.0 * x - 1.0) / 16.0;
  d[1] = 9.0 * (9.0 * x2 - 2.0 * x - 3.0) / 16.0;
  d[2] = -9.0 * (9.0 * x2 + 2.0 * x - 3.0) / 16.0;
  d[3] = -(d[0] + d[1] + d[2]);
}

// The edge functions come first because each corner subtracts half of its two adjacent edges. This
// makes the six values sum to L1 + L2 + L3. At the centroid the edges are 4/9 and the corners 1/3
// - 4/9 = -1/9.
void quadratic_triangle(double l1, double l2, double l3, double* n) {
  n[3] = 4.0 * l1 * l2;
  n[4] = 4.0 * l2 * l3;
  n[5] = 4.0 * l3 * l1;
  n[0] = l1 - (n[3] + n[5]) / 2.0;
  n[1] = l2 - (n[3] + n[4]) / 2.0;
  n[2] = l3 - (n[4] + n[5]) / 2.0;
}

// Tensor-product quadrilateral of `count` nodes from 1-D values along xi (fx)
// and eta (fy).
template <int N>
void tensor_quad(const Position2 (&nodes)[N], const double* fx, const double* fy, double* out) {
  // Passing a derivative array for one of the two factors yields the partial derivative along that
  // axis with the same node table.
  for (int a = 0; a < N; ++a) out[a] = fx[nodes[a].i] * fy[nodes[a].j];
}

}  // namespace

// ---------------------------------------------------------------------------
// Faces.

void face_shape_values_tri(double* values, const double* point, int type) {
  const double l1 = point[0], l2 = point[1], l3 = point[2];
  if (type == 1) {
    values[0] = l1;
    values[1] = l2;
    values[2] = l3;
  } else if (type == 3) {
    quadratic_triangle(l1, l2, l3, values);
  } else {
    cubic_triangle(l1, l2, l3, values);
  }
}

void face_shape_values_quad(double* values, const double* point, int type) {
  const double xi = point[0], eta = point[1];
  if (type == 2) {
    for (int a = 0; a < 4; ++a)
      values[a] = (1.0 + kQuadSigns[a][0] * xi) * (1.0 + kQuadSigns[a][1] * eta) / 4.0;
  } else if (type == 4) {
    double fx[3], fy[3];
    lagrange2(xi, fx);
    lagrange2(eta, fy);
    tensor_quad(kQuad9, fx, fy, values);
  } else {
    double fx[4], fy[4];
    lagrange3(xi, fx);
    lagrange3(eta, fy);
    tensor_quad(kQuad16, fx, fy, values);
  }
}

void face_shape_values(const double* point, int type, double* values) {
  if (is_triangle(type))
    face_shape_values_tri(values, point, type);
  else
    face_shape_values_quad(values, point, type);
}

void face_shape_values_tri_nonneg(double* weights, const double* point, int type) {
  const double l1 = point[0], l2 = point[1], l3 = point[2];
  if (type == 1) {
    weights[0] = l1;
    weights[1] = l2;
    weights[2] = l3;
  } else if (type == 3) {
    // Edge weights are a quarter of the quadratic edge functions, which keeps the corners at L(1 +
    // L)/2, never negative inside the triangle. At the centroid the edges are 1/9 and the corners
    // 2/9, with sum 1.
    weights[3] = l1 * l2;
    weights[4] = l2 * l3;
    weights[5] = l3 * l1;
    weights[0] = l1 - (weights[3] + weights[5]) / 2.0;
    weights[1] = l2 - (weights[3] + weights[4]) / 2.0;
    weights[2] = l3 - (weights[4] + weights[5]) / 2.0;
  } else {
    cubic_triangle_weights(l1, l2, l3, weights);
  }
}

void face_shape_values_quad_nonneg(double* weights, const double* point, int type) {
  const double xi = point[0], eta = point[1];
  if (type == 2) {
    // The bilinear functions are already non-negative for xi and eta in [-1, 1], so they serve as
    // weights unchanged.
    face_shape_values_quad(weights, point, 2);
  } else if (type == 4) {
    double wx[3], wy[3];
    weights2(xi, wx);
    weights2(eta, wy);
    tensor_quad(kQuad9, wx, wy, weights);
  } else {
    double wx[4], wy[4];
    weights3(xi, wx);
    weights3(eta, wy);
    tensor_quad(kQuad16, wx, wy, weights);
  }
}

void face_shape_values_nonneg(const double* point, int type, double* weights) {
  if (is_triangle(type))
    face_shape_values_tri_nonneg(weights, point, type);
  else
    face_shape_values_quad_nonneg(weights, point, type);
}

void face_shape_and_derivs_tri(double* values, double* derivs, double* point, int type) {
  // This must precede the value call and the copies below, which read the third entry.
  point[2] = 1.0 - point[0] - point[1];
  const double l1 = point[0], l2 = point[1], l3 = point[2];
  double* d1 = derivs;
  double* d2 = derivs + kTriDerivLead;
  face_shape_values_tri(values, point, type);
  if (type == 1) {
    d1[0] = 1.0, d2[0] = 0.0;
    d1[1] = 0.0, d2[1] = 1.0;
    d1[2] = -1.0, d2[2] = -1.0;
  } else if (type == 3) {
    // Derivatives at the point pulled back into the triangle.
    double c1 = std::clamp(l1, 0.0, 1.0), c2 = std::clamp(l2, 0.0, 1.0), c3 = std::clamp(l3, 0.0, 1.0);
    // The coordinates sum to one, so at least one is positive and this sum cannot be zero. For
    // example (0.8, 0.5, -0.3) clamps to (0.8, 0.5, 0), sum 1.3, and becomes about (0.615, 0.385,
    // 0). The values above still belong to the unclamped point.
    const double sum = c1 + c2 + c3;
    c1 /= sum;
    c2 /= sum;
    c3 /= sum;
    // Partial derivatives (d/dL1, d/dL2, d/dL3) of each function.
    const double p[6][3] = {{1.0 - 2.0 * c2 - 2.0 * c3, -2.0 * c1, -2.0 * c1},
                            {-2.0 * c2, 1.0 - 2.0 * c1 - 2.0 * c3, -2.0 * c2},
                            {-2.0 * c3, -2.0 * c3, 1.0 - 2.0 * c2 - 2.0 * c1},
                            {4.0 * c2, 4.0 * c1, 0.0},
                            {0.0, 4.0 * c3, 4.0 * c2},
                            {4.0 * c3, 0.0, 4.0 * c1}};
    // Chain rule with L3 = 1 - L1 - L2: moving along L1 or L2 lowers L3 by the same amount, hence
    // the subtracted third column.
    for (int a = 0; a < 6; ++a) {
      d1[a] = p[a][0] - p[a][2];
      d2[a] = p[a][1] - p[a][2];
    }
  } else {
    const double l[3] = {l1, l2, l3};
    // Zeroed because each corner and edge function sets only the partials of the coordinates it
    // depends on.
    double p[10][3] = {};
    // Corners: c'(L) = 13.5 L^2 - 9 L + 1.
    for (int i = 0; i < 3; ++i) p[i][i] = 13.5 * l[i] * l[i] - 9.0 * l[i] + 1.0;
    // Edge node nearer corner i of edge i-j: e = 4.5 Lj (3 Li^2 - Li).
    constexpr int kEdges[6][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 0}, {0, 2}};
    for (int e = 0; e < 6; ++e) {
      const int i = kEdges[e][0], j = kEdges[e][1];
      p[3 + e][i] = 4.5 * l[j] * (6.0 * l[i] - 1.0);
      p[3 + e][j] = 4.5 * l[i] * (3.0 * l[i] - 1.0);
    }
    p[9][0] = 27.0 * l2 * l3;
    p[9][1] = 27.0 * l1 * l3;
    p[9][2] = 27.0 * l1 * l2;
    for (int a = 0; a < 10; ++a) {
      d1[a] = p[a][0] - p[a][2];
      d2[a] = p[a][1] - p[a][2];
    }
  }
}

void face_shape_and_derivs_quad(double* values, double* derivs, const double* point, int type) {
  const double xi = point[0], eta = point[1];
  double* dx = derivs;
  double* dy = derivs + kQuadDerivLead;
  face_shape_values_quad(values, point, type);
  if (type == 2) {
    // Only the slopes use the clamped point; the values keep the original one. With eta = 3, cy is
    // 1 and the first node gets dx = -(1 - 1)/4 = 0 instead of a slope of reversed sign.
    const double cx = std::clamp(xi, -1.0, 1.0), cy = std::clamp(eta, -1.0, 1.0);
    for (int a = 0; a < 4; ++a) {
      const double sx = kQuadSigns[a][0], sy = kQuadSigns[a][1];
      dx[a] = sx * (1.0 + sy * cy) / 4.0;
      dy[a] = sy * (1.0 + sx * cx) / 4.0;
    }
  } else if (type == 4) {
    double fx[3], fy[3], gx[3], gy[3];
    lagrange2(xi, fx);
    lagrange2(eta, fy);
    lagrange2_deriv(xi, gx);
    lagrange2_deriv(eta, gy);
    // Only the factor along the differentiated axis is replaced by its slope. Unlike the bilinear
    // case, xi and eta are not clamped here.
    tensor_quad(kQuad9, gx, fy, dx);
    tensor_quad(kQuad9, fx, gy, dy);
  } else {
    double fx[4], fy[4], gx[4], gy[4];
    lagrange3(xi, fx);
    lagrange3(eta, fy);
    lagrange3_deriv(xi, gx);
    lagrange3_deriv(eta, gy);
    tensor_quad(kQuad16, gx, fy, dx);
    tensor_quad(kQuad16, fx, gy, dy);
  }
}

// ---------------------------------------------------------------------------
// Solid non-negative weights.

void shape_values_solid_nonneg(const double* p, int type, double* w) {
  switch (type) {
    case 1: shape_functions_tetl(p, w); break;
    case 2: shape_functions_hexl(p, w); break;
    case 7: shape_functions_pril(p, w); break;
    case 3: {
      // Each edge product is taken back half from either end corner below, so the ten weights sum
      // to the sum of the coordinates. At the centroid the edges are 1/16 and the corners 1/4 -
      // 3/32 = 5/32.
      for (int e = 0; e < 6; ++e) w[4 + e] = p[kTetqEdges[e][0]] * p[kTetqEdges[e][1]];
      for (int i = 0; i < 4; ++i) {
        double shared = 0.0;
        for (int j = 0; j < 4; ++j)
          if (j != i) shared += p[i] * p[j];
        w[i] = p[i] - shared / 2.0;
      }
      break;
    }
    case 4: {
      double wx[3], wy[3], wz[3];
      weights2(p[0], wx);
      weights2(p[1], wy);
      weights2(p[2], wz);
      for (int a = 0; a < 27; ++a) {
        const Position3 q = kHexqPositions.p[a];
        w[a] = wx[q.i] * wy[q.j] * wz[q.k];
      }
      break;
    }
    case 5: {
      // Corner squares, edge and face terms together sum to one when the coordinates do: at the
      // centroid 4/16 + 12 * 2/64 + 4 * 6/64 = 1.
      for (int i = 0; i < 4; ++i) w[i] = p[i] * p[i];
      for (int e = 0; e < 12; ++e) {
        const double li = p[kTetcEdges[e][0]], lj = p[kTetcEdges[e][1]];
        w[4 + e] = 2.0 * li * li * lj;
      }
      for (int f = 0; f < 4; ++f) w[16 + f] = 6.0 * p[kTetcFaces[f][0]] * p[kTetcFaces[f][1]] * p[kTetcFaces[f][2]];
      break;
    }
    case 6: {
      double wx[4], wy[4], wz[4];
      weights3(p[0], wx);
      weights3(p[1], wy);
      weights3(p[2], wz);
      for (int a = 0; a < 64; ++a) {
        const Position3 q = kHexcPositions.p[a];
        w[a] = wx[q.i] * wy[q.j] * wz[q.k];
      }
      break;
    }
    case 8: {
      const double r1 = p[0], r2 = p[1], r3 = p[2];
      // The edge products stand in the order 1-2, 2-3, 1-3 that kPriqNodes indexes; zeta is the
      // fourth entry of the point.
      const double t[6] = {r1 - (r1 * r2 + r1 * r3) / 2.0, r2 - (r2 * r1 + r2 * r3) / 2.0,
                           r3 - (r3 * r1 + r3 * r2) / 2.0, r1 * r2, r2 * r3, r1 * r3};
      double wz[3];
      weights2(p[3], wz);
      for (int a = 0; a < 18; ++a) w[a] = t[kPriqNodes[a].tri] * wz[kPriqNodes[a].level];
      break;
    }
    case 9: {
      double t[10], wz[4];
      cubic_triangle_weights(p[0], p[1], p[2], t);
      weights3(p[3], wz);
      for (int a = 0; a < 40; ++a) w[a] = t[kPricNodes[a].tri] * wz[kPricNodes[a].level];
      break;
    }
    // Nothing is written for other types, so the caller's array keeps its previous contents.
    default: break;
  }
}

void corner_shape_values(int type, const double* natural, double* values) {
  switch (solid_family(type)) {
    case 0: shape_values_solid(natural, ELEMENT_TETL, values); return;
    case 1: shape_values_solid(natural, ELEMENT_HEXL, values); return;
    default: {
      // The linear prism reads (r1 at the third corner, r2 at the second);
      // the higher prisms give (L1, L2, L3) of the three corners.
      const double p[4] = {type == ELEMENT_PRIL ? natural[0] : natural[2], natural[1], 0.0, natural[3]};
      // For a quadratic prism at (0.2, 0.3, 0.5, -1) the call gets r1 = 0.5 and r2 = 0.3, giving
      // 0.2, 0.3 and 0.5 at nodes 1, 2 and 5 and zero at the top. The third entry can be 0 because
      // the linear prism does not read it.
      shape_values_solid(p, ELEMENT_PRIL, values);
      return;
    }
  }
}
