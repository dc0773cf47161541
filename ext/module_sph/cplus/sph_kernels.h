// Per-particle bodies of the SPH engine: the smoothing kernel, the
// neighbour grid record and the force phase of one particle. Each body
// reads the cell-ordered copies of the particle data and writes only the
// results of its own particle, summing its neighbours in a fixed order
// (cells in row order, particles of a cell by index), so the results do
// not depend on how the particles are shared out between threads.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sph_module {

// Cubic B-spline of support 2h, normalised in 1, 2 or 3 dimensions: the
// norm from 1 / h (the force phase keeps 1 / h) and from h.
inline float kernel_norm_inv(int dim, float inv_h) {
  constexpr float pi = 3.14159265358979f;
  if (dim == 1) return (2.0f / 3.0f) * inv_h;
  if (dim == 2) return 10.0f / (7.0f * pi) * inv_h * inv_h;
  return (1.0f / pi) * inv_h * inv_h * inv_h;
}
inline float kernel_norm(int dim, float h) { return kernel_norm_inv(dim, 1.0f / h); }
inline float kernel_value(float q, float norm) {
  if (q < 1.0f) return norm * (1.0f - 1.5f * q * q + 0.75f * q * q * q);
  if (q < 2.0f) {
    const float u = 2.0f - q;
    return norm * 0.25f * u * u * u;
  }
  return 0.0f;
}
// dW/dr divided by r (r > 0), so that grad W = factor * (x_i - x_j).
inline float kernel_gradient_over_r(float q, float h, float norm) {
  if (q < 1.0f) return norm * (-3.0f + 2.25f * q) / (h * h);
  if (q < 2.0f) {
    const float u = 2.0f - q;
    return -norm * 0.75f * u * u / (q * h * h);
  }
  return 0.0f;
}

// Scale of the kernel gradient that makes the discrete gradient of a linear
// field exact inside a regular lattice of spacing h / factor in `dim`
// dimensions: the lattice sum of the cubic B-spline misses a few per cent at
// the usual smoothing factors, and a hydrostatic column would settle at a
// pressure that much too high. One constant for every pair keeps the pair
// forces antisymmetric, so momentum and energy stay conserved.
inline float lattice_gradient_scale(int dim, float factor) {
  if (!(factor > 0.0f) || !(factor < 100.0f)) return 1.0f;
  const int reach = static_cast<int>(std::ceil(2.0f * factor));
  const float norm = kernel_norm(dim, factor);
  double sum = 0.0;
  const int ry = dim >= 2 ? reach : 0, rz = dim >= 3 ? reach : 0;
  for (int a = -reach; a <= reach; ++a)
    for (int b = -ry; b <= ry; ++b)
      for (int c = -rz; c <= rz; ++c) {
        const float r = std::sqrt(static_cast<float>(a * a + b * b + c * c));
        if (r <= 0.0f) continue;
        sum -= static_cast<double>(kernel_gradient_over_r(r / factor, factor, norm)) * a * a;
      }
  return sum > 0.5 && sum < 2.0 ? static_cast<float>(1.0 / sum) : 1.0f;
}

// The uniform neighbour grid over the particles' box: cells of edge
// `cell` (at least twice the largest smoothing length), counts per axis.
struct SphGrid {
  float origin[3] = {};
  float cell = 1.0f;
  std::int32_t count[3] = {1, 1, 1};
  // Cell of a coordinate along axis k, clamped to the grid.
  std::int32_t cell_of(int k, float x) const {
    const float f = std::floor((x - origin[k]) / cell);
    if (!(f >= 0.0f)) return 0;
    if (f >= static_cast<float>(count[k] - 1)) return count[k] - 1;
    return static_cast<std::int32_t>(f);
  }
};

// One particle's data in cell order: position and smoothing length,
// velocity and mass, density, pressure, sound speed, part (0-based).
struct SortedParticles {
  const float* pos = nullptr;  // 4 per particle
  const float* vel = nullptr;  // 4 per particle
  const float* rho = nullptr;
  const float* pres = nullptr;
  const float* sound = nullptr;
  const float* volume = nullptr;        // m / rho
  const float* pressure_term = nullptr; // p / rho^2
  const std::int32_t* part = nullptr;
  const std::int32_t* cell_start = nullptr;  // cells + 1 entries
};

// Per-part values the force phase reads.
struct PartNumerics {
  float alpha = 0.0f;      // artificial viscosity, linear term
  float beta = 0.0f;       // artificial viscosity, quadratic term
  float viscosity = 0.0f;  // dynamic viscosity of the fluid
};

