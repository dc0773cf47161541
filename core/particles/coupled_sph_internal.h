// Shared state of the SPH update of the SPH-coupled particles: the view of
// the particle arrays, the neighbour grid and its blocks, the sorted copies
// of the particle data and the neighbour lists kept over the updates. The
// lists are built in coupled_sph_lists.cpp; the per-update sums in
// coupled_sph.cpp read them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/particles/particle_domain.h"

namespace coupled_sph_detail {

// Least-squares moments of the fluid velocity gradient per particle (see
// neighbour_moments).
constexpr int kMoments = 16;

// The neighbour grid of one update: counts, cell sizes, lower corner; cell
// c (0-based, x fastest) holds list[start[c] .. start[c + 1] - 1] (0-based
// positions into `list`, global particle numbers). The particles closer
// than `radius` to a particle lie in the cells up to `reach` cells away
// from its own along each axis.
struct SphGrid {
  std::int32_t n[3] = {1, 1, 1};
  double d[3] = {0.0, 0.0, 0.0};
  double lo[3] = {0.0, 0.0, 0.0};
  double radius = 0.0;  // the search radius the cells were sized for
  std::int32_t reach = 1;
  // 1-based cell index along axis a of coordinate x, clamped into the grid.
  std::int32_t axis_cell(int a, double x) const {
    const double q = d[a] > 0.0 ? (x - lo[a]) / d[a] : 0.0;
    if (!(q > -1.0)) return 1;
    if (!(q < static_cast<double>(n[a]))) return n[a];
    return std::max(1, static_cast<std::int32_t>(q) + 1);
  }
  std::int64_t cell(std::int32_t ix, std::int32_t iy, std::int32_t iz) const {
    return (ix - 1) + std::int64_t{n[0]} * ((iy - 1) + std::int64_t{n[1]} * (iz - 1));
  }
};

// The grid of the neighbour lists, grown to the largest size seen (never
// model state: rebuilt from the pool's list reference whenever it differs
// from the one the lists were built from).
extern std::vector<std::int32_t> cell_start;
extern std::vector<std::int32_t> cell_list;

// Per-update view of the particle arrays.
struct SphView {
  std::int32_t offset = 0, nsph = 0, ntot = 0, groups = 0;
  float *coord, *velo, *mass, *force, *dens, *depsv, *pres, *stress, *astress, *vgrad, *hist, *cmat;
  std::int32_t *leak, *isph;
  SphView() {
    const ParticleRunState& s = particle_run_state;
    offset = s.kind_counts[0] + s.kind_counts[1] + s.kind_counts[2];
    nsph = s.kind_counts[3];
    ntot = offset + nsph;
    groups = domain_int(40);
    coord = pool_s + ip_pdomain_coord, velo = pool_s + ip_pdomain_velo, mass = pool_s + ip_pdomain_mass;
    force = pool_s + ip_pdomain_force, dens = pool_s + ip_pdomain_dens;
    depsv = pool_s + ip_pdomain_depsv, pres = pool_s + ip_pdomain_pres, stress = pool_s + ip_pdomain_stress;
    astress = pool_s + ip_pdomain_astress, vgrad = pool_s + ip_pdomain_vgrad, hist = pool_s + ip_pdomain_hist;
    cmat = pool_s + ip_pdomain_cmat_sph;
    leak = pool_i + ip_pdomain_leak, isph = pool_i + ip_pdomain_isph;
  }
  const float* x(std::int32_t i) const { return coord + 4 * std::int64_t{i - 1}; }
  const float* v(std::int32_t i) const { return velo + 4 * std::int64_t{i - 1}; }
  double h(std::int32_t k) const { return cmat[nsph + k - 1]; }
  double c(std::int32_t k) const { return cmat[k - 1]; }
  bool in_play(std::int32_t i) const { return leak[i - 1] != 1; }
  // Field j (from 1) of SPH group g (from 1).
  std::int32_t group(int g, int j) const { return isph[std::int64_t{g - 1} * kSphGroupFields + (j - 1)]; }
};

// Builds the grid of the active SPH particles and stores it in the domain
// record: the particles `listed(i)` says, at the positions `pos(i)`
// (global number i), in cells of at least `radius` (the search radius).
// With `refine` > 1 the particles are sorted into cells `refine` times
// smaller along each axis (the neighbours then lie up to `refine` cells
// away): the block of cells around a particle holds fewer particles that
// are too far. The stored grid is the unrefined one either way. The cells
// go to `start` and `list`.
template <class Pos, class Listed>
SphGrid build_grid(const SphView& p, double radius, std::int32_t refine, Pos&& pos, Listed&& listed_at,
                   std::vector<std::int32_t>& start, std::vector<std::int32_t>& list) {
  SphGrid g;
  g.radius = radius;
  double lo[3] = {1e20, 1e20, 1e20}, hi[3] = {-1e20, -1e20, -1e20};
  for (std::int32_t i = p.offset + 1; i <= p.ntot; ++i) {
    if (!listed_at(i)) continue;
    const float* x = pos(i);
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], double{x[a]}), hi[a] = std::max(hi[a], double{x[a]});
  }
  const std::int64_t target = 5 * std::int64_t{std::max(p.nsph, 1)};
  for (int a = 0; a < 3; ++a) {
    lo[a] = std::max(lo[a], double{domain_real(1 + a)});
    hi[a] = std::min(hi[a], double{domain_real(4 + a)});
    if (!(hi[a] >= lo[a])) hi[a] = lo[a];
    const double q = radius > 0.0 ? (hi[a] - lo[a]) / radius : 0.0;
    // A count beyond the target is lowered below it by the loop anyway.
    g.n[a] = q < static_cast<double>(target) ? std::max<std::int32_t>(1, static_cast<std::int32_t>(q))
                                             : static_cast<std::int32_t>(std::min<std::int64_t>(target, 1 << 30));
  }
  while (std::int64_t{g.n[0]} * g.n[1] * g.n[2] >= target && std::max({g.n[0], g.n[1], g.n[2]}) > 1) {
    const std::int32_t L = std::max({g.n[0], g.n[1], g.n[2]});
    for (int a = 0; a < 3; ++a)
      if (g.n[a] == L) --g.n[a];
  }
  for (int a = 0; a < 3; ++a) {
    g.d[a] = (hi[a] - lo[a]) / g.n[a];
    g.lo[a] = lo[a];
    domain_int(41 + a) = g.n[a];
    domain_real(81 + a) = static_cast<float>(g.d[a]);
    domain_real(84 + a) = static_cast<float>(lo[a]);
    domain_real(87 + a) = static_cast<float>(hi[a]);
  }
  if (refine > 1 && std::int64_t{g.n[0]} * g.n[1] * g.n[2] * refine * refine * refine < target) {
    g.reach = refine;
    for (int a = 0; a < 3; ++a) g.n[a] *= refine, g.d[a] = (hi[a] - lo[a]) / g.n[a];
  }
  // Counting sort; each cell lists its particles in descending number.
  const std::int64_t cells = std::int64_t{g.n[0]} * g.n[1] * g.n[2];
  if (start.size() < static_cast<std::size_t>(cells + 1)) start.resize(static_cast<std::size_t>(cells + 1));
  if (list.size() < static_cast<std::size_t>(std::max(p.nsph, 1))) list.resize(static_cast<std::size_t>(std::max(p.nsph, 1)));
  std::fill(start.begin(), start.begin() + cells + 1, 0);
  auto cell_of = [&](std::int32_t i) {
    const float* x = pos(i);
    return g.cell(g.axis_cell(0, x[0]), g.axis_cell(1, x[1]), g.axis_cell(2, x[2]));
  };
  std::int32_t listed = 0;
  for (std::int32_t i = p.offset + 1; i <= p.ntot; ++i)
    if (listed_at(i)) ++start[cell_of(i) + 1], ++listed;
  for (std::int64_t c = 1; c <= cells; ++c) start[c] += start[c - 1];
  // start[c + 1] is now the end of cell c: fill each cell backwards.
  for (std::int32_t i = p.offset + 1; i <= p.ntot; ++i) {
    if (!listed_at(i)) continue;
    const std::int64_t c = cell_of(i);
    list[--start[c + 1]] = i;
  }
  // The fill moved the end of each cell c (entry c + 1) back to its start:
  // move the starts down to entry c; the last entry is the listed count.
  for (std::int64_t c = 0; c < cells; ++c) start[c] = start[c + 1];
  start[cells] = listed;
  return g;
}

