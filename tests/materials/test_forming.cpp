// MAT_FORMING: von Mises behaviour in uniaxial stress whatever the weights,
// the strain-induced anisotropy in simple shear, hydrostatic compression,
// the elastic branch and the initialisation of the principal values.
#include <cmath>

#include "metal_model_support.h"
#include "core/mesh/material_codes.h"

using metal_test::MetalModelTest;
using stress_test::UniaxialDriver;

namespace {

constexpr double kE = 2.1e11;
constexpr double kNu = 0.3;

// Linear yield curve: 300 MPa plus 200 MPa per unit plastic strain.
double yield(double ep) { return 3.0e8 + 2.0e8 * ep; }

class FormingTest : public MetalModelTest {
 protected:
  void sheet(double a0, double a1, stress_test::SlotValues extra = {}) {
    curves({{{0.0, 3.0e8}, {1.0, 5.0e8}}});
    one_point(MAT_FORMING, {{7, 1.0}, {9, a0}, {10, a1}}, kE, kNu);
    for (const auto& [k, v] : extra) mat_parm(1, k) = v;
    material_clock.dt = 1.0e-6;
  }
};

}  // namespace

TEST_F(FormingTest, UniaxialStressFollowsTheYieldCurveWhateverTheWeights) {
  struct Case {
    double a0, a1;
  };
  for (const Case c : {Case{0.0, 0.0}, Case{2.0, 0.5}, Case{0.0, -0.3}}) {
    SCOPED_TRACE(testing::Message() << "a0 " << c.a0 << ", a1 " << c.a1);
    SetUp();
    sheet(c.a0, c.a1);
    EXPECT_EQ(point_history()[13], 3.0e8);
    UniaxialDriver driver(kFormingHistory);
    int checked = 0;
    for (int step = 1; step <= 600; ++step) {
      driver.step(5.0e-4);
      const double ep = point_history()[0];
      if (ep < 0.02 || step % 50 != 0) continue;
      EXPECT_NEAR(point_stress()[0], yield(ep), 0.01 * yield(ep)) << "step " << step;
      // The plastic strain tensor holds (ep, -ep/2, -ep/2).
      EXPECT_NEAR(point_history()[1], ep, 1e-3 * ep);
      EXPECT_NEAR(point_history()[2], -0.5 * ep, 1e-3 * ep);
      ++checked;
    }
    EXPECT_GE(checked, 10);
  }
}

TEST_F(FormingTest, SimpleShearShowsTheStrainInducedAnisotropy) {
  // In shear the principal plastic strains are (l, -l, 0) with
  // l = sqrt(3)/2 ep, both weights 1 + a1 atan(q) (1 - l / q),
  // q = sqrt(25/27) l, and the yield function sqrt(3 w) tau.
  for (const double a1 : {0.0, 20.0}) {
    SCOPED_TRACE(testing::Message() << "a1 " << a1);
    SetUp();
    sheet(1.0, a1);
    int checked = 0;
    double last_weight = 1.0;
    for (int step = 1; step <= 1600; ++step) {
      shear_step(5.0e-4);
      const double ep = point_history()[0];
      if (ep < 0.02 || step % 50 != 0) continue;
      const double l = std::sqrt(3.0) / 2.0 * ep;
      const double q = std::sqrt(25.0 / 27.0) * l;
      const double w = 1.0 + a1 * std::atan(q) * (1.0 - l / q);
      EXPECT_NEAR(std::sqrt(3.0 * w) * point_stress()[3], yield(ep), 0.01 * yield(ep)) << "step " << step;
      last_weight = w;
      ++checked;
    }
    EXPECT_GE(checked, 20);
    if (a1 != 0.0) {
      EXPECT_LT(last_weight, 0.85);  // far from von Mises
    }
  }
}

TEST_F(FormingTest, CompressionAndElasticStepsKeepTheHistory) {
  sheet(1.0, 0.5);
  const double K = kE / (3.0 * (1.0 - 2.0 * kNu));
  for (int step = 1; step <= 10; ++step) compression_step(1.0e-4);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(point_stress()[i], -K * 3.0e-3, 1e-9 * K);
  UniaxialDriver driver(kFormingHistory);
  driver.step(1.0e-3);  // 210 MPa: elastic
  EXPECT_EQ(point_history()[0], 0.0);
  EXPECT_EQ(point_history()[13], 3.0e8);
  EXPECT_EQ(point_history()[17], 0.0);
}

TEST_F(FormingTest, InitialPrincipalValuesAlongTheIdentityFrame) {
  sheet(0.0, 0.0, {});
  double m[100] = {}, t[6] = {}, h[kFormingHistory] = {};
  m[7 - 1] = 1.0;
  const double values[6] = {0.01, -0.004, -0.006, 2.0e7, -1.0e7, -1.0e7};
  for (int i = 0; i < 6; ++i) m[15 - 1 + i] = values[i];
  init_mat_forming(m, t, h);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(h[1 + i], values[i]);
    EXPECT_DOUBLE_EQ(h[7 + i], values[3 + i]);
  }
  EXPECT_EQ(m[11 - 1], 1.0e20);
  EXPECT_EQ(m[12 - 1], 1.0);
  EXPECT_DOUBLE_EQ(h[13], 3.0e8 - std::sqrt(1.5 * (4e14 + 1e14 + 1e14)));
  EXPECT_EQ(h[18], 1.0);
  EXPECT_EQ(h[22], 1.0);
  EXPECT_EQ(h[26], 1.0);
}
