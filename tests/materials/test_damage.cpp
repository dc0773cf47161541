// The damage routine: its criteria against hand-computed values, field
// references, the cap by failure mode, and the anisotropic criterion that
// needs a strain without shear (refused at set-up).
#include <cmath>
#include <vector>

#include "core/materials/damage.h"
#include "core/materials/stress_update.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/tensor_math.h"
#include "material_test_support.h"

using material_test::MaterialSetup;

namespace {

constexpr double kDt = 1.0e-6;

// Inputs of one damage call; the stress is sdev - p I.
struct Point {
  double sdev[6] = {};
  double seff = 0.0;
  double p = 0.0;
  double strain[6] = {};
  double epsp = 0.0;
  double depsp = 0.0;
  double rate = 0.0;
  double temp = 293.0;
  double epsv = 0.0;
  double dmg = 0.0;
  double dmg2 = 0.0;
};

// Uniaxial tension sigma: deviator (2/3, -1/3, -1/3) sigma, p = -sigma / 3.
Point uniaxial(double sigma) {
  Point x;
  x.sdev[0] = 2.0 / 3.0 * sigma;
  x.sdev[1] = x.sdev[2] = -sigma / 3.0;
  x.seff = sigma;
  x.p = -sigma / 3.0;
  return x;
}

DamageStatus damage_of(int criterion, int mode, std::vector<double> parameters, Point& x,
                 std::vector<double> references = {}, const double* fields = nullptr) {
  parameters.resize(9, 0.0);
  references.resize(9, 0.0);
  return damage_point(criterion, mode, references.data(), parameters.data(), x.dmg, x.dmg2, x.sdev, x.seff, x.p,
                      x.strain, x.epsp, x.depsp, x.rate, x.temp, x.epsv, kIdentityDirections, kDt, fields);
}

}  // namespace

TEST(Damage, JohnsonCookCriterion) {
  const double sigma = 5.0e8, depsp = 1.0e-3;
  // Rate and von Mises value supplied by the routine: rate = depsp / dt.
  Point x = uniaxial(sigma);
  x.seff = 0.0;
  x.depsp = depsp;
  x.temp = 1043.0;
  damage_of(1, 1, {0.1, 0.2, -1.5, 0.01, 0.5, 1.0, 293.0, 1793.0}, x);
  const double rate = depsp / kDt;
  EXPECT_DOUBLE_EQ(x.seff, sigma);
  EXPECT_DOUBLE_EQ(x.rate, rate);
  const double eps_f = (1.0 + 0.01 * std::log(rate)) * (0.1 + 0.2 * std::exp(-0.5)) * (1.0 + 0.5 * 0.5);
  EXPECT_NEAR(x.dmg, depsp / eps_f, 1.0e-12);

  // No rate effect at or below eps0, no temperature effect with Tm <= T0, and
  // the lower bound of the failure strain.
  Point y = uniaxial(sigma);
  y.depsp = depsp;
  y.rate = 0.5;
  damage_of(1, 1, {0.1, 0.2, 1.5, 0.01, 0.5, 1.0, 1793.0, 293.0}, y);
  EXPECT_NEAR(y.dmg, depsp / (0.1 + 0.2 * std::exp(-0.5)), 1.0e-12);
  Point z = uniaxial(sigma);
  z.depsp = depsp;
  damage_of(1, 1, {0.1, 0.2, 1.5, 0.0, 0.0, 1.0, 293.0, 1793.0, 2.0}, z);
  EXPECT_NEAR(z.dmg, depsp / 2.0, 1.0e-15);

  // No plastic strain, no change.
  Point w = uniaxial(sigma);
  w.dmg = 0.3;
  damage_of(1, 1, {0.1, 0.2, 1.5}, w);
  EXPECT_EQ(w.dmg, 0.3);
  EXPECT_EQ(w.rate, 0.0);
}

