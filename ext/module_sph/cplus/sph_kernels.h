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
#include <limits>

#include "core/database/host_device.h"

namespace sph_module {

// std::max and std::min of two floats (the same result, also for NaN),
// callable from the device kernels.
QGPU_HD inline float sph_max(float a, float b) { return a < b ? b : a; }
QGPU_HD inline float sph_min(float a, float b) { return b < a ? b : a; }

// Cubic B-spline of support 2h, normalised in 1, 2 or 3 dimensions: the
// norm from 1 / h (the force phase keeps 1 / h) and from h.
QGPU_HD inline float kernel_norm_inv(int dim, float inv_h) {
  constexpr float pi = 3.14159265358979f;
  if (dim == 1) return (2.0f / 3.0f) * inv_h;
  if (dim == 2) return 10.0f / (7.0f * pi) * inv_h * inv_h;
  return (1.0f / pi) * inv_h * inv_h * inv_h;
}
QGPU_HD inline float kernel_norm(int dim, float h) { return kernel_norm_inv(dim, 1.0f / h); }
QGPU_HD inline float kernel_value(float q, float norm) {
  if (q < 1.0f) return norm * (1.0f - 1.5f * q * q + 0.75f * q * q * q);
  if (q < 2.0f) {
    const float u = 2.0f - q;
    return norm * 0.25f * u * u * u;
  }
  return 0.0f;
}
// dW/dr divided by r (r > 0), so that grad W = factor * (x_i - x_j).
QGPU_HD inline float kernel_gradient_over_r(float q, float h, float norm) {
  if (q < 1.0f) return norm * (-3.0f + 2.25f * q) / (h * h);
  if (q < 2.0f) {
    const float u = 2.0f - q;
    return -norm * 0.75f * u * u / (q * h * h);
  }
  return 0.0f;
}

// The sum of term(a, b, c, r) over the sites (a, b, c) of a regular lattice
// of spacing h / factor within the support of a particle at a site, in
// `dim` dimensions (r the distance in spacings); 0 for a factor out of
// range.
template <class Term>
inline double lattice_sum(int dim, float factor, Term term) {
  if (!(factor > 0.0f) || !(factor < 100.0f)) return 0.0;
  const int reach = static_cast<int>(std::ceil(2.0f * factor));
  double sum = 0.0;
  const int ry = dim >= 2 ? reach : 0, rz = dim >= 3 ? reach : 0;
  for (int a = -reach; a <= reach; ++a)
    for (int b = -ry; b <= ry; ++b)
      for (int c = -rz; c <= rz; ++c) {
        const float r = std::sqrt(static_cast<float>(a * a + b * b + c * c));
        sum += term(a, b, c, r);
      }
  return sum;
}

// Scale of the kernel gradient that makes the discrete gradient of a linear
// field exact inside a regular lattice of spacing h / factor in `dim`
// dimensions: the lattice sum of the cubic B-spline misses a few per cent at
// the usual smoothing factors, and a hydrostatic column would settle at a
// pressure that much too high. One constant for every pair keeps the pair
// forces antisymmetric, so momentum and energy stay conserved.
inline float lattice_gradient_scale(int dim, float factor) {
  const float norm = kernel_norm(dim, factor);
  const double sum = lattice_sum(dim, factor, [&](int a, int, int, float r) {
    if (r <= 0.0f) return 0.0;
    return -static_cast<double>(kernel_gradient_over_r(r / factor, factor, norm)) * a * a;
  });
  return sum > 0.5 && sum < 2.0 ? static_cast<float>(1.0 / sum) : 1.0f;
}

// The kernel sum of the neighbours' volumes about a particle of a full
// regular lattice of spacing h / factor (itself included): within a per
// cent or so of 1, depending on the factor; 1 for a factor out of range.
inline float lattice_kernel_sum(int dim, float factor) {
  const float norm = kernel_norm(dim, factor);
  const double sum = lattice_sum(dim, factor, [&](int, int, int, float r) {
    return static_cast<double>(kernel_value(r / factor, norm));
  });
  return sum > 0.5 && sum < 2.0 ? static_cast<float>(sum) : 1.0f;
}

// The uniform neighbour grid over the particles' box: cells of edge
// `cell` (at least twice the largest smoothing length), counts per axis.
struct SphGrid {
  float origin[3] = {};
  float cell = 1.0f;
  std::int32_t count[3] = {1, 1, 1};
  // Cell of a coordinate along axis k, clamped to the grid.
  QGPU_HD std::int32_t cell_of(int k, float x) const {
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
  // The fluid pair forces' further scale per axis: 1 on a cubic lattice;
  // on a lattice whose spacings differ between the axes (a box that is not
  // a whole number of spacings deep is filled with a stretched lattice) the
  // ratio that makes the discrete gradient of a linear field exact along
  // each axis (see SphFluidSolver::measure_axis_scales).
  float axis_scale[3] = {1.0f, 1.0f, 1.0f};
  std::int32_t laminar = 0;    // 1: some part has a dynamic viscosity
  const PartNumerics* parts = nullptr;
  // 1: the mass kernel sum takes each neighbour's mass at the hydrostatic
  // level of the query point (see for_each_neighbour), gravity's
  // acceleration in `level`.
  std::int32_t levelled = 0;
  float level[3] = {};
};

// What the force phase hands back for one particle: acceleration, rates of
// density and specific internal energy, the dissipated power and the
// kernel sums: of the neighbours' volumes (1 inside the fluid, less at a
// free surface) and of their volumes times the amount by which their
// densities exceed the particle's own (the smoothed density's offset
// numerator: the smoothed density is the own density plus the ratio of the
// two sums).
struct ParticleRates {
  float accel[3] = {};
  float drho = 0.0f;
  float de = 0.0f;
  float dissipation = 0.0f;
  float kernel_sum = 0.0f;
  float offset_kernel_sum = 0.0f;
};

// The pressure rise rho (G . W - G . x) a particle at x takes against a wall
// image (half the rise from x to its mirror image); hydro holds G (gravity on the mirrored axes) and G . W (W the wall
// plane point).
QGPU_HD inline float hydrostatic_rise(const float* hydro, const float* x, float rho) {
  return rho * (hydro[3] - (hydro[0] * x[0] + hydro[1] * x[1] + hydro[2] * x[2]));
}

// A neighbour within reach of a query point: its sorted index, the
// separation q - x_j with its square and length, the mean smoothing length
// of the pair, the kernel slope factor f (grad W = f (q - x_j)) and the
// kernel's shape a^3 / 4 - b^3 (W over its norm; see for_each_neighbour).
struct NeighbourPair {
  std::int32_t j = 0;
  float sep[3] = {};
  float r2 = 0.0f, r = 0.0f, h = 0.0f, f = 0.0f, shape = 0.0f;
};

// Walks the sorted neighbours within reach of query point q (smoothing
// length hi) in the fixed order, `skip` excluded: adds the kernel of each
// times its volume to wsum and times its volume and its density's excess
// over rho_ref (the density of the particle the walk is for) to dsum, and
// hands every pair at a nonzero distance to visit. With `hydro` (the walk of
// a wall image) each neighbour's volume and density are taken at its
// image's hydrostatic density. With `level` (gravity's acceleration G, on
// the axes a wall image mirrors reversed) each density enters dsum times
// exp(G . (q - x_j) / c_j^2): the density the neighbour's would take, in a
// column at rest, at the level of the particle the walk is for, so that
// dsum / wsum of a still column is 0 whatever part of its neighbourhood is
// missing. The excess is summed rather than the masses: the densities of
// still water differ by a few parts in a million over a neighbourhood, and
// a mean of whole densities in single precision would be off by a few
// units in the last place, the same ones at every smoothing of a column at
// rest, which then creeps as the smoothings take that much away.
// The host engine's solid phase walks neighbours with a host-only visitor:
// the device compiler checks the visitor only where a kernel instantiates it.
#if defined(__CUDACC__)
#pragma nv_exec_check_disable
#endif
template <class Visit>
QGPU_HD inline void for_each_neighbour(const MomentumParams& mp, const SortedParticles& s, const float* q, float hi,
                               std::int32_t skip, float rho_ref, float& wsum, float& dsum, Visit&& visit,
                               const float* hydro = nullptr, const float* level = nullptr) {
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
        const float a = sph_max(2.0f - q_ratio, 0.0f), b = sph_max(1.0f - q_ratio, 0.0f);
        const float w = norm * (0.25f * a * a * a - b * b * b);
        // Seen from a wall image, a neighbour stands for its own image, whose
        // density is raised by the hydrostatic rise between the two (twice
        // hydrostatic_rise): the smoothed density of a particle by the wall
        // then follows the column instead of the mirrored, lighter layers.
        float volume = s.volume[j];
        const float rho_j = s.rho[j], c_j = s.sound[j];
        float rise_rho = 0.0f;  // the image's density less the neighbour's
        if (hydro != nullptr && c_j > 0.0f) {
          rise_rho = 2.0f * hydrostatic_rise(hydro, xj, rho_j) / (c_j * c_j);
          volume = s.vel[4 * std::int64_t{j} + 3] / (rho_j + rise_rho);
        }
        wsum += volume * w;
        // (rho_j + rise) exp(x) - rho_ref as (rho_j - rho_ref) + rise +
        // (rho_j + rise) (exp(x) - 1): each part exact to its own size.
        float excess = (rho_j - rho_ref) + rise_rho;
        if (level != nullptr && c_j > 0.0f)
          excess += (rho_j + rise_rho) * std::expm1((level[0] * rx + level[1] * ry + level[2] * rz) / (c_j * c_j));
        dsum += volume * w * excess;
        if (r2 <= 0.0f) continue;
        np.j = j;
        np.sep[0] = rx;
        np.sep[1] = ry;
        np.sep[2] = rz;
        np.r2 = r2;
        np.r = r;
        np.h = h;
        np.f = mp.gradient_scale * norm * inv_h * (3.0f * b * b - 0.75f * a * a) / r;
        np.shape = 0.25f * a * a * a - b * b * b;
        visit(np);
      }
    }
  }
}

