// Integration points of the nine solid types: their natural coordinates (the
// rounded and single-precision constants the element formulations use), the
// shape-function values at every point, and the volume share of each point.
//
// The value tables are built at compile time from the shape functions, one
// row of node values per point, so integration-point coordinates need no set-up.
#pragma once

#include <array>

#include "core/mesh/element_types.h"
#include "core/mesh/shape_functions.h"

namespace ip_detail {

inline constexpr double kHexl = 0.57735;
inline constexpr double kHexq = static_cast<double>(0.7746f);
inline constexpr double kHexcOuter = static_cast<double>(0.8611f);
inline constexpr double kHexcInner = static_cast<double>(0.34f);
// Weights of the 4 x 4 x 4 hexc rule: products of the 4-point Gauss-Legendre
// weights (18 -+ sqrt(30)) / 36, exact in double precision so the 64 weights
// sum to 8 (a constant field integrates to the element volume). Index: number
// of inner 1-D coordinates of the point (0 corner .. 3 interior), which is
// points 1-8, 9-32, 33-56 and 57-64 in node order.
inline constexpr double kHexcWeight[4] = {0.04209147749053145454, 0.07891151579507055098, 0.14794033605678130087,
                                          0.27735296695391298990};
constexpr double hexc_weight(int k) { return kHexcWeight[k <= 8 ? 0 : (k <= 32 ? 1 : (k <= 56 ? 2 : 3))]; }
inline constexpr double kPriq = 0.7746;
inline constexpr double kPricOuter = 0.8611;
inline constexpr double kPricInner = 0.34;

// Natural coordinates of point k (from 1) in the convention of
// shape_values_solid (four doubles).
constexpr void natural_point(int type, int k, double* xi) {
  xi[0] = xi[1] = xi[2] = xi[3] = 0.0;
  switch (type) {
    case 1:
      xi[0] = xi[1] = xi[2] = xi[3] = 0.25;
      break;
    case 3:
      for (int i = 0; i < 4; ++i) xi[i] = (i == k - 1) ? 0.5854 : 0.1382;
      break;
    case 5:
      if (k <= 4) {
        for (int i = 0; i < 4; ++i) xi[i] = (i == k - 1) ? 0.579 : 0.14033;
      } else {
        constexpr double a = 0.043, b = 0.457;
        constexpr double rows[6][4] = {{a, a, b, b}, {b, a, a, b}, {b, b, a, a},
                                       {a, b, a, b}, {b, a, b, a}, {a, b, b, a}};
        for (int i = 0; i < 4; ++i) xi[i] = rows[k - 5][i];
      }
      break;
    case 2: {
      constexpr double s[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                  {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
      for (int i = 0; i < 3; ++i) xi[i] = s[k - 1][i] * kHexl;
      break;
    }
    case 4: {
      constexpr double g[3] = {-kHexq, 0.0, kHexq};
      const shape_detail::Position3 q = shape_detail::kHexqPositions.p[k - 1];
      xi[0] = g[q.i];
      xi[1] = g[q.j];
      xi[2] = g[q.k];
      break;
    }
    case 6: {
      constexpr double g[4] = {-kHexcOuter, -kHexcInner, kHexcInner, kHexcOuter};
      const shape_detail::Position3 q = shape_detail::kHexcPositions.p[k - 1];
      xi[0] = g[q.i];
      xi[1] = g[q.j];
      xi[2] = g[q.k];
      break;
    }
    case 7: {
      // (L1, L2, L3) with one coordinate 0.6; the linear prism reads
      // (L3, L2, -, zeta).
      constexpr int big[6] = {1, 3, 2, 1, 3, 2};
      double l[3] = {0.2, 0.2, 0.2};
      l[big[k - 1] - 1] = 0.6;
      xi[0] = l[2];
      xi[1] = l[1];
      xi[3] = k <= 3 ? -kHexl : kHexl;
      break;
    }
    case 8: {
      constexpr int big[9] = {1, 2, 2, 1, 3, 3, 1, 2, 3};
      constexpr int level[9] = {-1, -1, 1, 1, -1, 1, 0, 0, 0};
      for (int i = 0; i < 3; ++i) xi[i] = (i == big[k - 1] - 1) ? 0.6666 : 0.1667;
      xi[3] = level[k - 1] * kPriq;
      break;
    }
    case 9: {
      // Triangle points: 1-3 A1-A3, 4-6 B1-B3, 7 centroid; A_m has
      // L_m = 0.7974269, B_m has L_m = 0.0597159.
      constexpr int tri[28] = {1, 2, 2, 1, 3, 3, 6, 2, 2, 6, 1, 1, 3, 3, 5, 4, 4, 5, 6, 6, 4, 4, 5, 5, 7, 7, 7, 7};
      constexpr double zeta[28] = {-kPricOuter, -kPricOuter, kPricOuter, kPricOuter, -kPricOuter, kPricOuter,
                                   -kPricOuter, -kPricInner, kPricInner, kPricOuter, kPricInner, -kPricInner,
                                   -kPricInner, kPricInner, -kPricOuter, -kPricOuter, kPricOuter, kPricOuter,
                                   -kPricInner, kPricInner, -kPricInner, kPricInner, -kPricInner, kPricInner,
                                   -kPricOuter, kPricOuter, -kPricInner, kPricInner};
      const int t = tri[k - 1];
      if (t <= 3) {
        for (int i = 0; i < 3; ++i) xi[i] = (i == t - 1) ? 0.7974269 : 0.1012865;
      } else if (t <= 6) {
        for (int i = 0; i < 3; ++i) xi[i] = (i == t - 4) ? 0.0597159 : 0.470142;
      } else {
        xi[0] = xi[1] = xi[2] = 0.3333333;
      }
      xi[3] = zeta[k - 1];
      break;
    }
    default:
      break;
  }
}

template <int Type>
constexpr auto make_value_table() {
  constexpr int nodes = kTypeNodes[Type - 1];
  constexpr int points = kTypePoints[Type - 1];
  std::array<double, nodes * points> table{};
  for (int k = 1; k <= points; ++k) {
    double xi[4] = {};
    natural_point(Type, k, xi);
    double values[kMaxElementNodes] = {};
    shape_values_solid(xi, Type, values);
    for (int i = 0; i < nodes; ++i) table[(k - 1) * nodes + i] = values[i];
  }
  return table;
}

}  // namespace ip_detail

// Natural coordinates of integration point k (from 1) of solid type 1-9;
// zeros for other types.
inline void integration_point_natural(int type, int k, double* xi) { ip_detail::natural_point(type, k, xi); }

// Shape-function values at integration point k of solid type 1-9: one value
// per element node, in node order; nullptr for other types.
const double* ip_shape_values(int type, int k);

// Share of the element volume carried by point k (0 for other types); the
// stored rounded constants, so the shares of hexq sum to 0.9999875 and those
// of tetc to 1.0000068.
double ip_weight(int k, int type);
