// The yield helpers and registration routines exported to user-material
// libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/extensions/user_helpers.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/material_history.h"

namespace {

// Runs the yield helpers on trial stresses in two steps: a "_1" routine gives the equivalent
// stress, the yield flag and a first plastic strain increment, and a "_2" routine takes these and
// overwrites them with the returned state. Names ending in an underscore take every argument by
// pointer; the others are called with plain values. Results are checked against closed formulas,
// against each other at exponent 2, and against tresca_type, which recomputes the equivalent
// stress from the returned tensor. The last test covers the registration tables, which are global
// and therefore set up anew before use.
constexpr double kG = 8.0e10;

// The deviator of a stress.
void deviator(const double* t, double* s) {
  const double m = (t[0] + t[1] + t[2]) / 3.0;
  for (int i = 0; i < 3; ++i) s[i] = t[i] - m;
  for (int i = 3; i < 6; ++i) s[i] = t[i];
}

// Reference value, independent of the order of the eigenvalues. Exponent 1 gives the largest
// principal difference, exponent 2 von Mises: for principals -3e8, 1e8 and 0, exponent 1 gives
// (4e8 + 1e8 + 3e8) / 2 = 4e8.
double tresca_type(const double* t, int n) {
  double p[3];
  eigval_3x3_symm(t, p);
  return std::pow(0.5 * (std::pow(std::fabs(p[0] - p[1]), n) + std::pow(std::fabs(p[1] - p[2]), n) +
                         std::pow(std::fabs(p[2] - p[0]), n)),
                  1.0 / n);
}

}  // namespace

TEST(UserHelpers, YieldTestHasARelativeTolerance) {
  const double s[6] = {2.0e8, -1.0e8, -1.0e8, 0, 0, 0};  // von Mises 3e8
  struct Case {
    double sy;
    std::int32_t flag;
  };
  // The second yield stress lies about 3e3 below the equivalent stress, just inside the relative
  // tolerance of 1e-5, so it must not count as yielding.
  for (const Case c : {Case{3.0e8, 0}, Case{3.0e8 / 1.00001 * (1.0 + 1.0e-9), 0}, Case{2.9e8, 1}}) {
    double seq = 0.0, dep1 = -1.0;
    std::int32_t flag = -1;
    vonmises_1_(&kG, &c.sy, &seq, s, &dep1, &flag);
    EXPECT_DOUBLE_EQ(seq, 3.0e8);
    EXPECT_EQ(flag, c.flag);
    // Without yielding dep1 is left untouched, hence the start value -1.
    EXPECT_DOUBLE_EQ(dep1, c.flag == 1 ? (3.0e8 - c.sy) / (3.0 * kG) : -1.0);
  }
}

TEST(UserHelpers, VonMisesReturnWithLinearHardeningIsExact) {
  const double h = 2.0e9, sy0 = 2.5e8;
  double s[6] = {2.0e8, -1.0e8, -1.0e8, 5.0e7, 0, 0};
  const double s0[6] = {2.0e8, -1.0e8, -1.0e8, 5.0e7, 0, 0};
  double seq = 0.0, dep1 = 0.0;
  std::int32_t flag = 0;
  vonmises_1_(&kG, &sy0, &seq, s, &dep1, &flag);
  ASSERT_EQ(flag, 1);
  // vonmises_2_ overwrites seq, so the trial value is kept for the expected increment and scaling.
  const double seq_trial = seq;
  // The hardened yield stress is taken at the first estimate dep1. The secant through it has slope
  // h exactly, which is why a single correction hits the linear law.
  const double sy1 = sy0 + h * dep1;
  // A nonzero start shows that the increment is added to ep, not stored over it.
  double ep = 0.1, dep = 0.0;
  vonmises_2_(&sy0, &sy1, &seq, s, &dep1, &ep, &dep);
  EXPECT_DOUBLE_EQ(dep, (seq_trial - sy0) / (3.0 * kG + h));
  EXPECT_DOUBLE_EQ(ep, 0.1 + dep);
  EXPECT_NEAR(seq, sy0 + h * dep, 1.0e-6);
  EXPECT_NEAR(von_mises_deviator(s), seq, 1.0e-6);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(s[i], s0[i] * seq / seq_trial, 1.0e-6);

  // Strong softening: the ratio of the secant correction is at most 2.
  double t[6] = {2.0e8, -1.0e8, -1.0e8, 0, 0, 0};
  // The uncapped ratio would be 1e8 / (1e8 - 2e8) = -1, a negative strain increment. With the cap,
  // dep is 2 d1 and seq drops by 2e8 to 1e8.
  seq = 3.0e8;
  const double soft = 0.0, sy = 2.0e8;
  const double d1 = (seq - sy) / (3.0 * kG);
  ep = 0.0;
  vonmises_2(sy, soft, seq, t, d1, ep, dep);
  EXPECT_DOUBLE_EQ(dep, 2.0 * d1);
  EXPECT_DOUBLE_EQ(seq, 3.0e8 - 2.0 * 1.0e8);
}