// Adds to `out` the interactions of particle data (xi, vi, rhoi, pi, ci,
// part pi_part) at query position q with every sorted neighbour within
// reach; `skip` is the sorted index excluded (the particle itself), -1 for
// none. `flip` mirrors the resulting acceleration on the axes set (wall
// images); `hydro` (wall images only) raises both pressures of a pair by
// their hydrostatic rise. The body of kernelSPHMomentum.
QGPU_HD inline void kernelSPHMomentum(const MomentumParams& mp, const SortedParticles& s, const float* q, const float* vi,
                              float hi, float mi, float rhoi, float pi, float ci, std::int32_t parti,
                              std::int32_t skip, const bool* flip, ParticleRates& out,
                              const float* hydro = nullptr) {
  const PartNumerics& pn = mp.parts[parti];
  const float pi_term = pi / (rhoi * rhoi);
  const float zi = rhoi * ci;
  float ax = 0.0f, ay = 0.0f, az = 0.0f, drho = 0.0f, de = 0.0f, diss = 0.0f, wsum = 0.0f, dsum = 0.0f;
  float level[3];
  for (int k = 0; k < 3; ++k) level[k] = flip != nullptr && flip[k] ? -mp.level[k] : mp.level[k];
  for_each_neighbour(mp, s, q, hi, skip, rhoi, wsum, dsum, [&](const NeighbourPair& np) {
    const std::int32_t j = np.j;
    const float rx = np.sep[0], ry = np.sep[1], rz = np.sep[2];
    const float r2 = np.r2, r = np.r, h = np.h, f = np.f;
    const float* vj = s.vel + 4 * std::int64_t{j};
    const float mj = vj[3];
    const float gx = f * mp.axis_scale[0] * rx, gy = f * mp.axis_scale[1] * ry, gz = f * mp.axis_scale[2] * rz;
    const float vx = vi[0] - vj[0], vy = vi[1] - vj[1], vz = vi[2] - vj[2];
    const float vdotg = vx * gx + vy * gy + vz * gz;
    const float vdotr = vx * rx + vy * ry + vz * rz;
    const float rhoj = s.rho[j];
    const float rise = hydro != nullptr ? hydrostatic_rise(hydro, s.pos + 4 * std::int64_t{j}, rhoj) : 0.0f;
    const float pres_j = s.pres[j] + rise;
    float pressure_term;
    float visc = 0.0f;
    if (mp.riemann != 0) {
      // Acoustic interface pressure of the pair: the impedance-weighted
      // mean plus the jump that stops the approach along the pair axis.
      const float zj = rhoj * s.sound[j];
      const float un = r > 0.0f ? -vdotr / r : 0.0f;  // approach speed along the axis
      const float zsum = zi + zj;
      const float pmean = (zj * pi + zi * pres_j) / zsum;
      const float jump = un > 0.0f ? zi * zj / zsum * un : 0.0f;
      pressure_term = 2.0f * pmean / (rhoi * rhoj);
      visc = 2.0f * jump / (rhoi * rhoj);
    } else {
      pressure_term = pi_term + s.pressure_term[j] + rise / (rhoj * rhoj);
      // Artificial viscosity of approaching pairs (mu = 0 otherwise).
      const float mu = h * sph_min(vdotr, 0.0f) / (r2 + 0.01f * h * h);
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
  }, hydro, mp.levelled != 0 ? static_cast<const float*>(level) : nullptr);
  out.accel[0] += flip != nullptr && flip[0] ? -ax : ax;
  out.accel[1] += flip != nullptr && flip[1] ? -ay : ay;
  out.accel[2] += flip != nullptr && flip[2] ? -az : az;
  out.drho += drho;
  if (mp.riemann == 0) de += pi_term * drho;
  out.de += de;
  out.dissipation += diss;
  out.kernel_sum += wsum;
  out.offset_kernel_sum += dsum;
}

}  // namespace sph_module