TEST(Damage, CriteriaAgainstHandValues) {
  const double sigma = 4.0e8, depsp = 2.0e-3;
  struct Case {
    int criterion;
    std::vector<double> parameters;
    double expected;
  };
  // Largest principal stress of uniaxial tension: sigma.
  const double sigma1 = sigma;
  const double eta = 1.0 / 3.0;
  const Case cases[] = {
      // Cockcroft-Latham: D += max(sigma1, 0) depsp / Wc.
      {2, {1.0e8}, sigma1 * depsp / 1.0e8},
      // Quentar isotropic: D2 = depsp A sigma1, D = (B epsp sigma1 + D2) / W.
      {3, {1.0e-9, 2.0e-9, 3.0}, (2.0e-9 * 0.1 * sigma1 + depsp * 1.0e-9 * sigma1) / 3.0},
      // MTSB: depsp / (bn p + an + rate (b1 p + a1)).
      {7, {0.5, 1.0e-10, 0.0, 0.0}, depsp / (1.0e-10 * (-sigma / 3.0) + 0.5)},
      // Brittle without time constant: sigma' / sigs.
      {8, {1.0e9, 0.0, 0.0, 0.0, 0.0}, sigma1 / 1.0e9},
      // Xue-Wierzbicki at the Lode angle of uniaxial tension (xi = 1).
      {13, {1.0, 0.5, 0.4, 0.2, 2.0},
       depsp / (std::exp(-0.5 * eta) -
                (std::exp(-0.5 * eta) - 0.4 * std::exp(-0.2 * eta)) * std::pow(1.0 - std::pow(1.0, 0.5), 2.0))},
      // C-L anisotropic with the global axes: the first weight.
      {9, {5.0e8, 1.0e8, 1.0e8}, depsp * sigma1 / 5.0e8},
      // C-L 0/45/90 along the first axis: Wc0.
      {10, {2.0e8, 1.0e8, 1.0e8}, depsp * sigma1 / 2.0e8},
      // C-L regularize below dmg0: f = 1.
      {14, {1.0e8, 1.0, 0.5, 2.0}, sigma1 * depsp / 1.0e8},
      // Quentar with zero strain: the plain largest principal stress.
      {6, {1.0e8, 3.0, 0.0}, sigma1 * depsp / 1.0e8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.criterion);
    Point x = uniaxial(sigma);
    x.epsp = 0.1;
    x.depsp = depsp;
    EXPECT_EQ(damage_of(c.criterion, 1, c.parameters, x), kDamageDone);
    EXPECT_NEAR(x.dmg, c.expected, 1.0e-6 * std::fabs(c.expected));
  }
}

TEST(Damage, RecomputedCriteriaFollowTheStrain) {
  // Strain criterion: D = max of the ratios + D2; it falls with the strain.
  Point x;
  x.strain[0] = 0.02;
  x.epsv = 0.02;
  x.dmg2 = 0.1;
  damage_of(5, 1, {0.0, 0.1, 0.0, 0.04, 0.0}, x);
  EXPECT_DOUBLE_EQ(x.dmg, 0.5 + 0.1);
  x.strain[0] = 0.01;
  x.epsv = 0.01;
  damage_of(5, 1, {0.0, 0.1, 0.0, 0.04, 0.0}, x);
  EXPECT_DOUBLE_EQ(x.dmg, 0.25 + 0.1);
  // Geometric strain of the total strain with engineering shears.
  Point g;
  g.strain[3] = 0.03;
  damage_of(5, 1, {0.1}, g);
  EXPECT_DOUBLE_EQ(g.dmg, std::sqrt(2.0 / 3.0 * 0.5 * 0.03 * 0.03) / 0.1);

  // Goldthorpe: D = (A / S) (e_max - e_min) / 2 + D2 from the strain alone
  // when there is no plastic strain.
  Point q;
  q.strain[0] = 0.03;
  q.strain[1] = -0.01;
  q.dmg2 = 0.05;
  damage_of(15, 1, {2.0, 1.0}, q);
  EXPECT_DOUBLE_EQ(q.dmg, 0.5 * 0.5 * 0.04 + 0.05);
}

