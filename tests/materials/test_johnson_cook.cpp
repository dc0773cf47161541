// MAT_JC: hardening, rate and thermal factors, the lowered initial yield,
// adiabatic heating, Johnson-Cook damage to erosion and the initialisation.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/extensions/user_helpers.h"
#include "core/materials/jc_power.h"
#include "core/materials/johnson_cook.h"
#include "core/mesh/material_codes.h"
#include "stress_test_support.h"

using stress_test::StressTest;
using stress_test::UniaxialDriver;

namespace {

constexpr double kE = 2.1e11;
constexpr double kNu = 0.3;
constexpr double kG = kE / (2.0 * (1.0 + kNu));
constexpr double kK = kE / (3.0 * (1.0 - 2.0 * kNu));
constexpr double kA = 4.0e8;

class JohnsonCookTest : public StressTest {
 protected:
  void jc_element(stress_test::SlotValues slots) {
    materials(1);
    set_material(1, MAT_JC, slots);
    set_elastic(1, kE, kNu);
    parts(1);
    set_part(1, 1);
    elements(ELEMENT_TETL, {1});
    init_states();
  }

  // Parameters of a point update with the initialiser's defaults applied.
  static void point_parameters(double* m, std::initializer_list<std::pair<int, double>> slots) {
    std::fill(m, m + 100, 0.0);
    m[0] = 7850.0;
    m[1] = kE;
    m[2] = kNu;
    m[42] = kG;
    m[43] = kK;
    for (const auto& [k, v] : slots) m[k - 1] = v;
    double t[6] = {}, h[7] = {};
    init_mat_jc(m, t, h);
  }
  static double deviator_von_mises(const double* t) {
    double s[6];
    material_point::stress_deviator(t, s);
    return von_mises_deviator(s);
  }
};

}  // namespace

TEST_F(JohnsonCookTest, UniaxialStressFollowsTheHardeningCurve) {
  const double B = 3.0e8, n = 0.5;
  jc_element({{7, kA}, {8, B}, {9, n}});
  UniaxialDriver driver(kJohnsonCookHistory);
  int checked = 0;
  for (int step = 1; step <= 1000; ++step) {
    driver.step(1.0e-4);
    const double eps_p = history(ELEMENT_TETL, 1, 1)[0];
    const double* t = stress(ELEMENT_TETL, 1, 1);
    EXPECT_NEAR(t[1], 0.0, 1.0e-6 * kA);
    EXPECT_NEAR(t[2], 0.0, 1.0e-6 * kA);
    if (eps_p > 0.01 && step % 100 == 0) {
      EXPECT_NEAR(t[0], kA + B * std::pow(eps_p, n), 1.0e-3 * kA) << "step " << step;
      ++checked;
    }
  }
  EXPECT_GE(checked, 8);
  EXPECT_GT(history(ELEMENT_TETL, 1, 1)[0], 0.09);
  EXPECT_TRUE(stress_test::erosions.empty());
}

TEST_F(JohnsonCookTest, RateFactorAppliesOnlyAboveTheReferenceRate) {
  // Linear hardening, so the secant return is exact.
  struct Case {
    double dt;
    double c;
    double phi;
  };
  const double smoothed_fast = 0.1 * 2.0e-3 / 1.0e-5;
  const Case cases[] = {
      {1.0, 0.05, 1.0},                                              // smoothed rate 2e-4 below eps0 = 1
      {1.0e-5, 0.05, 1.0 + 0.05 * std::log(smoothed_fast / 1.0)},  // above
      {1.0e-5, 0.0, 1.0},                                            // no rate term
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    double m[100];
    point_parameters(m, {{7, kA}, {8, 1.0e9}, {9, 1.0}, {10, c.c}, {14, 1.0}});
    double h[7] = {0.01, 0.0, 293.0, 0.0, 0.0, kA, kA};
    if (c.c == 0.0) h[1] = 5.0;
    const double s[6] = {};
    const double d[6] = {2.0e-3, -1.0e-3, -1.0e-3, 0, 0, 0};
    double t[6] = {};
    std::int32_t nf = 0;
    update_mat_jc(s, d, t, nf, h, m, MaterialStepValues{1.0, c.dt});
    EXPECT_GT(h[0], 0.01);
    EXPECT_NEAR(deviator_von_mises(t), c.phi * (kA + 1.0e9 * h[0]), 1.0e-9 * kA);
    EXPECT_DOUBLE_EQ(h[6], kA + 1.0e9 * 0.01);  // yield of the step without the rate factor
    EXPECT_DOUBLE_EQ(h[1], c.c == 0.0 ? 5.0 : 0.1 * 2.0e-3 / c.dt);
  }
}

