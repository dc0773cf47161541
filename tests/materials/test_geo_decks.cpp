// The ceramic, concrete, glass, soil and rock materials as a user meets them:
// small decks of tests/decks/geo run through the executable, checked on the
// material report and on the stresses, plastic strains and damage of
// element.out against each model's own strength formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/mesh/eigen_polar.h"
#include "core/mesh/material_codes.h"
#include "tests/materials/deck_test_support.h"

namespace {

using quentar_test::History;

class GeoDeck : public material_test::MaterialDeck {
 protected:
  GeoDeck() : MaterialDeck("geo") {}

  // energy.out of the run, at least `rows` rows, its balance within
  // `share` of its first (positive) value in every row.
  History balanced_energy(std::size_t rows, double share) const {
    History energy = quentar_test::read_history(folder_ / "energy.out");
    EXPECT_EQ(energy.problems, "");
    EXPECT_GE(energy.rows.size(), rows);
    if (energy.rows.empty()) return energy;
    const int balance = energy.column("Energy balance");
    const double initial = energy.rows.front()[balance];
    EXPECT_GT(initial, 0.0);
    for (const auto& r : energy.rows) EXPECT_NEAR(r[balance], initial, share * initial) << "t = " << r[0];
    return energy;
  }
};

// Pressure (positive in compression) and von Mises stress of a stress row.
struct Invariants {
  double p;
  double q;
};
Invariants invariants(const std::vector<double>& r, int sxx) {
  const double* s = &r[static_cast<std::size_t>(sxx)];
  const double p = -(s[0] + s[1] + s[2]) / 3.0;
  const double q = std::sqrt(0.5 * ((s[0] - s[1]) * (s[0] - s[1]) + (s[1] - s[2]) * (s[1] - s[2]) +
                                    (s[2] - s[0]) * (s[2] - s[0])) +
                             3.0 * (s[3] * s[3] + s[4] * s[4] + s[5] * s[5]));
  return {p, q};
}

TEST_F(GeoDeck, CeramicInUniaxialStrainFollowsItsPressureDependentStrength) {
  run("ceramic_compression.k");
  EXPECT_EQ(report_value("sig_spall"), "5.0000E+08");  // 0 becomes A0 / 2
  EXPECT_EQ(report_value("sig0_max"), "1.0000E+20");
  const History h = element_rows(8);
  const int sxx = h.column("Stress XX"), plastic = h.column("Plastic strain"), damage = h.column("Damage");
  int yielded = 0;
  for (const auto& r : h.rows) {
    if (r[plastic] <= 0.0) continue;
    ++yielded;
    const Invariants v = invariants(r, sxx);
    EXPECT_NEAR(v.q, 1e9 + 0.5 * v.p, 2e-3 * v.q) << "t = " << r[0];
    EXPECT_NEAR(r[damage], r[plastic] / 0.1, 1e-3 * r[damage] + 1e-9) << "t = " << r[0];
  }
  EXPECT_GE(yielded, 8);
}

// Principal stresses of a row whose shear stresses are negligible, as
// compression-positive values s1 >= s2 >= s3.
std::vector<double> principal_compressions(const std::vector<double>& r, int sxx) {
  std::vector<double> s = {-r[sxx], -r[sxx + 1], -r[sxx + 2]};
  std::sort(s.begin(), s.end(), std::greater<>());
  return s;
}

TEST_F(GeoDeck, CamClayOnTheCriticalStateSideReachesTheSlopeM) {
  run("mcc_compression.k");
  EXPECT_EQ(report_value("M"), "1.");
  EXPECT_EQ(report_value("K_min"), "1.0000E+08");
  const History h = element_rows(10);
  const int sxx = h.column("Stress XX");
  int checked = 0;
  for (const auto& r : point_rows(h, 1)) {
    const Invariants v = invariants(r, sxx);
    ASSERT_GT(v.p, 0.0) << "t = " << r[0];
    // The elastic path (q = 1.5 p) is cut to the critical-state line at once.
    EXPECT_NEAR(v.q / v.p, 1.0, 1e-3) << "t = " << r[0];
    ++checked;
  }
  EXPECT_GE(checked, 10);
}

TEST_F(GeoDeck, JohnsonHolmquistCeramicYieldsAtItsHelAndFollowsItsStrengthCurves) {
  run("jh_ceramic_compression.k");
  // The pressure of the elastic Hugoniot at hel = 14.6 GPa: K1 mu + 4G/3
  // mu / (1 + mu) = hel, solved here by bisection.
  const double G = 183e9, K1 = 204.785e9, hel = 14.6e9;
  double lo = 0.0, hi = 0.2;
  for (int i = 0; i < 100; ++i) {
    const double mu = 0.5 * (lo + hi);
    (K1 * mu + 4.0 * G / 3.0 * mu / (1.0 + mu) > hel ? hi : lo) = mu;
  }
  const double phel = K1 * lo;
  const double reported_phel = std::stod(report_value("phel"));
  EXPECT_NEAR(reported_phel, phel, 1e-3 * phel);
  EXPECT_NEAR(std::stod(report_value("shel")), 1.5 * (hel - reported_phel), 1e-3 * hel);

  const double shel = 1.5 * (hel - reported_phel), A = 0.96, B = 0.35, M = 1.0, N = 0.65, T = 0.37e9;
  const History h = element_rows(20);
  const int sxx = h.column("Stress XX"), damage = h.column("Damage");
  int elastic = 0, plastic = 0;
  for (const auto& r : point_rows(h, 1)) {
    const Invariants v = invariants(r, sxx);
    const double D = r[damage];
    const double p_star = v.p / reported_phel;
    const double intact = A * std::pow(T / reported_phel + p_star, N);
    const double fractured = B * std::pow(p_star, M);
    const double strength = shel * (intact + D * (fractured - intact));
    if (D == 0.0) {
      // Elastic below the intact curve: the axial stress stays below hel.
      EXPECT_LE(v.q, strength * 1.001) << "t = " << r[0];
      EXPECT_LT(-r[sxx + 2], hel) << "t = " << r[0];
      ++elastic;
    } else {
      EXPECT_NEAR(v.q, strength, 1e-2 * strength) << "t = " << r[0];
      ++plastic;
    }
  }
  EXPECT_GE(elastic, 5);
  EXPECT_GE(plastic, 5);
}

TEST_F(GeoDeck, HolmquistJohnsonCookConcreteFollowsItsPressureVolumeCurve) {
  run("hjc_hydrostatic.k");
  const double pc = 16e6, pl = 800e6, mu_l = 0.1, K1 = 85e9, K_e = pc / 0.001;
  const History h = element_rows(15);
  const int sxx = h.column("Stress XX"), exx = h.column("Strain XX");
  int crushing = 0, locked = 0;
  double last_p = 0.0;
  for (const auto& r : point_rows(h, 1)) {
    const double p = invariants(r, sxx).p;
    const double mu = 1.0 - std::exp(r[exx] + r[exx + 1] + r[exx + 2]);
    EXPECT_GE(p, last_p) << "t = " << r[0];
    last_p = p;
    if (p < pl) {
      // Crushing: the pressure is the crush pressure of the compaction
      // fraction xi, and mu - mu_p the elastic part at the interpolated
      // unloading modulus.
      const double xi = (p - pc) / (pl - pc);
      if (xi <= 0.0) continue;
      const double K_u = K_e * (1.0 - xi) + K1 * xi;
      EXPECT_NEAR(mu, xi * mu_l + p / K_u, 3e-2 * mu) << "t = " << r[0];
      ++crushing;
    } else if (mu > mu_l + pl / K1 + 0.002) {
      EXPECT_NEAR(p, K1 * (mu - mu_l), 1e-2 * p) << "t = " << r[0];
      ++locked;
    }
  }
  EXPECT_GE(crushing, 8);
  EXPECT_GE(locked, 3);
}

TEST_F(GeoDeck, ConcreteLevelsOffAtItsCompressiveAndTensileStrengths) {
  for (const char* deck : {"concrete_uniaxial.k", "concrete_2018_uniaxial.k"}) {
    SCOPED_TRACE(deck);
    run(deck);
    // f_c = 40, f_t = 4, p_0 = 40 MPa, xi = 0: xi = f_c / (2 p_0), eta =
    // 3 (20 - 4) / 44, p_s = -(3 * 160 / 44) / (2 eta) = -5 MPa.
    EXPECT_EQ(report_value("xi"), "0.5");
    EXPECT_EQ(report_value("eta"), "1.09091");
    EXPECT_EQ(report_value("p_s"), "-5.0000E+06");
    const History h = element_rows(40);
    const int szz = h.column("Stress ZZ"), plastic = h.column("Plastic strain");
    for (const auto& [element, strength] : std::map<int, double>{{1, -40e6}, {2, 4e6}}) {
      int yielded = 0;
      for (const auto& r : point_rows(h, element)) {
        EXPECT_LE(std::fabs(r[szz]), std::fabs(strength) * 1.02) << "element " << element << " t = " << r[0];
        if (r[plastic] <= 1e-4) continue;
        EXPECT_NEAR(r[szz], strength, 1e-2 * std::fabs(strength)) << "element " << element << " t = " << r[0];
        ++yielded;
      }
      EXPECT_GE(yielded, 5) << "element " << element;
    }
  }
}

TEST_F(GeoDeck, MmcStrengthLineLosesItsCohesionWithDamage) {
  run("mmc_uniaxial.k");
  // Line through (sig_c / 3, sig_c) and (pressure_x, sig_x): slope 1.2 and
  // 30 MPa at zero pressure, which damage removes: q = 1.2 p + (1 - D) 30 MPa.
  EXPECT_EQ(report_value("cap on yield strength"), "1.0000E+15");
  const History h = element_rows(15);
  const int sxx = h.column("Stress XX"), plastic = h.column("Plastic strain"), damage = h.column("Damage");
  int yielded = 0;
  for (const auto& r : point_rows(h, 1)) {
    const Invariants v = invariants(r, sxx);
    EXPECT_LE(v.q, 50e6 * 1.005) << "t = " << r[0];
    if (r[plastic] <= 0.0) continue;
    EXPECT_NEAR(r[damage], r[plastic] / 0.01, 1e-6) << "t = " << r[0];
    const double strength = 1.2 * v.p + (1.0 - r[damage]) * 30e6;
    EXPECT_NEAR(v.q, strength, 5e-3 * strength) << "t = " << r[0];
    ++yielded;
  }
  EXPECT_GE(yielded, 5);
}

TEST_F(GeoDeck, GlassFailsAtTheStressOfItsCrackGrowthLawForTwoRates) {
  run("glass_two_rates.k");
  const double sig_c = 50e6, t_c = 1e-5, a_c = 4.0;
  const History h = element_rows(100);
  const int sxx = h.column("Stress XX"), damage = h.column("Damage");
  double failure_stress[2] = {0.0, 0.0};
  for (int element = 1; element <= 2; ++element) {
    SCOPED_TRACE("element " + std::to_string(element));
    // The failure measure is the integral of (s / sig_c)^a_c / t_c over the
    // time above sig_c, summed over the rows (one per step) with the stress
    // at the end of each step, as the model does.
    double measure = 0.0, last_t = 0.0;
    int growing = 0;
    for (const auto& r : point_rows(h, element)) {
      const double s = std::max({r[sxx], r[sxx + 1], r[sxx + 2]});
      const double g = s > sig_c ? std::pow(s / sig_c, a_c) / t_c : 0.0;
      measure += g * (r[0] - last_t);
      last_t = r[0];
      if (r[damage] >= 1.0 && failure_stress[element - 1] == 0.0) failure_stress[element - 1] = s;
      if (r[damage] > 0.1 && r[damage] < 0.9) {
        EXPECT_NEAR(r[damage], measure, 0.03 * measure) << "t = " << r[0];
        ++growing;
      }
      if (s <= sig_c) {
        EXPECT_EQ(r[damage], 0.0) << "t = " << r[0];
      }
    }
    EXPECT_GE(growing, 3);
    EXPECT_GT(failure_stress[element - 1], sig_c);
  }
  // The slower cube fails at the lower stress.
  EXPECT_LT(failure_stress[0], 0.85 * failure_stress[1]);
}

TEST_F(GeoDeck, GranularFollowsItsCompactionCurveAndUnloadsAlongTheBulkLine) {
  run("granular_compression.k");
  const double K = 1e9 / (3.0 * (1.0 - 0.6));
  const History h = element_rows(20);
  const int sxx = h.column("Stress XX"), exx = h.column("Strain XX");
  int loading = 0, unloading = 0;
  double last_c = 0.0, last_p = 0.0;
  for (const auto& r : point_rows(h, 1)) {
    const Invariants v = invariants(r, sxx);
    const double c = -(r[exx] + r[exx + 1] + r[exx + 2]);
    EXPECT_LE(v.q, 0.6 * v.p * 1.001 + 1.0) << "t = " << r[0];
    if (r[0] < 0.99e-4) {
      EXPECT_NEAR(v.p, 1e9 * c, 1e-3 * v.p) << "t = " << r[0];
      EXPECT_NEAR(v.q, 0.6 * v.p, 1e-3 * v.p) << "t = " << r[0];
      ++loading;
    } else if (r[0] > 1.02e-4 && c < last_c) {
      EXPECT_NEAR((last_p - v.p) / (last_c - c), K, 1e-2 * K) << "t = " << r[0];
      ++unloading;
    }
    last_c = c;
    last_p = v.p;
  }
  EXPECT_GE(loading, 10);
  EXPECT_GE(unloading, 2);
}

TEST_F(GeoDeck, GranularCapHardensUnderHydrostaticCompression) {
  run("granular_cap_hydrostatic.k");
  EXPECT_EQ(report_value("lcid1"), "1");
  EXPECT_EQ(report_value("sig_cap"), "1.0000E+20");
  // K = 2 GPa; the cap holds p = S_c(eps_c) with eps_c = c - p / K.
  const double K = 3e9 / (3.0 * (1.0 - 0.5));
  const History h = element_rows(15);
  const int sxx = h.column("Stress XX"), exx = h.column("Strain XX");
  int on_cap = 0;
  for (const auto& r : point_rows(h, 1)) {
    const double p = invariants(r, sxx).p;
    const double c = -(r[exx] + r[exx + 1] + r[exx + 2]);
    if (c < 0.006) continue;
    const double expected = (10e6 + 2e9 * c) / (1.0 + 2e9 / K);
    EXPECT_NEAR(p, expected, 2e-2 * expected) << "t = " << r[0];
    ++on_cap;
  }
  EXPECT_GE(on_cap, 10);
}

TEST_F(GeoDeck, GranularCapYieldsOnItsShearSurfaceInCompression) {
  run("granular_cap_uniaxial.k");
  const History h = element_rows(15);
  const int sxx = h.column("Stress XX"), szz = h.column("Stress ZZ");
  int yielded = 0;
  for (const auto& r : point_rows(h, 1)) {
    const Invariants v = invariants(r, sxx);
    const double surface = 2e6 + 1.6 * v.p;  // cohesion + eta p / xi
    EXPECT_LE(v.q, surface * 1.002) << "t = " << r[0];
    if (r[0] < 3e-5) continue;
    EXPECT_NEAR(v.q, surface, 2e-3 * surface) << "t = " << r[0];
    EXPECT_NEAR(-r[szz], 2e6 / (1.0 - 1.6 / 3.0), 0.03 * 4.3e6) << "t = " << r[0];
    ++yielded;
  }
  EXPECT_GE(yielded, 10);
}

TEST_F(GeoDeck, HoekBrownRockYieldsOnItsEnvelopeInCompressionAndTension) {
  run("hoek_brown_uniaxial.k");
  const double sig_ci = 100e6, m_b = 10.0;
  const History h = element_rows(20);
  const int sxx = h.column("Stress XX"), szz = h.column("Stress ZZ");
  int compressed = 0, pulled = 0;
  for (const auto& r : point_rows(h, 1)) {
    const std::vector<double> s = principal_compressions(r, sxx);
    if (s[0] < 0.99 * sig_ci) continue;
    // On the envelope s1 - s3 = sig_ci sqrt(m_b s3 / sig_ci + 1) at the
    // small confinement the return leaves.
    const double envelope = sig_ci * std::sqrt(m_b * s[2] / sig_ci + 1.0);
    EXPECT_NEAR(s[0] - s[2], envelope, 2e-3 * envelope) << "t = " << r[0];
    ++compressed;
  }
  const double tensile = sig_ci * (std::sqrt(m_b * m_b + 4.0) - m_b) / 2.0;
  for (const auto& r : point_rows(h, 2)) {
    EXPECT_LE(r[szz], tensile * 1.02) << "t = " << r[0];
    if (r[0] < 3e-5) continue;
    EXPECT_NEAR(r[szz], tensile, 2e-2 * tensile) << "t = " << r[0];
    ++pulled;
  }
  EXPECT_GE(compressed, 5);
  EXPECT_GE(pulled, 5);
}

// Compression-positive principal stresses s1 >= s2 >= s3 of a row with its
// shear stresses.
std::vector<double> principal_compressions_with_shear(const std::vector<double>& r, int sxx) {
  double t[6], lam[3];
  for (int j = 0; j < 6; ++j) t[j] = r[static_cast<std::size_t>(sxx + j)];
  eigval_3x3_symm(t, lam);  // largest, smallest, middle
  return {-lam[1], -lam[2], -lam[0]};
}

// Weak rock (GSI 50) compressed fast: the lateral stresses ring around zero,
// where the criterion is steep and the trial states reach into tension with
// a dilation angle near 90 degrees. Every returned point stays on its
// criterion (within the return's tolerance of 0.1 %) or inside it.
TEST_F(GeoDeck, WeakRockCompressedFastStaysWithinItsCriterion) {
  run("hoek_brown_fast_weak_rock.k");
  const double sig_ci = 100e6, gsi = 50.0;
  const double m_b = 10.0 * std::exp((gsi - 100.0) / 28.0), s = std::exp((gsi - 100.0) / 9.0);
  const double a = 0.5 + (std::exp(-gsi / 15.0) - std::exp(-20.0 / 3.0)) / 6.0;
  const History h = element_rows(90);
  const int sxx = h.column("Stress XX");
  int on = 0;
  for (const auto& r : h.rows) {
    const std::vector<double> p = principal_compressions_with_shear(r, sxx);
    const double F = sig_ci * std::pow(std::max(1e-6, m_b * p[2] / sig_ci + s), a);
    EXPECT_LE(p[0] - p[2], 1.0015 * F) << "t = " << r[0] << " s3 = " << p[2];
    if (p[0] - p[2] > 0.998 * F) ++on;
  }
  EXPECT_GE(on, 8 * 60);
  quentar_test::expect_energy_balance_within_work(folder_, 0.01);
}

// Dilatant rock past its strength in unconfined compression: the stress
// stays on the strength, so the strain grows by the plastic strains of the
// flow rule, p1 along the load and -k p1 across it, and the volume grows by
// (k - 1) times the axial shortening (k = 3 for a dilation angle of 30
// degrees). The pressure of the return follows the whole plastic volume
// change p1 + p3; with a third of it the volume would grow by about one
// times the shortening.
TEST_F(GeoDeck, DilatantRockGrowsInVolumeAsItsFlowRuleSays) {
  run("hoek_brown_dilatant.k");
  const History h = element_rows(40);
  const int exx = h.column("Strain XX"), szz = h.column("Stress ZZ");
  const double sp = std::sin(0.017453 * 30.0), k = (1.0 + sp) / (1.0 - sp);
  for (int point = 1; point <= 8; ++point) {
    std::vector<std::vector<double>> past;
    for (const auto& r : point_rows(h, 1, point)) {
      if (r[static_cast<std::size_t>(exx + 2)] > -2.9e-3) continue;  // 1.45 times the yield strain
      EXPECT_NEAR(-r[static_cast<std::size_t>(szz)], 100e6, 1e6) << "t = " << r[0];
      past.push_back(r);
    }
    ASSERT_GE(past.size(), 15u);
    const auto volume = [&](const std::vector<double>& r) {
      return r[static_cast<std::size_t>(exx)] + r[static_cast<std::size_t>(exx + 1)] +
             r[static_cast<std::size_t>(exx + 2)];
    };
    const double shortening = past.front()[static_cast<std::size_t>(exx + 2)] - past.back()[static_cast<std::size_t>(exx + 2)];
    EXPECT_NEAR((volume(past.back()) - volume(past.front())) / shortening, k - 1.0, 0.05 * (k - 1.0)) << point;
  }
  quentar_test::expect_energy_balance_within_work(folder_, 0.01);
}

// Blocks of ceramic and concrete that strike a rigid wall: the impact end is
// damaged through and its elements are eroded with the material-failure
// code, and the energy balance stays within 5 % of the initial kinetic
// energy (the wall stops the nodes of the impact face and of every eroded
// layer, which takes their kinetic energy out of the balance).
TEST_F(GeoDeck, CeramicAndConcreteBlocksStrikingAWallErodeTheirImpactEnd) {
  for (const char* deck : {"jh_ceramic_impact.k", "hjc_concrete_impact.k"}) {
    SCOPED_TRACE(deck);
    run(deck);
    balanced_energy(10, 0.05);

    const auto eroded = quentar_test::read_eroded_elements(folder_ / "eroded_elements.info");
    bool first_layer = false;
    for (const auto& e : eroded) {
      EXPECT_EQ(e.code, 4) << e.element;
      EXPECT_EQ(e.part, 1) << e.element;
      if (e.element <= 9) first_layer = true;  // elements 1-9 touch the wall
    }
    EXPECT_GE(eroded.size(), 9u);
    EXPECT_TRUE(first_layer);
  }
}

// Blocks of the brittle models striking a held base (the Johnson-Holmquist
// ceramic at 100 and 300 m/s, glass and HJC concrete at 300 m/s)
// with the keyword pages' constants: the runs reach their end (no collapse
// of the step), the balance of energy.out stays at the initial kinetic
// energy, and the material gives the motion no energy of its own: the
// plastic work stays at or above 0 and the kinetic energy at or below its
// start. The ceramic block at 300 m/s once booked -326 J of plastic work
// with a negative shear strength, and -1.4 J while its pressure followed
// the point volumes rather than the strain whose work is booked.
TEST_F(GeoDeck, BrittleBlocksStrikingAHeldBaseGiveTheMotionNoEnergy) {
  struct Case {
    const char* deck;
    double plastic_share;  // allowed negative plastic work, share of the initial energy
  };
  for (const Case c : {Case{"block_impact_jh_100.k", 1e-6}, Case{"block_impact_jh_300.k", 1e-6},
                       Case{"block_impact_glass_300.k", 1e-6}, Case{"block_impact_hjc_300.k", 1e-6}}) {
    SCOPED_TRACE(c.deck);
    run(c.deck);
    const History energy = balanced_energy(30, 1e-3);
    ASSERT_GE(energy.rows.size(), 30u);
    const int plastic = energy.column("Internal - plastic and viscous work");
    const int kinetic = energy.column("Kinetic  - physical energy of deformable bodies");
    const double initial = energy.rows.front()[energy.column("Energy balance")];
    for (const auto& r : energy.rows) {
      EXPECT_GE(r[plastic], -c.plastic_share * initial) << "t = " << r[0];
      EXPECT_LE(r[kinetic], (1.0 + c.plastic_share) * initial) << "t = " << r[0];
    }
  }
}

// *MAT_CONCRETE and *MAT_CONCRETE_2018 meshes of several elements split
// (failure type 3 of their preset); with K_c = 0 their faces carry no
// cohesion, and the decay time G_I of the rate filter (0 on the keyword
// page's card) is no fracture energy: the runs go through, alone or after
// other materials, with the card in free or fixed format.
TEST_F(GeoDeck, ConcreteMeshesSplitWithTheirKeywordPageCards) {
  for (const char* deck : {"concrete_split_alone.k", "concrete_split_fixed.k", "concrete_split_after_metals.k",
                           "concrete_2018_split_after_brittle.k"}) {
    SCOPED_TRACE(deck);
    run(deck);
    balanced_energy(10, 1e-3);
  }
}

// Set-up checks of the material cards: each case is one card in a one-element
// deck, with the error record the run must leave (file line of the card's
// data line and field, message text). The card's first data line is line
// 18 of the deck.
TEST_F(GeoDeck, MaterialCardsWithUnusableParametersStopTheRun) {
  struct Case {
    std::string keyword;
    std::string card;  // data lines
    std::string record;  // "line,field#text" of the error record
  };
  const std::vector<Case> cases = {
      {"MAT_CERAMIC", "1, 3000, 100e9\n1e9, 0.5, 1e9, 0.5, 0, 0, 0, 0\n150e9", "19,5#Value must be larger than 0"},
      // K1 = 0 with G > 0 would give nu = -1 and E = 0: refused at K1.
      {"MAT_CERAMIC", "1, 3000, 100e9\n1e9, 0.5, 1e9, 0.5, 0.1, 0, 0, 0\n0", "20,1#Invalid value"},
      {"MAT_JH_CERAMIC", "1, 3215, 183e9\n0.96, 0.35, 0, 1, 0.65, 1, 0.37e9, 0.8\n14.6e9, 5e9, 0, 0.48, 0.48, 204.785e9",
       "20,2#phel is inconsistent with HEL"},
      {"MAT_JH_CERAMIC", "1, 3215, 183e9\n0.96, 0.35, 0, 1, 0.65, 1, 0.37e9, 0.8\n0, 0, 0, 0.48, 0.48, 204.785e9",
       "20,2#Value must be larger than 0"},
      // Without HEL the card's sigma_HEL scales the strengths: 0 is refused.
      {"MAT_JH_CERAMIC", "1, 3215, 183e9\n0.96, 0.35, 0, 1, 0.65, 1, 0.37e9, 0.8\n0, 5e9, 0, 0.48, 0.48, 204.785e9\n0, 0, 0",
       "21,3#Value must be larger than 0"},
      {"MAT_HJC_CONCRETE", "1, 2440, 14.86e9\n0.79, 1.6, 0.61, 0, 48e6, 4e6, 1, 0.01\n7, 16e6, 0, 800e6, 0.1, 0.04, 1, 85e9",
       "20,3#Value must be larger than 0"},
      {"MAT_HJC_CONCRETE", "1, 2440, 14.86e9\n0.79, 1.6, 0.61, 0, 48e6, 4e6, 1, 0.01\n7, 16e6, 0.001, 800e6, 0.1, 0.04, 1, 12e9",
       "K0 must not be larger than K1"},
      {"MAT_CONCRETE", "1, 2400, 10e9\n15e9, 25e9, 20e6, 1e9, 0.1, 0, 4e6, 50e6\n0, 0, 0, 1e-3", "19,3#p0 must be equal to or larger than fc/2"},
      {"MAT_CONCRETE_2018", "1, 2400, 10e9\n15e9, 25e9, 40e6, 1e9, 0.1, 0, 25e6, 40e6\n0, 0, 0, 1e-3",
       "19,3#Invalid relationship between ft and fc"},
      // f_t = f_c / 2 gives eta = 0 and an infinite tension cut-off.
      {"MAT_CONCRETE", "1, 2400, 10e9\n15e9, 25e9, 40e6, 1e9, 0.1, 0, 20e6, 40e6\n0, 0, 0, 1e-3",
       "19,3#Invalid relationship between ft and fc"},
      {"MAT_CONCRETE", "1, 2400, 10e9\n15e9, 25e9, 40e6, 1e9, 0, 0, 4e6, 40e6\n0, 0, 1e6, 1e6",
       "19,5#Value must be larger than 0"},
      // Integer exponents are powers by repeated multiplication at every point.
      {"MAT_CONCRETE", "1, 2400, 10e9\n15e9, 25e9, 40e6, 1e9, 0.1, 1e9, 4e6, 40e6\n0, 0, 0, 1e-3", "19,6#Invalid value"},
      {"MAT_GRANULAR_CAP", "1, 1800, 3e9, 0.25\n0, 0, 0.5, 0.8, 0, 1, 1e6", "19,7#Invalid value"},
      {"MAT_MCC", "1, 2000, 0.2\n1.0, 0.2, 0, 0.8, 1e8, 1e8", "19,3#Value must be larger than 0"},
      {"MAT_MCC", "1, 2000, 0.2\n1.0, 0.02, 0.02, 0.8, 1e8, 1e8", "19,2#Value must be larger than 0"},
      {"MAT_MCC", "1, 2000, 0.2\n1.0, 0.2, 0.02, 0.8, 0, 1e8", "19,5#Value must be larger than 0"},
      {"MAT_MMC", "1, 2600, 10e9\n60e6, 150e6, 20e6, 0, 1, 0.01, 0, 0\n15e9", "19,3#Value must be larger than 0"},
      {"MAT_GLASS", "1, 2500, 70e9, 0.22\n0, 0, 0, 0, 1e-5, 4", "19,3#Value must be larger than 0"},
      {"MAT_HOEK_BROWN", "1, 2700, 50e9, 0.25\n0, 10, 100, 0, 0, 1e6", "19,1#Value must be larger than 0"},
      {"MAT_GRANULAR", "1, 1800, 0, 0.3\n1, 2", "18,3#Invalid Young's modulus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword + ": " + c.card);
    expect_card_error(c.keyword, c.card, c.record);
  }
}

}  // namespace
