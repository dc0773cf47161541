// Integration rules and shape-function derivative tables of the nine solid
// element types, as the element formulations use them.
//
// The integration points (their rounded and single-precision coordinates)
// and the shape-function value tables are those of the element library
// (core/mesh/integration_points.h, ip_shape_values); this header adds, per
// type, the weight of every point and the table of natural derivatives
// dN_a/dc at every point, both built at compile time from the same natural
// points and shape functions, so the kernels read them as constants.
//
// Derivative columns c per type:
//   hexl, hexq, hexc  d/dxi, d/deta, d/dzeta
//   pril              twice the derivatives along (L3, L2, zeta) with
//                     L1 = 1 - L3 - L2 (the point volume det/48 and the
//                     inverse Jacobian built from this table absorb the 2)
//   tetl              the 4 x 4 identity (dL_a/dL_b)
//   tetq, tetc        d/dL1 .. d/dL4, every volume coordinate taken as an
//                     independent variable
//   priq, pric        d/dL1, d/dL2, d/dL3 (independent), d/dzeta
// Layout: dn[point][node][column], column fastest (the Jacobian of one point
// runs over contiguous node rows).
//
// Weights as the formulations store them: tetl 1/6, tetq 1/24, tetc 0.032917
// and 0.0058333, hexl 1, hexq 0.1715 / 0.2743 / 0.439 / 0.7023, hexc the
// exact Gauss-Legendre products (sum 8), pril 1/6 of the
// reference volume, priq the single-precision 0.091784 / 0.149764, pric the
// single-precision products of the 7-point triangle and 4-point line rules.
#pragma once

#include "core/mesh/element_types.h"
#include "core/mesh/integration_points.h"
#include "core/mesh/shape_functions.h"

