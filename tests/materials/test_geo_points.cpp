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

namespace {

double von_mises(const Six& t) {
  return std::sqrt(0.5 * ((t[0] - t[1]) * (t[0] - t[1]) + (t[1] - t[2]) * (t[1] - t[2]) + (t[2] - t[0]) * (t[2] - t[0])) +
                   3.0 * (t[3] * t[3] + t[4] * t[4] + t[5] * t[5]));
}

// MAT_CERAMIC with G 100 GPa, K1 150 GPa, intact 1 GPa + 0.5 p, failed
// 0.2 GPa + 0.5 p, eps_fail 0.1, no damage link.
Params ceramic() {
  Params m{};
  m[0] = 3000.0;
  m[6] = 1e9;
  m[7] = 0.5;
  m[8] = 0.2e9;
  m[9] = 0.5;
  m[10] = 0.1;
  m[14] = 150e9;
  m[19] = 1e20;
  m[20] = 1e20;
  m[42] = 100e9;
  init_mat_ceramic(m.data());
  return m;
}

TEST(GeoPoint, CeramicInTensionHasItsCohesionAloneAndNoTensileStressOnceFailed) {
  const Params m = ceramic();
  EXPECT_EQ(m[17], 1.0);  // beta 0 becomes 1
  EXPECT_EQ(m[21], 0.1);  // bulking limit max(0.1, eps_fail)
  const MaterialStepValues step{1e-6, 1e-7};
  for (const double damage : {0.0, 0.5}) {
    SCOPED_TRACE("damage " + std::to_string(damage));
    Six t{}, s = {0.01, 0, 0, 0, 0, 0};
    std::array<double, kCeramicHistory> h{};
    h[3] = damage;
    double s2 = 0.0;
    update_mat_ceramic(s.data(), s.data(), t.data(), h.data(), m.data(), s2, step);
    // mu < 0: p = K1 mu, no friction; the strength is the cohesion.
    EXPECT_NEAR(von_mises(t), (1.0 - damage) * 1e9 + damage * 0.2e9, 1e-9 * 1e9);
    EXPECT_NEAR(pressure(t), 150e9 * (std::exp(-0.01) - 1.0), 1e-6 * 150e9 * 0.01);
    EXPECT_EQ(s2, 150e9);
  }
  // Fully damaged: the negative pressure is cut to 0 (bulking of the
  // failed material may raise it again) and the spall damage stays as
  // stored.
  Six t{}, s = {0.01, 0, 0, 0, 0, 0};
  std::array<double, kCeramicHistory> h{};
  h[0] = 0.2;
  h[3] = 1.0;
  h[4] = 0.25;
  double s2 = 0.0;
  update_mat_ceramic(s.data(), s.data(), t.data(), h.data(), m.data(), s2, step);
  EXPECT_GE(pressure(t), 0.0);
  EXPECT_EQ(h[3], 1.0);
  EXPECT_EQ(h[4], 0.25);
  EXPECT_EQ(h[5], 1.0);
}

TEST(GeoPoint, GlassFailureMeasureWithoutGrowthTimeAndACompressedFlaw) {
  Params m{};
  m[0] = 2500.0;
  m[1] = 70e9;
  m[8] = 50e6;   // sig_c
  m[9] = 1e6;    // K_c
  m[42] = 70e9 / 2.44;
  m[43] = 70e9 / 1.68;
  std::array<double, kGlassHistory> h{};
  h[0] = 0.3;
  h[7] = 1e-4;  // a flaw of 0.1 mm with the normal along x, aspect ratio 1
  h[8] = 1.0;
  h[11] = 1.0;
  double g = 0.0, k = 0.0, visc = 0.0;
  init_mat_glass(m.data(), h.data(), g, k, visc);
  EXPECT_GT(h[11], 0.5);
  EXPECT_LT(h[11], 1.2);
  const MaterialStepValues step{1e-6, 1e-7};
  // Compressed along x, pulled along y above sig_c: t_c = 0 takes the
  // measure to the next whole number per step; the flaw sees compression.
  const Six strain = {-1e-3, 1e-3, 0, 0, 0, 0}, d{};
  Six t{};
  double s4 = 1.0;
  update_mat_glass(strain.data(), d.data(), t.data(), h.data(), m.data(), s4, step);
  EXPECT_GT(t[1], 50e6);
  EXPECT_EQ(h[0], 1.0);
  EXPECT_EQ(h[12], 0.0);  // K_I of a compressed flaw
  update_mat_glass(strain.data(), d.data(), t.data(), h.data(), m.data(), s4, step);
  EXPECT_EQ(h[0], 2.0);
  EXPECT_EQ(s4, 1.0);  // no viscous stress: the decay output is left alone
}

TEST(GeoPoint, HjcConcreteTensionWithSeparateTensileDamageLeavesTheDamage) {
  Params m{};
  m[6] = 0.79;
  m[7] = 1.6;
  m[8] = 0.61;
  m[10] = 48e6;
  m[11] = 4e6;
  m[12] = 1.0;
  m[13] = 0.01;
  m[14] = 7.0;
  m[15] = 16e6;
  m[16] = 0.001;
  m[17] = 800e6;
  m[18] = 0.1;
  m[19] = 0.04;
  m[20] = 1.0;
  m[21] = 85e9;
  m[24] = 2.0;  // separate tensile damage
  m[42] = 14.86e9;
  init_mat_hjc_concrete(m.data());
  EXPECT_DOUBLE_EQ(m[26], (800e6 - 16e6) / (0.1 - 0.001));
  const MaterialStepValues step{1e-6, 1e-7};
  // Volumetric expansion well beyond the tensile limit T = 4 MPa.
  const Six strain = {1e-3, 1e-3, 1e-3, 0, 0, 0};
  Six t{};
  std::array<double, kHjcConcreteHistory> h{};
  std::int32_t fail = 0;
  double s2 = 0.0;
  update_mat_hjc_concrete(strain.data(), strain.data(), t.data(), fail, h.data(), m.data(), s2, step);
  EXPECT_DOUBLE_EQ(pressure(t), -4e6);
  EXPECT_EQ(h[1], 0.0);  // D
  EXPECT_GT(h[3], 0.0);  // D_t
  EXPECT_LT(h[2], 0.0);  // mu_p follows the tension cut
  EXPECT_EQ(fail, 0);
}

TEST(GeoPoint, JohnsonHolmquistCeramicFailsTheElementAtFullDamageWithErosion) {
  Params m{};
  m[6] = 0.96;
  m[7] = 0.35;
  m[9] = 1.0;
  m[10] = 0.65;
  m[12] = 0.37e9;
  m[15] = 6.78e9;
  m[17] = 1e-6;  // D1: almost no strain to failure
  m[18] = 0.48;
  m[19] = 204.785e9;
  m[22] = 1.0;  // erode
  m[24] = 11.73e9;
  m[42] = 183e9;
  std::array<double, kJhCeramicHistory> h{};
  init_mat_jh_ceramic(m.data(), h.data());
  EXPECT_EQ(m[11], 1.0);  // eps0
  EXPECT_EQ(h[4], 1.0);
  const MaterialStepValues step{1e-6, 1e-7};
  const Six d = {0.05, 0.05, -0.12, 0, 0, 0};
  Six t{};
  std::int32_t fail = 0;
  double s2 = 0.0;
  update_mat_jh_ceramic(d.data(), t.data(), fail, h.data(), m.data(), 0.98, 1.0, s2, step);
  EXPECT_EQ(h[3], 1.0);
  EXPECT_EQ(fail, 1);
  EXPECT_GT(h[0], 0.0);
  // The volume ratio follows the volumetric strain increment (-0.02), not
  // the point volume handed in.
  EXPECT_NEAR(h[4], std::exp(0.02), 1e-12);
}

TEST(GeoPoint, MmcAtTimeZeroHasNoFilteredRateAndItsInitialiserDerivesTheStrengthLine) {
  Params m{};
  m[0] = 2600.0;
  m[1] = 24e9;
  m[6] = 50e6;
  m[7] = 150e6;
  m[8] = 100e6;
  m[14] = 15e9;
  m[20] = 1e6;  // d
  m[42] = 10e9;
  double visc = 0.0;
  init_mat_mmc(m.data(), visc);
  EXPECT_EQ(m[9], 1e15);  // a cap not above the strength points
  EXPECT_DOUBLE_EQ(m[22], 1.2);
  EXPECT_DOUBLE_EQ(m[23], 30e6);
  EXPECT_DOUBLE_EQ(visc, 1e6 / std::sqrt(2.0 * 24e9 * 2600.0));
  // The exponential branch meets the line at p_t = 100 MPa with its value.
  const double p_t = 100e6;
  EXPECT_NEAR(1e15 * (1.0 - std::exp(-m[24] * p_t + m[25])), m[23] + 1.2 * p_t, 1e-6 * (m[23] + 1.2 * p_t));
  std::array<double, kMmcHistory> h{};
  for (int i = 6; i < 12; ++i) h[i] = 5.0;
  const Six strain = {-1e-4, 0, 0, 0, 0, 0};
  Six t{};
  double s2 = 0.0, s4 = 0.5;
  update_mat_mmc(strain.data(), strain.data(), t.data(), h.data(), m.data(), s2, s4, MaterialStepValues{0.0, 1e-7});
  for (int i = 6; i < 12; ++i) EXPECT_EQ(h[i], 0.0);
  EXPECT_EQ(s4, 0.5);
  EXPECT_EQ(s2, 15e9);
}

}  // namespace
