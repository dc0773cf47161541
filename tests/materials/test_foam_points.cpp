// Point updates of the two crushable foams driven directly with tabulated
// curves in the curve store: the crush, unloading, tensile cut-off, damping,
// damage and failed-point removal of MAT_FOAM, and the rate curve with its
// memory and the tension cut-off with its damage of MAT_VISCOUS_FOAM.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "core/materials/soft_models.h"
#include "metal_model_support.h"

namespace {

using Six = std::array<double, 6>;
using Params = std::array<double, 100>;

// Foam of the tests: density 100, E = 10 MPa and nu = 0 (G = 5 MPa,
// K = 10/3 MPa, so a uniaxial strain step loads only its own axis), crush
// curve 1, no tensile strength unless a test gives one.
constexpr double kE = 1.0e7, kG = 5.0e6, kK = kE / 3.0;
// The principal values of the update carry relative errors of about 1e-9.
constexpr double kNoise = 1.0e-2;

Params foam() {
  Params m{};
  m[0] = 100.0;
  m[6] = 1.0;  // crush curve
  m[42] = kG;
  m[43] = kK;
  return m;
}

// The crush curve of the tests: 0.2 MPa rising by 2 MPa per unit compaction.
double crush(double c) { return 2.0e5 + 2.0e6 * c; }

// One point of MAT_FOAM with its total strain, stress and history.
struct FoamPoint {
  Params m = foam();
  Six strain{}, stress{};
  std::array<double, kFoamHistory> h{};
  std::int32_t nf = 0;
  double size = 0.01;
  double dt = 1.0e-6;

  void step(const Six& d) {
    for (int i = 0; i < 6; ++i) strain[i] += d[i];
    update_mat_foam(strain.data(), d.data(), stress.data(), h.data(), m.data(), size, nf, MaterialStepValues{0.0, dt});
  }
  // Compaction 1 - exp(eps_v) of the current strain.
  double compaction() const { return 1.0 - std::exp(strain[0] + strain[1] + strain[2]); }
};

class FoamPointTest : public metal_test::MetalModelTest {
 protected:
  void SetUp() override {
    MetalModelTest::SetUp();
    curves({{{0.0, crush(0.0)}, {1.0, crush(1.0)}}});
  }
};

}  // namespace

TEST_F(FoamPointTest, UniaxialCompressionCrushesOnTheCurveUnloadsElasticallyAndReloadsToItsLargestCompaction) {
  FoamPoint p;
  constexpr double d = 1.0e-3;
  const Six load = {0, 0, -d, 0, 0, 0}, unload = {0, 0, d, 0, 0, 0};
  // Loading: elastic with K + 4G/3 = E until the trial passes the curve,
  // then on the curve at the compaction reached.
  int crushed = 0;
  for (int n = 1; n <= 60; ++n) {
    p.step(load);
    ASSERT_NEAR(p.stress[0], 0.0, kNoise) << "step " << n;  // nu = 0: no lateral stress
    const double c = p.compaction();
    EXPECT_DOUBLE_EQ(p.h[6], c);
    if (kE * n * d < crush(c)) {
      EXPECT_NEAR(p.stress[2], -kE * n * d, kNoise) << "step " << n;
      EXPECT_EQ(p.h[7], 0.0);
    } else {
      EXPECT_NEAR(p.stress[2], -crush(c), kNoise) << "step " << n;
      ++crushed;
    }
  }
  EXPECT_GT(crushed, 30);
  const double c_max = p.compaction(), peak = p.stress[2], crush_strain = p.h[7];
  EXPECT_GT(crush_strain, 0.0);
  // Unloading is elastic from the crush strength of c_max, which is kept.
  for (int n = 1; n <= 10; ++n) {
    p.step(unload);
    EXPECT_NEAR(p.stress[2], peak + kE * n * d, kNoise) << "unloading step " << n;
    EXPECT_EQ(p.h[6], c_max);
    EXPECT_EQ(p.h[7], crush_strain);  // no crushing while unloading
  }
  // Sheared at the partly unloaded volume, the point crushes at the strength
  // of c_max, not at that of its present compaction.
  FoamPoint sheared = p;
  sheared.m[7] = 1.0e20;
  for (int n = 1; n <= 40; ++n) sheared.step({0, 0, 0, 0, 0, 2e-3});
  const double* t = sheared.stress.data();
  const double smallest = 0.5 * (t[0] + t[2]) - std::hypot(0.5 * (t[0] - t[2]), t[5]);
  EXPECT_NEAR(smallest, -crush(c_max), kNoise);
  EXPECT_LT(crush(sheared.compaction()) + 1.0e4, crush(c_max));
  // Reloading is elastic up to the curve at c_max, then follows the curve.
  for (int n = 1; n <= 20; ++n) {
    p.step(load);
    const double expected = n <= 10 ? peak + kE * (10 - n) * d : -crush(p.compaction());
    EXPECT_NEAR(p.stress[2], expected, kNoise) << "reloading step " << n;
    if (n < 10) {
      EXPECT_EQ(p.h[6], c_max);
      EXPECT_EQ(p.h[7], crush_strain);
    }
  }
  EXPECT_GT(p.h[6], c_max);
  // Unloading past zero: the default cut-off of 0 allows no tension.
  for (int n = 1; n <= 100; ++n) p.step(unload);
  EXPECT_NEAR(p.stress[2], 0.0, kNoise);
  EXPECT_GT(p.h[6], c_max);
}

