// MAT_VISCO_PLASTIC: Voce saturation, thermal and pressure factors, the
// nonlinear-elastic and viscous parts, and the damage routine receiving the
// plastic strain rate.
#include <cmath>

#include "metal_model_support.h"
#include "core/mesh/material_codes.h"

using metal_test::MetalModelTest;
using stress_test::UniaxialDriver;

namespace {

constexpr double kE = 2.1e11;
constexpr double kNu = 0.3;
constexpr double kG = kE / (2.0 * (1.0 + kNu));
constexpr double kS0 = 2.0e8;

class ViscoPlasticTest : public MetalModelTest {
 protected:
  void metal(stress_test::SlotValues slots) {
    one_point(MAT_VISCO_PLASTIC, slots, kE, kNu, 7850.0, false);
    mat_parm(1, 7) = kS0;
    init_states();
  }
  template <typename F>
  void pull(double rate, F expected) {
    MetalModelTest::pull(kViscoPlasticHistory, rate, expected);
  }
};

}  // namespace

TEST_F(ViscoPlasticTest, VoceSaturationWithThermalAndPressureFactors) {
  struct Case {
    double q1, c1, q2, c2;
    double beta;   // pressure coefficient
    double theta;  // thermal factor: T = 500 between T0 = 300 and Tm = 1300, m = 1 gives 0.8
  };
  const Case cases[] = {{1.0e8, 20.0, 0.0, 0.0, 0.0, 1.0},
                        {1.0e8, 20.0, 5.0e7, 2.0, 0.0, 1.0},
                        {1.0e8, 20.0, 0.0, 0.0, 0.3, 1.0},
                        {1.0e8, 20.0, 0.0, 0.0, 0.0, 0.8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Q2 " << c.q2 << ", beta " << c.beta << ", theta " << c.theta);
    SetUp();
    if (c.theta == 1.0) {
      metal({{8, c.q1}, {9, c.c1}, {10, c.q2}, {11, c.c2}, {15, c.beta}});
    } else {
      metal({{8, c.q1}, {9, c.c1}, {16, 1.0}, {17, 300.0}, {18, 1300.0}, {75, 500.0}});
    }
    pull(1.0, [&](double ep) {
      const double y = c.theta * (kS0 + c.q1 * (1 - std::exp(-c.c1 * ep)) + c.q2 * (1 - std::exp(-c.c2 * ep)));
      // Uniaxial tension: p = -sigma / 3, so sigma = y (1 - beta sigma / (3 sigma_0)).
      return y / (1.0 + c.beta * y / (3.0 * kS0));
    });
  }
}

TEST_F(ViscoPlasticTest, ViscousPartFromTheFilteredRate) {
  // Viscous stress c rate, no filter memory: 1.5 c rate more axial stress.
  curves({{{0.0, 0.0}, {1.0e4, 1.0e9}}});
  metal({{8, 1.0e8}, {9, 20.0}, {12, 1.0}});
  pull(1000.0, [](double ep) { return kS0 + 1.0e8 * (1 - std::exp(-20.0 * ep)) + 1.5 * 1.0e5 * 1000.0; });
  EXPECT_EQ(stiffness(ELEMENT_TETL, 1, 4), 0.0);
  EXPECT_NEAR(stiffness(ELEMENT_TETL, 1, 3), 1.0e5 / std::sqrt(2.0 * 7850.0 * kG), 1e-3 * 1.0e5 / std::sqrt(2.0 * 7850.0 * kG));
  EXPECT_DOUBLE_EQ(stiffness(ELEMENT_TETL, 1, 1), kG);
}

TEST_F(ViscoPlasticTest, NonlinearElasticPartInSimpleShear) {
  // alpha = 0.5, n = 2: tau = sigma_0 / sqrt(3) + G alpha g^2 / sqrt(3).
  metal({{14, 0.5}});
  EXPECT_EQ(mat_parm(1, 19), 2.0);
  material_clock.dt = 1.0e-6;
  double g = 0.0;
  for (int step = 1; step <= 200; ++step) {
    shear_step(1.0e-3);
    g += 1.0e-3;
  }
  const double expected = (kS0 + kG * 0.5 * g * g) / std::sqrt(3.0);
  EXPECT_NEAR(point_stress()[3], expected, 0.01 * expected);
  const double E = g / std::sqrt(3.0);
  EXPECT_DOUBLE_EQ(stiffness(ELEMENT_TETL, 1, 1), (0.5 * 2.0 * E + 1.0) * kG);

  // Hydrostatic compression: pressure only, no plastic strain.
  SetUp();
  metal({});
  const double K = kE / (3.0 * (1.0 - 2.0 * kNu));
  for (int step = 1; step <= 10; ++step) compression_step(1.0e-4);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(point_stress()[i], -K * 3.0e-3, 1e-9 * K);
  EXPECT_EQ(point_history()[0], 0.0);
}

TEST_F(ViscoPlasticTest, JohnsonCookDamageReceivesThePlasticStrainRate) {
  // Criterion 1 with d1 = 0.5, d4 = 0.1, eps0 = 1: the failure strain at
  // 1000 / s is 0.5 (1 + 0.1 ln 1000); a work factor taken for the rate
  // (below eps0) would leave it at 0.5.
  metal({{80, 1.0}, {81, 0.0}, {82, 0.5}, {85, 0.1}, {87, 1.0}, {74, 0.9}});
  const double rate = 1000.0, d = 2.0e-4;
  material_clock.dt = d / rate;
  UniaxialDriver driver(kViscoPlasticHistory);
  for (int step = 1; step <= 500; ++step) driver.step(d);
  const double ep = point_history()[0];
  ASSERT_GT(ep, 0.05);
  EXPECT_NEAR(point_history()[1], ep / (0.5 * (1.0 + 0.1 * std::log(rate))), 0.01 * point_history()[1]);
}
