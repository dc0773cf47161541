// The polar decomposition of several points side by side gives the same
// bits as the one-point routine, on ordinary gradients and on the hard cases
// (equal eigenvalues, rounding noise, singular gradients, values that are
// not finite), for every count of points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/elements/polar_lanes.h"
#include "core/elements/strain_increment.h"
#include "core/elements/strain_point.h"
#include "core/mesh/eigen_polar.h"

namespace {

struct Gradient {
  std::string name;
  double f[9];
};

// A rotation of `angle` about the unit axis (x, y, z), by columns.
void rotation(double x, double y, double z, double angle, double* r) {
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  const double m[9] = {t * x * x + c,     t * x * y + s * z, t * x * z - s * y, t * x * y - s * z, t * y * y + c,
                       t * y * z + s * x, t * x * z + s * y, t * y * z - s * x, t * z * z + c};
  for (int i = 0; i < 9; ++i) r[i] = m[i];
}

std::vector<Gradient> gradients() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<Gradient> g = {
      {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"uniform stretch", {1.1, 0, 0, 0, 1.1, 0, 0, 0, 1.1}},
      {"diagonal stretch", {1.1, 0, 0, 0, 0.95, 0, 0, 0, 1.02}},
      {"uniaxial stretch (two equal eigenvalues)", {1.2, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"simple shear", {1, 0, 0, 0.3, 1, 0, 0, 0, 1}},
      {"tiny shear", {1, 1e-12, 0, 0, 1, 0, 0, 0, 1}},
      {"large shear", {1, 0, 0, 5.0, 1, 0, 0, 0, 1}},
      {"near identity", {1.000001, 2e-7, -1e-7, 3e-7, 0.999999, 1e-7, -2e-7, 1e-7, 1.0000005}},
      {"identity with rounding noise (degenerate minors)",
       {1.0 + 2.220446049250313e-16, 1e-17, -3e-17, 2e-17, 1.0 - 1.1102230246251565e-16, 0, 5e-18, -1e-17, 1}},
      {"rounding noise off the diagonal only", {1, 0, 4e-17, 0, 1, -2e-17, 1e-17, 0, 1}},
      {"reflection", {-1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"zero column", {0, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"zero", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"NaN entry", {1, 0, nan, 0, 1, 0, 0, 0, 1}},
      {"infinite entry", {inf, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"huge", {1e200, 1e199, 0, 0, 1e200, 0, 0, 0, 1e200}},
  };
  Gradient pure{"rotation", {}};
  rotation(0.6, 0.0, 0.8, 0.7, pure.f);
  g.push_back(pure);
  // Rotated stretches with and without shear, strong and mild.
  std::uint64_t state = 12345;
  const auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0) * 2.0 - 1.0;
  };
  for (int k = 0; k < 40; ++k) {
    double axis[3] = {next(), next(), next()};
    const double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    double r[9];
    rotation(axis[0] / len, axis[1] / len, axis[2] / len, 3.0 * next(), r);
    const double size = k % 2 == 0 ? 0.5 : 1e-4;
    const double u[9] = {1 + size * next(), size * next(), size * next(), 0, 1 + size * next(), size * next(),
                         0, 0, 1 + size * next()};
    Gradient one{"rotated stretch " + std::to_string(k), {}};
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        double sum = 0.0;
        for (int m = 0; m < 3; ++m) sum += r[i + 3 * m] * u[m + 3 * j];
        one.f[i + 3 * j] = sum;
      }
    g.push_back(one);
  }
  return g;
}

// The n values of x and y are the same bits, but a NaN matches any NaN:
// which NaN operand an operation passes on (the sign and payload of the
// result) is the compiler's choice of operand order, which differs between
// the vectorised and the one-point code.
::testing::AssertionResult same_bits(const double* x, const double* y, int n) {
  for (int i = 0; i < n; ++i) {
    if (std::isnan(x[i]) && std::isnan(y[i])) continue;
    if (std::memcmp(x + i, y + i, sizeof(double)) != 0)
      return ::testing::AssertionFailure() << "component " << i << ": " << x[i] << " against " << y[i];
  }
  return ::testing::AssertionSuccess();
}

TEST(PolarPoints, EveryPointMatchesTheOnePointRoutineBitForBit) {
  const std::vector<Gradient> g = gradients();
  const int count = static_cast<int>(g.size());
  // Every run of n consecutive gradients (n = 1 .. kPolarLanes), so each
  // case sits in every lane and beside every other kind of case.
  for (int n = 1; n <= kPolarLanes; ++n) {
    for (int start = 0; start < count; ++start) {
      double f[9 * kPolarLanes], r[9 * kPolarLanes], u[6 * kPolarLanes], uinv[6 * kPolarLanes];
      for (int l = 0; l < n; ++l) std::memcpy(f + 9 * l, g[(start + l) % count].f, sizeof(double) * 9);
      polar_decomposition_points(n, f, r, u, uinv);
      for (int l = 0; l < n; ++l) {
        double r1[9], u1[6], uinv1[6];
        polar_decomposition(f + 9 * l, r1, u1, uinv1);
        const std::string& name = g[(start + l) % count].name;
        EXPECT_TRUE(same_bits(r + 9 * l, r1, 9)) << name << ", " << n << " points, lane " << l;
        EXPECT_TRUE(same_bits(u + 6 * l, u1, 6)) << name << ", " << n << " points, lane " << l;
        EXPECT_TRUE(same_bits(uinv + 6 * l, uinv1, 6)) << name << ", " << n << " points, lane " << l;
      }
    }
  }
}

// With the strain increment: the previous stretches in u give way to the
// new ones, and each point's rotation, stretch and increment are those of
// the one-point routine of the strain stage (solid_point::
// polar_strain_increment, which the device kernels run), bit for bit (NaN
// for NaN), for every count of points.
TEST(PolarPoints, StrainIncrementMatchesTheOnePointRoutinesBitForBit) {
  const std::vector<Gradient> g = gradients();
  const int count = static_cast<int>(g.size());
  for (int n = 1; n <= kPolarLanes; ++n) {
    for (int start = 0; start < count; ++start) {
      double f[9 * kPolarLanes], r[9 * kPolarLanes], u[6 * kPolarLanes], u_old[6 * kPolarLanes];
      double deps[6 * kPolarLanes];
      for (int l = 0; l < n; ++l) {
        std::memcpy(f + 9 * l, g[(start + l) % count].f, sizeof(double) * 9);
        // The previous stretch: that of the next case (any symmetric values do).
        double r0[9], uinv0[6];
        polar_decomposition(g[(start + l + 1) % count].f, r0, u_old + 6 * l, uinv0);
      }
      std::memcpy(u, u_old, sizeof u);
      polar_strain_increment_points(n, f, r, u, deps);
      for (int l = 0; l < n; ++l) {
        double r1[9], u1[6], deps1[6];
        std::memcpy(u1, u_old + 6 * l, sizeof u1);
        solid_point::polar_strain_increment(f + 9 * l, r1, u1, deps1);
        const std::string& name = g[(start + l) % count].name;
        EXPECT_TRUE(same_bits(r + 9 * l, r1, 9)) << name << ", " << n << " points, lane " << l;
        EXPECT_TRUE(same_bits(u + 6 * l, u1, 6)) << name << ", " << n << " points, lane " << l;
        EXPECT_TRUE(same_bits(deps + 6 * l, deps1, 6)) << name << ", " << n << " points, lane " << l;
      }
    }
  }
}

}  // namespace