TEST_F(FoamPointTest, HydrostaticCrushTensileCutOffAndDamping) {
  // Pure hydrostatic compression beyond the crush strength: three principal
  // stresses of magnitude sc.
  FoamPoint p;
  for (int n = 1; n <= 40; ++n) p.step({-2e-3, -2e-3, -2e-3, 0, 0, 0});
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(p.stress[i], -crush(p.compaction()), kNoise) << i;

  // A tensile cut-off limits every principal stress from above.
  FoamPoint t;
  t.m[7] = 1.0e4;
  for (int n = 1; n <= 10; ++n) t.step({0, 0, 1e-3, 0, 0, 0});
  EXPECT_NEAR(t.stress[2], 1.0e4, kNoise);
  EXPECT_NEAR(t.stress[0], 0.0, kNoise);

  // Damping: eta D / dt with eta = coefficient x rho x sqrt((K + 4G/3) / rho)
  // x h at the current density, stored apart and not carried into the
  // elastic stress of the next step.
  FoamPoint v;
  v.m[7] = 1.0e20;  // the shear gives a tensile principal stress
  v.m[8] = 0.1;
  const Six d = {0, 0, -1e-4, 0, 0, 2e-4};
  v.step(d);
  const double rho = 100.0 / std::exp(-1e-4);
  const double eta = 0.1 * rho * std::sqrt((kK + 4.0 * kG / 3.0) / rho) * v.size;
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(v.h[i], eta * d[i] / v.dt, 1e-9 * eta) << i;
  EXPECT_NEAR(v.stress[2], -kE * 1e-4 + eta * d[2] / v.dt, kNoise);
  EXPECT_NEAR(v.stress[5], kG * 2e-4 + eta * d[5] / v.dt, kNoise);
  v.step({0, 0, 0, 0, 0, 0});  // at rest: the viscous stress is gone
  EXPECT_NEAR(v.stress[2], -kE * 1e-4, kNoise);
  EXPECT_NEAR(v.stress[5], kG * 2e-4, kNoise);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v.h[i], 0.0) << i;
}

