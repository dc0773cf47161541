// MAT_TARNVEL: the Taylor flow stress of a dislocation density that follows
// storage and dynamic recovery, the restart of a fully recrystallised start,
// and the gas constant in the model's units.
#include <cmath>
#include <numbers>

#include "core/input/units.h"
#include "core/mesh/material_codes.h"
#include "metal_model_support.h"

using metal_test::MetalModelTest;

namespace {

constexpr double kE = metal_test::kSteelE;
constexpr double kNu = metal_test::kSteelNu;
constexpr double kG = metal_test::kSteelG;
// Taylor constant, Taylor factor, Burgers vector, mean free path (L1 r0),
// recovery coefficient, initial density, friction stress.
constexpr double kAlpha = 0.3, kM = 3.0, kB = 2.5e-10, kLambda = 1.0e-5, kOmega = 10.0, kRho0 = 1.0e12;
constexpr double kSig0 = 5.0e7;

class TarnvelTest : public MetalModelTest {
 protected:
  void metal(double initial_state) {
    curves({{{0.0, kB}, {2000.0, kB}}});
    one_point(MAT_TARNVEL,
              {{7, kSig0}, {8, kAlpha}, {9, kM}, {12, 1.0e-5}, {13, 1.0}, {14, 1.0}, {15, 1.0e30}, {16, kOmega},
               {26, kRho0}, {27, kRho0}, {37, initial_state}, {45, 8.314499855041504}, {75, 300.0}},
              kE, kNu, 7850.0, false);
    mat_parm(1, 28) = 1.0;
    init_states();
  }
};

}  // namespace

TEST_F(TarnvelTest, TaylorStressOfStorageAndDynamicRecovery) {
  // d rho / d ep = m / (lambda b) - Omega rho: rho approaches
  // rho_s = m / (lambda b Omega) exponentially in the plastic strain.
  metal(0.0);
  EXPECT_EQ(point_history()[4], kRho0);
  EXPECT_EQ(point_history()[1], 300.0);
  const double rho_s = kM / (kLambda * kB * kOmega);
  pull(kTarnvelHistory, 1.0, [&](double ep) {
    const double rho = rho_s - (rho_s - kRho0) * std::exp(-kOmega * ep);
    return kSig0 + kAlpha * kM * kG * kB * std::sqrt(rho);
  }, 1.0e-4, 2000);
  EXPECT_EQ(point_history()[12], 0.0);  // no recrystallisation
}

TEST_F(TarnvelTest, FullyRecrystallisedStartRestartsAtTheFirstPlasticStep) {
  metal(1.0);
  EXPECT_EQ(point_history()[12], 1.0);
  EXPECT_DOUBLE_EQ(point_history()[14], 3.0 / (4.0 * std::numbers::pi * 1.0e-15));
  material_clock.dt = 1.0e-6;
  stress_test::UniaxialDriver driver(kTarnvelHistory);
  for (int step = 1; step <= 20 && point_history()[0] == 0.0; ++step) {
    driver.step(1.0e-4);
    if (point_history()[0] == 0.0) {
      EXPECT_EQ(point_history()[12], 1.0);
    }
  }
  ASSERT_GT(point_history()[0], 0.0);
  EXPECT_EQ(point_history()[12], 0.0);
  EXPECT_EQ(point_history()[14], 0.0);
  EXPECT_EQ(point_history()[15], 0.0);
}

TEST_F(TarnvelTest, GasConstantInTheModelUnits) {
  fill_unit_system_table();
  // No system and SI: J / (mol K); tonne-mm-s: mJ / (mol K).
  EXPECT_DOUBLE_EQ(gas_constant(0), 8.314499855041504);
  EXPECT_DOUBLE_EQ(gas_constant(1), 8.314499855041504);
  EXPECT_NEAR(gas_constant(2), 8314.499855041504, 1e-9);
  // The equilibrium vacancy concentration of the start is the same in both.
  double m[100] = {}, h[kTarnvelHistory] = {};
  m[23 - 1] = 1.0e5;  // Qv, J / mol
  m[mat_slot::reference_temperature - 1] = 1000.0;
  m[kTarnvelGasConstantSlot - 1] = gas_constant(1);
  init_mat_tarnvel(m, h);
  const double si = h[7];
  EXPECT_DOUBLE_EQ(si, std::exp(-1.0e5 / (8.314499855041504 * 1000.0)));
  h[1] = 0.0;
  m[23 - 1] = 1.0e8;  // mJ / mol
  m[kTarnvelGasConstantSlot - 1] = gas_constant(2);
  init_mat_tarnvel(m, h);
  EXPECT_NEAR(h[7], si, 1e-12 * si);
}

TEST_F(TarnvelTest, ShearAndCompressionPaths) {
  metal(0.0);
  material_clock.dt = 1.0e-6;
  const double rho_s = kM / (kLambda * kB * kOmega);
  int checked = 0;
  for (int step = 1; step <= 3000; ++step) {
    shear_step(2.0e-4);
    const double ep = point_history()[0];
    if (ep < 0.02 || step % 200 != 0) continue;
    const double expected = kSig0 + kAlpha * kM * kG * kB * std::sqrt(rho_s - (rho_s - kRho0) * std::exp(-kOmega * ep));
    EXPECT_NEAR(std::sqrt(3.0) * point_stress()[3], expected, 0.01 * expected) << "step " << step;
    ++checked;
  }
  EXPECT_GE(checked, 5);
  SetUp();
  metal(0.0);
  for (int step = 1; step <= 10; ++step) compression_step(1.0e-4);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(point_stress()[i], -metal_test::kSteelK * 3.0e-3, 1e-9 * metal_test::kSteelK);
  EXPECT_EQ(point_history()[0], 0.0);
  EXPECT_EQ(point_history()[4], kRho0);
}