TEST(UserHelpers, RateDependentReturnFindsItsRate) {
  const double sy0 = 2.0e8, q = 0.1, c = 100.0, dt = 1.0e-6;
  // A trial stress above sy0 R(epdot) and one between sy0 and sy0 R(epdot).
  for (const double epdot : {0.0, 1.0e7}) {
    SCOPED_TRACE(epdot);
    double s[6] = {2.0e8, -1.0e8, -1.0e8, 0, 0, 0};
    // rate goes in as the starting rate and comes out as the rate found. At 1e7 the factor is (1 +
    // 1e5)^0.1, about 3.16, so the scaled yield stress of 6.3e8 exceeds the trial 3e8; both starts
    // must still end near a rate of 295 and a stress of 2.29e8.
    double seq = 3.0e8, ep = 0.0, dep = 0.0, rate = epdot;
    // The same yield stress is passed twice, so only the rate raises it.
    vonmises_2_rate_(&kG, &sy0, &sy0, &seq, s, &ep, &dep, &q, &c, &dt, &rate);
    const double factor = std::pow(1.0 + rate / c, q);
    EXPECT_NEAR(seq, sy0 * factor, 2.0e-3 * seq);
    EXPECT_NEAR(dep / dt, rate, 0.05 * rate);
    EXPECT_EQ(ep, dep);
    EXPECT_NEAR(von_mises_deviator(s), seq, 1.0e-6 * seq);
    EXPECT_LT(seq, 3.0e8);
  }
}

TEST(UserHelpers, TrescaTypeWithExponentTwoIsVonMises) {
  const double t[6] = {3.0e8, -5.0e7, 1.0e8, 4.0e7, -2.0e7, 6.0e7};
  double s[6];
  deviator(t, s);
  double seq_vm = 0.0, seq_t = 0.0, seq_h = 0.0, phi = 0.0, dep1 = 0.0, pv[3];
  std::int32_t flag = 0;
  const std::int32_t n = 2;
  // Far above the equivalent stress of about 3.3e8: this part compares equivalent stresses only,
  // without yielding.
  const double sy = 1.0e9;
  vonmises_1_(&kG, &sy, &seq_vm, s, &dep1, &flag);
  // The full stress goes in here, the deviator above: principal differences do not depend on the
  // pressure.
  tresca_1_(&n, &kG, &sy, &seq_t, t, pv, &dep1, &flag);
  hosford_1_(&kG, &n, &sy, &seq_h, &phi, t, pv, &dep1, &flag);
  EXPECT_NEAR(seq_t, seq_vm, 1.0e-9 * seq_vm);
  EXPECT_NEAR(seq_h, seq_vm, 1.0e-9 * seq_vm);
  EXPECT_DOUBLE_EQ(phi, seq_h * seq_h);

  // The returns of exponent 2 follow the radial von Mises return.
  const double sy0 = 2.0e8, h = 1.0e9;
  double vm[6];
  std::copy(s, s + 6, vm);
  double seq = seq_vm, d1 = 0.0;
  vonmises_1(kG, sy0, seq, vm, d1, flag);
  double ep = 0.0, dep_vm = 0.0;
  vonmises_2(sy0, sy0 + h * d1, seq, vm, d1, ep, dep_vm);

  double tr[6];
  // Starting from the deviator lets the result be compared with vm component by component.
  std::copy(s, s + 6, tr);
  double seq2 = 0.0, dep_t = 0.0;
  std::int32_t count = 0;
  tresca_1(2, kG, sy0, seq2, tr, pv, d1, flag);
  ep = 0.0;
  // This return takes the hardening modulus h itself, while hosford_2_ below takes the yield
  // stress at d1.
  tresca_2_(&n, &kG, &sy0, &h, &seq2, tr, pv, &ep, &dep_t, &count);
  EXPECT_NEAR(dep_t, dep_vm, 1.0e-9 * dep_vm);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(tr[i], vm[i], 1.0e-6 * sy0);

  double ho[6];
  std::copy(s, s + 6, ho);
  double seq3 = 0.0, dep_h = 0.0;
  hosford_1(kG, 2, sy0, seq3, phi, ho, pv, d1, flag);
  // Must follow hosford_1, which sets d1.
  const double sy1 = sy0 + h * d1;
  ep = 0.0;
  hosford_2_(&kG, &n, &sy0, &sy1, &seq3, &phi, ho, pv, &d1, &ep, &dep_h);
  EXPECT_NEAR(dep_h, dep_vm, 1.0e-6 * dep_vm);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(ho[i], vm[i], 1.0e-5 * sy0);
}