// Calls fn(j) for every listed particle of the cells `start`, `list` in the
// block of cells around point x (3 x 3 x 3 cells with the reach of one
// cell).
template <class Fn>
inline void for_each_neighbour(const SphGrid& g, const std::vector<std::int32_t>& start,
                               const std::vector<std::int32_t>& list, const float* x, Fn&& fn) {
  std::int32_t c[3];
  for (int a = 0; a < 3; ++a) c[a] = g.axis_cell(a, x[a]);
  const std::int32_t R = g.reach;
  const std::int32_t x0 = std::max(1, c[0] - R), x1 = std::min(g.n[0], c[0] + R);
  const std::int32_t y0 = std::max(1, c[1] - R), y1 = std::min(g.n[1], c[1] + R);
  const std::int32_t z0 = std::max(1, c[2] - R), z1 = std::min(g.n[2], c[2] + R);
  for (std::int32_t ix = x0; ix <= x1; ++ix)
    for (std::int32_t iy = y0; iy <= y1; ++iy)
      for (std::int32_t iz = z0; iz <= z1; ++iz) {
        const std::int64_t cell = g.cell(ix, iy, iz);
        for (std::int32_t e = start[cell]; e < start[cell + 1]; ++e) fn(list[e]);
      }
}

// The update works in the order of the grid: the listed particles are
// copied into arrays sorted by cell (position e of `cell_list`), and the
// neighbour lists hold sorted positions, so the pair loops read the
// partners' data from neighbouring memory. The cells are grouped into
// blocks of 2R x 2R rows of cells along x (R the reach of the grid: the
// rows y .. y + 2R - 1 and z .. z + 2R - 1); a particle's pairs reach only
// the cells up to R away from its own, so two blocks whose y or z block
// index differs by two or more never write the same particle. The pair loops that write both partners run the blocks in
// four colours (parity of the y and z block indices): the blocks of one
// colour at once, the colours in turn. Every particle is so written in the
// same order for any number of threads.
struct SphBlocks {
  std::int32_t ny = 1, nz = 1;  // blocks along y and z
  std::int32_t count() const { return ny * nz; }
};