namespace rule_detail {

// Derivatives of the 1-D quadratic and cubic families of shape_functions.h;
// the middle (last) one as minus the sum of the others, as its value is one
// minus the sum.
constexpr void lagrange2_deriv(double x, double* d) {
  d[0] = x - 0.5;
  d[2] = x + 0.5;
  d[1] = -2.0 * x;
}

constexpr void lagrange3_deriv(double x, double* d) {
  const double x2 = x * x;
  d[0] = -(27.0 * x2 - 18.0 * x - 1.0) / 16.0;
  d[1] = 9.0 * (9.0 * x2 - 2.0 * x - 3.0) / 16.0;
  d[2] = -9.0 * (9.0 * x2 + 2.0 * x - 3.0) / 16.0;
  d[3] = -(d[0] + d[1] + d[2]);
}

// Number of derivative columns of a solid type.
constexpr int derivative_columns(int type) { return (type == 2 || type == 4 || type == 6 || type == 7) ? 3 : 4; }

// Natural derivatives of every shape function of the type at a natural point
// (convention of shape_values_solid), d[node * columns + column].
constexpr void shape_derivatives(int type, const double* p, double* d) {
  using namespace shape_detail;
  switch (type) {
    case 1:
      for (int a = 0; a < 4; ++a)
        for (int c = 0; c < 4; ++c) d[a * 4 + c] = a == c ? 1.0 : 0.0;
      break;
    case 2: {
      constexpr double s[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                  {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
      for (int a = 0; a < 8; ++a) {
        const double fx = 1.0 + s[a][0] * p[0], fy = 1.0 + s[a][1] * p[1], fz = 1.0 + s[a][2] * p[2];
        d[a * 3 + 0] = s[a][0] * fy * fz / 8.0;
        d[a * 3 + 1] = fx * s[a][1] * fz / 8.0;
        d[a * 3 + 2] = fx * fy * s[a][2] / 8.0;
      }
      break;
    }
    case 3:
      for (int i = 0; i < 40; ++i) d[i] = 0.0;
      for (int a = 0; a < 4; ++a) d[a * 4 + a] = 4.0 * p[a] - 1.0;
      for (int e = 0; e < 6; ++e) {
        const int m = kTetqEdges[e][0], n = kTetqEdges[e][1];
        d[(4 + e) * 4 + m] = 4.0 * p[n];
        d[(4 + e) * 4 + n] = 4.0 * p[m];
      }
      break;
    case 4: {
      double f[3][3] = {}, g[3][3] = {};
      for (int i = 0; i < 3; ++i) {
        lagrange2(p[i], f[i]);
        lagrange2_deriv(p[i], g[i]);
      }
      for (int a = 0; a < 27; ++a) {
        const Position3 q = kHexqPositions.p[a];
        d[a * 3 + 0] = g[0][q.i] * f[1][q.j] * f[2][q.k];
        d[a * 3 + 1] = f[0][q.i] * g[1][q.j] * f[2][q.k];
        d[a * 3 + 2] = f[0][q.i] * f[1][q.j] * g[2][q.k];
      }
      break;
    }
    case 5:
      for (int i = 0; i < 80; ++i) d[i] = 0.0;
      for (int a = 0; a < 4; ++a) d[a * 4 + a] = 13.5 * p[a] * p[a] - 9.0 * p[a] + 1.0;
      for (int e = 0; e < 12; ++e) {
        const int m = kTetcEdges[e][0], n = kTetcEdges[e][1];
        d[(4 + e) * 4 + m] = 4.5 * p[n] * (6.0 * p[m] - 1.0);
        d[(4 + e) * 4 + n] = 4.5 * p[m] * (3.0 * p[m] - 1.0);
      }
      for (int f = 0; f < 4; ++f) {
        const int a = kTetcFaces[f][0], b = kTetcFaces[f][1], c = kTetcFaces[f][2];
        d[(16 + f) * 4 + a] = 27.0 * p[b] * p[c];
        d[(16 + f) * 4 + b] = 27.0 * p[a] * p[c];
        d[(16 + f) * 4 + c] = 27.0 * p[a] * p[b];
      }
      break;
    case 6: {
      double f[3][4] = {}, g[3][4] = {};
      for (int i = 0; i < 3; ++i) {
        lagrange3(p[i], f[i]);
        lagrange3_deriv(p[i], g[i]);
      }
      for (int a = 0; a < 64; ++a) {
        const Position3 q = kHexcPositions.p[a];
        d[a * 3 + 0] = g[0][q.i] * f[1][q.j] * f[2][q.k];
        d[a * 3 + 1] = f[0][q.i] * g[1][q.j] * f[2][q.k];
        d[a * 3 + 2] = f[0][q.i] * f[1][q.j] * g[2][q.k];
      }
      break;
    }
    case 7: {
      // Point (r, s, -, zeta) with r = L3, s = L2, L1 = 1 - r - s; node order
      // C1 bottom, C2 bottom, C2 top, C1 top, C3 bottom, C3 top.
      const double l1 = 1.0 - p[0] - p[1], l2 = p[1], l3 = p[0];
      const double lo = 1.0 - p[3], hi = 1.0 + p[3];  // twice (1 -+ zeta)/2
      const double rows[6][3] = {{-lo, -lo, -l1}, {0.0, lo, -l2}, {0.0, hi, l2},
                                 {-hi, -hi, l1},  {lo, 0.0, -l3}, {hi, 0.0, l3}};
      for (int a = 0; a < 6; ++a)
        for (int c = 0; c < 3; ++c) d[a * 3 + c] = rows[a][c];
      break;
    }
    case 8: {
      const double l[3] = {p[0], p[1], p[2]};
      // Triangle functions (corners L_m - 2 L_m L_n - 2 L_m L_p, edges 1-2,
      // 2-3, 1-3) and their partial derivatives along L1, L2, L3.
      double t[6] = {}, dt[6][3] = {};
      for (int m = 0; m < 3; ++m) {
        const int n = (m + 1) % 3, q = (m + 2) % 3;
        t[m] = l[m] - (4.0 * l[m] * l[n] + 4.0 * l[m] * l[q]) / 2.0;
        dt[m][m] = 1.0 - 2.0 * l[n] - 2.0 * l[q];
        dt[m][n] = -2.0 * l[m];
        dt[m][q] = -2.0 * l[m];
      }
      constexpr int edges[3][2] = {{0, 1}, {1, 2}, {0, 2}};
      for (int e = 0; e < 3; ++e) {
        const int m = edges[e][0], n = edges[e][1];
        t[3 + e] = 4.0 * l[m] * l[n];
        dt[3 + e][m] = 4.0 * l[n];
        dt[3 + e][n] = 4.0 * l[m];
      }
      double fz[3] = {}, gz[3] = {};
      lagrange2(p[3], fz);
      lagrange2_deriv(p[3], gz);
      for (int a = 0; a < 18; ++a) {
        const PrismNode node = kPriqNodes[a];
        for (int c = 0; c < 3; ++c) d[a * 4 + c] = dt[node.tri][c] * fz[node.level];
        d[a * 4 + 3] = t[node.tri] * gz[node.level];
      }
      break;
    }
    case 9: {
      const double l[3] = {p[0], p[1], p[2]};
      double t[10] = {}, dt[10][3] = {};
      cubic_triangle(l[0], l[1], l[2], t);
      for (int m = 0; m < 3; ++m) dt[m][m] = 13.5 * l[m] * l[m] - 9.0 * l[m] + 1.0;
      // Edge nodes in the cubic_triangle order, nearer corner first.
      constexpr int edges[6][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 0}, {0, 2}};
      for (int e = 0; e < 6; ++e) {
        const int m = edges[e][0], n = edges[e][1];
        dt[3 + e][m] = 4.5 * l[n] * (6.0 * l[m] - 1.0);
        dt[3 + e][n] = 4.5 * l[m] * (3.0 * l[m] - 1.0);
      }
      dt[9][0] = 27.0 * l[1] * l[2];
      dt[9][1] = 27.0 * l[0] * l[2];
      dt[9][2] = 27.0 * l[0] * l[1];
      double fz[4] = {}, gz[4] = {};
      lagrange3(p[3], fz);
      lagrange3_deriv(p[3], gz);
      for (int a = 0; a < 40; ++a) {
        const PrismNode node = kPricNodes[a];
        for (int c = 0; c < 3; ++c) d[a * 4 + c] = dt[node.tri][c] * fz[node.level];
        d[a * 4 + 3] = t[node.tri] * gz[node.level];
      }
      break;
    }
    default:
      break;
  }
}

// Weight of point k (from 1) as stored by the formulations (see the header).
constexpr double rule_weight(int type, int k) {
  switch (type) {
    case 1:
      return 1.0 / 6.0;
    case 2:
      return 1.0;
    case 3:
      return 1.0 / 24.0;
    case 4:
      return k <= 8 ? 0.1715 : (k <= 20 ? 0.2743 : (k <= 26 ? 0.439 : 0.7023));
    case 5:
      return k <= 4 ? 0.032917 : 0.0058333;
    case 6:
      return ip_detail::hexc_weight(k);
    case 7:
      return 1.0 / 6.0;
    case 8:
      return static_cast<double>(k <= 6 ? 0.091784f : 0.149764f);
    case 9: {
      // Triangle point A (1-3 of the 7-point rule), B or the centroid, at the
      // outer (+-0.8611) or inner (+-0.34) line points; point order of the rule.
      constexpr char kind[28] = {'A', 'A', 'A', 'A', 'A', 'A', 'B', 'A', 'A', 'B', 'A', 'A', 'A', 'A',
                                 'B', 'B', 'B', 'B', 'B', 'B', 'B', 'B', 'B', 'B', 'M', 'M', 'M', 'M'};
      constexpr bool outer[28] = {true,  true,  true,  true,  true, true, true,  false, false, true,
                                  false, false, false, false, true, true, true,  true,  false, false,
                                  false, false, false, false, true, true, false, false};
      const char t = kind[k - 1];
      const bool o = outer[k - 1];
      float w = 0.0f;
      if (t == 'A') w = o ? 0.021904277f : 0.041065313f;
      if (t == 'B') w = o ? 0.023026973f : 0.043170102f;
      if (t == 'M') w = o ? 0.03913367f : 0.07336633f;
      return static_cast<double>(w);
    }
    default:
      return 0.0;
  }
}

}  // namespace rule_detail

// The rule of one solid type: sizes, weights and derivative table.
template <int Type>
struct SolidRule {
  static_assert(Type >= 1 && Type <= 9);
  static constexpr int kType = Type;
  static constexpr int kNodes = kTypeNodes[Type - 1];
  static constexpr int kPoints = kTypePoints[Type - 1];
  static constexpr int kColumns = rule_detail::derivative_columns(Type);
  // Doubles per point of the stored gradient (inverse Jacobian or 4 x 3 D).
  static constexpr int kGradient = 3 * kColumns;

