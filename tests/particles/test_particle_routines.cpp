// The routines of the particle step on their own: the collision of two gas
// particles keeps the energy of the pair and its momentum, never pulls
// separating particles together and gives a head-on pair in energy balance
// the impulse -O; the wall reflection mirrors without loss at e = 1 and
// books the loss otherwise, an open face lets the particle go; the gas
// temperature of a velocity variance is in kelvin in any unit system.
#include <gtest/gtest.h>

#include <cmath>

#include "core/particles/particle_routines.h"

namespace {

struct Pair {
  float x[2][3];
  float v[2][3];
  double m[2];
  float e[2];
  double xi[2];
};

double pair_energy(const Pair& p) {
  double total = 0.0;
  for (int k = 0; k < 2; ++k)
    total += 0.5 * p.m[k] * (double{p.v[k][0]} * p.v[k][0] + double{p.v[k][1]} * p.v[k][1] + double{p.v[k][2]} * p.v[k][2]) +
             p.e[k];
  return total;
}

double pair_momentum(const Pair& p, int d) { return p.m[0] * p.v[0][d] + p.m[1] * p.v[1][d]; }

int collide(Pair& p, const double* u0, double tau, bool holds_0 = true, bool holds_1 = true) {
  return particle_pair_collision(p.x[0], p.x[1], p.v[0], p.v[1], p.m[0], p.m[1], p.e[0], p.e[1], p.xi[0], p.xi[1],
                                 holds_0, holds_1, u0, tau);
}

// Approaching pairs of unequal masses, energies and ratios, in a moving
// reference frame: one impulse, the pair's energy and momentum kept to
// single precision.
TEST(ParticlePairCollision, KeepsEnergyAndMomentumOfThePair) {
  const Pair cases[] = {
      {{{0.0f, 0.0f, 0.0f}, {0.01f, 0.002f, 0.0f}}, {{300.0f, 20.0f, -5.0f}, {-250.0f, 10.0f, 40.0f}}, {1e-4, 2e-4}, {2.0f, 1.0f}, {0.667, 0.667}},
      {{{0.0f, 0.0f, 0.0f}, {0.0f, 0.01f, 0.003f}}, {{10.0f, 900.0f, 0.0f}, {0.0f, -400.0f, 30.0f}}, {5e-5, 3e-3}, {0.1f, 40.0f}, {0.667, 3.0}},
      {{{1.0f, 1.0f, 1.0f}, {1.004f, 0.998f, 1.001f}}, {{-20.0f, 60.0f, 8.0f}, {-700.0f, 90.0f, -3.0f}}, {2e-4, 2e-4}, {7.0f, 0.0f}, {1.2, 0.667}},
  };
  const double u0[3] = {35.0, -12.0, 4.0};
  for (Pair p : cases) {
    const double energy = pair_energy(p);
    const double momentum[3] = {pair_momentum(p, 0), pair_momentum(p, 1), pair_momentum(p, 2)};
    ASSERT_EQ(collide(p, u0, 1e-6), 1);
    EXPECT_NEAR(pair_energy(p), energy, 1e-6 * energy);
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(pair_momentum(p, d), momentum[d], 1e-6 * (std::abs(momentum[d]) + 0.1));
  }
}

// A gas particle against a soil grain (either order), among them a slow
// grain whose exchange cannot be met (the impulse at the vertex, a negative
// share): the grain enters with no internal energy and its own value is
// left alone, the gas particle takes the whole share, so the kinetic energy
// of the pair and the gas particle's internal energy keep their sum.
TEST(ParticlePairCollision, SoilGrainLeavesItsShareToTheGasPartner) {
  struct Case {
    Pair p;
    int gas;
  };
  const Case cases[] = {
      {{{{0.0f, 0.0f, 0.0f}, {0.01f, 0.002f, 0.0f}}, {{900.0f, 20.0f, -5.0f}, {-1.0f, 0.0f, 0.0f}}, {1e-4, 2e-3}, {0.5f, 0.7f}, {0.667, 0.0}}, 0},
      {{{{0.0f, 0.0f, 0.0f}, {0.01f, 0.0f, 0.003f}}, {{0.0f, 0.0f, 0.0f}, {-40.0f, 0.0f, 10.0f}}, {3e-3, 5e-5}, {0.3f, 4.0f}, {0.0, 0.667}}, 1},
      {{{{0.0f, 0.0f, 0.0f}, {0.01f, 0.0f, 0.0f}}, {{30.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}, {1e-4, 1e-3}, {5.0f, 0.0f}, {0.667, 0.0}}, 0},
  };
  const double u0[3] = {10.0, -3.0, 2.0};
  for (Case c : cases) {
    Pair& p = c.p;
    const int soil = 1 - c.gas;
    const float grain = p.e[soil];
    auto booked = [&] { return pair_energy(p) - p.e[soil]; };
    const double energy = booked();
    const double momentum[3] = {pair_momentum(p, 0), pair_momentum(p, 1), pair_momentum(p, 2)};
    ASSERT_EQ(collide(p, u0, 1e-6, c.gas == 0, c.gas == 1), 1);
    EXPECT_EQ(p.e[soil], grain);
    EXPECT_NEAR(booked(), energy, 1e-6 * energy);
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(pair_momentum(p, d), momentum[d], 1e-6 * (std::abs(momentum[d]) + 0.1));
  }
}

TEST(ParticlePairCollision, SeparatingPairNeverCollides) {
  Pair p{{{0.0f, 0.0f, 0.0f}, {0.01f, 0.0f, 0.0f}}, {{-100.0f, 0.0f, 0.0f}, {100.0f, 50.0f, 0.0f}}, {1e-4, 1e-4}, {1.0f, 1.0f}, {0.667, 0.667}};
  const Pair before = p;
  const double u0[3] = {0.0, 0.0, 0.0};
  EXPECT_EQ(collide(p, u0, 0.0), 0);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(p.e[k], before.e[k]);
    for (int d = 0; d < 3; ++d) EXPECT_EQ(p.v[k][d], before.v[k][d]);
  }
}

// Head-on pair whose internal energies balance the translational ones
// (E = 0): the impulse is b = -O, and equal particles exchange their
// velocities.
TEST(ParticlePairCollision, BalancedHeadOnPairExchangesVelocities) {
  const double m = 1e-4, xi = 0.5, v = 200.0;
  const float e = static_cast<float>(0.5 * xi * m * v * v);
  Pair p{{{0.0f, 0.0f, 0.0f}, {0.01f, 0.0f, 0.0f}}, {{200.0f, 0.0f, 0.0f}, {-200.0f, 0.0f, 0.0f}}, {m, m}, {e, e}, {xi, xi}};
  const double u0[3] = {0.0, 0.0, 0.0};
  ASSERT_EQ(collide(p, u0, 0.0), 1);
  EXPECT_NEAR(p.v[0][0], -200.0, 1e-3);
  EXPECT_NEAR(p.v[1][0], 200.0, 1e-3);
  EXPECT_NEAR(p.e[0], e, 1e-6 * e);
}

TEST(WallReflect, MirrorsBooksTheLossOrLetsTheParticleGo) {
  struct Case {
    int closed;
    double e;
    double x_after, v_after, damping;
    int leak;
  };
  // A particle 0.1 beyond the wall at 1.0, moving out at 10, mass 2.
  const Case cases[] = {{1, 1.0, 0.9, -10.0, 0.0, 0}, {1, 0.0, 1.0, 0.0, 100.0, 0}, {0, 1.0, 1.1, 10.0, 0.0, 1}};
  for (const Case& c : cases) {
    double x[3] = {0.0, 1.1, 0.0}, v[3] = {0.0, 10.0, 0.0}, damping = 0.0;
    std::int32_t leak = 0;
    wall_reflect(2, c.closed, 1.0, x, v, leak, c.e, 2.0, damping);
    EXPECT_NEAR(x[1], c.x_after, 1e-12);
    EXPECT_EQ(v[1], c.v_after);
    EXPECT_EQ(damping, c.damping);
    EXPECT_EQ(leak, c.leak);
    EXPECT_EQ(x[0], 0.0);
  }
}

// Air at 293 K: mean square thermal speed 3 R T / M. In mm-s-tonne the
// speeds are 1000 times larger, the temperature the same.
TEST(GasTemperature, IsInKelvinInAnyUnitSystem) {
  const double variance = 3.0 * 8.3145 * 293.0 / 0.029;
  EXPECT_NEAR(gas_temperature(variance, 1.0), 293.0, 0.01);
  EXPECT_NEAR(gas_temperature(variance * 1e6, 1000.0), 293.0, 0.01);
}

}  // namespace
