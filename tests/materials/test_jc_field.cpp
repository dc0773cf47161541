// MAT_JC_FIELD: the Johnson-Cook flow stress from the point's constants at
// two rates and temperatures, the work criterion to erosion, shear and
// compression, and the constants of the initialisation.
#include <cmath>

#include "metal_model_support.h"
#include "core/mesh/material_codes.h"

using metal_test::MetalModelTest;
using stress_test::erosions;
using stress_test::UniaxialDriver;

namespace {

constexpr double kE = metal_test::kSteelE;
constexpr double kNu = metal_test::kSteelNu;
constexpr double kG = metal_test::kSteelG;
constexpr double kK = metal_test::kSteelK;
constexpr double kA = 4.0e8, kB = 3.0e8, kN = 0.4;

class JcFieldTest : public MetalModelTest {
 protected:
  void steel(stress_test::SlotValues extra) {
    one_point(MAT_JC_FIELD, {{7, kA}, {8, kB}, {9, kN}, {12, 300.0}, {13, 1800.0}}, kE, kNu, 7850.0, false);
    for (const auto& [k, v] : extra) mat_parm(1, k) = v;
    init_states();
  }
};

}  // namespace

TEST_F(JcFieldTest, FlowStressWithRateAndThermalFactors) {
  struct Case {
    double C, rate;
    double m, T;  // thermal softening exponent and the point temperature
  };
  const Case cases[] = {{0.0, 1.0, 0.0, 300.0}, {0.02, 1000.0, 0.0, 300.0}, {0.0, 1.0, 1.0, 750.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "C " << c.C << ", rate " << c.rate << ", T " << c.T);
    SetUp();
    steel({{10, c.C}, {11, c.m}});
    point_history()[18] = c.T;
    const double R = c.C != 0.0 ? 1.0 + c.C * std::log(c.rate) : 1.0;
    const double W = c.m != 0.0 ? 1.0 - (c.T - 300.0) / 1500.0 : 1.0;
    // The filtered rate reaches the applied rate within the first steps.
    pull(kJcFieldHistory, c.rate, [&](double ep) { return (kA + kB * std::pow(ep, kN)) * R * W; }, 2.0e-4, 1000, 16);
    EXPECT_NEAR(point_history()[19], c.rate, 0.01 * c.rate);
  }
}

TEST_F(JcFieldTest, WorkCriterionErodesTheElement) {
  // Wc0 = 1e8 J/m^3, erode 1: D grows by the largest principal stress plus
  // the volumetric part times dep over Wc0; at D >= 1 the point fails.
  steel({{17, 1.0e8}, {20, 1.0}});
  material_clock.dt = 1.0e-6;
  UniaxialDriver driver(kJcFieldHistory);
  double work = 0.0;
  for (int step = 1; step <= 400 && erosions.empty(); ++step) {
    const double ep0 = point_history()[16];
    driver.step(1.0e-3);
    work += point_stress()[0] * (point_history()[16] - ep0);
  }
  ASSERT_EQ(erosions.size(), 1u);
  EXPECT_EQ(erosions[0].code, 4);
  EXPECT_NEAR(work, 1.0e8, 0.05e8);
}

TEST_F(JcFieldTest, ShearCompressionAndInitialConstants) {
  steel({});
  const double* h = point_history();
  EXPECT_DOUBLE_EQ(h[1], kG);
  EXPECT_DOUBLE_EQ(h[2], kK);
  EXPECT_EQ(h[3], kA);
  EXPECT_EQ(h[10], 1.0);  // eps0 default
  EXPECT_EQ(h[12], 0.9);  // k default
  EXPECT_EQ(h[18], 300.0);
  EXPECT_EQ(h[21], kA);
  EXPECT_DOUBLE_EQ(stiffness(ELEMENT_TETL, 1, 1), kG);
  EXPECT_DOUBLE_EQ(stiffness(ELEMENT_TETL, 1, 2), kK);
  material_clock.dt = 1.0e-6;
  int checked = 0;
  for (int step = 1; step <= 800; ++step) {
    shear_step(5.0e-4);
    const double ep = point_history()[16];
    if (ep < 0.02 || step % 50 != 0) continue;
    const double sy = kA + kB * std::pow(ep, kN);
    EXPECT_NEAR(std::sqrt(3.0) * point_stress()[3], sy, 0.01 * sy) << "step " << step;
    ++checked;
  }
  EXPECT_GE(checked, 10);

  SetUp();
  steel({});
  for (int step = 1; step <= 10; ++step) compression_step(1.0e-4);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(point_stress()[i], -kK * 3.0e-3, 1e-9 * kK);
}