namespace sph_module {

// What the force phase of a solid particle reads besides SortedParticles:
// per sorted particle the stress over the squared density (xx, yy, zz, xy,
// yz, zx; tension positive).
struct SolidSorted {
  const float* stress_term = nullptr;  // 6 per particle
  // The artificial stress over the squared density (6 per particle, the
  // same order), null when the formulation has none, and the reciprocal of
  // the kernel's shape at one particle spacing.
  const float* artificial_term = nullptr;
  float inv_shape_spacing = 0.0f;
  // Per sorted particle its share of the artificial viscosity (0 to 1).
  const float* viscosity_share = nullptr;
};

// What the force phase hands back for a solid particle: the rates of
// ParticleRates; the gradient pass after the kick adds the velocity
// gradient of the kicked velocities (row a, column b: d v_a / d x_b).
struct SolidRates {
  ParticleRates base;
  float grad[9] = {};
  // The kernel-gradient moment sum_j V_j (x_j - x_i) (x) grad W, symmetric
  // since grad W lies along x_i - x_j (xx, yy, zz, xy, yz, zx): the identity
  // inside a full neighbourhood; its inverse corrects the velocity gradient
  // at free surfaces and walls.
  float moment[6] = {};
};

// Neighbours of a solid particle gathered for one pass of the pair loop:
// per pair the separation, distance, mean smoothing length, kernel slope
// and shape, and the neighbour's data, laid out by quantity so that the
// pair loop runs over contiguous lanes.
inline constexpr int kSolidBatch = 64;
struct SolidBatch {
  int count = 0;
  float rx[kSolidBatch], ry[kSolidBatch], rz[kSolidBatch], r[kSolidBatch], r2[kSolidBatch], h[kSolidBatch];
  float f[kSolidBatch];
  float vx[kSolidBatch], vy[kSolidBatch], vz[kSolidBatch], m[kSolidBatch], rho[kSolidBatch];
  float sound[kSolidBatch], alpha[kSolidBatch], beta[kSolidBatch], share[kSolidBatch];
  float t[6][kSolidBatch];  // A_i + A_j (and the artificial stress) of the pair
};

// The pair sums of one particle, kept apart from the batch.
struct SolidSums {
  float acc[3] = {};
  float drho = 0.0f, de = 0.0f, diss = 0.0f;
};

// The pair loop over a batch (see kernelSPHSolidMomentum): every lane is
// one neighbour, the sums are reduced in a fixed lane order. Written without
// branches so that the lanes run as vectors.
template <bool Riemann>
QGPU_HD inline void solid_batch_sums(const SolidBatch& b, const float* vi, float mi, float rhoi, float ci, float zi,
                             float alphai, float betai, float sharei, bool with_rates, const bool* clamp,
                             SolidSums& out) {
  const float rates = with_rates ? 1.0f : 0.0f;
  // The largest normal stress term a wall image passes on (0 on a mirrored
  // axis: the wall only pushes).
  constexpr float kAny = 3.40282347e+38f;  // the largest float
  const float cx = clamp[0] ? 0.0f : kAny, cy = clamp[1] ? 0.0f : kAny, cz = clamp[2] ? 0.0f : kAny;
  const float vix = vi[0], viy = vi[1], viz = vi[2];
  float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, drho = 0.0f, de = 0.0f, diss = 0.0f;
#if defined(_OPENMP) && !defined(__CUDA_ARCH__)
#pragma omp simd reduction(+ : a0, a1, a2, drho, de, diss)
#endif
  for (int k = 0; k < b.count; ++k) {
    const float rx = b.rx[k], ry = b.ry[k], rz = b.rz[k], f = b.f[k];
    const float gx = f * rx, gy = f * ry, gz = f * rz;
    const float dx = vix - b.vx[k], dy = viy - b.vy[k], dz = viz - b.vz[k];
    const float vdotg = dx * gx + dy * gy + dz * gz;
    const float vdotr = dx * rx + dy * ry + dz * rz;
    const float rhoj = b.rho[k];
    float visc;
    if constexpr (Riemann) {
      const float zj = rhoj * b.sound[k];
      const float un = sph_max(-vdotr / b.r[k], 0.0f);
      visc = -2.0f * zi * zj / (zi + zj) * un / (rhoi * rhoj);
    } else {
      const float hk = b.h[k];
      const float mu = hk * sph_min(vdotr, 0.0f) / (b.r2[k] + 0.01f * hk * hk);
      const float share = 0.5f * (sharei + b.share[k]);
      const float alpha = 0.5f * (alphai + b.alpha[k]) * share, beta = 0.5f * (betai + b.beta[k]) * share;
      const float cbar = 0.5f * (ci + b.sound[k]);
      visc = (alpha * cbar * mu - beta * mu * mu) / (0.5f * (rhoi + rhoj));
    }
    // A wall pushes and never pulls: against a mirror image the normal
    // stress of the mirrored axis acts in compression only.
    const float t0 = sph_min(b.t[0][k], cx), t1 = sph_min(b.t[1][k], cy), t2 = sph_min(b.t[2][k], cz);
    const float t3 = b.t[3][k], t4 = b.t[4][k], t5 = b.t[5][k];
    const float fx = (t0 + visc) * gx + t3 * gy + t5 * gz;
    const float fy = t3 * gx + (t1 + visc) * gy + t4 * gz;
    const float fz = t5 * gx + t4 * gy + (t2 + visc) * gz;
    const float mj = b.m[k];
    a0 += mj * fx;
    a1 += mj * fy;
    a2 += mj * fz;
    drho += rates * mj * vdotg;
    de -= 0.5f * mj * (dx * fx + dy * fy + dz * fz);
    diss -= 0.5f * mi * mj * visc * vdotg;
  }
  out.acc[0] += a0;
  out.acc[1] += a1;
  out.acc[2] += a2;
  out.drho += drho;
  out.de += de;
  out.diss += diss;
}

// The interactions of a solid particle (data at query position q, velocity
// vi, stress term ai = sigma_i / rho_i^2) with every sorted neighbour within
// reach, as kernelSPHMomentum: acceleration sum_j m_j (A_i + A_j) grad W with
// A = sigma / rho^2 - Pi, Pi the artificial viscosity of approaching pairs
// scaled by the mean of the two particles' shares (sharei and
// viscosity_share; or, with `riemann`, the acoustic jump of the pair), plus,
// with `ri` (the particle's artificial stress term, null for none), the
// pair's artificial stress f^4 (R_i + R_j), f = W(r) / W(spacing); internal
// energy rate -1/2 sum_j m_j (v_i - v_j) . (A_i + A_j) grad W, which keeps
// the total energy of every pair. With `flip`, the results are mirrored back
// on the axes set (wall images), and the normal stress of a mirrored axis
// only pushes; `with_rates` false leaves the density rate without these
// interactions. The neighbour walk fills batches whose pair loop runs over
// contiguous lanes.
QGPU_HD inline void kernelSPHSolidMomentum(const MomentumParams& mp, const SortedParticles& s, const SolidSorted& ss,
                                   const float* q, const float* vi, const float* ai, const float* ri, float hi,
                                   float mi, float rhoi, float ci, float sharei, std::int32_t parti,
                                   std::int32_t skip, const bool* flip, bool with_rates, SolidRates& out) {
  const PartNumerics& pn = mp.parts[parti];
  const float zi = rhoi * ci;
  const bool riemann = mp.riemann != 0;
  const bool clamp[3] = {flip != nullptr && flip[0], flip != nullptr && flip[1], flip != nullptr && flip[2]};
  SolidBatch b;
  SolidSums sums;
  float wsum = 0.0f, dsum = 0.0f;
  auto flush = [&]() {
    if (riemann) {
      solid_batch_sums<true>(b, vi, mi, rhoi, ci, zi, pn.alpha, pn.beta, sharei, with_rates, clamp, sums);
    } else {
      solid_batch_sums<false>(b, vi, mi, rhoi, ci, zi, pn.alpha, pn.beta, sharei, with_rates, clamp, sums);
    }
    b.count = 0;
  };
  for_each_neighbour(mp, s, q, hi, skip, rhoi, wsum, dsum, [&](const NeighbourPair& np) {
    const std::int32_t j = np.j;
    const int k = b.count;
    b.rx[k] = np.sep[0];
    b.ry[k] = np.sep[1];
    b.rz[k] = np.sep[2];
    b.r[k] = np.r;
    b.r2[k] = np.r2;
    b.h[k] = np.h;
    b.f[k] = np.f;
    const float* vj = s.vel + 4 * std::int64_t{j};
    b.vx[k] = vj[0];
    b.vy[k] = vj[1];
    b.vz[k] = vj[2];
    b.m[k] = vj[3];
    b.rho[k] = s.rho[j];
    b.sound[k] = s.sound[j];
    const PartNumerics& pj = mp.parts[s.part[j]];
    b.alpha[k] = pj.alpha;
    b.beta[k] = pj.beta;
    b.share[k] = ss.viscosity_share[j];
    const float* aj = ss.stress_term + 6 * std::int64_t{j};
    for (int c = 0; c < 6; ++c) b.t[c][k] = ai[c] + aj[c];
    if (ri != nullptr) {
      // Artificial stress of the pair, weighted by (W(r) / W(spacing))^4:
      // it pushes apart particles that tension pulls into clumps.
      const float ratio = np.shape * ss.inv_shape_spacing;
      const float weight = (ratio * ratio) * (ratio * ratio);
      const float* rj = ss.artificial_term + 6 * std::int64_t{j};
      for (int c = 0; c < 6; ++c) b.t[c][k] += weight * (ri[c] + rj[c]);
    }
    if (++b.count == kSolidBatch) flush();
  });
  if (b.count > 0) flush();
  float sign[3];
  for (int k = 0; k < 3; ++k) sign[k] = clamp[k] ? -1.0f : 1.0f;
  for (int k = 0; k < 3; ++k) out.base.accel[k] += sign[k] * sums.acc[k];
  out.base.drho += sums.drho;
  out.base.de += sums.de;
  out.base.dissipation += sums.diss;
  out.base.kernel_sum += wsum;
  out.base.offset_kernel_sum += dsum;
}

// Neighbours of a solid particle gathered for the gradient pass: the
// separation, the neighbour's volume times the kernel slope factor and its
// velocity.
struct SolidGradientBatch {
  int count = 0;
  float rx[kSolidBatch], ry[kSolidBatch], rz[kSolidBatch], vf[kSolidBatch];
  float vx[kSolidBatch], vy[kSolidBatch], vz[kSolidBatch];
};

// The velocity gradient sum_j V_j (v_j - v_i) (x) grad W of a solid
// particle (data at query position q, velocity vi) and its kernel-gradient
// moment, from every sorted neighbour within reach, added to `grad` and
// `moment` (mirrored back on the axes of `flip` for a wall image). The
// velocities are those the sorted copies hold: the engine refreshes them
// after the kick, so that the law integrates the rate of the half step the
// particles move with.
QGPU_HD inline void kernelSPHSolidGradient(const MomentumParams& mp, const SortedParticles& s, const float* q,
                                           const float* vi, float hi, std::int32_t skip, const bool* flip,
                                           float* grad, float* moment) {
  SolidGradientBatch b;
  float g[9] = {}, w[6] = {};
  const float vix = vi[0], viy = vi[1], viz = vi[2];
  auto flush = [&]() {
    float g0 = 0.0f, g1 = 0.0f, g2 = 0.0f, g3 = 0.0f, g4 = 0.0f, g5 = 0.0f, g6 = 0.0f, g7 = 0.0f, g8 = 0.0f;
    float m0 = 0.0f, m1 = 0.0f, m2 = 0.0f, m3 = 0.0f, m4 = 0.0f, m5 = 0.0f;
#if defined(_OPENMP) && !defined(__CUDA_ARCH__)
#pragma omp simd reduction(+ : g0, g1, g2, g3, g4, g5, g6, g7, g8, m0, m1, m2, m3, m4, m5)
#endif
    for (int k = 0; k < b.count; ++k) {
      // V_j grad W = V_j f (q - x_j): both sums in terms of the separation.
      const float rx = b.rx[k], ry = b.ry[k], rz = b.rz[k], vf = b.vf[k];
      const float ex = vf * (vix - b.vx[k]), ey = vf * (viy - b.vy[k]), ez = vf * (viz - b.vz[k]);
      g0 -= ex * rx;
      g1 -= ex * ry;
      g2 -= ex * rz;
      g3 -= ey * rx;
      g4 -= ey * ry;
      g5 -= ey * rz;
      g6 -= ez * rx;
      g7 -= ez * ry;
      g8 -= ez * rz;
      const float px = vf * rx, py = vf * ry, pz = vf * rz;
      m0 -= px * rx;
      m1 -= py * ry;
      m2 -= pz * rz;
      m3 -= px * ry;
      m4 -= py * rz;
      m5 -= pz * rx;
    }
    const float gb[9] = {g0, g1, g2, g3, g4, g5, g6, g7, g8};
    for (int k = 0; k < 9; ++k) g[k] += gb[k];
    const float mb[6] = {m0, m1, m2, m3, m4, m5};
    for (int k = 0; k < 6; ++k) w[k] += mb[k];
    b.count = 0;
  };
  float wsum = 0.0f, dsum = 0.0f;
  for_each_neighbour(mp, s, q, hi, skip, 0.0f, wsum, dsum, [&](const NeighbourPair& np) {
    const std::int32_t j = np.j;
    const int k = b.count;
    b.rx[k] = np.sep[0];
    b.ry[k] = np.sep[1];
    b.rz[k] = np.sep[2];
    b.vf[k] = s.volume[j] * np.f;
    const float* vj = s.vel + 4 * std::int64_t{j};
    b.vx[k] = vj[0];
    b.vy[k] = vj[1];
    b.vz[k] = vj[2];
    if (++b.count == kSolidBatch) flush();
  });
  if (b.count > 0) flush();
  float sign[3];
  for (int k = 0; k < 3; ++k) sign[k] = flip != nullptr && flip[k] ? -1.0f : 1.0f;
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) grad[3 * x + y] += sign[x] * sign[y] * g[3 * x + y];
  for (int k = 0; k < 3; ++k) {
    moment[k] += w[k];
    moment[3 + k] += sign[k] * sign[(k + 1) % 3] * w[3 + k];
  }
}

}  // namespace sph_module
