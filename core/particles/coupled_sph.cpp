// The SPH update of the SPH-coupled particles (see coupled_sph.h).
//
// The neighbour grid is a counting sort of the active SPH-coupled particles
// into cells of half the list radius (the largest smoothing length and a
// skin): the neighbours of a particle are the particles of the 5 x 5 x 5
// block of cells around its own, by rows of cells along x, within a cell in
// descending particle number. The neighbour lists hold each pair once (at
// its larger-numbered particle) and are kept over the updates until a
// particle has moved by half the skin (see prepare_lists); the pair loops
// write both partners and run on the team in colours of cell blocks (see
// SphBlocks), so every particle is summed in the same order for any thread
// count. Every sum that needs only the state at
// the start of the update (density, fluid gradient moments, shifting) is
// formed in one pass over the pairs.
//
// This file holds the per-update sums and the stress update; the grid, the
// neighbour lists and the cluster clean-up are in coupled_sph_lists.cpp.
#include "core/particles/coupled_sph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/run_state.h"
#include "core/threads/team_threads.h"
#include "core/elements/kernel_support.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/element_types.h"
#include "core/mesh/tensor_math.h"
#include "core/particles/coupled_sph_internal.h"
#include "core/particles/particle_domain.h"

namespace {

using coupled_sph_detail::coloured_blocks;
using coupled_sph_detail::colour_start;
using coupled_sph_detail::distance2;
using coupled_sph_detail::for_each_in_block;
using coupled_sph_detail::kMoments;
using coupled_sph_detail::kSphTeamParticles;
using coupled_sph_detail::lists;
using coupled_sph_detail::prepare_lists;
using coupled_sph_detail::SphBlocks;
using coupled_sph_detail::SphGrid;
using coupled_sph_detail::sorted;
using coupled_sph_detail::SortedParticles;
using coupled_sph_detail::SphView;

constexpr double kEightOverPi = 2.5464790894703255;
constexpr double kSixteenOverPi = 5.092958178940651;
constexpr double kNinetySixOverPi = 30.557749073643905;
constexpr double kFortyEightOverPi = 15.278874536821952;

// Net pair forces on each SPH-coupled particle in this step, 9 per local
// particle: pressure, artificial viscosity, deviatoric and artificial
// stress (3 components each). Their work is booked half with the velocity
// before the motion update and half with the velocity after it.
std::vector<double> pair_force;

// Runs fn(e) for the particles of every block, the blocks of one colour at
// once when `pairs` (the loop writes both partners of a pair), all blocks
// at once otherwise. Called inside the update's region (or outside any).
template <class Fn>
inline void for_each_block_particle(const SphGrid& g, const SphBlocks& b, bool pairs, Fn&& fn) {
  if (pairs) {
    for (int colour = 0; colour < 4; ++colour) {
      const std::int32_t first = colour_start[colour], last = colour_start[colour + 1];
      QUENTAR_PRAGMA(omp for schedule(dynamic, 1))
      for (std::int32_t at = first; at < last; ++at)
        for_each_in_block(g, b, coloured_blocks[at], fn);
    }
  } else {
    QUENTAR_PRAGMA(omp for schedule(dynamic, 1))
    for (std::int32_t block = 0; block < b.count(); ++block) for_each_in_block(g, b, block, fn);
  }
}

// Copies the particle data of the step the pair loops read into the
// sorted order.
void refresh_particles(const SphView& p, std::int32_t listed) {
  SortedParticles& s = sorted;
  QUENTAR_PRAGMA(omp for schedule(static))
  for (std::int32_t e = 0; e < listed; ++e) {
    const std::int32_t k = s.k[e], i = p.offset + k;
    const float* x = p.x(i);
    const float* v = p.v(i);
    for (int a = 0; a < 3; ++a) s.x[3 * std::int64_t{e} + a] = x[a], s.v[3 * std::int64_t{e} + a] = v[a];
    s.mass[e] = p.mass[i - 1];
    s.h[e] = static_cast<float>(p.h(k));
    s.c[e] = static_cast<float>(p.c(k));
  }
}

// The cubic-spline kernel of one support radius h and its derivative:
// q = r / h in single precision, the polynomial in double precision rounded
// to single. The powers of h are formed once per radius, so a pair costs no
// division.
struct Kernel {
  float h = 0.0f, half = 0.0f, inv = 0.0f;
  double inner = 0.0, outer = 0.0, slope1 = 0.0, slope2 = 0.0, slope_outer = 0.0;
  explicit Kernel(float support) : h(support), half(support / 2.0f) {
    if (!(support > 0.0f)) return;
    inv = 1.0f / support;
    const double hd = support, h3 = hd * hd * hd;
    inner = kEightOverPi / h3;
    outer = kSixteenOverPi / h3;
    slope1 = kNinetySixOverPi / (h3 * hd * hd);
    slope2 = 1.5 * kNinetySixOverPi / (h3 * h3);
    slope_outer = kFortyEightOverPi / (h3 * hd);
  }
  double value(float r) const {
    const double q = r * inv;
    if (r < half) return static_cast<float>(inner * (1.0 - 6.0 * q * q + 6.0 * q * q * q));
    if (r < h) return static_cast<float>(outer * (1.0 - q) * (1.0 - q) * (1.0 - q));
    return 0.0;
  }
  // value(r) without a branch (both pieces formed, one taken), for loops
  // over a whole neighbour list in vector lanes.
  double value_select(float r) const {
    const double q = r * inv;
    const double in = static_cast<float>(inner * (1.0 - 6.0 * q * q + 6.0 * q * q * q));
    const double out = static_cast<float>(outer * (1.0 - q) * (1.0 - q) * (1.0 - q));
    return r < half ? in : r < h ? out : 0.0;
  }
  // derivative(r) without a branch, for loops in vector lanes.
  double derivative_select(float r) const {
    const double rd = r;
    const double q = r * inv;
    const double in = static_cast<float>(-(slope1 * rd - slope2 * rd * rd));
    const double out = static_cast<float>(-slope_outer * (1.0 - q) * (1.0 - q));
    return r < half ? in : r < h ? out : 0.0;
  }
  double derivative(float r) const {
    const double rd = r;
    if (r < half) return static_cast<float>(-(slope1 * rd - slope2 * rd * rd));
    if (r < h) {
      const double q = r * inv;
      return static_cast<float>(-slope_outer * (1.0 - q) * (1.0 - q));
    }
    return 0.0;
  }
};

// The least-squares moments of one neighbour with weight w:
// A = w d d^T (xx yy zz xy yz zx), then B = w dv d^T (entry 6 + a + 3 b),
// the last entry 0, as four lanes of four. The same for both partners of a
// pair: d and dv change sign together.
using Lanes = double __attribute__((vector_size(32)));
struct Moments {
  Lanes m[kMoments / 4];
};

using Floats8 = float __attribute__((vector_size(32)));
inline Moments neighbour_moments(double w, const double* d, const double* dv) {
  const double wd[3] = {w * d[0], w * d[1], w * d[2]};
  Moments n;
  n.m[0] = Lanes{wd[0], wd[1], wd[2], wd[0]} * Lanes{d[0], d[1], d[2], d[1]};
  n.m[1] = Lanes{wd[1], wd[0], dv[0], dv[1]} * Lanes{d[2], d[2], wd[0], wd[0]};
  n.m[2] = Lanes{dv[2], dv[0], dv[1], dv[2]} * Lanes{wd[0], wd[1], wd[1], wd[1]};
  n.m[3] = Lanes{dv[0], dv[1], dv[2], 0.0} * Lanes{wd[2], wd[2], wd[2], 0.0};
  return n;
}

inline void add_moments(Moments& sum, const Moments& n) {
  for (int c = 0; c < kMoments / 4; ++c) sum.m[c] += n.m[c];
}

// The same into a particle's row of kMoments doubles.
inline void add_moments(double* row, const Moments& n) {
  for (int c = 0; c < kMoments / 4; ++c) {
    Lanes x;
    __builtin_memcpy(&x, row + 4 * c, sizeof x);
    x += n.m[c];
    __builtin_memcpy(row + 4 * c, &x, sizeof x);
  }
}

// Per-thread scratch of n doubles for one neighbour list.
double* pair_scratch(std::int32_t n) {
  thread_local std::vector<double> scratch;
  const std::size_t need = static_cast<std::size_t>(std::max(n, 1));
  if (scratch.size() < need) scratch.resize(std::max(need, 2 * scratch.size()));
  return scratch.data();
}

// Per-thread per-pair terms of one neighbour list (see sph_pair_sums).
struct PairTerms {
  std::vector<double> store;
  std::vector<float> single;
  std::vector<std::int32_t> flags;
  double *d[3], *dv[3], *w, *dens_i, *dens_j, *old_i, *old_j;
  float *sd[3], *sp[3];
  std::vector<std::int64_t> wide;
  std::int64_t* inside;  // as wide as the double terms: one vector loop
  std::int32_t *shifted, *inner;
};
PairTerms& pair_terms(std::int32_t n) {
  thread_local PairTerms t;
  const std::size_t need = static_cast<std::size_t>(std::max(n, 1));
  if (t.flags.size() < 2 * need) {
    const std::size_t m = std::max(need, t.flags.size());
    t.store.resize(11 * m), t.single.resize(6 * m), t.flags.resize(2 * m), t.wide.resize(m);
    double* x = t.store.data();
    for (int a = 0; a < 3; ++a) t.d[a] = x + a * m, t.dv[a] = x + (3 + a) * m;
    t.w = x + 6 * m, t.dens_i = x + 7 * m, t.dens_j = x + 8 * m, t.old_i = x + 9 * m, t.old_j = x + 10 * m;
    for (int a = 0; a < 3; ++a) t.sd[a] = t.single.data() + a * m, t.sp[a] = t.single.data() + (3 + a) * m;
    t.inside = t.wide.data(), t.shifted = t.flags.data(), t.inner = t.flags.data() + m;
  }
  return t;
}

// The pairs of listed particle e in the first pair pass (see sph_pair_sums).
[[gnu::flatten, QUENTAR_TARGET_CLONES]] void pair_sums_of(std::int32_t e, double dt) {
  SortedParticles& s = sorted;
  const double* X = s.x.data();
  const double* V = s.v.data();
  const double* mass = s.mass.data();
  const float* hs = s.h.data();
  const std::uint8_t* fluid = s.fluid.data();
  const std::int32_t* group = s.group.data();
  double* dens_sum = s.dens_sum.data();
  double* old_sum = s.old_sum.data();
  double* moments = s.moments.data();
  std::int32_t* moment_count = s.moment_count.data();
  float* shift_d = s.shift_dp.data();
  float* shift_p = shift_d + 4;
  std::int32_t* shift_count = s.shift_count.data();
    const float h = hs[e];
    const Kernel W(h);
    const double h2 = double{h} * h;
    const double xi[3] = {X[3 * std::int64_t{e}], X[3 * std::int64_t{e} + 1], X[3 * std::int64_t{e} + 2]};
    const double vi[3] = {V[3 * std::int64_t{e}], V[3 * std::int64_t{e} + 1], V[3 * std::int64_t{e} + 2]};
    const double mi = mass[e];
    const bool fluid_i = fluid[e] != 0, shifts_i = s.shifts[e] != 0;
    const int grp = group[e];
    // The sums of i are kept here while its pairs write its partners.
    double di = 0.0, oi = 0.0;
    Moments Mi{};
    std::int32_t ni = 0, si = 0;
    float Di[3] = {0.0f, 0.0f, 0.0f}, Pi[3] = {0.0f, 0.0f, 0.0f};
    const std::int32_t* list = s.list_at[e];
    float* dist = s.dist_at[e];
    const std::int32_t end = s.list_count[e];
    // Partners of i's own smoothing length (the rule) share its kernel.
    bool same_h = true;
    for (std::int32_t n = 0; n < end; ++n) same_h &= hs[list[n]] == h;
    if (same_h) {
      // First over the whole list, in vector lanes, every per-pair term:
      // the pair's distance of the step (for this pass and the later ones),
      // the offsets, the density terms of both partners (0 beyond h) and
      // the shifting terms (0 for pairs that do not shift). The sums then
      // take them in list order, as the pair-by-pair loop below does; a
      // term of 0 changes no sum (every sum starts from +0 or a positive
      // value, so none is ever -0).
      PairTerms& t = pair_terms(end);
      double* __restrict td0 = t.d[0];
      double* __restrict td1 = t.d[1];
      double* __restrict td2 = t.d[2];
      double* __restrict tv0 = t.dv[0];
      double* __restrict tv1 = t.dv[1];
      double* __restrict tv2 = t.dv[2];
      double* __restrict tw = t.w;
      double* __restrict dens_i = t.dens_i;
      double* __restrict dens_j = t.dens_j;
      double* __restrict old_i = t.old_i;
      double* __restrict old_j = t.old_j;
      std::int64_t* __restrict tin = t.inside;
      std::int32_t inner = 0;
      QUENTAR_PRAGMA(omp simd)
      for (std::int32_t n = 0; n < end; ++n) {
        const std::int32_t f = list[n];
        const std::int64_t f3 = 3 * std::int64_t{f};
        const double d0 = xi[0] - X[f3], d1 = xi[1] - X[f3 + 1], d2 = xi[2] - X[f3 + 2];
        const double v0 = vi[0] - V[f3], v1 = vi[1] - V[f3 + 1], v2 = vi[2] - V[f3 + 2];
        const double r2 = d0 * d0 + d1 * d1 + d2 * d2;
        const float r = static_cast<float>(std::sqrt(r2));
        dist[n] = r;
        const double w = r2 < h2 ? W.value_select(r) : 0.0;
        const double b0 = d0 - v0 * dt, b1 = d1 - v1 * dt, b2 = d2 - v2 * dt;
        const double r2old = b0 * b0 + b1 * b1 + b2 * b2;
        // The kernel value at the pair's distance of the last step.
        const double wo = r2old < h2 ? W.value_select(static_cast<float>(std::sqrt(r2old))) : 0.0;
        const double mj = mass[f];
        td0[n] = d0, td1[n] = d1, td2[n] = d2;
        tv0[n] = v0, tv1[n] = v1, tv2[n] = v2;
        tw[n] = w;
        dens_i[n] = mj * w, dens_j[n] = mi * w;
        old_i[n] = mj * wo, old_j[n] = mi * wo;
        tin[n] = r2 < h2;
      }
      if (shifts_i) {
        // The single-precision offset (the difference of two singles is
        // exact in double) and the push of a close neighbour, (h/2 - r) d / r,
        // for the neighbours of i's group within h.
        const float half_h = 0.5f * h;
        float* __restrict sd0 = t.sd[0];
        float* __restrict sd1 = t.sd[1];
        float* __restrict sd2 = t.sd[2];
        float* __restrict sp0 = t.sp[0];
        float* __restrict sp1 = t.sp[1];
        float* __restrict sp2 = t.sp[2];
        std::int32_t* __restrict shifted = t.shifted;
        QUENTAR_PRAGMA(omp simd)
        for (std::int32_t n = 0; n < end; ++n) {
          const float r = dist[n];
          const bool sh = (group[list[n]] == grp) & (r > 0.0f) & (r < h);
          const bool push = sh & (r < half_h);
          const float ds0 = static_cast<float>(td0[n]), ds1 = static_cast<float>(td1[n]), ds2 = static_cast<float>(td2[n]);
          sd0[n] = sh ? ds0 : 0.0f, sd1[n] = sh ? ds1 : 0.0f, sd2[n] = sh ? ds2 : 0.0f;
          sp0[n] = push ? (half_h - r) * ds0 / r : 0.0f;
          sp1[n] = push ? (half_h - r) * ds1 / r : 0.0f;
          sp2[n] = push ? (half_h - r) * ds2 / r : 0.0f;
          shifted[n] = sh;
        }
      }
      // The pairs within h, in list order.
      for (std::int32_t n = 0; n < end; ++n) {
        t.inner[inner] = n;
        inner += static_cast<std::int32_t>(t.inside[n]);
      }
      for (std::int32_t n = 0; n < end; ++n) {
        const std::int32_t f = list[n];
        di += t.dens_i[n];
        dens_sum[f] += t.dens_j[n];
        oi += t.old_i[n];
        old_sum[f] += t.old_j[n];
      }
      for (std::int32_t k = 0; k < inner; ++k) {
        const std::int32_t n = t.inner[k], f = list[n];
        const bool fluid_j = fluid[f] != 0;
        if (!fluid_i && !fluid_j) continue;
        const double d[3] = {t.d[0][n], t.d[1][n], t.d[2][n]};
        const double dv[3] = {t.dv[0][n], t.dv[1][n], t.dv[2][n]};
        const double w = t.w[n];
        const Moments m = neighbour_moments(w * w, d, dv);
        if (fluid_i) add_moments(Mi, m), ++ni;
        if (fluid_j) add_moments(moments + kMoments * std::int64_t{f}, m), ++moment_count[f];
      }
      if (shifts_i) {
        // D and P of i in lanes 0-2 and 4-6.
        Floats8 Ti = {};
        for (std::int32_t n = 0; n < end; ++n) {
          const std::int32_t f = list[n];
          si += t.shifted[n];
          shift_count[f] += t.shifted[n];
          const Floats8 T = {t.sd[0][n], t.sd[1][n], t.sd[2][n], 0.0f, t.sp[0][n], t.sp[1][n], t.sp[2][n], 0.0f};
          Ti += T;
          Floats8 Tj;
          __builtin_memcpy(&Tj, shift_d + 8 * std::int64_t{f}, sizeof Tj);
          Tj -= T;
          __builtin_memcpy(shift_d + 8 * std::int64_t{f}, &Tj, sizeof Tj);
        }
        for (int a = 0; a < 3; ++a) Di[a] = Ti[a], Pi[a] = Ti[4 + a];
      }
    } else {
      // First over the whole list, in vector lanes: the pair's distance of the
      // step (for this pass and the later ones) and its kernel value (0
      // beyond h).
      double* ws = pair_scratch(end);
      QUENTAR_PRAGMA(omp simd)
      for (std::int32_t n = 0; n < end; ++n) {
        const std::int64_t f3 = 3 * std::int64_t{list[n]};
        const double d0 = xi[0] - X[f3], d1 = xi[1] - X[f3 + 1], d2 = xi[2] - X[f3 + 2];
        const double r2 = d0 * d0 + d1 * d1 + d2 * d2;
        const float r = static_cast<float>(std::sqrt(r2));
        dist[n] = r;
        ws[n] = r2 < h2 ? W.value_select(r) : 0.0;
      }
      for (std::int32_t n = 0; n < end; ++n) {
        const std::int32_t f = list[n];
        const double* xj = X + 3 * std::int64_t{f};
        const double* vj = V + 3 * std::int64_t{f};
        const double d[3] = {double{xi[0]} - xj[0], double{xi[1]} - xj[1], double{xi[2]} - xj[2]};
        const double dv[3] = {double{vi[0]} - vj[0], double{vi[1]} - vj[1], double{vi[2]} - vj[2]};
        const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        const float r = dist[n];
        const double mj = mass[f];
        const bool inside = r2 < h2;
        const double w = ws[n];
        if (inside) {
          di += mj * w;
          dens_sum[f] += mi * w;
        }
        const double bo[3] = {d[0] - dv[0] * dt, d[1] - dv[1] * dt, d[2] - dv[2] * dt};
        const double r2old = bo[0] * bo[0] + bo[1] * bo[1] + bo[2] * bo[2];
        if (r2old < h2) {
          // At rest the old distance is the distance: the same kernel value.
          const double wo = r2old == r2 ? w : W.value(static_cast<float>(std::sqrt(r2old)));
          oi += mj * wo;
          old_sum[f] += mi * wo;
        }
        const float hj = hs[f];
        const bool fluid_j = fluid[f] != 0;
        if (hj == h) {
          // Equal smoothing lengths (the rule): one weight, one set of
          // moments for both partners.
          if (inside && (fluid_i || fluid_j)) {
            const Moments m = neighbour_moments(w * w, d, dv);
            if (fluid_i) add_moments(Mi, m), ++ni;
            if (fluid_j) add_moments(moments + kMoments * std::int64_t{f}, m), ++moment_count[f];
          }
        } else {
          if (fluid_i && inside) add_moments(Mi, neighbour_moments(w * w, d, dv)), ++ni;
          if (fluid_j && r2 < double{hj} * hj) {
            const double wj = Kernel(hj).value(r);
            add_moments(moments + kMoments * std::int64_t{f}, neighbour_moments(wj * wj, d, dv));
            ++moment_count[f];
          }
        }
        if (shifts_i && group[f] == grp && r > 0.0f) {
          // The single-precision offset (the difference of two singles is
          // exact in double).
          const float ds[3] = {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2])};
          // The push of a close neighbour, (h/2 - r) d / r, for i's and for
          // j's smoothing length (the same with equal lengths).
          float push_i[3] = {0.0f, 0.0f, 0.0f}, push_j[3] = {0.0f, 0.0f, 0.0f};
          if (r < 0.5f * h)
            for (int a = 0; a < 3; ++a) push_i[a] = (0.5f * h - r) * ds[a] / r;
          if (hj == h) {
            for (int a = 0; a < 3; ++a) push_j[a] = push_i[a];
          } else if (r < 0.5f * hj) {
            for (int a = 0; a < 3; ++a) push_j[a] = (0.5f * hj - r) * ds[a] / r;
          }
          if (r < h) {
            ++si;
            for (int a = 0; a < 3; ++a) Di[a] += ds[a], Pi[a] += push_i[a];
          }
          if (r < hj) {
            float* Dj = shift_d + 8 * std::int64_t{f};
            float* Pj = shift_p + 8 * std::int64_t{f};
            ++shift_count[f];
            for (int a = 0; a < 3; ++a) Dj[a] -= ds[a], Pj[a] -= push_j[a];
          }
        }
      }
    }
    dens_sum[e] += di;
    old_sum[e] += oi;
    moment_count[e] += ni;
    add_moments(moments + kMoments * std::int64_t{e}, Mi);
    shift_count[e] += si;
    for (int c = 0; c < 3; ++c) shift_d[8 * std::int64_t{e} + c] += Di[c], shift_p[8 * std::int64_t{e} + c] += Pi[c];
}