TEST_F(JohnsonCookTest, YieldStressOfTheLoweredCurveAndTheThermalFactor) {
  struct Case {
    double eps_p;
    double initial_yield;  // history 6
    double temperature;
    double expected;
  };
  // A = 4e8, B = 1e9, n = 1, transition strain 0.1; m = 1, T0 = 293,
  // Tm = 1793, limit 0.1.
  const Case cases[] = {
      {0.05, 3.0e8, 293.0, 3.0e8 + 2.0e9 * 0.05},  // lowered curve: B' = B + (A - Ap) / eps_t
      {0.1, 3.0e8, 293.0, kA + 1.0e9 * 0.1},       // meets A + B eps at eps_t
      {0.2, 3.0e8, 293.0, kA + 1.0e9 * 0.2},
      {0.05, kA, 1043.0, 0.5 * (kA + 1.0e9 * 0.05)},  // half way to melting
      {0.05, kA, 1793.0, 0.1 * (kA + 1.0e9 * 0.05)},  // floored at the limit
      {0.05, kA, 200.0, kA + 1.0e9 * 0.05},           // below T0: no softening
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eps_p);
    double m[100];
    point_parameters(m, {{7, kA}, {8, 1.0e9}, {9, 1.0}, {11, 1.0}, {12, 293.0}, {13, 1793.0}, {19, 0.1}, {20, 0.1}});
    double h[7] = {c.eps_p, 0.0, c.temperature, 0.0, 0.0, c.initial_yield, 0.0};
    const double zero[6] = {};
    double t[6] = {};
    std::int32_t nf = 0;
    update_mat_jc(zero, zero, t, nf, h, m, MaterialStepValues{1.0, 1.0e-6});
    EXPECT_NEAR(h[6], c.expected, 1.0e-9 * kA);
    EXPECT_EQ(h[0], c.eps_p);  // elastic
  }
}

TEST_F(JohnsonCookTest, PlasticWorkHeatsThePointUpToMelting) {
  for (const double tm : {2000.0, 293.5}) {
    SCOPED_TRACE(tm);
    double m[100];
    point_parameters(m, {{7, kA}, {8, 1.0e9}, {9, 1.0}, {12, 293.0}, {13, tm}, {15, 450.0}, {16, 0.9}});
    double h[7] = {0.0, 0.0, 293.0, 0.0, 0.0, kA, kA};
    const double s[6] = {};
    const double d[6] = {2.0e-3, -1.0e-3, -1.0e-3, 0, 0, 0};
    double t[6] = {};
    std::int32_t nf = 0;
    update_mat_jc(s, d, t, nf, h, m, MaterialStepValues{1.0, 1.0e-6});
    const double heated = 293.0 + 0.9 * deviator_von_mises(t) * h[0] / (7850.0 * 450.0);
    EXPECT_DOUBLE_EQ(h[2], std::fmin(heated, tm));
  }
}

