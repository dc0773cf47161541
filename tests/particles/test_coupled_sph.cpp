// The pieces of the SPH update of SPH-coupled particles: the cubic-spline
// kernel (unit integral, zero at the support radius, derivative of the
// value) and the stress update of each material (fluid stress from the rate
// and the total shear strain, the pressure cut-off, the metal's yield and its failed state,
// an unknown material only rotated).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/mesh/tensor_math.h"
#include "core/particles/coupled_sph.h"

namespace {

TEST(CoupledSph, KernelHasUnitIntegralAndMatchesItsDerivative) {
  for (const double h : {0.01, 1.0, 250.0}) {
    SCOPED_TRACE(h);
    // Integral of W over the sphere of radius h by the midpoint rule in r.
    const int n = 20000;
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
      const double r = (k + 0.5) * h / n;
      sum += 4.0 * M_PI * r * r * sph_kernel(r, h) * h / n;
    }
    EXPECT_NEAR(sum, 1.0, 1e-4);
    EXPECT_EQ(sph_kernel(h, h), 0.0);
    EXPECT_EQ(sph_kernel_derivative(h, h), 0.0);
    for (const double q : {0.2, 0.45, 0.55, 0.8}) {
      const double r = q * h, e = 1e-3 * h;
      const double slope = (sph_kernel(r + e, h) - sph_kernel(r - e, h)) / (2.0 * e);
      EXPECT_NEAR(sph_kernel_derivative(r, h), slope, 1e-3 * std::abs(slope)) << q;
    }
  }
}

// Material parameters of a record (positions from 1).
std::vector<double> record(std::initializer_list<std::pair<int, double>> values) {
  std::vector<double> m(100, 0.0);
  for (const auto& [k, v] : values) m[k - 1] = v;
  return m;
}