// Per-thread per-pair forces of one neighbour list (see momentum_of):
// pressure and viscous force, 3 components each.
struct MomentumTerms {
  std::vector<double> store;
  std::size_t size = 0;
  double* f[6];
};
MomentumTerms& momentum_terms(std::int32_t n) {
  thread_local MomentumTerms t;
  const std::size_t need = static_cast<std::size_t>(std::max(n, 1));
  if (t.size < need) {
    t.size = std::max(need, 2 * t.size);
    t.store.resize(6 * t.size);
    for (int c = 0; c < 6; ++c) t.f[c] = t.store.data() + c * t.size;
  }
  return t;
}

// One pass over the pairs, each once from its larger-numbered particle into
// both partners, for every sum that needs only the positions and
// velocities at the start of the update:
// - the density by kernel summation and the same sum with the pair's
//   distance one step back (the relative volume change of the step), both
//   with the kernel of the larger-numbered particle;
// - the least-squares moments of the fluid velocity gradient, each partner
//   with its own kernel (squared) within its own smoothing length;
// - the shifting sums over neighbours of the same group closer than the
//   particle's own smoothing length.
void sph_pair_sums(const SphGrid& g, const SphBlocks& b, std::int32_t listed, double dt) {
  SortedParticles& s = sorted;
  QUENTAR_PRAGMA(omp for schedule(static))
  for (std::int32_t e = 0; e < listed; ++e) {
    const double h = s.h[e];
    const float self = h > 0.0 ? static_cast<float>(s.mass[e] * kEightOverPi / (h * h * h)) : 0.0f;
    s.dens_sum[e] = self;
    s.old_sum[e] = self;
    // The particle itself is a neighbour of the fluid gradient (d = 0).
    s.moment_count[e] = h > 0.0 ? 1 : 0;
    for (int c = 0; c < kMoments; ++c) s.moments[kMoments * std::int64_t{e} + c] = 0.0;
    s.shift_count[e] = 0;
    for (int c = 0; c < 8; ++c) s.shift_dp[8 * std::int64_t{e} + c] = 0.0f;
  }
  for_each_block_particle(g, b, true, [&](std::int32_t e) { pair_sums_of(e, dt); });
}

