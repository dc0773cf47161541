// MAT_HSS: the power-law flow stress on both yield surfaces, the rate
// factor of the rate-dependent return, the viscous stress of the filtered
// rate, the shear and compression paths, and the initialisation.
#include <cmath>

#include "metal_model_support.h"
#include "core/mesh/material_codes.h"

using metal_test::MetalModelTest;
using stress_test::UniaxialDriver;

namespace {

constexpr double kE = 2.1e11;
constexpr double kNu = 0.3;
constexpr double kA = 3.0e8, kB = 4.0e8, kN = 0.3;

double hardening(double ep) { return kA + kB * std::pow(ep, kN); }

class HssTest : public MetalModelTest {
 protected:
  void steel(stress_test::SlotValues extra) {
    one_point(MAT_HSS, {{7, kA}, {8, kB}, {9, kN}, {75, 293.0}}, kE, kNu);
    for (const auto& [k, v] : extra) mat_parm(1, k) = v;
  }
  template <typename F>
  void pull(double rate, F expected) {
    MetalModelTest::pull(kHssHistory, rate, expected);
  }
};

}  // namespace

TEST_F(HssTest, UniaxialStressFollowsThePowerLawOnEverySurface) {
  // hosford 0: von Mises; 3 is used as 4; 6 stays 6. In uniaxial stress
  // every surface gives the flow stress itself.
  for (const double hosford : {0.0, 3.0, 6.0}) {
    SCOPED_TRACE(testing::Message() << "hosford " << hosford);
    SetUp();
    steel({{13, hosford}});
    pull(1.0, hardening);
  }
}

TEST_F(HssTest, RateReturnAndViscousStressRaiseTheFlowStress) {
  // Rate-dependent return: (1 + rate / edot_rate)^c_rate at 1000 / s.
  steel({{23, 0.05}, {24, 10.0}});
  pull(1000.0, [](double ep) { return hardening(ep) * std::pow(1.0 + 1000.0 / 10.0, 0.05); });

  // Filtered-rate viscous stress without memory (c_dec = 0): c times the
  // deviatoric rate, 1.5 c rate in the axial stress of incompressible flow.
  SetUp();
  const double c = 1.0e5;
  steel({{10, c}});
  pull(1000.0, [&](double ep) { return hardening(ep) + 1.5 * c * 1000.0; });
  EXPECT_EQ(stiffness(ELEMENT_TETL, 1, 4), 0.0);
  EXPECT_DOUBLE_EQ(stiffness(ELEMENT_TETL, 1, 3), c / std::sqrt(2.0 * kE * 7850.0));
}

TEST_F(HssTest, ShearAndCompressionPaths) {
  steel({});
  material_clock.dt = 1.0e-6;
  int checked = 0;
  for (int step = 1; step <= 800; ++step) {
    shear_step(5.0e-4);
    const double ep = point_history()[0];
    if (ep < 0.02 || step % 50 != 0) continue;
    EXPECT_NEAR(std::sqrt(3.0) * point_stress()[3], hardening(ep), 0.01 * hardening(ep)) << "step " << step;
    ++checked;
  }
  EXPECT_GE(checked, 10);

  SetUp();
  steel({});
  const double K = kE / (3.0 * (1.0 - 2.0 * kNu));
  for (int step = 1; step <= 10; ++step) compression_step(1.0e-4);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(point_stress()[i], -K * 3.0e-3, 1e-9 * K);
  EXPECT_EQ(point_history()[0], 0.0);
}

TEST_F(HssTest, InitialisationDefaultsAndMeshSizeFactor) {
  steel({});
  EXPECT_EQ(mat_parm(1, 19), 1.0e20);
  EXPECT_EQ(mat_parm(1, 24), 1.0);
  EXPECT_EQ(point_history()[20], 1.0);  // no reference length
  EXPECT_EQ(point_history()[1], 293.0);
  double m[100] = {}, h[kHssHistory] = {};
  m[20 - 1] = 0.5;
  init_mat_hss(m, h, 8.0);
  EXPECT_DOUBLE_EQ(h[20], 4.0);  // cbrt(8) / 0.5
}
