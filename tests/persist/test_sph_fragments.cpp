// SPH fragments for the result database on synthetic particle arrays: which
// particles form a fragment, its motion and its equivalent ellipsoid.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/persist/sph_fragments.h"

namespace {

// Particles with 4 singles of position (the fourth the smoothing length) and
// of velocity (the fourth the mass) and a density.
struct Particles {
  std::vector<float> coord, velo, density, ids;
  void add(float id, std::array<float, 3> x, std::array<float, 3> v, float mass, float rho) {
    ids.push_back(id);
    coord.insert(coord.end(), {x[0], x[1], x[2], 0.1f});
    velo.insert(velo.end(), {v[0], v[1], v[2], mass});
    density.push_back(rho);
  }
  std::vector<SphFragment> fragments() const {
    return collect_sph_fragments(static_cast<std::int64_t>(ids.size()), ids.data(), coord.data(), velo.data(),
                                 density.data());
  }
};

double length(const float* row) { return std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]); }

TEST(SphFragments, InverseOfSymmetricMatricesAndSingularOnesLeftAlone) {
  const std::vector<std::vector<double>> matrices = {
      {1, 1, 1, 0, 0, 0}, {2, 4, 8, 0, 0, 0}, {4, 5, 6, 1, 0.5, -0.25}, {2, 2, 4, 0, 0, 0}};
  for (const auto& m : matrices) {
    double inv[6] = {};
    invert_symmetric_3x3(m.data(), inv);
    const double a[3][3] = {{m[0], m[3], m[5]}, {m[3], m[1], m[4]}, {m[5], m[4], m[2]}};
    const double b[3][3] = {{inv[0], inv[3], inv[5]}, {inv[3], inv[1], inv[4]}, {inv[5], inv[4], inv[2]}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double sum = 0.0;
        for (int k = 0; k < 3; ++k) sum += a[i][k] * b[k][j];
        EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-12) << i << j;
      }
  }
  const double singular[6] = {0, 2, 2, 0, 0, 0};
  double out[6] = {7, 7, 7, 7, 7, 7};
  invert_symmetric_3x3(singular, out);
  for (double v : out) EXPECT_EQ(v, 7.0);
}

// The column whose name holds "Fragment Id" (the last of several); columns
// without a name do not count.
TEST(SphFragments, FragmentColumnIsTheLastNamedFragmentId) {
  char names[4][40] = {};
  std::int32_t named[4] = {1, 1, 0, 1};
  std::strcpy(names[0], "Effective stress");
  std::strcpy(names[1], "Fragment Id");
  std::strcpy(names[2], "Fragment Id");  // not named: ignored
  std::strcpy(names[3], "Damage");
  EXPECT_EQ(sph_fragment_column(4, named, names), 1);
  std::strcpy(names[3], "Old Fragment Id");
  EXPECT_EQ(sph_fragment_column(4, named, names), 3);
  EXPECT_EQ(sph_fragment_column(1, named, names), -1);
}

// IDs are truncated (2.9 is fragment 2), particles of ID 0 and values that
// are no number gather under 0; fragments come in ascending ID with their
// particles ascending. A one-particle fragment has no shape and no spin.
TEST(SphFragments, ParticlesGroupByTruncatedIdAndASingleParticleHasNoShape) {
  Particles p;
  p.add(5.0f, {1, 2, 3}, {0, 0, 1}, 2.0f, 1000.0f);
  p.add(2.9f, {0, 0, 0}, {1, 0, 0}, 1.0f, 1000.0f);
  p.add(0.0f, {9, 9, 9}, {0, 0, 0}, 1.0f, 1000.0f);
  p.add(2.1f, {1, 0, 0}, {1, 0, 0}, 3.0f, 1000.0f);
  p.add(std::numeric_limits<float>::quiet_NaN(), {9, 9, 9}, {0, 0, 0}, 1.0f, 1000.0f);
  const std::vector<SphFragment> f = p.fragments();
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].id, 0);
  EXPECT_EQ(f[0].particles, (std::vector<std::int32_t>{2, 4}));
  EXPECT_EQ(f[1].id, 2);
  EXPECT_EQ(f[1].particles, (std::vector<std::int32_t>{1, 3}));
  EXPECT_DOUBLE_EQ(f[1].mass, 4.0);
  EXPECT_DOUBLE_EQ(f[1].centre[0], 0.75);
  EXPECT_DOUBLE_EQ(f[1].velocity[0], 1.0);
  const SphFragment& single = f[2];
  EXPECT_EQ(single.id, 5);
  EXPECT_EQ(single.particles, (std::vector<std::int32_t>{0}));
  EXPECT_DOUBLE_EQ(single.mass, 2.0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(single.centre[i], 1.0 + i);
    EXPECT_DOUBLE_EQ(single.spin[i], 0.0);
  }
  for (float s : single.shape) EXPECT_EQ(s, 0.0f);
}

// Two particles on the x axis: the ellipsoid's long axis lies along x; the
// regularisation of the inertia (0.001 of its largest moment) leaves the two
// others at about 2 % of it; the semi-axes multiply to the volume M / rho.
TEST(SphFragments, TwoParticlesOnTheXAxisGiveOneLongAxisAlongX) {
  Particles p;
  p.add(1.0f, {-1, 0, 0}, {0, 0, 0}, 1.0f, 500.0f);
  p.add(1.0f, {1, 0, 0}, {0, 0, 0}, 1.0f, 500.0f);
  const std::vector<SphFragment> f = p.fragments();
  ASSERT_EQ(f.size(), 1u);
  double axes[3];
  int longest = 0;
  for (int k = 0; k < 3; ++k) {
    axes[k] = length(f[0].shape + 3 * k);
    if (axes[k] > axes[longest]) longest = k;
  }
  EXPECT_NEAR(std::fabs(f[0].shape[3 * longest]), axes[longest], 1e-6 * axes[longest]);
  for (int k = 0; k < 3; ++k) {
    if (k != longest) EXPECT_LT(axes[k], 0.03 * axes[longest]) << k;
  }
  EXPECT_NEAR(axes[0] * axes[1] * axes[2], 2.0 / 500.0, 1e-5 * 2.0 / 500.0);
  for (double w : f[0].spin) EXPECT_EQ(w, 0.0);  // the inertia of a line is singular
}

// Four particles on a square in the x-y plane spinning about z at 2 rad/s
// while drifting along x: velocity (1, 0, 0), angular velocity (0, 0, 2);
// the ellipsoid is flat in z and its semi-axes multiply to M / rho.
TEST(SphFragments, SpinningSquareGivesItsAngularVelocity) {
  Particles p;
  const float w = 2.0f;
  for (const std::array<float, 2> xy : {std::array<float, 2>{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
    p.add(3.0f, {xy[0], xy[1], 0}, {1.0f - w * xy[1], w * xy[0], 0}, 1.0f, 1000.0f);
  const std::vector<SphFragment> f = p.fragments();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_NEAR(f[0].velocity[0], 1.0, 1e-12);
  EXPECT_NEAR(f[0].spin[0], 0.0, 1e-12);
  EXPECT_NEAR(f[0].spin[1], 0.0, 1e-12);
  EXPECT_NEAR(f[0].spin[2], 2.0, 1e-12);
  double product = 1.0;
  for (int k = 0; k < 3; ++k) product *= length(f[0].shape + 3 * k);
  EXPECT_NEAR(product, 4.0 / 1000.0, 1e-5 * 4.0 / 1000.0);
}

}  // namespace