// The per-particle results of the pair sums: density and relative volume
// change (old density over new density minus one), the fluid velocity gradient B A^-1 (zero with four neighbours or fewer,
// or when A is singular or too flat), and the shift of the step: the push
// away from close neighbours, without its component along the mean offset
// near a free surface, none at one.
void sph_pair_results(const SphView& p, std::int32_t listed) {
  SortedParticles& s = sorted;
  QUENTAR_PRAGMA(omp for schedule(static))
  for (std::int32_t e = 0; e < listed; ++e) {
    const std::int32_t k = s.k[e];
    const float rho = static_cast<float>(s.dens_sum[e]);
    s.dens[e] = rho;
    p.dens[k - 1] = rho;
    p.depsv[k - 1] = rho > 0.0f ? static_cast<float>(double{static_cast<float>(s.old_sum[e])} / rho - 1.0) : 0.0f;
    float* L = s.vgrad.data() + 9 * std::int64_t{e};
    for (int c = 0; c < 9; ++c) L[c] = 0.0f;
    if (s.fluid[e] != 0 && s.moment_count[e] > 4) {
      const double* a = s.moments.data() + kMoments * std::int64_t{e};
      const double* B = a + 6;
      const double A[9] = {a[0], a[3], a[5], a[3], a[1], a[4], a[5], a[4], a[2]};
      double Ainv[9], det = 0.0;
      inv_3x3(A, Ainv, det);
      if (det > 0.0 && std::cbrt(det) > 0.01 * (A[0] + A[4] + A[8]))
        for (int bb = 0; bb < 3; ++bb)
          for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (int m = 0; m < 3; ++m) sum += B[c + 3 * m] * Ainv[m + 3 * bb];
            L[c + 3 * bb] = static_cast<float>(sum);
          }
    }
    float* shift = s.shift.data() + 3 * std::int64_t{e};
    for (int c = 0; c < 3; ++c) shift[c] = 0.0f;
    if (s.shifts[e] != 0) {
      const float* D = s.shift_dp.data() + 8 * std::int64_t{e};
      const float* P = D + 4;
      const float inv = 1.0f / static_cast<float>(std::max(1, s.shift_count[e]));
      const float mean[3] = {D[0] * inv, D[1] * inv, D[2] * inv};
      const float m2 = mean[0] * mean[0] + mean[1] * mean[1] + mean[2] * mean[2];
      const float z = std::sqrt(m2) / s.h[e];
      if (z < 0.25f) {
        for (int c = 0; c < 3; ++c) shift[c] = 0.1f * P[c];
      } else if (z < 0.3f) {
        const float along = (mean[0] * P[0] + mean[1] * P[1] + mean[2] * P[2]) / m2;
        for (int c = 0; c < 3; ++c) shift[c] = 0.1f * (P[c] - along * mean[c]);
      }
    }
  }
}

