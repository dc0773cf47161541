// Point updates of the soil, rock and concrete models driven directly, one
// integration point at a time: the cap of modified Cam clay and of the
// concrete model under hydrostatic compression, the Hoek-Brown envelope at
// three confinements, and the initialisers that must leave the shared
// material record alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "core/materials/geo_models.h"

namespace {

using Params = std::array<double, 100>;
using Six = std::array<double, 6>;

double pressure(const Six& t) { return -(t[0] + t[1] + t[2]) / 3.0; }

// Modified Cam clay: nu 0.3, M 1.2, lambda 0.2, kappa 0.02, e0 1, K_min
// 1 MPa, cp 100 kPa.
Params cam_clay() {
  Params m{};
  m[0] = 2000.0;
  m[2] = 0.3;
  m[6] = 1.2;
  m[7] = 0.2;
  m[8] = 0.02;
  m[9] = 1.0;
  m[10] = 1.0e6;
  m[11] = 1.0e5;
  return m;
}

TEST(GeoPoint, CamClayCapHardensUnderCompressionAndHoldsWhenTheLoadingStops) {
  const Params m = cam_clay();
  Six t = {-60e3, -60e3, -60e3, 0, 0, 0};  // beyond the centre pc / 2
  std::array<double, kMccHistory> h{};
  double s1 = 0.0, s2 = 0.0;
  init_mat_mcc(m.data(), t.data(), h.data(), s1, s2);
  EXPECT_EQ(h[5], 1.0e5);
  EXPECT_EQ(h[6], 1.0);
  Six strain{}, d = {-1e-3, -1e-3, -1e-3, 0, 0, 0};
  double last_pc = h[5];
  int on_cap = 0;
  for (int step = 1; step <= 40; ++step) {
    for (int i = 0; i < 3; ++i) strain[i] += d[i];
    s1 = s2 = 0.0;
    update_mat_mcc(strain.data(), d.data(), t.data(), h.data(), m.data(), s1, s2);
    // Once the ellipse is reached the point sits at its tip, p = pc, and
    // each step's compaction hardens pc in the next.
    if (h[2] > 0.0) {
      EXPECT_NEAR(pressure(t), h[5], 0.01 * h[5]) << "step " << step;
      if (on_cap++ > 0) {
        EXPECT_GT(h[5], last_pc) << "step " << step;
      }
    }
    last_pc = h[5];
    EXPECT_GT(s2, 0.0);
  }
  EXPECT_GT(on_cap, 20);
  EXPECT_GT(h[5], 2.0e5);
  EXPECT_GT(h[2], 0.0);  // accumulated volumetric plastic strain
  // The applied compaction has hardened pc; steps without compaction-side
  // flow leave it where it is.
  d = {};
  const double pc = h[5];
  for (int step = 0; step < 1; ++step) update_mat_mcc(strain.data(), d.data(), t.data(), h.data(), m.data(), s1, s2);
  const double hardened_once = h[5];
  for (int step = 0; step < 20; ++step) {
    update_mat_mcc(strain.data(), d.data(), t.data(), h.data(), m.data(), s1, s2);
    EXPECT_EQ(h[5], hardened_once) << "step " << step;
    EXPECT_EQ(h[1], 0.0);
  }
  EXPECT_GE(hardened_once, pc);
}

TEST(GeoPoint, CamClayInitialisationWritesOnlyThePointAndTheStiffness) {
  const Params m = cam_clay();
  Params copy = m;
  std::array<double, kMccHistory> h1{}, h2{};
  const Six t1 = {-1e5, -1e5, -1e5, 0, 0, 0}, t2{};
  double s1 = 0.0, s2 = 0.0;
  init_mat_mcc(copy.data(), t1.data(), h1.data(), s1, s2);
  init_mat_mcc(copy.data(), t2.data(), h2.data(), s1, s2);
  EXPECT_EQ(copy, m);
  // K = max(K_min, (1 + e0) p0 / kappa) = 1e7 for the stressed point, the
  // larger of the two; G = 3 (1 - 2 nu) K / (2 (1 + nu)).
  EXPECT_DOUBLE_EQ(s2, 1.0e7);
  EXPECT_DOUBLE_EQ(s1, 3.0 * 0.4 * 1.0e7 / 2.6);
}

// Hoek-Brown intact rock: sig_ci 100 MPa, m_i 10, GSI 100, D 0 (m_b = 10,
// s = 1, a = 0.5), no dilation; E 50 GPa, nu 0.25.
Params hoek_brown() {
  Params m{};
  m[0] = 2700.0;
  m[1] = 50e9;
  m[2] = 0.25;
  m[6] = 100e6;
  m[7] = 10.0;
  m[8] = 100.0;
  m[9] = 0.0;
  m[10] = 0.0;
  m[11] = 1e6;
  m[42] = 50e9 / 2.5;
  m[43] = 50e9 / 1.5;
  init_mat_hoek_brown(m.data());
  return m;
}

TEST(GeoPoint, HoekBrownInitialiserDerivesTheCriterionConstants) {
  const Params m = hoek_brown();
  EXPECT_DOUBLE_EQ(m[30], 10.0);
  EXPECT_DOUBLE_EQ(m[31], 1.0);
  EXPECT_NEAR(m[32], 0.5, 1e-15);
  EXPECT_DOUBLE_EQ(m[33], 10e6);
}

// Triaxial compression at a confining pressure: the lateral strain of each
// axial step is found by a secant iteration so that the lateral stresses
// stay at the confinement.
TEST(GeoPoint, HoekBrownReachesItsEnvelopeAtThreeConfinements) {
  const Params m = hoek_brown();
  for (const double confinement : {0.0, 5e6, 20e6}) {
    SCOPED_TRACE("confinement " + std::to_string(confinement));
    Six t = {-confinement, -confinement, -confinement, 0, 0, 0}, strain{};
    std::array<double, kHoekBrownHistory> h{};
    double peak = 0.0;
    for (int step = 0; step < 200; ++step) {
      auto trial = [&](double lateral, Six& t_out, std::array<double, kHoekBrownHistory>& h_out) {
        Six d = {lateral, lateral, -5e-5, 0, 0, 0};
        Six s = strain;
        for (int i = 0; i < 3; ++i) s[i] += d[i];
        t_out = t;
        h_out = h;
        update_mat_hoek_brown(s.data(), d.data(), t_out.data(), h_out.data(), m.data());
        return t_out[0] + confinement;  // lateral stress error
      };
      Six t_new;
      std::array<double, kHoekBrownHistory> h_new;
      double x0 = 0.0, x1 = 1.25e-5;
      double f0 = trial(x0, t_new, h_new), f1 = trial(x1, t_new, h_new);
      for (int it = 0; it < 30 && std::fabs(f1) > 1.0 && f1 != f0; ++it) {
        const double x2 = x1 - f1 * (x1 - x0) / (f1 - f0);
        x0 = x1;
        f0 = f1;
        x1 = x2;
        f1 = trial(x1, t_new, h_new);
      }
      ASSERT_LT(std::fabs(f1), 2e5) << "step " << step;
      strain[0] += x1;
      strain[1] += x1;
      strain[2] += -5e-5;
      t = t_new;
      h = h_new;
      peak = std::max(peak, -t[2]);
    }
    const double s3 = confinement;
    const double envelope = s3 + 100e6 * std::sqrt(10.0 * s3 / 100e6 + 1.0);
    EXPECT_NEAR(-t[2], envelope, 1e-2 * envelope);
    EXPECT_LE(peak, envelope * 1.01);
    EXPECT_GT(h[0], 0.0);
  }
}

// Concrete with K_0 = 15 GPa, K_L = 25 GPa, p_0 = 40 MPa, p_L = 1 GPa,
// eps_L = 0.1, linear crush curve, f_t = 4 MPa, f_c = 40 MPa (xi = 0.5,
// eta = 1.0909, p_s = -5 MPa), no rate effects, G = 10 GPa.
Params concrete() {
  Params m{};
  m[0] = 2400.0;
  m[1] = 24e9;
  m[6] = 15e9;
  m[7] = 25e9;
  m[8] = 40e6;
  m[9] = 1e9;
  m[10] = 0.1;
  m[12] = 4e6;
  m[13] = 40e6;
  m[15] = 1.0;
  m[16] = 1e6;
  m[17] = 1e6;
  m[20] = 0.5;
  m[30] = -5e6;
  m[31] = 3.0 * 16.0 / 44.0;
  m[42] = 10e9;
  return m;
}

TEST(GeoPoint, ConcreteCapHardensUnderHydrostaticCompression) {
  const Params m = concrete();
  for (const auto update : {update_mat_concrete, update_mat_concrete_2018}) {
    Six t{}, strain{};
    std::array<double, kConcreteHistory> h{};
    h[11] = 1e-3;
    const MaterialStepValues step{1e-6, 1e-7};
    const Six d = {-2e-4, -2e-4, -2e-4, 0, 0, 0};
    double last_eps_c = 0.0;
    int on_cap = 0;
    for (int n = 1; n <= 200; ++n) {
      for (int i = 0; i < 3; ++i) strain[i] += d[i];
      double s2 = 0.0, s4 = 1.0;
      const double d_before = std::min(1.0, h[1] / 0.1);
      // The bulk viscosity of the step is not part of the pressure law.
      update(strain.data(), d.data(), t.data(), h.data(), m.data(), s2, s4, step);
      const double p = pressure(t) - h[10];
      const double eps_c = h[1];
      // The tangent bulk modulus of the compaction at the start of the step.
      EXPECT_DOUBLE_EQ(s2, 15e9 * (1.0 - d_before) + 25e9 * d_before);
      EXPECT_GE(eps_c, last_eps_c) << "step " << n;
      last_eps_c = eps_c;
      if (eps_c > 0.0) {
        // On the cap with q = 0 the pressure is the crush pressure of the
        // compaction reached.
        const double crush = 40e6 + (1e9 - 40e6) * std::min(1.0, eps_c / 0.1);
        EXPECT_NEAR(p, crush, 0.02 * crush) << "step " << n;
        ++on_cap;
      }
    }
    EXPECT_GT(on_cap, 50);
    EXPECT_GT(last_eps_c, 0.01);
  }
}

}  // namespace