// Sorted copies of the particle data (position e of `cell_list`) and the
// sums the pair loops write, grown to the largest size seen.
struct SortedParticles {
  std::vector<std::int32_t> k;      // local particle number
  std::vector<std::int32_t> group;  // SPH group (from 1), 0 for none
  std::vector<std::uint8_t> fluid;  // 1: the group's velocity gradient is the fluid least-squares one
  std::vector<std::uint8_t> shifts; // 1: the group shifts its particles
  std::vector<double> x, v;         // 3 per particle (the single-precision values)
  std::vector<float> xs, ys, zs;    // the positions the lists were built from, one array each
  std::vector<double> mass;
  std::vector<float> h, c, dens, pres;
  std::vector<float> stress, astress;  // 6 per particle
  std::vector<float> vgrad;            // 9 per particle
  std::vector<double> half_grad;       // half the velocity gradient, 9 per particle
  std::vector<double> pres_rho2;       // p / rho^2
  std::vector<double> pair;            // pair force parts, 9 per particle
  // Sums of the first pair pass: density with the positions now and one
  // step back, the least-squares moments of the fluid gradient (A: xx yy
  // zz xy yz zx; B: 9, see neighbour_moments) with their neighbour count, and the shifting sums
  // (mean offset D and push P, 3 each, with their neighbour count).
  std::vector<double> dens_sum, old_sum;
  std::vector<double> moments;  // kMoments per particle
  std::vector<std::int32_t> moment_count;
  // shift_dp: D and P of a particle in lanes 0-2 and 4-6 of 8 (one vector
  // each pair adds); shift: the displacement of the step, 3 per particle.
  std::vector<float> shift_dp, shift;
  std::vector<std::int32_t> shift_count;
  // Neighbour list of each particle: the listed particles of lower number
  // that were closer than the list radius at the build, count entries at
  // list_at[e] (sorted positions) and dist_at[e] (|x_e - x_f| of the step
  // in single precision, written by the first pair pass).
  std::vector<const std::int32_t*> list_at;
  std::vector<float*> dist_at;
  std::vector<std::int32_t> list_count;
  std::vector<std::int64_t> list_start;  // start in the block's lists, while they are built
  bool solid = false;                    // some listed particle takes the SPH gradient
};