// The SPH velocity gradient of the particles of non-fluid groups, once the
// densities are known: each pair once, into both partners, each with its
// own kernel within its own smoothing length; accumulated in single
// precision.
void sph_solid_gradient(const SphGrid& g, const SphBlocks& b) {
  SortedParticles& s = sorted;
  for_each_block_particle(g, b, true, [&](std::int32_t e) {
    const float h = s.h[e];
    const Kernel W(h);
    const double h2 = double{h} * h;
    const double* xi = s.x.data() + 3 * std::int64_t{e};
    const double* vi = s.v.data() + 3 * std::int64_t{e};
    const bool solid_i = s.group[e] != 0 && s.fluid[e] == 0;
    const double mi = s.mass[e], rhoi = s.dens[e];
    float* Li = s.vgrad.data() + 9 * std::int64_t{e};
    const std::int32_t* list = s.list_at[e];
    const float* dist = s.dist_at[e];
    for (std::int32_t n = 0, end = s.list_count[e]; n < end; ++n) {
      const std::int32_t f = list[n];
      const float r = dist[n];
      const bool solid_j = s.group[f] != 0 && s.fluid[f] == 0;
      if (!solid_i && !solid_j) continue;
      const double* xj = s.x.data() + 3 * std::int64_t{f};
      const double* vj = s.v.data() + 3 * std::int64_t{f};
      const double d[3] = {double{xi[0]} - xj[0], double{xi[1]} - xj[1], double{xi[2]} - xj[2]};
      const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      const double rr = std::max(double{r}, 1e-20);
      // (v_j - v_i)_a e_b with e = d / r, the same for both partners.
      const double dv[3] = {double{vj[0]} - vi[0], double{vj[1]} - vi[1], double{vj[2]} - vi[2]};
      const double eb[3] = {d[0] / rr, d[1] / rr, d[2] / rr};
      const double rhoj = s.dens[f];
      if (solid_i && r2 < h2 && rhoj > 0.0) {
        const double gi = W.derivative(r) * s.mass[f] / rhoj;
        for (int bb = 0; bb < 3; ++bb)
          for (int a = 0; a < 3; ++a) Li[a + 3 * bb] = static_cast<float>(Li[a + 3 * bb] + gi * dv[a] * eb[bb]);
      }
      const float hj = s.h[f];
      if (solid_j && r2 < double{hj} * hj && rhoi > 0.0) {
        const double gj = (hj == h ? W : Kernel(hj)).derivative(r) * mi / rhoi;
        float* Lj = s.vgrad.data() + 9 * std::int64_t{f};
        for (int bb = 0; bb < 3; ++bb)
          for (int a = 0; a < 3; ++a) Lj[a + 3 * bb] = static_cast<float>(Lj[a + 3 * bb] + gj * dv[a] * eb[bb]);
      }
    }
  });
}