TEST(Damage, TimeDependentCriteria) {
  // Cockcroft-Latham with a critical stress and no time constant: failure
  // in one step.
  Point a = uniaxial(4.0e8);
  damage_of(2, 1, {0.0, 0.0, 3.0e8, 0.0, 0.0, 0.0}, a);
  EXPECT_EQ(a.dmg, 1.0);
  // With a time constant: D += ((bs p + sigma1) / sigs)^as dt / ts.
  Point b = uniaxial(4.0e8);
  damage_of(2, 1, {0.0, 0.0, 2.0e8, 1.0e-3, 2.0, 0.0}, b);
  EXPECT_DOUBLE_EQ(b.dmg, 4.0 * kDt / 1.0e-3);
  // Brittle with a time constant.
  Point c = uniaxial(4.0e8);
  damage_of(8, 1, {2.0e8, 0.0, 1.0e-3, 2.0, 0.0}, c);
  EXPECT_DOUBLE_EQ(c.dmg, kDt / 1.0e-3 * 4.0);
  // Adiabatic shear band: D2 decays with h4 and D follows it up to dmg_max.
  Point d = uniaxial(4.0e8);
  d.dmg2 = 2.0;
  damage_of(11, 1, {0.0, 0.0, 0.0, 0.0, 1.0e-6, 0.4}, d);
  EXPECT_DOUBLE_EQ(d.dmg2, 2.0 * std::exp(-1.0));
  EXPECT_DOUBLE_EQ(d.dmg, 0.4);
  // Hosford-Coulomb stress part without time constant.
  Point e = uniaxial(4.0e8);
  damage_of(12, 1, {1.0, 1.0, 0.0, 1.0, 0.0, 0.0, 3.0e8, 0.0, 1.0}, e);
  EXPECT_EQ(e.dmg2, 1.0);
}

TEST(Damage, FieldReferencesAndTheCap) {
  // Parameter 1 replaced by field value 2 of the point.
  const double fields[4] = {0.0, 7.0, 1.0e8, 9.0};
  Point x = uniaxial(4.0e8);
  x.depsp = 1.0e-3;
  damage_of(2, 1, {5.0e9}, x, {2.0}, fields);
  EXPECT_DOUBLE_EQ(x.dmg, 4.0e8 * 1.0e-3 / 1.0e8);

  // Failure modes 0 and 1 cap D at 1; node splitting lets it grow.
  for (const int mode : {0, 1, 2}) {
    Point y = uniaxial(4.0e8);
    y.depsp = 1.0;
    damage_of(2, mode, {1.0e8}, y);
    EXPECT_EQ(y.dmg, mode < 2 ? 1.0 : 4.0);
  }
}

TEST(Damage, AnisotropicQuentarNeedsAStrainWithoutShear) {
  Point x = uniaxial(4.0e8);
  x.strain[0] = 0.02;
  x.strain[1] = x.strain[2] = -0.01;
  x.epsp = 0.05;
  x.depsp = 1.0e-3;
  EXPECT_EQ(damage_of(4, 1, {1.0e-9, 1.0e-9, 1.0e-7, 10.0}, x), kDamageDone);
  // Rows scaled by c_i = C (e_max - e_i): only the yy and zz rows remain.
  const double c = 1.0e-7 * 0.03;
  const double expected = ((-4.0e8 / 3.0 + 4.0e8 / 3.0) * c + 1.0e-9 * 0.05 + 1.0e-3 * 1.0e-9 * 4.0e8) / 10.0;
  EXPECT_NEAR(x.dmg, expected, 1.0e-12);

  x.strain[3] = 1.0e-4;
  EXPECT_EQ(damage_of(4, 1, {1.0e-9, 1.0e-9, 1.0e-7, 10.0}, x), kDamageShearStrain);

  // Through the exported routine the run ends.
  const std::int32_t criterion = 4, mode = 1;
  const double references[9] = {}, parameters[9] = {1.0e-9, 1.0e-9, 1.0e-7, 10.0};
  EXPECT_CONSOLE_EXIT(damage_(&criterion, &mode, references, parameters, &x.dmg, &x.dmg2, x.sdev, &x.seff, &x.p,
                              x.strain, &x.epsp, &x.depsp, &x.rate, &x.temp, &x.epsv, kIdentityDirections),
                      "Error: quentar damage not finished");
}

TEST_F(MaterialSetup, AnisotropicQuentarDamageIsRefusedAtSetUp) {
  parse(
      "*PROP_DAMAGE_QNT_GENERAL\n"
      "5, 1\n"
      "1.0e-9, 1.0e-9, 1.0e-7, 10.0\n"
      "*MAT_JC\n"
      "1, 7850.0, 2.1e11, 0.3, 5.0\n");
  EXPECT_CONSOLE_EXIT(setup(), "\\*PROP_DAMAGE_QNT_GENERAL.*\n Invalid damage type");
}

TEST_F(MaterialSetup, OtherDamageCriteriaAreAccepted) {
  run("*PROP_DAMAGE_QNT_ISO\n"
      "5, 1\n"
      "1.0e-9, 1.0e-9, 10.0\n"
      "*MAT_JC\n"
      "1, 7850.0, 2.1e11, 0.3, 5.0\n");
  EXPECT_EQ(slot(1, 80), 3.0);
}