TEST(UserHelpers, OddExponentsReturnOntoTheSurface) {
  // Principal differences of both signs; with odd exponents a signed sum
  // would give a negative or wrong equivalent stress and a wrong direction.
  const double t[6] = {-3.0e8, 1.0e8, 0.0, 0.0, 0.0, 0.0};
  for (const int n : {1, 3, 5, 7}) {
    SCOPED_TRACE(n);
    const double sy0 = 1.5e8, h = 5.0e8;
    double pv[3], seq = 0.0, phi = 0.0, d1 = 0.0;
    std::int32_t flag = 0;
    hosford_1(kG, n, sy0, seq, phi, t, pv, d1, flag);
    // For exponent 3 the value is ((64 + 1 + 27) / 2)^(1/3) = 3.58 in units of 1e8.
    EXPECT_NEAR(seq, tresca_type(t, n), 1.0e-9 * seq);
    EXPECT_GT(phi, 0.0);
    ASSERT_EQ(flag, 1);

    double a[6];
    std::copy(t, t + 6, a);
    double seq_a = seq, ep = 0.0, dep = 0.0;
    std::int32_t count = 0;
    tresca_2(n, kG, sy0, h, seq_a, a, pv, ep, dep, count);
    EXPECT_GT(dep, 0.0);
    EXPECT_NEAR(seq_a, sy0 + h * dep, 1.0e-4 * sy0);
    // Recomputed from the returned tensor, so seq_a and the stress cannot drift apart unnoticed.
    EXPECT_NEAR(tresca_type(a, n), seq_a, 1.0e-6 * sy0);
    // A count of 100 would mean the return stopped at its pass limit.
    EXPECT_LT(count, 100);
    EXPECT_NEAR(a[0] + a[1] + a[2], t[0] + t[1] + t[2], 1.0e-6 * sy0);  // pressure untouched

    double b[6];
    std::copy(t, t + 6, b);
    double seq_b = seq, phi_b = phi, ep_b = 0.0, dep_b = 0.0;
    hosford_2(kG, n, sy0, sy0 + h * d1, seq_b, phi_b, b, pv, d1, ep_b, dep_b);
    EXPECT_GT(dep_b, 0.0);
    EXPECT_LT(seq_b, seq);
    EXPECT_NEAR(b[0] + b[1] + b[2], t[0] + t[1] + t[2], 1.0e-6 * sy0);
  }
}