// Parameters of the force phase of a step.
struct MomentumParams {
  SphGrid grid;
  float support = 0.0f;        // 2 * largest smoothing length
  std::int32_t dim = 3;
  std::int32_t riemann = 0;    // 1: acoustic interface pressure (default formulation)
  float gradient_scale = 1.0f; // lattice_gradient_scale of the model
  std::int32_t laminar = 0;    // 1: some part has a dynamic viscosity
  const PartNumerics* parts = nullptr;
};

// What the force phase hands back for one particle: acceleration, rates of
// density and specific internal energy, the dissipated power and the
// kernel sums: of the neighbours' volumes (1 inside the fluid, less at a
// free surface) and of their masses (the smoothed density's numerator).
struct ParticleRates {
  float accel[3] = {};
  float drho = 0.0f;
  float de = 0.0f;
  float dissipation = 0.0f;
  float kernel_sum = 0.0f;
  float mass_kernel_sum = 0.0f;
};

// A neighbour within reach of a query point: its sorted index, the
// separation q - x_j with its square and length, the mean smoothing length
// of the pair and the kernel slope factor f (grad W = f (q - x_j)).
struct NeighbourPair {
  std::int32_t j = 0;
  float sep[3] = {};
  float r2 = 0.0f, r = 0.0f, h = 0.0f, f = 0.0f;
};

// Walks the sorted neighbours within reach of query point q (smoothing
// length hi) in the fixed order, `skip` excluded: adds the kernel of each
// times its volume to wsum and times its mass to msum, and hands every pair
// at a nonzero distance to visit.
template <class Visit>
inline void for_each_neighbour(const MomentumParams& mp, const SortedParticles& s, const float* q, float hi,
                               std::int32_t skip, float& wsum, float& msum, Visit&& visit) {
  std::int32_t lo[3], hi_cell[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = mp.grid.cell_of(k, q[k] - mp.support);
    hi_cell[k] = mp.grid.cell_of(k, q[k] + mp.support);
  }
  const float inv_hi = 1.0f / hi;
  const float norm_hi = kernel_norm_inv(mp.dim, inv_hi);
  const std::int32_t nx = mp.grid.count[0], ny = mp.grid.count[1];
  NeighbourPair np;
  for (std::int32_t cz = lo[2]; cz <= hi_cell[2]; ++cz) {
    for (std::int32_t cy = lo[1]; cy <= hi_cell[1]; ++cy) {
      const std::int32_t row = (cz * ny + cy) * nx;
      const std::int32_t first = s.cell_start[row + lo[0]], last = s.cell_start[row + hi_cell[0] + 1];
      for (std::int32_t j = first; j < last; ++j) {
        if (j == skip) continue;
        const float* xj = s.pos + 4 * std::int64_t{j};
        const float rx = q[0] - xj[0], ry = q[1] - xj[1], rz = q[2] - xj[2];
        const float r2 = rx * rx + ry * ry + rz * rz;
        const float h = 0.5f * (hi + xj[3]);
        if (r2 >= 4.0f * h * h) continue;
        // The spline and its slope without branches on q (neighbours at
        // random distances would defeat the branch predictor):
        // W = norm (a^3 / 4 - b^3), dW/dq = norm (3 b^2 - 3 a^2 / 4) with
        // a = max(2 - q, 0), b = max(1 - q, 0).
        const float r = std::sqrt(r2);
        const bool same_h = xj[3] == hi;
        const float inv_h = same_h ? inv_hi : 1.0f / h;
        const float norm = same_h ? norm_hi : kernel_norm_inv(mp.dim, inv_h);
        const float q_ratio = r * inv_h;
        const float a = std::max(2.0f - q_ratio, 0.0f), b = std::max(1.0f - q_ratio, 0.0f);
        const float w = norm * (0.25f * a * a * a - b * b * b);
        wsum += s.volume[j] * w;
        msum += s.vel[4 * std::int64_t{j} + 3] * w;
        if (r2 <= 0.0f) continue;
        np.j = j;
        np.sep[0] = rx;
        np.sep[1] = ry;
        np.sep[2] = rz;
        np.r2 = r2;
        np.r = r;
        np.h = h;
        np.f = mp.gradient_scale * norm * inv_h * (3.0f * b * b - 0.75f * a * a) / r;
        visit(np);
      }
    }
  }
}