// The velocity gradients of the update into the particles' arrays.
void sph_store_gradient(const SphView& p, std::int32_t listed) {
  const SortedParticles& s = sorted;
  QUENTAR_PRAGMA(omp for schedule(static))
  for (std::int32_t e = 0; e < listed; ++e) {
    if (s.group[e] == 0) continue;
    float* L = p.vgrad + 9 * std::int64_t{s.k[e] - 1};
    for (int c = 0; c < 9; ++c) L[c] = s.vgrad[9 * std::int64_t{e} + c];
  }
}

// Stress update of every active particle through its group's material.
void sph_stress_update(const SphView& p, double dt) {
  for (int grp = 1; grp <= p.groups; ++grp) {
    const int code = p.group(grp, 2);
    const double* M = pool_r + ip_mat_parm + std::int64_t{p.group(grp, 1) - 1} * 100;
    const std::int32_t first = std::max(1, p.group(grp, 3)), last = std::min(p.nsph, p.group(grp, 4));
    for (std::int32_t k = first; k <= last; ++k) {
      if (!p.in_play(p.offset + k)) continue;
      float* sf = p.stress + 6 * std::int64_t{k - 1};
      double s[6];
      for (int c = 0; c < 6; ++c) s[c] = sf[c];
      double pr = p.pres[k - 1];
      sph_particle_stress(code, s, pr, p.vgrad + 9 * std::int64_t{k - 1}, p.depsv[k - 1], p.hist + (k - 1), p.nsph,
                          M, dt);
      for (int c = 0; c < 6; ++c) sf[c] = static_cast<float>(s[c]);
      p.pres[k - 1] = static_cast<float>(pr);
    }
  }
}

