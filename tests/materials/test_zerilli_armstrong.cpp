// MAT_ZA: the flow stress of copper at two rates and two temperatures, the
// radial return without hardening, the elastic branch and the set-up.
#include <cmath>

#include "metal_model_support.h"
#include "core/mesh/material_codes.h"

using metal_test::MetalModelTest;
using stress_test::UniaxialDriver;

namespace {

constexpr double kE = 1.2e11;
constexpr double kNu = 0.33;
constexpr double kG = kE / (2.0 * (1.0 + kNu));

// OFHC copper: C0 = 65 MPa (sig_g, k_h = 0), C2 = 890 MPa (B0), C3 = 0.0028
// (alpha_0), C4 = 0.000115 (alpha_1), square-root hardening.
constexpr double kC0 = 65.0e6, kC2 = 890.0e6, kC3 = 0.0028, kC4 = 0.000115;

double copper_flow_stress(double ep, double rate, double T) {
  return kC0 + kC2 * std::sqrt(ep) * std::exp(-(kC3 - kC4 * std::log(std::max(1.0, rate))) * T);
}

class ZerilliArmstrongTest : public MetalModelTest {
 protected:
  void copper(double temperature) {
    one_point(MAT_ZA, {{7, kC0}, {9, 1.0}, {13, kC2}, {15, kC3}, {16, kC4}, {19, 1.0}, {75, temperature}}, kE,
              kNu, 8960.0);
  }
};

}  // namespace

TEST_F(ZerilliArmstrongTest, CopperFlowStressAtTwoRatesAndTwoTemperatures) {
  struct Case {
    double rate;
    double T;
  };
  const Case cases[] = {{1.0, 300.0}, {1000.0, 300.0}, {1.0, 600.0}, {1000.0, 600.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << ", T " << c.T);
    SetUp();
    copper(c.T);
    EXPECT_DOUBLE_EQ(mat_parm(1, 30), kC0);
    EXPECT_DOUBLE_EQ(point_history()[2], c.T);
    // Axial strain increments of 2e-4 at the given rate up to 20 %.
    const double d = 2.0e-4;
    material_clock.dt = d / c.rate;
    UniaxialDriver driver(kZerilliArmstrongHistory);
    int checked = 0;
    for (int step = 1; step <= 1000; ++step) {
      driver.step(d);
      const double ep = point_history()[0];
      if (ep < 0.02 || step % 50 != 0) continue;
      const double sy = copper_flow_stress(ep, c.rate, c.T);
      EXPECT_NEAR(point_stress()[0], sy, 0.01 * sy) << "step " << step;
      EXPECT_NEAR(point_stress()[1], 0.0, 1e-6 * sy);
      ++checked;
    }
    EXPECT_GE(checked, 15);
    EXPECT_DOUBLE_EQ(point_history()[2], c.T);  // no heat capacity: no heating
  }
}

TEST_F(ZerilliArmstrongTest, ShearAndCompressionPaths) {
  copper(300.0);
  const double rate = 100.0, g = 4.0e-4;
  material_clock.dt = g / rate;
  int checked = 0;
  for (int step = 1; step <= 600; ++step) {
    shear_step(g);
    const double ep = point_history()[0];
    if (ep < 0.02 || step % 50 != 0) continue;
    // Simple shear: von Mises strain rate g / sqrt(3) per step.
    const double sy = copper_flow_stress(ep, rate / std::sqrt(3.0), 300.0);
    EXPECT_NEAR(std::sqrt(3.0) * point_stress()[3], sy, 0.01 * sy) << "step " << step;
    ++checked;
  }
  EXPECT_GE(checked, 10);

  // Hydrostatic compression changes the pressure only.
  SetUp();
  copper(300.0);
  const double K = kE / (3.0 * (1.0 - 2.0 * kNu));
  for (int step = 1; step <= 10; ++step) compression_step(1.0e-4);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(point_stress()[i], -K * 3.0e-3, 1e-9 * K);
  EXPECT_EQ(point_history()[0], 0.0);
}

TEST_F(ZerilliArmstrongTest, RadialReturnWithoutHardeningEndsOnC0) {
  double s[6] = {2.0e8, -1.0e8, -1.0e8, 0.0, 0.0, 0.0};
  double se = von_mises_deviator(s);
  double ep = 0.1, h = (se - 1.0e8) / (3.0 * kG), dep = 0.0;
  za_radial_return(kG, s, se, 1.0e8, 0.0, 0.0, 0.0, 0.5, 0.0, 0.0, 0.0, 0.0, 1.0, 300.0, ep, h, dep, 1.0e-6);
  EXPECT_NEAR(se, 1.0e8, 1.0);
  EXPECT_NEAR(von_mises_deviator(s), 1.0e8, 1.0);
  EXPECT_NEAR(dep, (3.0e8 - 1.0e8) / (3.0 * kG), 1e-3 * dep);
  EXPECT_NEAR(ep, 0.1 + dep, 1e-12);
}

TEST_F(ZerilliArmstrongTest, ElasticPointKeepsItsState) {
  copper(300.0);
  material_clock.dt = 1.0e-6;
  UniaxialDriver driver(kZerilliArmstrongHistory);
  driver.step(2.0e-4);  // 24 MPa, below C0
  EXPECT_NEAR(point_stress()[0], kE * 2.0e-4, 1e-3 * kE * 2.0e-4);
  EXPECT_EQ(point_history()[0], 0.0);
  EXPECT_EQ(point_history()[1], kC0);
  EXPECT_EQ(point_history()[2], 300.0);
}

TEST_F(ZerilliArmstrongTest, InitialisationFillsTheRecordAndTheStiffness) {
  // k_h / sqrt(l) joins sig_g; B exp(-beta_0 T) starts the flow stress.
  one_point(MAT_ZA, {{7, 5.0e7}, {8, 2.0e6}, {9, 0.04}, {12, 1.0e8}, {17, 0.002}, {75, 400.0}}, kE, kNu);
  EXPECT_DOUBLE_EQ(mat_parm(1, 30), 5.0e7 + 2.0e6 / 0.2);
  EXPECT_DOUBLE_EQ(point_history()[1], 6.0e7 + 1.0e8 * std::exp(-0.8));
  EXPECT_DOUBLE_EQ(stiffness(ELEMENT_TETL, 1, 1), kG);
  EXPECT_DOUBLE_EQ(stiffness(ELEMENT_TETL, 1, 2), kE / (3.0 * (1.0 - 2.0 * kNu)));
}