// Damage through the strain criterion (5) of the damage property: D is the
// largest principal strain over eps_max (slot 83), or the smallest over
// eps_min (slot 84), plus the initial damage. A failed point loses its
// largest principal stress; with failure type 1 it counts as failed; with
// type 2 it keeps its stress.
TEST_F(FoamPointTest, DamagedPointLosesItsLargestPrincipalStress) {
  struct Case {
    const char* name;
    int failure;
    double eps_max, eps_min;
    Six strain;       // set directly; the stress below is held (no increment)
    Six stress;
    Six expected;     // stress after the step
    double damage;    // D after the step
    int failed;       // nf after the step
  };
  const Case cases[] = {
      {"below the limit", 0, 2e-3, 0.0, {1e-3, 0, 0, 0, 0, 0}, {1e4, 0, 0, 0, 0, 0}, {1e4, 0, 0, 0, 0, 0}, 0.5, 0},
      {"uniaxial tension, type 0", 0, 1e-3, 0.0, {2e-3, 0, 0, 0, 0, 0}, {1e4, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 1.0, 0},
      {"uniaxial tension, type 1", 1, 1e-3, 0.0, {2e-3, 0, 0, 0, 0, 0}, {1e4, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 1.0, 1},
      {"uniaxial tension, type 2", 2, 1e-3, 0.0, {2e-3, 0, 0, 0, 0, 0}, {1e4, 0, 0, 0, 0, 0}, {1e4, 0, 0, 0, 0, 0}, 2.0, 0},
      {"tension with a lateral compression", 0, 1e-3, 0.0, {2e-3, 0, 0, 0, 0, 0}, {1e4, -3e3, 0, 0, 0, 0},
       {0, -3e3, 0, 0, 0, 0}, 1.0, 0},
      {"hydrostatic tension", 0, 1e-3, 0.0, {2e-3, 2e-3, 2e-3, 0, 0, 0}, {1e4, 1e4, 1e4, 0, 0, 0},
       {0, 0, 0, 0, 0, 0}, 1.0, 0},
      {"uniaxial compression", 0, 0.0, -1e-3, {0, 0, -2e-3, 0, 0, 0}, {0, 0, -1e4, 0, 0, 0}, {0, 0, -1e4, 0, 0, 0}, 1.0,
       0},
  };
  for (const Case& c : cases) {
    FoamPoint p;
    p.m[7] = 1.0e20;  // no tensile cut-off
    p.m[79] = 5.0;    // strain criterion
    p.m[80] = c.failure;
    p.m[82] = c.eps_max;
    p.m[83] = c.eps_min;
    p.strain = c.strain;
    p.stress = c.stress;
    const Six none{};
    update_mat_foam(p.strain.data(), none.data(), p.stress.data(), p.h.data(), p.m.data(), p.size, p.nf,
                    MaterialStepValues{0.0, p.dt});
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(p.stress[i], c.expected[i], 1e-4) << c.name << ", component " << i;
    EXPECT_DOUBLE_EQ(p.h[8], c.damage) << c.name;
    EXPECT_EQ(p.nf, c.failed) << c.name;
  }
}

TEST_F(FoamPointTest, FailedPointStaysFailedAndInitialDamageCounts) {
  FoamPoint p;
  p.m[7] = 1.0e20;
  p.m[79] = 5.0;
  p.m[80] = 1.0;
  p.m[82] = 1e-3;
  p.h[8] = 0.45;  // initial damage, copied by the initialiser
  init_mat_foam(p.h.data());
  EXPECT_EQ(p.h[9], 0.45);
  // 0.45 + eps / 1e-3 passes 1 between the fifth and the sixth uniaxial
  // strain step of 1e-4.
  for (int n = 1; n <= 10; ++n) {
    const std::int32_t before = p.nf;
    p.step({1e-4, 0, 0, 0, 0, 0});
    const double eps = n * 1e-4;
    if (n <= 5) {
      EXPECT_NEAR(p.h[8], 0.45 + eps / 1e-3, 1e-9) << "step " << n;
      EXPECT_NEAR(p.stress[0], kE * eps, kNoise) << "step " << n;
      EXPECT_EQ(p.nf, before);
    } else {
      EXPECT_EQ(p.h[8], 1.0) << "step " << n;
      EXPECT_NEAR(p.stress[0], 0.0, kNoise) << "step " << n;
      EXPECT_EQ(p.nf, before + 1) << "step " << n;  // counted in every step
    }
  }
}

namespace {

// Viscous foam of the tests: E = 1 MPa, densification strain 0.8, crush
// curve 1 (linear with slope E through the origin, both signs), viscous
// curve 2 (stress 200 Pa per unit strain rate), G = K = 1 MPa.
Params viscous_foam() {
  Params m{};
  m[0] = 50.0;
  m[1] = 1.0e6;
  m[6] = 0.8;
  m[7] = 1.0;
  m[42] = 1.0e6;
  m[43] = 1.0e6;
  return m;
}

struct ViscousFoamPoint {
  Params m = viscous_foam();
  Six stress{};
  std::array<double, kViscousFoamHistory> h{};
  double decay = 1.0;
  double dt = 1.0e-4;

  void init() {
    double g = 0.0, k = 0.0, visc = 0.0;
    init_mat_viscous_foam(m.data(), h.data(), g, k, visc);
  }
  // One step to the diagonal stretch l (principal axes x, y, z) with the
  // strain increment d.
  void step(const std::array<double, 3>& l, const Six& d) {
    const Six U = {l[0], l[1], l[2], 0, 0, 0};
    update_mat_viscous_foam(d.data(), U.data(), stress.data(), h.data(), m.data(), 1.0, decay,
                            MaterialStepValues{0.0, dt});
  }
};

class ViscousFoamPointTest : public metal_test::MetalModelTest {
 protected:
  void SetUp() override {
    MetalModelTest::SetUp();
    curves({{{-1.0, -1.0e6}, {0.0, 0.0}, {1.0, 1.0e6}}, {{0.0, 0.0}, {1.0e3, 2.0e5}}});
  }
};

}  // namespace

TEST_F(ViscousFoamPointTest, ViscousStressFollowsTheRateCurveWithItsMemory) {
  // Two points compressed alike along z at 10 /s, one with the viscous curve:
  // the difference of their stresses is the viscous stress.
  ViscousFoamPoint plain, viscous;
  viscous.m[8] = 2.0;     // lc_v
  viscous.m[9] = 1.0e-3;  // cdec
  plain.init();
  viscous.init();
  EXPECT_EQ(viscous.m[10], 1.0e20);  // no tension cut-off given
  const double q = std::exp(-viscous.dt / 1.0e-3);
  const double rate = 10.0, sv = 200.0 * rate;
  const Six d = {0, 0, -rate * viscous.dt, 0, 0, 0};
  double l = 1.0, work = 0.0;
  for (int n = 1; n <= 30; ++n) {
    l -= rate * viscous.dt;
    plain.step({1, 1, l}, d);
    viscous.step({1, 1, l}, d);
    const double expected = -sv * (1.0 - std::pow(q, n));
    EXPECT_NEAR(viscous.stress[2] - plain.stress[2], expected, 1e-6 * sv) << "step " << n;
    EXPECT_NEAR(viscous.stress[0] - plain.stress[0], 0.0, 1e-9) << "step " << n;
    EXPECT_NEAR(viscous.h[2], expected, 1e-6 * sv);
    work += expected * -rate * viscous.dt;
    EXPECT_NEAR(viscous.h[6], work, 1e-9 * work) << "step " << n;  // dissipated energy, volume 1
    EXPECT_DOUBLE_EQ(viscous.decay, q);
  }
  // Held still: the viscous stress fades with the memory factor per step.
  const double held = viscous.h[2];
  for (int n = 1; n <= 5; ++n) {
    viscous.step({1, 1, l}, {});
    EXPECT_NEAR(viscous.h[2], held * std::pow(q, n), 1e-9 * sv) << "hold step " << n;
  }
  // Without a memory time the stress is the curve's at once; a shear rate
  // counts with its tensor component.
  ViscousFoamPoint now;
  now.m[8] = 2.0;
  now.init();
  const double g = 2e-3;  // engineering shear increment
  now.step({1, 1, 1}, {0, 0, 0, g, 0, 0});
  const double dxy = 0.5 * g / now.dt, R = std::sqrt(2.0) * dxy;
  EXPECT_EQ(now.decay, 0.0);
  EXPECT_NEAR(now.stress[3], 200.0 * R * dxy / R, 1e-9);
  // A step of dt <= 1e-20 leaves the viscous stress as it was.
  now.dt = 1e-21;
  now.step({1, 1, 1}, {0, 0, 0, g, 0, 0});
  EXPECT_NEAR(now.h[3], 200.0 * dxy, 1e-9);
}

TEST_F(ViscousFoamPointTest, TensionCutOffDrivesTheDamageOverItsStretchRange) {
  struct Case {
    const char* name;
    double range;  // real 13
  };
  for (const Case& c : {Case{"damage over a stretch range", 0.05}, Case{"no range: failed at once", 0.0}}) {
    ViscousFoamPoint p;
    p.m[10] = 1.0e4;  // sig_cap
    p.m[12] = c.range;
    p.init();
    double first = 0.0, f_before = 0.0, peak = 0.0;
    for (int n = 1; n <= 60; ++n) {
      const double l = 1.0005 + 0.002 * (n - 1);
      p.step({l, 1, 1}, {0.002, 0, 0, 0, 0, 0});
      const double f = p.h[9];
      peak = std::max(peak, p.stress[0]);
      if (first == 0.0) {
        if (p.h[10] == 0.0) {
          EXPECT_NEAR(p.stress[0], 1.0e6 * (l - 1.0), kNoise) << c.name << ", stretch " << l;
          EXPECT_EQ(f, 0.0);
        } else {
          first = p.h[10];
          EXPECT_NEAR(first, l, 1e-9) << c.name;  // the stretch of the first cut-off
          EXPECT_GT(1.0e6 * (l - 1.0), 1.0e4);
        }
      }
      if (first != 0.0) {
        const double expected_f = c.range > 0.0 ? std::min(1.0, (l - first) / c.range) : 1.0;
        EXPECT_NEAR(f, expected_f, 1e-7) << c.name << ", stretch " << l;
        // The stress of the step is the cut-off reduced by the damage before it.
        EXPECT_NEAR(p.stress[0], 1.0e4 * (1.0 - f_before), kNoise) << c.name << ", stretch " << l;
      }
      f_before = f;
    }
    EXPECT_GT(first, 1.0);
    EXPECT_LE(peak, 1.0e4 + kNoise) << c.name;
    EXPECT_EQ(p.h[9], 1.0) << c.name;
    EXPECT_NEAR(p.stress[0], 0.0, kNoise) << c.name;  // fully damaged: no tension left
    // Compression still carries stress.
    p.step({0.9, 1, 1}, {-0.2, 0, 0, 0, 0, 0});
    EXPECT_NEAR(p.stress[0], -1.0e6 * 0.1, kNoise) << c.name;
  }
}
