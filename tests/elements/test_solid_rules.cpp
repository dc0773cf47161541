// Integration rules and shape-function derivative tables of the nine solid
// types: the tables against finite differences of the shape functions, the
// stored weights and their rounded sums, the tabulated constants, the nodal
// property of the shape functions and the 40-node prism blend functions.
#include <gtest/gtest.h>

#include <cmath>

#include "core/elements/solid_rules.h"
#include "core/mesh/integration_points.h"
#include "element_test_support.h"

using namespace element_test;

namespace {

class SolidRules : public ::testing::TestWithParam<int> {};

// Derivative columns as the finite differences see them: which natural
// coordinate each column varies, and the factor of the column (the pril
// table holds twice its derivatives).
TEST_P(SolidRules, DerivativeTablesMatchFiniteDifferencesOfTheShapeFunctions) {
  const int type = GetParam();
  const int columns = solid_rule_columns(type);
  const int nodes = kTypeNodes[type - 1];
  // Coordinate index varied by each column in the shape_values_solid point.
  int coordinate[4] = {0, 1, 2, 3};
  double factor = 1.0;
  if (type == ELEMENT_PRIL) {
    coordinate[2] = 3;
    factor = 2.0;
  }
  constexpr double h = 1e-6;
  for (int k = 1; k <= kTypePoints[type - 1]; ++k) {
    double xi[4];
    integration_point_natural(type, k, xi);
    for (int c = 0; c < columns; ++c) {
      double plus[4], minus[4];
      for (int i = 0; i < 4; ++i) plus[i] = minus[i] = xi[i];
      plus[coordinate[c]] += h;
      minus[coordinate[c]] -= h;
      double np[kMaxElementNodes], nm[kMaxElementNodes];
      shape_values_solid(plus, type, np);
      shape_values_solid(minus, type, nm);
      for (int a = 1; a <= nodes; ++a) {
        const double fd = factor * (np[a - 1] - nm[a - 1]) / (2.0 * h);
        EXPECT_NEAR(solid_rule_derivatives(type, k, a)[c], fd, 2e-7) << "point " << k << " node " << a << " col " << c;
      }
    }
  }
}

TEST_P(SolidRules, EachShapeFunctionIsOneAtItsNodeAndZeroAtTheOthers) {
  const int type = GetParam();
  const int nodes = kTypeNodes[type - 1];
  for (int b = 0; b < nodes; ++b) {
    const std::array<double, 4> p = shape_point(type, node_natural(type, b));
    double n[kMaxElementNodes];
    shape_values_solid(p.data(), type, n);
    for (int a = 0; a < nodes; ++a) EXPECT_NEAR(n[a], a == b ? 1.0 : 0.0, 1e-14) << "node " << a << " at " << b;
  }
}

// The formulation weights agree with the element library's volume shares.
TEST_P(SolidRules, WeightsAgreeWithTheLibraryVolumeShares) {
  const int type = GetParam();
  for (int k = 1; k <= kTypePoints[type - 1]; ++k) {
    const double w = solid_rule_weight(type, k);
    switch (type) {
      case ELEMENT_HEXQ:
      case ELEMENT_HEXC:
        EXPECT_EQ(w, 8.0 * ip_weight(k, type));
        break;
      case ELEMENT_TETC:
        EXPECT_NEAR(6.0 * w, ip_weight(k, type), 1e-16);
        break;
      case ELEMENT_PRIQ:
      case ELEMENT_PRIC:
      case ELEMENT_PRIL:
        EXPECT_EQ(w, ip_weight(k, type));
        break;
      default:
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, SolidRules, ::testing::Range(1, 10), type_name);

TEST(SolidRuleConstants, WeightSumsOfTheStoredRules) {
  const struct {
    int type;
    double sum;
    double tol;
  } cases[] = {{ELEMENT_TETL, 1.0 / 6.0, 1e-16}, {ELEMENT_TETQ, 1.0 / 6.0, 1e-16}, {ELEMENT_TETC, 0.1666678, 1e-12},
               {ELEMENT_HEXL, 8.0, 0.0},         {ELEMENT_HEXQ, 7.9999, 1e-12},    {ELEMENT_HEXC, 8.0, 1e-14},
               {ELEMENT_PRIL, 1.0, 1e-15},       {ELEMENT_PRIQ, 0.999996, 1e-6},   {ELEMENT_PRIC, 0.9999999, 1e-6}};
  for (const auto& c : cases) {
    double sum = 0.0;
    for (int k = 1; k <= kTypePoints[c.type - 1]; ++k) sum += solid_rule_weight(c.type, k);
    EXPECT_NEAR(sum, c.sum, c.tol) << kNames[c.type - 1];
  }
  // Single-precision constants held as such.
  // hexc: exact Gauss-Legendre products, corner point w1^3 with w1 = (18 - sqrt 30) / 36.
  EXPECT_NEAR(solid_rule_weight(ELEMENT_HEXC, 1), 0.34785484513745385737 * 0.34785484513745385737 * 0.34785484513745385737, 1e-16);
  EXPECT_NEAR(solid_rule_weight(ELEMENT_HEXC, 64), 0.65214515486254614263 * 0.65214515486254614263 * 0.65214515486254614263, 1e-16);
  EXPECT_EQ(solid_rule_weight(ELEMENT_PRIQ, 9), static_cast<double>(0.149764f));
  EXPECT_EQ(solid_rule_weight(ELEMENT_HEXQ, 27), 0.7023);
  EXPECT_EQ(solid_rule_weight(ELEMENT_TETC, 5), 0.0058333);
}

TEST(SolidRuleConstants, TabulatedDerivativeConstants) {
  // tetq at point 1 (L1 = 0.5854): corner 1 4L - 1, edge 1-2 4L2 along L1.
  EXPECT_NEAR(solid_rule_derivatives(ELEMENT_TETQ, 1, 1)[0], 1.3416, 1e-12);
  EXPECT_NEAR(solid_rule_derivatives(ELEMENT_TETQ, 1, 2)[1], -0.4472, 1e-12);
  EXPECT_NEAR(solid_rule_derivatives(ELEMENT_TETQ, 1, 5)[1], 2.3416, 1e-12);
  EXPECT_NEAR(solid_rule_derivatives(ELEMENT_TETQ, 1, 5)[0], 0.5528, 1e-12);
  // tetl: the identity.
  for (int a = 1; a <= 4; ++a)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(solid_rule_derivatives(ELEMENT_TETL, 1, a)[c], a - 1 == c ? 1.0 : 0.0);
  // pril at point 1 (L1 = 0.6, zeta = -0.57735): node 1 (C1 bottom).
  const double* d = solid_rule_derivatives(ELEMENT_PRIL, 1, 1);
  EXPECT_NEAR(d[0], -1.57735, 1e-12);
  EXPECT_NEAR(d[1], -1.57735, 1e-12);
  EXPECT_NEAR(d[2], -0.6, 1e-12);
  EXPECT_EQ(solid_rule_derivatives(ELEMENT_PRIL, 1, 2)[0], 0.0);
  EXPECT_NEAR(solid_rule_derivatives(ELEMENT_PRIL, 1, 3)[1], 0.42265, 1e-12);
  // Out of range.
  EXPECT_EQ(solid_rule_derivatives(ELEMENT_HEXL, 9, 1), nullptr);
  EXPECT_EQ(solid_rule_derivatives(10, 1, 1), nullptr);
  EXPECT_EQ(solid_rule_weight(ELEMENT_PRIC, 29), 0.0);
}

TEST(SolidRuleConstants, PrismBlendFunctions) {
  EXPECT_EQ(blend_function_pric(0.2, 0.3, 0.5, 0.1, 0), 0.0);
  EXPECT_EQ(blend_function_pric(0.2, 0.3, 0.5, 0.1, 41), 0.0);
  EXPECT_DOUBLE_EQ(blend_function_pric(1.0, 0.0, 0.0, -1.0, 1), 1.0);
  Lcg rng;
  for (int trial = 0; trial < 50; ++trial) {
    double l1 = rng.next(), l2 = rng.next() * (1.0 - l1);
    const double l3 = 1.0 - l1 - l2, zeta = rng.symmetric(1.0);
    double sum = 0.0;
    for (int k = 1; k <= 40; ++k) {
      const double b = blend_function_pric(l1, l2, l3, zeta, k);
      EXPECT_GE(b, 0.0);
      sum += b;
    }
    EXPECT_NEAR(sum, 1.0, 1e-14);
  }
}

}  // namespace