extern SortedParticles sorted;

// The blocks ordered by colour (in block order within a colour); the
// blocks of colour c are coloured_blocks[colour_start[c] .. colour_start[c + 1] - 1].
extern std::vector<std::int32_t> coloured_blocks;
extern std::int32_t colour_start[5];

// SPH particles from which the update runs on the team of the step: some
// 5 microseconds of work per particle against some ten for waking a team.
constexpr std::int32_t kSphTeamParticles = 512;

// Calls fn(e) for every listed particle of block b, row by row in grid
// order.
template <class Fn>
inline void for_each_in_block(const SphGrid& g, const SphBlocks& b, std::int32_t block, Fn&& fn) {
  const std::int32_t by = block % b.ny, bz = block / b.ny, w = 2 * g.reach;
  for (std::int32_t iz = w * bz + 1; iz <= std::min(g.n[2], w * bz + w); ++iz)
    for (std::int32_t iy = w * by + 1; iy <= std::min(g.n[1], w * by + w); ++iy) {
      const std::int64_t first = g.cell(1, iy, iz);
      for (std::int32_t e = cell_start[first], end = cell_start[first + g.n[0]]; e < end; ++e) fn(e);
    }
}

inline double distance2(const float* a, const float* b) {
  const double d[3] = {double{a[0]} - b[0], double{a[1]} - b[1], double{a[2]} - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// The neighbour lists are kept over several updates (their sorted order,
// grid and colours with them): built with the radius (1 + kListSkin) hmax
// from reference positions, they hold every pair closer than hmax as long
// as no particle has moved more than half the skin since the build. The
// pool array ip_pdomain_sph_lref holds the reference (4 per local SPH
// number: the position at the build and the list radius, -1 for a particle
// out of play), so the lists, and with them the order of every sum, are a
// function of the pool: a run continued from a dump rebuilds the same lists.

struct SphLists {
  bool built = false;
  std::int32_t offset = 0, nsph = 0, listed = 0;
  float box[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  std::vector<float> ref;            // the reference the lists were built from
  std::vector<std::int32_t> groups;  // the SPH group records at the build
  SphGrid grid;
  SphBlocks blocks;
};

extern SphLists lists;

// Makes the neighbour lists hold every pair of the step: the reference
// holds while every particle in play is listed with the radius of the
// current largest smoothing length and lies within half the skin of its
// reference position (a particle out of play unlisted); otherwise the
// reference becomes the particles' current state. The lists are rebuilt
// when the reference differs from the one they were built from.
void prepare_lists(const SphView& p);

}  // namespace coupled_sph_detail