// The tensile part of the total stress, negated: R = -sum max(l, 0) u u^T.
void sph_tensile_stress(const SphView& p) {
  for (std::int32_t k = 1; k <= p.nsph; ++k) {
    if (!p.in_play(p.offset + k)) continue;
    const float* sf = p.stress + 6 * std::int64_t{k - 1};
    const double pr = p.pres[k - 1];
    const double sig[6] = {sf[0] - pr, sf[1] - pr, sf[2] - pr, sf[3], sf[4], sf[5]};
    double lam[3], vec[9];
    eigval_3x3_symm(sig, lam);
    double R[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    if (lam[0] > 0.0 || lam[1] > 0.0 || lam[2] > 0.0) {
      eigvec_3x3_symm(sig, lam, vec);
      for (int m = 0; m < 3; ++m) {
        const double l = std::max(lam[m], 0.0);
        if (l == 0.0) continue;
        const double* u = vec + 3 * m;
        R[0] -= l * u[0] * u[0], R[1] -= l * u[1] * u[1], R[2] -= l * u[2] * u[2];
        R[3] -= l * u[0] * u[1], R[4] -= l * u[1] * u[2], R[5] -= l * u[2] * u[0];
      }
    }
    float* a = p.astress + 6 * std::int64_t{k - 1};
    for (int c = 0; c < 6; ++c) a[c] = static_cast<float>(R[c]);
  }
}

// The elastic energy sums of the step, in particle order.
void sph_elastic_energies(const SphView& p, SphParticleEnergies& en) {
  for (int grp = 1; grp <= p.groups; ++grp) {
    const int code = p.group(grp, 2);
    const double* M = pool_r + ip_mat_parm + std::int64_t{p.group(grp, 1) - 1} * 100;
    const double rho0 = M[0], G = M[42], K = M[43];
    const std::int32_t first = std::max(1, p.group(grp, 3)), last = std::min(p.nsph, p.group(grp, 4));
    for (std::int32_t k = first; k <= last; ++k) {
      const std::int32_t i = p.offset + k;
      if (!p.in_play(i) || p.dens[k - 1] == 0.0f) continue;
      const double mi = p.mass[i - 1];
      const double V = rho0 > 0.0 ? mi / rho0 : 0.0;
      const double pi = p.pres[k - 1];
      const float* si = p.stress + 6 * std::int64_t{k - 1};
      if (K > 0.0) en.e_vol += V * pi * pi / (2.0 * K);
      if (code != 8 && G > 0.0) {
        const double s6[6] = {si[0], si[1], si[2], si[3], si[4], si[5]};
        const double q = von_mises_deviator(s6);
        en.e_shear += V * q * q / (2.0 * G);
      }
    }
  }
}

// The pair forces of listed particle e (see sph_momentum).
[[gnu::flatten, QUENTAR_TARGET_CLONES]] void momentum_of(const SphView& p, double ratio, double visc, std::int32_t e) {
  SortedParticles& s = sorted;
    const int grp = s.group[e];
    if (grp == 0 || s.dens[e] == 0.0f) return;
    const double G = pool_r[ip_mat_parm + std::int64_t{p.group(grp, 1) - 1} * 100 + 42];
    const double mi = s.mass[e];
    const float* si = s.stress.data() + 6 * std::int64_t{e};
    const double* xi = s.x.data() + 3 * std::int64_t{e};
    const double* vi = s.v.data() + 3 * std::int64_t{e};
    const double* Hi = s.half_grad.data() + 9 * std::int64_t{e};
    const float* Ri = s.astress.data() + 6 * std::int64_t{e};
    const double rhoi = s.dens[e], hi = s.h[e], ci = s.c[e];
    const double pi_rho2 = s.pres_rho2[e];
    const Kernel Wi(static_cast<float>(hi));
    const double Wd_i = Wi.value(static_cast<float>(hi / ratio));
    // Parts of the force on i: pressure, viscosity, stress.
    double fi[9] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    const std::int32_t* list = s.list_at[e];
    const float* dist = s.dist_at[e];
    const std::int32_t count = s.list_count[e];
    bool same_h = G == 0.0;
    for (std::int32_t n = 0; n < count && same_h; ++n) same_h = s.h[list[n]] == s.h[e];
    if (same_h) {
      // A fluid particle whose partners share its smoothing length (the
      // rule): first every pair's pressure and viscous force in vector
      // lanes (0 for a pair beyond h or with a partner of no density, and
      // for a viscous force of a pair at rest or moving apart), then the
      // sums in list order, as the pair-by-pair loop below forms them.
      MomentumTerms& t = momentum_terms(count);
      double* __restrict fp0 = t.f[0];
      double* __restrict fp1 = t.f[1];
      double* __restrict fp2 = t.f[2];
      double* __restrict fv0 = t.f[3];
      double* __restrict fv1 = t.f[4];
      double* __restrict fv2 = t.f[5];
      const double* X = s.x.data();
      const double* V = s.v.data();
      const double* H = s.half_grad.data();
      const float* dens = s.dens.data();
      const float* cs = s.c.data();
      const double* mass = s.mass.data();
      const double* pres_rho2 = s.pres_rho2.data();
      // 0.5 (h_i + h_j) is h_i itself.
      const double hb2 = hi * hi;
      QUENTAR_PRAGMA(omp simd)
      for (std::int32_t n = 0; n < count; ++n) {
        const std::int32_t f = list[n];
        const std::int64_t f3 = 3 * std::int64_t{f}, f9 = 9 * std::int64_t{f};
        const float r = dist[n];
        const double d[3] = {xi[0] - X[f3], xi[1] - X[f3 + 1], xi[2] - X[f3 + 2]};
        const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        const double rhoj = dens[f];
        // A pair within h with a partner of some density; the others give
        // zeros, selected, so that a term of theirs that is not finite (a
        // partner without density) never reaches the sums.
        const bool on = (r2 < hb2) & (rhoj > 0.0);
        const double Wp = Wi.derivative_select(r);
        const double inv_r = 1.0 / std::max(double{r}, 1e-20);
        const double e3[3] = {d[0] * inv_r, d[1] * inv_r, d[2] * inv_r};
        const double dv[3] = {vi[0] - V[f3], vi[1] - V[f3 + 1], vi[2] - V[f3 + 2]};
        const double U = dv[0] * e3[0] + dv[1] * e3[1] + dv[2] * e3[2];
        // The part of dv the mean velocity gradient of the pair explains.
        const double w[3] = {
            dv[0] - ((Hi[0] + H[f9]) * d[0] + (Hi[3] + H[f9 + 3]) * d[1] + (Hi[6] + H[f9 + 6]) * d[2]),
            dv[1] - ((Hi[1] + H[f9 + 1]) * d[0] + (Hi[4] + H[f9 + 4]) * d[1] + (Hi[7] + H[f9 + 7]) * d[2]),
            dv[2] - ((Hi[2] + H[f9 + 2]) * d[0] + (Hi[5] + H[f9 + 5]) * d[1] + (Hi[8] + H[f9 + 8]) * d[2])};
        const double uw = w[0] * e3[0] + w[1] * e3[1] + w[2] * e3[2];
        double u = std::abs(uw) > std::abs(U) ? U : uw;
        const double mm = mi * mass[f];
        const double cmin = std::min(ci, double{cs[f]});
        u = std::min(u, 0.0);
        const double Pp = -Wp * mm * (pi_rho2 + pres_rho2[f]);
        const double Pv = visc * u * (2.0 * cmin - 3.0 * u) / (rhoi + rhoj) * Wp * mm;
        fp0[n] = on ? Pp * e3[0] : 0.0, fp1[n] = on ? Pp * e3[1] : 0.0, fp2[n] = on ? Pp * e3[2] : 0.0;
        fv0[n] = on ? Pv * e3[0] : 0.0, fv1[n] = on ? Pv * e3[1] : 0.0, fv2[n] = on ? Pv * e3[2] : 0.0;
      }
      double* pair = s.pair.data();
      for (std::int32_t n = 0; n < count; ++n) {
        double* fj = pair + 9 * std::int64_t{list[n]};
        const double fp[3] = {fp0[n], fp1[n], fp2[n]}, fv[3] = {fv0[n], fv1[n], fv2[n]};
        for (int a = 0; a < 3; ++a) fi[a] += fp[a], fj[a] -= fp[a], fi[3 + a] += fv[a], fj[3 + a] -= fv[a];
      }
      double* own = pair + 9 * std::int64_t{e};
      for (int c = 0; c < 9; ++c) own[c] += fi[c];
      return;
    }
    for (std::int32_t n = 0, end = count; n < end; ++n) {
      const std::int32_t f = list[n];
      const float r = dist[n];
      const double hb = 0.5 * (hi + s.h[f]);
      const double* xj = s.x.data() + 3 * std::int64_t{f};
      const double d[3] = {double{xi[0]} - xj[0], double{xi[1]} - xj[1], double{xi[2]} - xj[2]};
      const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      if (!(r2 < hb * hb)) continue;
      const double rhoj = s.dens[f];
      if (!(rhoj > 0.0)) continue;
      const float hf = static_cast<float>(hb);
      // Pairs of equal smoothing lengths (the rule) share i's kernel.
      const bool own_h = hf == Wi.h;
      const double Wp = own_h ? Wi.derivative(r) : Kernel(hf).derivative(r);
      const double inv_r = 1.0 / std::max(double{r}, 1e-20);
      const double e3[3] = {d[0] * inv_r, d[1] * inv_r, d[2] * inv_r};
      const double* vj = s.v.data() + 3 * std::int64_t{f};
      const double dv[3] = {double{vi[0]} - vj[0], double{vi[1]} - vj[1], double{vi[2]} - vj[2]};
      const double U = dv[0] * e3[0] + dv[1] * e3[1] + dv[2] * e3[2];
      double u = U;
      if (G == 0.0) {
        // The part of dv the mean velocity gradient of the pair explains.
        const double* Hj = s.half_grad.data() + 9 * std::int64_t{f};
        double w[3];
        for (int a = 0; a < 3; ++a)
          w[a] = dv[a] - ((Hi[a] + Hj[a]) * d[0] + (Hi[a + 3] + Hj[a + 3]) * d[1] + (Hi[a + 6] + Hj[a + 6]) * d[2]);
        const double uw = w[0] * e3[0] + w[1] * e3[1] + w[2] * e3[2];
        u = std::abs(uw) > std::abs(U) ? U : uw;
      }
      const double mm = mi * s.mass[f];
      const double cmin = std::min(ci, double{s.c[f]});
      // The artificial viscosity acts on approaching pairs only: on pairs
      // moving apart it would push them apart faster and create energy.
      u = std::min(u, 0.0);
      const double Pp = -Wp * mm * (pi_rho2 + s.pres_rho2[f]);
      double* fj = s.pair.data() + 9 * std::int64_t{f};
      for (int a = 0; a < 3; ++a) {
        const double fp = Pp * e3[a];
        fi[a] += fp, fj[a] -= fp;
      }
      // A pair at rest or moving apart has no viscous force (adding its
      // zero would change no sum).
      if (u != 0.0) {
        const double Pi = visc * u * (2.0 * cmin - 3.0 * u) / (rhoi + rhoj) * Wp * mm;
        for (int a = 0; a < 3; ++a) {
          const double fv = Pi * e3[a];
          fi[3 + a] += fv, fj[3 + a] -= fv;
        }
      }
      if (G != 0.0) {
        const double W = own_h ? Wi.value(r) : Kernel(hf).value(r);
        const double Wd = own_h ? Wd_i : Kernel(hf).value(static_cast<float>(hb / ratio));
        const double x = Wd > 0.0 ? W / Wd : 0.0;
        const double phi = std::min(1.0, visc * (x * x) * (x * x));
        const float* sj = s.stress.data() + 6 * std::int64_t{f};
        const float* Rj = s.astress.data() + 6 * std::int64_t{f};
        double S[6];
        for (int c = 0; c < 6; ++c) S[c] = 0.5 * ((double{si[c]} + sj[c]) + phi * (double{Ri[c]} + Rj[c]));
        const double scale = mm * (1.0 / (rhoi * rhoi) + 1.0 / (rhoj * rhoj)) * Wp;
        const double fs[3] = {scale * (S[0] * e3[0] + S[3] * e3[1] + S[5] * e3[2]),
                              scale * (S[3] * e3[0] + S[1] * e3[1] + S[4] * e3[2]),
                              scale * (S[5] * e3[0] + S[4] * e3[1] + S[2] * e3[2])};
        for (int a = 0; a < 3; ++a) fi[6 + a] += fs[a], fj[6 + a] -= fs[a];
      }
    }
    double* own = s.pair.data() + 9 * std::int64_t{e};
    for (int c = 0; c < 9; ++c) own[c] += fi[c];
}

// Pairwise pressure, viscosity and stress forces: each pair once, from its
// larger-numbered particle, onto both partners. The three parts are summed
// per particle and kept in pair_force; their sum is added to the
// particles' forces.
void sph_momentum(const SphView& p, const SphGrid& g, const SphBlocks& b, std::int32_t listed) {
  const double ratio = particle_run_state.smoothing_ratio > 0.0 ? particle_run_state.smoothing_ratio : 2.5;
  const double visc = 0.1f;
  SortedParticles& s = sorted;
  QUENTAR_PRAGMA(omp for schedule(static))
  for (std::int32_t e = 0; e < listed; ++e) {
    const std::int32_t k = s.k[e];
    s.pres[e] = p.pres[k - 1];
    s.pres_rho2[e] = s.dens[e] != 0.0f ? s.pres[e] / (double{s.dens[e]} * s.dens[e]) : 0.0;
    for (int c = 0; c < 6; ++c) {
      s.stress[6 * std::int64_t{e} + c] = p.stress[6 * std::int64_t{k - 1} + c];
      s.astress[6 * std::int64_t{e} + c] = p.astress[6 * std::int64_t{k - 1} + c];
    }
    for (int c = 0; c < 9; ++c) s.half_grad[9 * std::int64_t{e} + c] = 0.5 * double{s.vgrad[9 * std::int64_t{e} + c]};
    for (int c = 0; c < 9; ++c) s.pair[9 * std::int64_t{e} + c] = 0.0;
  }
  for_each_block_particle(g, b, true, [&](std::int32_t e) { momentum_of(p, ratio, visc, e); });
  QUENTAR_PRAGMA(omp for schedule(static))
  for (std::int32_t e = 0; e < listed; ++e) {
    const std::int32_t k = s.k[e];
    const double* parts = s.pair.data() + 9 * std::int64_t{e};
    float* f = p.force + 4 * std::int64_t{p.offset + k - 1};
    for (int a = 0; a < 3; ++a) f[a] = static_cast<float>(f[a] + (parts[a] + parts[3 + a] + parts[6 + a]));
    for (int c = 0; c < 9; ++c) pair_force[9 * std::int64_t{k - 1} + c] = parts[c];
  }
}

// Moves the particles of groups that shift by the shift of the step (kept
// in its own buffer: the particles' friction springs share the pool array
// of contact displacements).
void sph_apply_shift(const SphView& p, std::int32_t listed) {
  const SortedParticles& s = sorted;
  QUENTAR_PRAGMA(omp for schedule(static))
  for (std::int32_t e = 0; e < listed; ++e) {
    if (s.shifts[e] == 0) continue;
    const float* shift = s.shift.data() + 3 * std::int64_t{e};
    float* x = p.coord + 4 * std::int64_t{p.offset + s.k[e] - 1};
    for (int a = 0; a < 3; ++a) x[a] += shift[a];
  }
}

}  // namespace

