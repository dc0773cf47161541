// MAT_TRIP: the mixture flow stress of the two phases, the martensite
// fraction of the transformation kinetics on cooling (with and without
// latent heat), no reverse transformation on heating, and the fraction
// limits.
#include <cmath>

#include "metal_model_support.h"
#include "core/mesh/material_codes.h"

using metal_test::MetalModelTest;

namespace {

constexpr double kE = metal_test::kSteelE;
constexpr double kNu = metal_test::kSteelNu;

// Phase flow stresses: s0 and ss from asinh(exp(b)) / alpha with alpha =
// 1e-8 / Pa: austenite 200 -> 500 MPa (k = 10), martensite 1000 -> 1500 MPa
// (k = 5).
double phase_stress(double s0, double ss, double k, double eps) {
  return std::sqrt(ss * ss - (ss * ss - s0 * s0) * std::exp(-k * eps));
}
double b_of(double stress) { return std::log(std::sinh(stress * 1.0e-8)); }

// Transformation curve g(T): 10 at 0 K down to 0.01 at 500 K; a_g = 1,
// b_g = 1, so f_eq = g / (1 + g).
double g_of(double T) { return 10.0 + (0.01 - 10.0) * T / 500.0; }

class TripTest : public MetalModelTest {
 protected:
  void steel(double latent) {
    curves({{{0.0, 10.0}, {500.0, 0.01}}});
    one_point(MAT_TRIP,
              {{7, 0.0}, {8, b_of(2.0e8)}, {9, 1.0e-8}, {10, 0.0}, {11, b_of(5.0e8)}, {12, 1.0e-8}, {13, 10.0},
               {15, 0.0}, {16, b_of(1.0e9)}, {17, 1.0e-8}, {18, 0.0}, {19, b_of(1.5e9)}, {20, 1.0e-8}, {21, 5.0},
               {23, 200.0}, {25, 1.0}, {26, 1.0}, {28, latent}, {31, 0.2}, {51, 500.0}, {54, 300.0}, {56, 500.0},
               {59, 300.0}},
              kE, kNu, 7850.0, false);
    mat_parm(1, 27) = 1.0;
    init_states();
    material_clock.dt = 1.0e-6;
  }
  // One step at temperature T without strain.
  static void hold_at(double T) {
    point_history()[4] = T;
    load_element(ELEMENT_TETL, 1, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    dispatch(ELEMENT_TETL);
  }
};

}  // namespace

TEST_F(TripTest, MixtureFlowStressAboveTheMartensiteStart) {
  steel(0.0);
  EXPECT_DOUBLE_EQ(point_history()[7], 0.2);
  EXPECT_DOUBLE_EQ(point_history()[19], 0.8 * 2.0e8 + 0.2 * 1.0e9);
  // Both phases strain alike without transformation. The return scales the
  // deviator by 1 / (1 + 3 G dep / q), which is exact only to first order in
  // the step: small steps.
  pull(
      kTripHistory, 1.0,
      [](double eps) { return 0.8 * phase_stress(2.0e8, 5.0e8, 10.0, eps) + 0.2 * phase_stress(1.0e9, 1.5e9, 5.0, eps); },
      2.0e-5, 6000);
  // (The elastic loading steps add a little transformation plasticity to
  // the austenite alone.)
  EXPECT_NEAR(point_history()[1], point_history()[0], 0.02 * point_history()[0]);
  EXPECT_EQ(point_history()[7], 0.2);  // 300 K: no transformation
}

TEST_F(TripTest, CoolingTransformsToTheEquilibriumFraction) {
  // Without latent heat the fraction is f_eq of each new lowest temperature;
  // heating back changes nothing.
  steel(0.0);
  for (const double T : {250.0, 190.0, 150.0, 100.0, 60.0}) {
    hold_at(T);
    const double g = g_of(T);
    const double expected = T <= 200.0 ? std::clamp(g / (1.0 + g), 1e-4, 0.9999) : 0.2;
    EXPECT_NEAR(point_history()[7], expected, 1e-9) << "T " << T;
    EXPECT_NEAR(point_history()[6], 1.0 - point_history()[7], 1e-12);
  }
  const double fm = point_history()[7];
  hold_at(180.0);
  EXPECT_EQ(point_history()[7], fm);
  EXPECT_EQ(point_history()[21], 60.0);
}

TEST_F(TripTest, LatentHeatSlowsTheTransformation) {
  // f_new = (f_eq c r - f_m L) / (r c - L), r = (T_low - T) / (f_m - f_eq),
  // c = rho cp; the point warms by L df / c.
  const double L = 2.0e8;
  steel(L);
  hold_at(190.0);  // first step below M_s: from the lowest temperature 300 K
  const double c = 7850.0 * 500.0;
  const double g = g_of(190.0), f_eq = g / (1.0 + g);
  const double r = (300.0 - 190.0) / (0.2 - f_eq);
  const double f_new = (f_eq * c * r - 0.2 * L) / (r * c - L);
  EXPECT_NEAR(point_history()[7], f_new, 1e-9);
  EXPECT_NEAR(point_history()[4], 190.0 + L * (f_new - 0.2) / c, 1e-9);
  EXPECT_LT(point_history()[7], f_eq);
}

TEST_F(TripTest, ShearAndCompressionPaths) {
  steel(0.0);
  int checked = 0;
  for (int step = 1; step <= 8000; ++step) {
    shear_step(5.0e-5);
    const double ep = point_history()[0];
    if (ep < 0.02 || step % 400 != 0) continue;
    const double expected = 0.8 * phase_stress(2.0e8, 5.0e8, 10.0, ep) +
                            0.2 * phase_stress(1.0e9, 1.5e9, 5.0, point_history()[1]);
    EXPECT_NEAR(std::sqrt(3.0) * point_stress()[3], expected, 0.01 * expected) << "step " << step;
    ++checked;
  }
  EXPECT_GE(checked, 5);
  SetUp();
  steel(0.0);
  for (int step = 1; step <= 10; ++step) compression_step(1.0e-4);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(point_stress()[i], -metal_test::kSteelK * 3.0e-3, 1e-9 * metal_test::kSteelK);
  EXPECT_EQ(point_history()[0], 0.0);
  EXPECT_EQ(point_history()[7], 0.2);
}