TEST_F(JohnsonCookTest, DamageErodesAtTheFailureStrainOfUniaxialTension) {
  // Failure strain at triaxiality 1/3: D1 + D2 exp(-|D3| / 3).
  const double d1 = 0.1, d2 = 0.2, d3 = -1.5;
  const double eps_f = d1 + d2 * std::exp(-std::fabs(d3) / 3.0);
  jc_element({{7, kA}, {8, 1.0e8}, {9, 1.0}, {80, 1.0}, {81, 1.0}, {82, d1}, {83, d2}, {84, std::fabs(d3)}});
  EXPECT_EQ(mat_parm(1, 87), 1.0);  // reference rate of the damage law from the model

  UniaxialDriver driver(kJohnsonCookHistory);
  const double increment = 1.0e-3;
  double before = 0.0, first_rate = 0.0;
  int steps = 0;
  while (fail(ELEMENT_TETL, 1) == 0 && steps < 1000) {
    before = history(ELEMENT_TETL, 1, 1)[0];
    driver.step(increment);
    ++steps;
    if (first_rate == 0.0) first_rate = history(ELEMENT_TETL, 1, 1)[1];
  }
  const double* h = history(ELEMENT_TETL, 1, 1);
  EXPECT_LT(before, eps_f);
  EXPECT_GE(h[0], eps_f);
  EXPECT_LT(h[0] - before, 1.5 * increment);
  EXPECT_EQ(h[3], 1.0);
  EXPECT_EQ(stress_test::erosions, (std::vector<stress_test::Erosion>{{1, ELEMENT_TETL, 4}}));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(stress(ELEMENT_TETL, 1, 1)[i], 0.0);
  // Without a rate term the damage law supplied the first plastic rate and
  // the model kept it.
  EXPECT_GT(first_rate, 0.0);
  EXPECT_EQ(h[1], first_rate);
}

TEST_F(JohnsonCookTest, FailureModeZeroKeepsThePressure) {
  double m[100];
  point_parameters(m, {{7, kA}, {8, 1.0e9}, {9, 1.0}, {80, 1.0}, {81, 0.0}});
  double h[7] = {0.0, 0.0, 293.0, 1.0, 0.0, kA, kA};
  const double s[6] = {-1.0e-3, -1.0e-3, -2.0e-3, 1.0e-3, 0, 0};
  const double d[6] = {};
  double t[6] = {};
  std::int32_t nf = 0;
  update_mat_jc(s, d, t, nf, h, m, MaterialStepValues{1.0, 1.0e-6});
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(t[i], kK * -4.0e-3);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(t[i], 0.0);
  EXPECT_EQ(nf, 0);
}

TEST_F(JohnsonCookTest, InitialisationOfAPoint) {
  struct Case {
    double preset;  // history 3 before
    double t0;
    double expected;
  };
  for (const Case c : {Case{500.0, 293.0, 500.0}, Case{0.0, 293.0, 293.0}, Case{0.0, 0.0, 273.0}}) {
    double m[100] = {};
    m[7 - 1] = kA;
    m[12 - 1] = c.t0;
    m[13 - 1] = 1800.0;
    m[43 - 1] = kG;
    m[44 - 1] = kK;
    m[70 - 1] = 1.0;
    m[71 - 1] = 3.0e-5;
    m[75 - 1] = 273.0;
    m[15 - 1] = 450.0;
    m[16 - 1] = 0.8;
    m[80 - 1] = 1.0;
    double t[6] = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    double h[7] = {0.0, 0.0, c.preset, 0.0, 0.0, 0.0, 0.0};
    init_mat_jc(m, t, h);
    EXPECT_EQ(h[2], c.expected);
    // The thermal pressure replaces the mean (2) of the normal stresses; their
    // deviator (-1, 0, 1) and the shear stresses stay.
    const double p_t = -(kK * 3.0e-5) * (c.expected - 273.0);
    EXPECT_DOUBLE_EQ(t[0], p_t - 1.0);
    EXPECT_DOUBLE_EQ(t[1], p_t);
    EXPECT_DOUBLE_EQ(t[2], p_t + 1.0);
    EXPECT_EQ(t[3], 4.0);
    EXPECT_EQ(h[5], kA);
    EXPECT_EQ(h[6], kA);
    EXPECT_EQ(m[72 - 1], 450.0);
    EXPECT_EQ(m[74 - 1], 0.8);
    EXPECT_EQ(m[87 - 1], 1.0);
    EXPECT_EQ(m[88 - 1], c.t0);
    EXPECT_EQ(m[89 - 1], 1800.0);
    EXPECT_EQ(m[17 - 1], 1.0);
    EXPECT_EQ(m[18 - 1], 1.0);
    EXPECT_EQ(m[19 - 1], 1.0);
  }
}