// Adds to `out` the interactions of particle data (xi, vi, rhoi, pi, ci,
// part pi_part) at query position q with every sorted neighbour within
// reach; `skip` is the sorted index excluded (the particle itself), -1 for
// none. `flip` mirrors the resulting acceleration on the axes set (wall
// images). The body of kernelSPHMomentum.
inline void kernelSPHMomentum(const MomentumParams& mp, const SortedParticles& s, const float* q, const float* vi,
                              float hi, float mi, float rhoi, float pi, float ci, std::int32_t parti,
                              std::int32_t skip, const bool* flip, ParticleRates& out) {
  const PartNumerics& pn = mp.parts[parti];
  const float pi_term = pi / (rhoi * rhoi);
  const float zi = rhoi * ci;
  float ax = 0.0f, ay = 0.0f, az = 0.0f, drho = 0.0f, de = 0.0f, diss = 0.0f, wsum = 0.0f, msum = 0.0f;
  for_each_neighbour(mp, s, q, hi, skip, wsum, msum, [&](const NeighbourPair& np) {
    const std::int32_t j = np.j;
    const float rx = np.sep[0], ry = np.sep[1], rz = np.sep[2];
    const float r2 = np.r2, r = np.r, h = np.h, f = np.f;
    const float* vj = s.vel + 4 * std::int64_t{j};
    const float mj = vj[3];
    const float gx = f * rx, gy = f * ry, gz = f * rz;
    const float vx = vi[0] - vj[0], vy = vi[1] - vj[1], vz = vi[2] - vj[2];
    const float vdotg = vx * gx + vy * gy + vz * gz;
    const float vdotr = vx * rx + vy * ry + vz * rz;
    const float rhoj = s.rho[j];
    float pressure_term;
    float visc = 0.0f;
    if (mp.riemann != 0) {
      // Acoustic interface pressure of the pair: the impedance-weighted
      // mean plus the jump that stops the approach along the pair axis.
      const float zj = rhoj * s.sound[j];
      const float un = r > 0.0f ? -vdotr / r : 0.0f;  // approach speed along the axis
      const float zsum = zi + zj;
      const float pmean = (zj * pi + zi * s.pres[j]) / zsum;
      const float jump = un > 0.0f ? zi * zj / zsum * un : 0.0f;
      pressure_term = 2.0f * pmean / (rhoi * rhoj);
      visc = 2.0f * jump / (rhoi * rhoj);
    } else {
      pressure_term = pi_term + s.pressure_term[j];
      // Artificial viscosity of approaching pairs (mu = 0 otherwise).
      const float mu = h * std::min(vdotr, 0.0f) / (r2 + 0.01f * h * h);
      const PartNumerics& pj = mp.parts[s.part[j]];
      const float alpha = 0.5f * (pn.alpha + pj.alpha), beta = 0.5f * (pn.beta + pj.beta);
      const float cbar = 0.5f * (ci + s.sound[j]);
      visc = (-alpha * cbar * mu + beta * mu * mu) / (0.5f * (rhoi + rhoj));
    }
    const float total = mj * (pressure_term + visc);
    ax -= total * gx;
    ay -= total * gy;
    az -= total * gz;
    drho += mj * vdotg;
    // Classic: the pressure work enters as p_i / rho_i^2 times the
    // density rate (the equation of state's own energy, never negative),
    // added after the loop; the interface pressure of the default form
    // works on the pair as a whole.
    de += 0.5f * mj * (mp.riemann != 0 ? pressure_term + visc : visc) * vdotg;
    diss += 0.5f * mi * mj * visc * vdotg;
    const float mu_dyn = mp.laminar != 0 ? pn.viscosity + mp.parts[s.part[j]].viscosity : 0.0f;
    if (mu_dyn > 0.0f) {
      // Laminar viscosity: a force along the velocity difference, its
      // work turned into heat.
      const float lam = mj * mu_dyn / (rhoi * rhoj) * (rx * gx + ry * gy + rz * gz) / (r2 + 0.01f * h * h);
      ax += lam * vx;
      ay += lam * vy;
      az += lam * vz;
      const float heat = -0.5f * lam * (vx * vx + vy * vy + vz * vz);
      de += heat;
      diss += mi * heat;
    }
  });
  out.accel[0] += flip != nullptr && flip[0] ? -ax : ax;
  out.accel[1] += flip != nullptr && flip[1] ? -ay : ay;
  out.accel[2] += flip != nullptr && flip[2] ? -az : az;
  out.drho += drho;
  if (mp.riemann == 0) de += pi_term * drho;
  out.de += de;
  out.dissipation += diss;
  out.kernel_sum += wsum;
  out.mass_kernel_sum += msum;
}

}  // namespace sph_module