  double weight[kPoints];
  double dn[kPoints][kNodes][kColumns];
};

template <int Type>
constexpr SolidRule<Type> make_solid_rule() {
  SolidRule<Type> rule{};
  for (int k = 1; k <= SolidRule<Type>::kPoints; ++k) {
    double xi[4] = {};
    ip_detail::natural_point(Type, k, xi);
    double d[kMaxElementNodes * 4] = {};
    rule_detail::shape_derivatives(Type, xi, d);
    for (int a = 0; a < SolidRule<Type>::kNodes; ++a)
      for (int c = 0; c < SolidRule<Type>::kColumns; ++c) rule.dn[k - 1][a][c] = d[a * SolidRule<Type>::kColumns + c];
    rule.weight[k - 1] = rule_detail::rule_weight(Type, k);
  }
  return rule;
}

template <int Type>
inline constexpr SolidRule<Type> kSolidRule = make_solid_rule<Type>();

// The same derivatives in the two orders the kernels' inner loops run over:
// by node, column, then all points (the Jacobians of every point of an
// element at once), and by point, column, then all nodes (the force
// contributions of one point to every node). The inner dimension is padded
// with zeros to a multiple of 4 so that those loops vectorise without a
// remainder loop.
inline constexpr int padded4(int n) { return (n + 3) / 4 * 4; }

template <int Type>
struct SolidRuleByNode {
  static constexpr int kPaddedPoints = padded4(SolidRule<Type>::kPoints);
  double d[SolidRule<Type>::kNodes][SolidRule<Type>::kColumns][kPaddedPoints];
};
template <int Type>
struct SolidRuleByPoint {
  static constexpr int kPaddedNodes = padded4(SolidRule<Type>::kNodes);
  double d[SolidRule<Type>::kPoints][SolidRule<Type>::kColumns][kPaddedNodes];
};

template <int Type>
constexpr SolidRuleByNode<Type> make_rule_by_node() {
  SolidRuleByNode<Type> t{};
  for (int p = 0; p < SolidRule<Type>::kPoints; ++p)
    for (int n = 0; n < SolidRule<Type>::kNodes; ++n)
      for (int c = 0; c < SolidRule<Type>::kColumns; ++c) t.d[n][c][p] = kSolidRule<Type>.dn[p][n][c];
  return t;
}

template <int Type>
constexpr SolidRuleByPoint<Type> make_rule_by_point() {
  SolidRuleByPoint<Type> t{};
  for (int p = 0; p < SolidRule<Type>::kPoints; ++p)
    for (int n = 0; n < SolidRule<Type>::kNodes; ++n)
      for (int c = 0; c < SolidRule<Type>::kColumns; ++c) t.d[p][c][n] = kSolidRule<Type>.dn[p][n][c];
  return t;
}

template <int Type>
inline constexpr SolidRuleByNode<Type> kSolidRuleByNode = make_rule_by_node<Type>();
template <int Type>
inline constexpr SolidRuleByPoint<Type> kSolidRuleByPoint = make_rule_by_point<Type>();

// Run-time views of the tables for code that selects the type at run time:
// the weight of point k (from 1) and the derivative row of node a (from 1)
// at point k (kColumns doubles); 0 / nullptr for other types or indices.
double solid_rule_weight(int type, int k);
const double* solid_rule_derivatives(int type, int k, int a);
int solid_rule_columns(int type);

// The set-up routines of the tables. The tables above are compile-time
// constants, so these have nothing left to compute; set-up and restart call
// them in their fixed order before any kinematics, and calling them again is
// harmless.
void init_shape_tables_tetl();
void init_shape_tables_hexl();
void init_shape_tables_tetq();
void init_shape_tables_hexq();
void init_shape_tables_tetc();
void init_shape_tables_hexc();
void init_shape_tables_pril();
void init_shape_tables_priq();
void init_shape_tables_pric();

// Blend function k (1..40) of the 40-node prism at (L1, L2, L3, zeta): the
// non-negative triangle factor of node k's triangle position (L_m^2 at a
// corner, 2 L_m^2 L_n at edge node Emn, 6 L1 L2 L3 at the centroid) times
// the thickness factor of its level; 0 for k outside 1..40.
double blend_function_pric(double l1, double l2, double l3, double zeta, int k);