void sph_pair_force_work(SphParticleEnergies& en, double dt_mid) {
  const SphView p;
  if (p.nsph <= 0 || pair_force.size() < 9 * static_cast<std::size_t>(p.nsph)) return;
  double work[3] = {0.0, 0.0, 0.0};
  for (std::int32_t k = 1; k <= p.nsph; ++k) {
    if (!p.in_play(p.offset + k)) continue;
    const float* v = p.v(p.offset + k);
    const double* f = pair_force.data() + 9 * std::int64_t{k - 1};
    for (int c = 0; c < 3; ++c) work[c] += f[3 * c] * v[0] + f[3 * c + 1] * v[1] + f[3 * c + 2] * v[2];
  }
  en.e_pres -= 0.5 * dt_mid * work[0];
  en.e_visc -= 0.5 * dt_mid * work[1];
  en.e_astress -= 0.5 * dt_mid * work[2];
}

double sph_kernel(double r, double h) { return Kernel(static_cast<float>(h)).value(static_cast<float>(r)); }
double sph_kernel_derivative(double r, double h) {
  return Kernel(static_cast<float>(h)).derivative(static_cast<float>(r));
}

void sph_particle_update(SphParticleEnergies& energies) {
  const SphView p;
  if (p.nsph <= 0) return;
  prepare_lists(p);
  const SphGrid& g = lists.grid;
  const SphBlocks& b = lists.blocks;
  const std::int32_t listed = lists.listed;
  const double dt = run_clock.dt;
  const bool team = listed >= kSphTeamParticles;
  QUENTAR_STAGE_REGION(team)
  {
    refresh_particles(p, listed);
    sph_pair_sums(g, b, listed, dt);
    sph_pair_results(p, listed);
    if (sorted.solid) sph_solid_gradient(g, b);
    sph_store_gradient(p, listed);
  }
  sph_stress_update(p, dt);
  sph_tensile_stress(p);
  sph_elastic_energies(p, energies);
  pair_force.assign(9 * static_cast<std::size_t>(p.nsph), 0.0);
  QUENTAR_STAGE_REGION(team)
  {
    sph_momentum(p, g, b, listed);
    sph_apply_shift(p, listed);
  }
  sph_pair_force_work(energies, (run_clock.dt_prev + dt) / 2.0);
}