namespace sph_module {

// What the force phase of a solid particle reads besides SortedParticles:
// per sorted particle the stress over the squared density (xx, yy, zz, xy,
// yz, zx; tension positive).
struct SolidSorted {
  const float* stress_term = nullptr;  // 6 per particle
};

// What the force phase hands back for a solid particle: the rates of
// ParticleRates and the velocity gradient (row a, column b: d v_a / d x_b).
struct SolidRates {
  ParticleRates base;
  float grad[9] = {};
};

// The interactions of a solid particle (data at query position q, velocity
// vi, stress term ai = sigma_i / rho_i^2) with every sorted neighbour within
// reach, as kernelSPHMomentum: acceleration sum_j m_j (A_i + A_j) grad W with
// A = sigma / rho^2 - Pi, Pi the artificial viscosity of approaching pairs
// (or, with `riemann`, the acoustic jump of the pair), internal energy rate
// -1/2 sum_j m_j (v_i - v_j) . (A_i + A_j) grad W, which keeps the total
// energy of every pair. With `flip`, the results are mirrored back on the
// axes set (wall images), and the normal stress of a mirrored axis only
// pushes; `with_rates` false leaves the velocity gradient and the density
// rate without these interactions.
inline void kernelSPHSolidMomentum(const MomentumParams& mp, const SortedParticles& s, const SolidSorted& ss,
                                   const float* q, const float* vi, const float* ai, float hi, float mi, float rhoi,
                                   float ci, std::int32_t parti, std::int32_t skip, const bool* flip,
                                   bool with_rates, SolidRates& out) {
  const PartNumerics& pn = mp.parts[parti];
  const float zi = rhoi * ci;
  float acc[3] = {}, grad[9] = {};
  float drho = 0.0f, de = 0.0f, diss = 0.0f, wsum = 0.0f, msum = 0.0f;
  for_each_neighbour(mp, s, q, hi, skip, wsum, msum, [&](const NeighbourPair& np) {
    const std::int32_t j = np.j;
    const float* r_ = np.sep;
    const float r2 = np.r2, r = np.r, h = np.h, f = np.f;
    const float* vj = s.vel + 4 * std::int64_t{j};
    const float mj = vj[3];
    const float g[3] = {f * r_[0], f * r_[1], f * r_[2]};
    const float dv[3] = {vi[0] - vj[0], vi[1] - vj[1], vi[2] - vj[2]};
    const float vdotg = dv[0] * g[0] + dv[1] * g[1] + dv[2] * g[2];
    const float vdotr = dv[0] * r_[0] + dv[1] * r_[1] + dv[2] * r_[2];
    // The velocity gradient and the density rate take the images only
    // while the particle presses on their walls: an image moves against
    // its particle and would hold it to the wall.
    if (with_rates) {
      const float vj_vol = s.volume[j];
      for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) grad[3 * x + y] -= vj_vol * dv[x] * g[y];
    }
    const float rhoj = s.rho[j];
    float visc;
    if (mp.riemann != 0) {
      const float zj = rhoj * s.sound[j];
      const float un = -vdotr / r;
      visc = un > 0.0f ? -2.0f * zi * zj / (zi + zj) * un / (rhoi * rhoj) : 0.0f;
    } else {
      const float mu = h * std::min(vdotr, 0.0f) / (r2 + 0.01f * h * h);
      const PartNumerics& pj = mp.parts[s.part[j]];
      const float alpha = 0.5f * (pn.alpha + pj.alpha), beta = 0.5f * (pn.beta + pj.beta);
      const float cbar = 0.5f * (ci + s.sound[j]);
      visc = (alpha * cbar * mu - beta * mu * mu) / (0.5f * (rhoi + rhoj));
    }
    // (A_i + A_j) g with A = sigma / rho^2 + visc I (visc <= 0).
    const float* aj = ss.stress_term + 6 * std::int64_t{j};
    float t[6];
    for (int k = 0; k < 6; ++k) t[k] = ai[k] + aj[k];
    // A wall pushes and never pulls: against a mirror image the normal
    // stress of the mirrored axis acts in compression only.
    if (flip != nullptr)
      for (int k = 0; k < 3; ++k)
        if (flip[k]) t[k] = std::min(t[k], 0.0f);
    const float fg[3] = {(t[0] + visc) * g[0] + t[3] * g[1] + t[5] * g[2],
                         t[3] * g[0] + (t[1] + visc) * g[1] + t[4] * g[2],
                         t[5] * g[0] + t[4] * g[1] + (t[2] + visc) * g[2]};
    for (int k = 0; k < 3; ++k) acc[k] += mj * fg[k];
    if (with_rates) drho += mj * vdotg;
    de -= 0.5f * mj * (dv[0] * fg[0] + dv[1] * fg[1] + dv[2] * fg[2]);
    diss -= 0.5f * mi * mj * visc * vdotg;
  });
  float sign[3];
  for (int k = 0; k < 3; ++k) sign[k] = flip != nullptr && flip[k] ? -1.0f : 1.0f;
  for (int k = 0; k < 3; ++k) out.base.accel[k] += sign[k] * acc[k];
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) out.grad[3 * x + y] += sign[x] * sign[y] * grad[3 * x + y];
  out.base.drho += drho;
  out.base.de += de;
  out.base.dissipation += diss;
  out.base.kernel_sum += wsum;
  out.base.mass_kernel_sum += msum;
}

}  // namespace sph_module