TEST(UserHelpers, ReturnsAreBoundedAndKeepThePressure) {
  const double t[6] = {3.0e8, -1.0e8, 0.5e8, 0.7e8, 0.2e8, 0.1e8};
  const double sy0 = 1.5e8;
  double pv[3], seq = 0.0, phi = 0.0, d1 = 0.0;
  std::int32_t flag = 0;

  // Strong softening along a Tresca-type direction does not converge: the
  // return stops after 100 passes.
  double a[6];
  std::copy(t, t + 6, a);
  tresca_1(3, kG, sy0, seq, a, pv, d1, flag);
  double ep = 0.0, dep = 0.0;
  std::int32_t count = 0;
  tresca_2(3, kG, sy0, -1.2 * kG, seq, a, pv, ep, dep, count);
  EXPECT_EQ(count, 100);

  // The Hosford return falls back to a radial return of the deviator when
  // its four passes do not converge; the pressure is kept.
  double b[6];
  std::copy(t, t + 6, b);
  // Sets seq, pv and d1 anew, since the return above has changed seq.
  hosford_1(kG, 8, sy0, seq, phi, b, pv, d1, flag);
  ASSERT_EQ(flag, 1);
  ep = 0.0;
  hosford_2(kG, 8, sy0, 0.5 * sy0, seq, phi, b, pv, d1, ep, dep);
  EXPECT_NEAR(b[0] + b[1] + b[2], t[0] + t[1] + t[2], 1.0e-6 * sy0);
  EXPECT_GT(dep, 0.0);
}

TEST(UserHelpers, RateFormOfTheTrescaTypeReturn) {
  const double t[6] = {3.0e8, -1.0e8, 0.0, 0.0, 0.0, 0.0};
  const std::int32_t n = 4;
  // With h = 0 the yield stress can rise through the rate alone.
  const double sy0 = 1.5e8, h = 0.0, q = 0.1, c = 100.0, dt = 1.0e-6;
  double pv[3], seq = 0.0, d1 = 0.0;
  std::int32_t flag = 0, count = 0;
  tresca_1_(&n, &kG, &sy0, &seq, t, pv, &d1, &flag);
  ASSERT_EQ(flag, 1);
  double s[6];
  std::copy(t, t + 6, s);
  double ep = 0.0, dep = 0.0, rate = 0.0;
  tresca_2_rate_(&n, &kG, &sy0, &h, &seq, s, pv, &d1, &ep, &dep, &q, &c, &dt, &rate, &count);
  EXPECT_GT(count, 0);
  EXPECT_LE(count, 100);
  EXPECT_NEAR(seq, sy0 * std::pow(1.0 + rate / c, q), 5.0e-3 * sy0);
  EXPECT_NEAR(tresca_type(s, 4), seq, 1.0e-6 * sy0);
  EXPECT_EQ(ep, dep);
}

TEST(UserHelpers, RegistrationTables) {
  reset_user_material_tables();
  const std::int32_t t = 3, slot = 2, zero = 0;
  // Numbers are 1-based: material 3, slot 2 is entry [2][1]. Length 0 still activates the slot but
  // takes no characters of the text.
  mat_user_set_name_(&t, &slot, "ignored", &zero);
  EXPECT_EQ(user_material_outputs.active[2][1], 1);
  EXPECT_STREQ(user_material_outputs.name[2][1], "");

  const std::string longer(60, 'x');
  const std::int32_t length = 60, first = 1;
  mat_user_set_name_(&t, &first, longer.c_str(), &length);
  // A name of 60 characters is cut to 39.
  EXPECT_EQ(std::strlen(user_material_outputs.name[2][0]), 39u);
  const std::int32_t bad = 26, eleven = 11;
  mat_user_set_name_(&t, &bad, "x", &first);
  mat_user_set_name_(&eleven, &first, "x", &first);

  init_material_history_layout();
  const std::int32_t k = 4, v = 3, c0 = 0, c7 = 7;
  // With 0 as the last argument the table keeps the third argument, 3; with 7 below it keeps -7,
  // so the sign tells the two forms apart. The layout row of user material 3 is 3 + 8 = 11.
  mat_user_set_damage_(&t, &k, &v, &c0);
  EXPECT_EQ(user_material_damage[2], 3);
  EXPECT_EQ(material_history_layout.row[t + 8].pos_damage, 4);
  EXPECT_EQ(material_history_layout.row[t + 8].pos_var_b, 4);
  mat_user_set_damage_(&t, &k, &v, &c7);
  EXPECT_EQ(user_material_damage[2], -7);
}