TEST(CoupledSph, StressUpdateOfEachMaterial) {
  const double dt = 1e-6;
  // A shear rate of 1000/s with no spin: L_12 = L_21 = 1000.
  const float shear[9] = {0, 1000, 0, 1000, 0, 0, 0, 0, 0};
  // A rigid spin: L_12 = -L_21.
  const float spin[9] = {0, 1000, 0, -1000, 0, 0, 0, 0, 0};

  // Fluid, as the element model: the viscous stress mu d_xy of the rate
  // whatever the stress was, plus the artificial shear stiffness Ga on the
  // total shear strain the particle keeps; the pressure from the total
  // volume change and the bulk modulus (slot 44), down to the cut-off
  // unless the cut-off is 0 (no cut-off).
  {
    struct FluidCase {
      double cutoff, Ga;
      double s_xy1, s_xy2;  // after one and two steps of shear
      double p2;            // pressure after the volume grew by 1
    };
    const double K = 2.2e9;
    const FluidCase cases[] = {{-1e5, 0.0, 500.0, 500.0, -1e5},
                               {0.0, 1e6, 500.0 + 1e6 * 2e-3, 500.0 + 1e6 * 4e-3, -K * (1.0 - 1e-6)}};
    for (const FluidCase& c : cases) {
      SCOPED_TRACE(c.cutoff);
      const std::vector<double> M =
          record({{1, 1000.0}, {2, K}, {3, 0.5}, {4, c.cutoff}, {7, c.Ga}, {44, K}});
      float hist[10] = {};
      double s[6] = {1e6, -1e6, 0, 5e5, 0, 0}, p = 0.0;
      sph_particle_stress(8, s, p, shear, -1e-6, hist, 1, M.data(), dt);
      EXPECT_NEAR(s[3], c.s_xy1, 1e-6 * c.s_xy1);
      EXPECT_NEAR(s[0], 0.0, 1e-9);
      EXPECT_NEAR(p, 2.2e3, 1e-3);
      p = 0.0;
      sph_particle_stress(8, s, p, shear, 1.0, hist, 1, M.data(), dt);
      EXPECT_NEAR(s[3], c.s_xy2, 1e-6 * c.s_xy2);
      EXPECT_NEAR(p, c.p2, 1e-6 * std::abs(c.p2));
      // The history columns of plastic strain, stress and damage stay 0.
      for (int k = 0; k < 3; ++k) EXPECT_EQ(hist[k], 0.0f);
    }
  }
  // Metal: elastic below the yield stress of the curve-less record (the
  // first yield is 0 without a curve, so give it a start value), yielding
  // beyond it, a failed particle (damage 1) keeps no deviator while its
  // pressure still follows the bulk modulus.
  {
    const std::vector<double> M = record({{1, 7850.0}, {43, 8e10}, {44, 1.6e11}});
    float hist[10] = {};
    hist[4] = 3e8;  // yield stress
    double s[6] = {0, 0, 0, 0, 0, 0}, p = 0.0;
    sph_particle_stress(3, s, p, shear, 0.0, hist, 1, M.data(), dt);
    EXPECT_NEAR(s[3], 2.0 * 8e10 * 1000.0 * dt, 1e-3);
    EXPECT_EQ(hist[0], 0.0f);
    for (int k = 0; k < 40; ++k) sph_particle_stress(3, s, p, shear, 0.0, hist, 1, M.data(), dt);
    EXPECT_NEAR(von_mises_deviator(s), 3e8, 1e4);
    EXPECT_GT(hist[0], 0.0f);
    hist[2] = 1.0f;  // damage
    p = 0.0;
    sph_particle_stress(3, s, p, shear, -1e-6, hist, 1, M.data(), dt);
    for (const double c : s) EXPECT_EQ(c, 0.0);
    EXPECT_NEAR(p, 1.6e11 * 1e-6, 1e-3);
  }
  // HJC concrete through the concrete model's point update: elastic
  // compression at pc/uc, crushing held at pc with the plastic compaction
  // in column 4, the volumetric strain summed in column 7, and in tension
  // the pressure held at the tensile limit T (1 - D) of the damage before
  // the step.
  {
    const std::vector<double> M = record({{1, 2440.0},  {7, 0.79},   {8, 1.6},   {9, 0.61},    {10, 0.007},
                                          {11, 48e6},   {12, 4e6},   {13, 1.0},  {14, 0.01},   {15, 7.0},
                                          {16, 16e6},   {17, 0.001}, {18, 8e8},  {19, 0.1},    {20, 0.04},
                                          {21, 1.0},    {22, 85e9},  {23, -171e9}, {24, 208e9}, {27, 7.92e9},
                                          {43, 14.86e9}, {44, 85e9}});
    const float still[9] = {};
    float hist[10] = {};
    double s[6] = {0, 0, 0, 0, 0, 0}, p = 0.0;
    sph_particle_stress(21, s, p, still, -5e-4, hist, 1, M.data(), dt);
    EXPECT_NEAR(p, 16e9 * 5e-4, 1e-3 * 16e9 * 5e-4);
    EXPECT_NEAR(hist[6], std::log1p(-5e-4), 1e-9);
    EXPECT_EQ(hist[3], 0.0f);
    sph_particle_stress(21, s, p, still, -2e-3, hist, 1, M.data(), dt);
    EXPECT_NEAR(p, 16e6, 1.0);
    EXPECT_GT(hist[3], 1e-3f);
    EXPECT_NEAR(hist[6], std::log1p(-5e-4) + std::log1p(-2e-3), 1e-8);
    const double damage = hist[2];
    EXPECT_GT(damage, 0.0);
    EXPECT_LT(damage, 1.0);
    sph_particle_stress(21, s, p, still, 0.02, hist, 1, M.data(), dt);
    EXPECT_NEAR(p, -4e6 * (1.0 - damage), 1.0);
    for (const double c : s) EXPECT_NEAR(c, 0.0, 1e-6);
  }
  // A fully damaged particle of a material whose elements erode (slot 25 =
  // 1) stays in the run, so it keeps resisting compression: the pressure of
  // a further squeeze is the same as without erosion and not zero.
  {
    std::vector<double> M = record({{1, 2440.0},  {7, 0.79},   {8, 1.6},   {9, 0.61},    {10, 0.007},
                                    {11, 48e6},   {12, 4e6},   {13, 1.0},  {14, 0.01},   {15, 7.0},
                                    {16, 16e6},   {17, 0.001}, {18, 8e8},  {19, 0.1},    {20, 0.04},
                                    {21, 1.0},    {22, 85e9},  {23, -171e9}, {24, 208e9}, {27, 7.92e9},
                                    {43, 14.86e9}, {44, 85e9}});
    const float still[9] = {};
    double pressure[2] = {};
    for (const int erode : {0, 1}) {
      M[25 - 1] = erode;
      float hist[10] = {};
      hist[2] = 1.0f;  // damage
      double s[6] = {0, 0, 0, 0, 0, 0}, p = 0.0;
      for (int k = 0; k < 3; ++k) sph_particle_stress(21, s, p, still, -1e-3, hist, 1, M.data(), dt);
      EXPECT_EQ(hist[2], 1.0f);
      EXPECT_GT(p, 1e6) << erode;
      pressure[erode] = p;
    }
    EXPECT_EQ(pressure[1], pressure[0]);
  }
  // A material the particles have no update for: pressure and history
  // kept, the deviator only rotated (its norm kept to second order).
  {
    const std::vector<double> M = record({{1, 1000.0}, {43, 1e9}, {44, 1e9}});
    float hist[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    double s[6] = {1e6, -1e6, 0, 0, 0, 0}, p = 5.0;
    sph_particle_stress(99, s, p, spin, 0.5, hist, 1, M.data(), dt);
    EXPECT_EQ(p, 5.0);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(hist[k], k + 1.0f);
    EXPECT_NE(s[3], 0.0);
    EXPECT_NEAR(von_mises_deviator(s), std::sqrt(3.0) * 1e6, 1e-3 * 1e6);
  }
}

}  // namespace
