/*
 * Groups particles by the integer fragment ID in a history column and reduces each group to
 * rigid-body quantities and an ellipsoid. sph_fragment_column finds the column from its name;
 * collect_sph_fragments then sorts the particles by ID, cuts the sorted list into runs and hands
 * each run to fragment_motion. That step needs two passes over the particles, because inertia and
 * angular momentum are taken about the centre and mean velocity found by the first. No state is
 * kept between calls.
 */
#include "core/persist/sph_fragments.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/mesh/eigen_polar.h"

namespace {

// A history value as a fragment ID: truncated toward zero; what is not a
// finite number inside the integer range belongs to no fragment.
std::int32_t fragment_id(float value) {
  // As a float, 2147483647 rounds up to 2147483648, so >= also stops that value, whose cast would
  // be undefined. Truncation turns 7.9 into 7 and -0.5 into 0.
  if (!std::isfinite(value) || value >= 2147483647.0f || value <= -2147483648.0f) return 0;
  return static_cast<std::int32_t>(value);
}

// Mass, centre, velocity, inertia about the centre, spin and equivalent
// ellipsoid of the particles `members`.
void fragment_motion(SphFragment& f, const float* coord, const float* velo, const float* density) {
  double m_sum = 0.0, mx[3] = {}, mv[3] = {};
  for (const std::int32_t p : f.particles) {
    const double m = velo[4 * std::int64_t{p} + 3];
    m_sum += m;
    for (int i = 0; i < 3; ++i) {
      mx[i] += m * coord[4 * std::int64_t{p} + i];
      mv[i] += m * velo[4 * std::int64_t{p} + i];
    }
  }
  f.mass = m_sum;
  for (int i = 0; i < 3; ++i) {
    // Without positive mass the sums stay undivided, which avoids a division by zero.
    f.centre[i] = m_sum > 0.0 ? mx[i] / m_sum : mx[i];
    f.velocity[i] = m_sum > 0.0 ? mv[i] / m_sum : mv[i];
  }
  // Inertia (xx, yy, zz, xy, yz, zx) and angular momentum about the centre.
  double inertia[6] = {}, momentum[3] = {};
  for (const std::int32_t p : f.particles) {
    const double m = velo[4 * std::int64_t{p} + 3];
    double r[3], u[3];
    for (int i = 0; i < 3; ++i) {
      r[i] = coord[4 * std::int64_t{p} + i] - f.centre[i];
      u[i] = velo[4 * std::int64_t{p} + i] - f.velocity[i];
    }
    inertia[0] += m * (r[1] * r[1] + r[2] * r[2]);
    inertia[1] += m * (r[0] * r[0] + r[2] * r[2]);
    inertia[2] += m * (r[0] * r[0] + r[1] * r[1]);
    // The products carry a minus sign, as in the inertia tensor, so that spin is simply its
    // inverse times the angular momentum.
    inertia[3] -= m * r[0] * r[1];
    inertia[4] -= m * r[1] * r[2];
    inertia[5] -= m * r[2] * r[0];
    momentum[0] += m * (r[1] * u[2] - r[2] * u[1]);
    momentum[1] += m * (r[2] * u[0] - r[0] * u[2]);
    momentum[2] += m * (r[0] * u[1] - r[1] * u[0]);
  }
  // Starts at zero because a determinant of exactly 0 leaves it untouched; a particle lying
  // exactly on its centre thus gets spin 0.
  double inverse[6] = {};
  invert_symmetric_3x3(inertia, inverse);
  f.spin[0] = inverse[0] * momentum[0] + inverse[3] * momentum[1] + inverse[5] * momentum[2];
  f.spin[1] = inverse[3] * momentum[0] + inverse[1] * momentum[1] + inverse[4] * momentum[2];
  f.spin[2] = inverse[5] * momentum[0] + inverse[4] * momentum[1] + inverse[2] * momentum[2];
  std::fill(std::begin(f.shape), std::end(f.shape), 0.0f);
  if (!(m_sum > 0.0)) return;
  // The ellipsoid of the same principal moments, scaled to the fragment's
  // volume M / rho (rho of its first particle).
  const double shift = 0.001 * std::max({inertia[0], inertia[1], inertia[2]});
  for (int i = 0; i < 3; ++i) inertia[i] += shift;
  double lam[3], vec[9];
  eigval_3x3_symm_(inertia, lam);
  eigvec_3x3_symm_(inertia, lam, vec);
  // Each principal moment is at most the sum of the other two; rounding may
  // leave a tiny negative.
  double a[3] = {std::sqrt(std::max(lam[1] - lam[0] + lam[2], 0.0)),
                 std::sqrt(std::max(lam[0] - lam[1] + lam[2], 0.0)),
                 std::sqrt(std::max(lam[0] + lam[1] - lam[2], 0.0))};
  const float product = static_cast<float>(a[0] * a[1] * a[2]);
  const float rho = density[f.particles.front()];
  if (product > 0.0f && rho > 0.0f && std::isfinite(rho)) {
    const float volume = static_cast<float>(m_sum) / rho;
    // Cube root, because the factor is applied to all three axes. With a zero product or an
    // unusable density the axes stay unscaled.
    const double scale = std::cbrt(static_cast<double>(volume / product));
    for (double& ak : a) ak *= scale;
  }
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 3; ++i) {
      const double value = a[k] * vec[3 * k + i];
      f.shape[3 * k + i] = std::isfinite(value) ? static_cast<float>(value) : 0.0f;
    }
  }
}

}  // namespace

