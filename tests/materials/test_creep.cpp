// MAT_CREEP: the creep law at steady state in simple shear and in uniaxial
// stress, rate-independent power-law plasticity when creep is off, hardening
// of the creep resistance, and the initial stress of the initialiser.
#include <cmath>

#include "metal_model_support.h"
#include "core/mesh/material_codes.h"

using metal_test::MetalModelTest;

namespace {

constexpr double kE = 2.1e11;
constexpr double kNu = 0.3;

class CreepTest : public MetalModelTest {
 protected:
  void steel(stress_test::SlotValues slots) { one_point(MAT_CREEP, slots, kE, kNu); }
};

}  // namespace

TEST_F(CreepTest, SteadyCreepRateFollowsThePowerLaw) {
  // No plasticity (A = 1e12): once the stress is steady the whole
  // deviatoric strain rate is creep, so q = c1 rate^(1 / c0), with the
  // von Mises strain rate g' / sqrt(3) of simple shear.
  struct Case {
    double c0, c1, rate;
  };
  const Case cases[] = {{1.0, 1.0e11, 1.0e-3}, {3.0, 1.0e9, 1.0e-2}, {5.0, 5.0e8, 1.0e-4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "c0 " << c.c0 << ", rate " << c.rate);
    SetUp();
    steel({{7, 1.0e12}, {10, c.c0}, {11, c.c1}});
    const double g = 1.0e-5;
    material_clock.dt = g / (std::sqrt(3.0) * c.rate);
    double last_creep = 0.0;
    for (int step = 1; step <= 4000; ++step) {
      last_creep = point_history()[1];
      shear_step(g);
    }
    const double q = std::sqrt(3.0) * point_stress()[3];
    EXPECT_NEAR(q, c.c1 * std::pow(c.rate, 1.0 / c.c0), 0.01 * q);
    EXPECT_NEAR(point_history()[2], q, 1e-6 * q);
    // The creep strain grows at the applied von Mises rate.
    EXPECT_NEAR((point_history()[1] - last_creep) / material_clock.dt, c.rate, 0.01 * c.rate);
  }
}

TEST_F(CreepTest, UniaxialCreepAndPlasticity) {
  // Uniaxial stress at a steady axial rate: sigma = c1 rate^(1 / c0).
  steel({{7, 1.0e12}, {10, 2.0}, {11, 4.0e9}});
  material_clock.dt = 2.0e-2;
  stress_test::UniaxialDriver driver(kCreepHistory);
  for (int step = 1; step <= 3000; ++step) driver.step(2.0e-5);
  EXPECT_NEAR(point_stress()[0], 4.0e9 * std::sqrt(1.0e-3), 0.01 * 4.0e9 * std::sqrt(1.0e-3));
  EXPECT_EQ(point_history()[0], 0.0);

  // Creep off (c1 at its default): A + B ep^n.
  SetUp();
  steel({{7, 3.0e8}, {8, 4.0e8}, {9, 0.3}});
  EXPECT_EQ(mat_parm(1, 11), 1.0000000200408773e20);
  EXPECT_EQ(mat_parm(1, 10), 1.0);
  EXPECT_EQ(mat_parm(1, 14), 2.0);
  pull(kCreepHistory, 1.0, [](double ep) { return 3.0e8 + 4.0e8 * std::pow(ep, 0.3); });
  EXPECT_LT(point_history()[1], 1e-6);
}

TEST_F(CreepTest, CreepResistanceHardensWithTheCreepStrain) {
  // c2 = 1e10: sigma_c = c1 + c2 ec, linear creep (c0 = 1).
  steel({{7, 1.0e12}, {10, 1.0}, {11, 1.0e11}, {12, 1.0e10}});
  const double g = 1.0e-5, rate = 1.0e-3;
  material_clock.dt = g / (std::sqrt(3.0) * rate);
  for (int step = 1; step <= 6000; ++step) shear_step(g);
  const double ec = point_history()[1];
  ASSERT_GT(ec, 0.01);
  const double q = std::sqrt(3.0) * point_stress()[3];
  EXPECT_NEAR(q, (1.0e11 + 1.0e10 * ec) * rate, 0.01 * q);
}

TEST_F(CreepTest, InitialStressBecomesElasticStrain) {
  double m[100] = {}, t[6] = {1.0e8, 0.0, 0.0, 2.0e7, 0.0, 0.0}, h[kCreepHistory] = {};
  m[0] = 7850.0;
  m[1] = kE;
  m[2] = kNu;
  m[75 - 1] = 293.0;
  init_mat_creep(m, t, h);
  EXPECT_DOUBLE_EQ(h[13], 1.0e8 * (1.0 - 2.0 * kNu) / kE);
  EXPECT_DOUBLE_EQ(h[6], 1.0e8 / kE - h[13] / 3.0);
  EXPECT_DOUBLE_EQ(h[9], 2.0e7 * (1.0 + kNu) / kE);
  EXPECT_EQ(h[14], 293.0);
  EXPECT_EQ(h[3], 293.0);
}

TEST_F(CreepTest, HydrostaticCompressionDoesNotCreep) {
  steel({{7, 1.0e12}, {10, 1.0}, {11, 1.0e8}});
  material_clock.dt = 1.0e-3;
  for (int step = 1; step <= 10; ++step) compression_step(1.0e-4);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(point_stress()[i], -metal_test::kSteelK * 3.0e-3, 1e-9 * metal_test::kSteelK);
  // A zero von Mises stress counts as 1e-20: no creep worth the name.
  EXPECT_LT(point_history()[1], 1.0e-20);
  EXPECT_EQ(point_history()[0], 0.0);
}
