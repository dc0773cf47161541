// The intrinsics that compute from the evaluation point and the clock alone
// (ramps, water waves, the buried charge, random numbers), evaluated through
// the evaluator with the model intrinsics installed.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/input/units.h"
#include "core/run/model_intrinsics.h"
#include "tests/expressions/expression_test_support.h"

namespace {

class PointIntrinsics : public expr_test::ExpressionTest {
 protected:
  void SetUp() override {
    expr_test::ExpressionTest::SetUp();
    install_model_intrinsics();
    expression_run_state.model_phase = 0;
    reset_run_random();
  }
  void TearDown() override {
    set_model_intrinsics(nullptr);
    model_unit_system = 0;
    fill_unit_system_table();
    expr_test::ExpressionTest::TearDown();
  }
  static double value(const std::string& text) {
    const std::vector<double> v = values_of(text);
    return v.empty() ? -12345.0 : v[0];
  }
  // Point (x, y, z), outward normal, velocity, time.
  static void point(const double* x, const double* n, const double* v, double t) {
    for (int i = 0; i < 3; ++i) {
      expression_variables[152 + i] = x[i];
      expression_variables[159 + i] = n[i];
      expression_variables[155 + i] = v[i];
    }
    expression_variables[165] = t;
    expression_run_state.time = t;
  }
};

TEST_F(PointIntrinsics, RampsAndWaterWaves) {
  const double pi = std::numbers::pi;
  const double x[3] = {0, 0, -3}, n[3] = {0.6, 0, 0.8}, v[3] = {2, 1, 3};
  point(x, n, v, 2.0);
  EXPECT_DOUBLE_EQ(value("smooth_d(10, 1, 3)"), 5.0);
  EXPECT_DOUBLE_EQ(value("smooth_v(10, 1, 3)"), 10.0 * (pi / 2) * std::sin(pi / 2) / 2.0);
  EXPECT_NEAR(value("smooth_a(10, 1, 3)"), 0.0, 1e-12);
  point(x, n, v, 4.0);
  EXPECT_DOUBLE_EQ(value("smooth_d(10, 1, 3)"), 10.0);
  EXPECT_DOUBLE_EQ(value("smooth_v(10, 1, 3)"), 0.0);
  // Wave of length 100 and height 2 at t = 4: below the surface at z = -3.
  const double omega = std::sqrt(2 * pi * 9.81 / 100), theta = -omega * 4.0;
  const double w = omega * std::exp(2 * pi * -3 / 100) * std::cos(theta);
  EXPECT_NEAR(value("airy(100, 2, 0, 9.81)"), std::sin(theta), 1e-12);
  EXPECT_NEAR(value("airy_vp(100, 2, 0, -3, 9.81)"), w, 1e-12);
  EXPECT_NEAR(value("airy_vn(100, 2, 0, -3, 9.81)"), (2 - w) * 0.6 + 3 * 0.8, 1e-12);
  // Above the surface the water does not move.
  EXPECT_EQ(value("airy_vp(100, 2, 0, 5, 9.81)"), 0.0);
  point(x, n, v, 0.0);
  EXPECT_EQ(value("airy(100, 2, 0, 9.81)"), 0.0);
}

TEST_F(PointIntrinsics, BuriedChargeLoadInSiUnits) {
  model_unit_system = 1;
  fill_unit_system_table();
  // 1 kg at 0.5 m depth below a surface point 1 m above the ground level,
  // straight above the charge, the face pointing down towards it.
  const double x[3] = {0, 0, 1}, n[3] = {0, 0, -1}, v[3] = {0, 0, 0};
  const double l = 1.5, c = 2000.0;
  const double alpha = std::max(60000.0 / std::cbrt(4.5e6), 0.2 * c / l);
  const double arrival = l / c;
  point(x, n, v, arrival - 1e-6);
  EXPECT_EQ(value("mine_dry(1, 0, 0, -0.5, 0)"), 0.0);
  point(x, n, v, arrival + 1e-4);
  const double h = 1.5, depth = 0.5;
  const double impulse = std::sqrt(1600.0 * 4.5e6 / h) * (1 + 0.778 * depth / h) * 0.1179620003223419;
  const double expected = alpha * std::exp(-alpha * 1e-4) * impulse;
  EXPECT_NEAR(value("mine_dry(1, 0, 0, -0.5, 0)"), expected, 1e-9 * expected);
  EXPECT_EQ(expression_request_flags.nodal_impulse, 2);
  // A face turned away from the charge carries nothing.
  const double up[3] = {0, 0, 1};
  point(x, up, v, arrival + 1e-4);
  EXPECT_EQ(value("mine_dry(1, 0, 0, -0.5, 0)"), 0.0);
}

TEST_F(PointIntrinsics, RandomNumbersAreUniformAndRepeatable) {
  std::vector<double> first;
  double sum = 0.0;
  for (int i = 0; i < 2000; ++i) {
    const double r = value("rnd");
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
    if (i < 5) first.push_back(r);
    sum += r;
  }
  EXPECT_NEAR(sum / 2000.0, 0.5, 0.03);
  reset_run_random();
  for (double r : first) EXPECT_EQ(value("rnd"), r);
}

}  // namespace