// The points of an element updated together give the same bits as the
// point update called point by point: elastic and plastic points, heated
// ones, the first step (no rate), points on the lowered initial curve, with
// and without the rate and heating terms and with damage, for element sizes
// below, at and above a group of points updated side by side; and groups
// in which no point yields or is above the reference temperature (the
// powers that no point uses are skipped there).
TEST_F(JohnsonCookTest, ElementPointsMatchThePointUpdateBitForBit) {
  struct Case {
    std::string name;
    std::initializer_list<std::pair<int, double>> slots;
    double dt;
  };
  // Copper of the Taylor rod; linear hardening without rate or heating; a
  // lowered initial yield below a transition strain; Johnson-Cook damage.
  const Case cases[] = {
      {"copper",
       {{7, 9.0e7}, {8, 2.92e8}, {9, 0.31}, {10, 0.025}, {11, 1.09}, {12, 293.0}, {13, 1356.0}, {14, 1.0},
        {15, 383.0}, {16, 0.9}},
       1.0e-8},
      {"copper, first step", {{7, 9.0e7}, {8, 2.92e8}, {9, 0.31}, {10, 0.025}, {11, 1.09}, {12, 293.0},
                              {13, 1356.0}, {14, 1.0}, {15, 383.0}, {16, 0.9}}, 1.0e-20},
      {"linear, no rate, no heating", {{7, kA}, {8, 1.0e9}, {9, 1.0}}, 1.0e-7},
      {"lowered initial yield", {{7, kA}, {8, 5.0e8}, {9, 0.4}, {11, 1.0}, {12, 293.0}, {13, 1793.0}, {15, 450.0},
                                 {16, 0.9}, {19, 0.05}, {20, 0.2}}, 1.0e-7},
      {"damage", {{7, kA}, {8, 5.0e8}, {9, 0.4}, {10, 0.01}, {14, 1.0}, {80, 1.0}, {81, 1.0}, {82, 0.01}, {83, 0.02},
                  {84, 1.5}}, 1.0e-7},
  };
  std::uint64_t state = 2024;
  const auto next = [&state] {  // in [-1, 1)
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  };
  for (const Case& c : cases) {
    double m[100];
    point_parameters(m, c.slots);
    for (const auto& [count, quiet] : {std::pair{1, false}, {5, false}, {8, false}, {9, false}, {27, false},
                                       {8, true}, {9, true}}) {
      SCOPED_TRACE(c.name + ", " + std::to_string(count) + " points" + (quiet ? ", elastic and cold" : ""));
      // History 9 apart (more than the model's 7): the stride is the caller's.
      constexpr int kStride = 9;
      std::vector<double> s(6 * count), d(6 * count), t(6 * count), h(kStride * count);
      for (int q = 0; q < count; ++q) {
        // Every third point elastic (small increment), the others plastic;
        // some points heated, some below the transition strain.
        const double size = quiet || q % 3 == 0 ? 1.0e-6 : 5.0e-3;
        for (int i = 0; i < 6; ++i) {
          s[6 * q + i] = 0.05 * next();
          d[6 * q + i] = size * next();
          t[6 * q + i] = (quiet ? 0.05 : 0.2) * m[6] * next();
        }
        double* hq = &h[kStride * q];
        hq[0] = q % 4 == 1 ? 0.0 : 0.2 * (next() + 1.0);
        hq[1] = 1.0e3 * (next() + 1.0);
        hq[2] = quiet || q % 2 == 0 ? 293.0 : 600.0 + 300.0 * next();
        hq[3] = 0.3 * (next() + 1.0);
        hq[4] = 0.0;
        hq[5] = q % 5 == 2 ? 0.5 * m[6] : m[6];
        hq[6] = m[6];
        hq[7] = hq[8] = 17.0;
      }
      const std::vector<double> h_start = h;
      std::vector<double> t_one = t, h_one = h;
      std::int32_t nf_one = 0, nf = 0;
      const MaterialStepValues step{1.0e-3, c.dt};
      for (int q = 0; q < count; ++q)
        update_mat_jc(&s[6 * q], &d[6 * q], &t_one[6 * q], nf_one, &h_one[kStride * q], m, step);
      update_mat_jc_points(count, s.data(), d.data(), t.data(), nf, h.data(), kStride, m, step);
      EXPECT_EQ(std::memcmp(t.data(), t_one.data(), t.size() * sizeof(double)), 0);
      EXPECT_EQ(std::memcmp(h.data(), h_one.data(), h.size() * sizeof(double)), 0);
      EXPECT_EQ(nf, nf_one);
      // Both branches of the yield check are reached (none yields in the
      // quiet groups).
      int plastic = 0;
      for (int q = 0; q < count; ++q) plastic += h_one[kStride * q] != h_start[kStride * q] ? 1 : 0;
      if (quiet) {
        EXPECT_EQ(plastic, 0);
      } else if (count >= 5) {
        EXPECT_GT(plastic, 0);
        EXPECT_LT(plastic, count);
      }
    }
  }
}