void invert_symmetric_3x3(const double* in, double* out) {
  // All inputs are copied before the first write, so `in` and `out` may be the same array.
  const double xx = in[0], yy = in[1], zz = in[2], xy = in[3], yz = in[4], zx = in[5];
  const double c_xx = yy * zz - yz * yz;
  const double c_yy = xx * zz - zx * zx;
  const double c_zz = xx * yy - xy * xy;
  const double c_xy = yz * zx - xy * zz;
  const double c_yz = xy * zx - xx * yz;
  const double c_zx = xy * yz - yy * zx;
  const double det = xx * c_xx + xy * c_xy + zx * c_zx;
  if (det == 0.0) return;
  out[0] = c_xx / det;
  out[1] = c_yy / det;
  out[2] = c_zz / det;
  out[3] = c_xy / det;
  out[4] = c_yz / det;
  out[5] = c_zx / det;
}

int sph_fragment_column(int history_count, const std::int32_t* named, const char (*names)[40]) {
  int column = -1;
  for (int j = 0; j < std::min(history_count, 100); ++j) {
    if (named[j] != 1) continue;
    // A name may fill all 40 characters without a NUL, hence the bounded length.
    const std::string_view name(names[j], strnlen(names[j], 40));
    if (name.find("Fragment Id") != std::string_view::npos) column = j;
  }
  return column;
}

std::vector<SphFragment> collect_sph_fragments(std::int64_t n, const float* fragment_ids, const float* coord,
                                               const float* velo, const float* density) {
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;  // (fragment ID, particle)
  pairs.reserve(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
  for (std::int64_t p = 0; p < n; ++p) pairs.emplace_back(fragment_id(fragment_ids[p]), static_cast<std::int32_t>(p));
  // Pairs order by ID, then by particle: IDs 2, 0, 2 give (0,1), (2,0), (2,2), hence two fragments
  // with ascending members.
  std::sort(pairs.begin(), pairs.end());
  std::vector<SphFragment> out;
  for (std::size_t k = 0; k < pairs.size();) {
    SphFragment f;
    f.id = pairs[k].first;
    // Takes at least one pair each time, so the outer loop advances and fragment_motion can rely
    // on a first particle.
    for (; k < pairs.size() && pairs[k].first == f.id; ++k) f.particles.push_back(pairs[k].second);
    fragment_motion(f, coord, velo, density);
    out.push_back(std::move(f));
  }
  return out;
}