// The hardening-law powers and the rate logarithm against the library's pow
// and log: where the fast forms apply, within 2 + |e ln x| units in the last
// place (a few for the hardening and thermal powers, more towards
// |e ln x| = 708), the library's value itself for zeros, signs, infinities,
// NaN, subnormals and results that overflow or underflow, and x itself for
// the exponent 1.
TEST(JohnsonCookPower, PowerAndLogarithmMatchTheLibrary) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto ulps = [inf](double a, double b) {
    return a == b ? 0.0 : std::fabs(a - b) / std::fabs(std::nextafter(b, inf) - b);
  };
  struct Case {
    double x, e;
  };
  std::vector<Case> cases = {
      {1e-8, 0.31},     {1e-4, 0.31}, {0.01, 0.5},   {0.3, 0.31},  {1.0, 0.31},         {2.5, 0.31},
      {0.999999, 1.09}, {0.45, 1.09}, {0.5, 2.0},    {3.0, 0.25},  {1e-300, 0.5},       {1e300, 2.0},
      {7.0, -0.5},      {0.2, 1e-12}, {1.7, 1000.0}, {1e-5, 60.0}, {1.0 + 1e-15, 0.31},
  };
  // Special arguments, where the library's value is taken.
  const std::vector<Case> special = {
      {0.0, 0.31}, {0.0, 0.0}, {0.0, -1.0},   {-0.0, 0.31},  {-0.0, 3.0},  {-1.0, 0.5},   {-2.0, 2.0},    {inf, 0.31},
      {nan, 0.31}, {2.0, nan}, {1e-310, 0.5}, {1e-300, 2.0}, {1e300, 3.0}, {10.0, 400.0}, {0.5, -2000.0}, {2.0, 1e301},
  };
  std::uint64_t state = 7;
  for (int i = 0; i < 2000; ++i) {  // x in [1e-9, 20], e in (0, 3)
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const double u = static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const double v = static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
    cases.push_back({std::exp(-20.7 + 23.7 * u), 3.0 * v});
  }
  for (const Case& c : cases) {
    const double p = power_of(c.x, c.e), expected = std::pow(c.x, c.e);
    EXPECT_LE(ulps(p, expected), 2.0 + std::fabs(std::log(expected))) << c.x << "^" << c.e;
    const double l = jc_log(c.x), expected_log = std::log(c.x);
    EXPECT_LE(ulps(l, expected_log), 1.0) << "ln " << c.x;
  }
  for (const Case& c : special) {
    const double p = power_of(c.x, c.e), expected = std::pow(c.x, c.e);
    if (std::isnan(expected))
      EXPECT_TRUE(std::isnan(p)) << c.x << "^" << c.e;
    else
      EXPECT_EQ(std::signbit(p), std::signbit(expected)) << c.x << "^" << c.e;
    if (!std::isnan(expected)) EXPECT_EQ(p, expected) << c.x << "^" << c.e;
    const double l = jc_log(c.x), expected_log = std::log(c.x);
    if (std::isnan(expected_log))
      EXPECT_TRUE(std::isnan(l)) << "ln " << c.x;
    else
      EXPECT_EQ(l, expected_log) << "ln " << c.x;
  }
  for (const double x : {0.0, 1e-310, 0.37, 1.0, 123.0, inf}) EXPECT_EQ(power_of(x, 1.0), x);
}
