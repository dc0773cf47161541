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
#include "core/particles/particle_domain.h"

namespace {

constexpr double kEightOverPi = 2.5464790894703255;
constexpr double kSixteenOverPi = 5.092958178940651;
constexpr double kNinetySixOverPi = 30.557749073643905;
constexpr double kFortyEightOverPi = 15.278874536821952;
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
std::vector<std::int32_t> cell_start;
std::vector<std::int32_t> cell_list;
// Net pair forces on each SPH-coupled particle in this step, 9 per local
// particle: pressure, artificial viscosity, deviatoric and artificial
// stress (3 components each). Their work is booked half with the velocity
// before the motion update and half with the velocity after it.
std::vector<double> pair_force;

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
} sorted;

// The lists of the particles of one block.
struct BlockLists {
  std::vector<std::int32_t> list;
  std::vector<float> dist;
  std::vector<std::int32_t> near;  // scratch of one particle's scan
};
std::vector<BlockLists> block_lists;
// The blocks ordered by colour (in block order within a colour); the
// blocks of colour c are coloured_blocks[colour_start[c] .. colour_start[c + 1] - 1].
std::vector<std::int32_t> coloured_blocks;
std::int32_t colour_start[5] = {0, 0, 0, 0, 0};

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

// Groups the cells into blocks and the blocks into colours (one array of
// blocks ordered by colour, colour_start[c] its first entry of colour c).
SphBlocks build_blocks(const SphGrid& g) {
  SphBlocks b;
  const std::int32_t w = 2 * g.reach;
  b.ny = (g.n[1] + w - 1) / w, b.nz = (g.n[2] + w - 1) / w;
  std::vector<std::int32_t>& order = coloured_blocks;
  if (order.size() < static_cast<std::size_t>(b.count())) order.resize(static_cast<std::size_t>(b.count()));
  if (block_lists.size() < static_cast<std::size_t>(b.count())) block_lists.resize(static_cast<std::size_t>(b.count()));
  std::int32_t at = 0;
  for (int colour = 0; colour < 4; ++colour) {
    colour_start[colour] = at;
    for (std::int32_t block = 0; block < b.count(); ++block)
      if ((block % b.ny) % 2 + 2 * ((block / b.ny) % 2) == colour) order[at++] = block;
  }
  colour_start[4] = at;
  return b;
}

// Sets up the sorted copies for the particles of the lists' grid: their
// numbers and groups, and the positions `ref` (4 per local number) the
// lists are built from.
void sort_particles(const SphView& p, std::int32_t listed, const float* ref) {
  SortedParticles& s = sorted;
  const std::size_t n = static_cast<std::size_t>(std::max(listed, 1));
  if (s.k.size() < n) {
    s.k.resize(n), s.group.resize(n), s.fluid.resize(n), s.shifts.resize(n), s.mass.resize(n), s.h.resize(n);
    s.c.resize(n), s.dens.resize(n), s.pres.resize(n), s.list_count.resize(n), s.list_start.resize(n);
    s.pres_rho2.resize(n), s.dens_sum.resize(n), s.old_sum.resize(n), s.moment_count.resize(n);
    s.shift_count.resize(n), s.list_at.resize(n), s.dist_at.resize(n);
    s.x.resize(3 * n), s.v.resize(3 * n), s.xs.resize(n), s.ys.resize(n), s.zs.resize(n);
    s.shift_dp.resize(8 * n), s.shift.resize(3 * n);
    s.stress.resize(6 * n), s.astress.resize(6 * n), s.moments.resize(kMoments * n);
    s.vgrad.resize(9 * n), s.half_grad.resize(9 * n), s.pair.resize(9 * n);
  }
  s.solid = false;
  for (std::int32_t e = 0; e < listed; ++e) {
    const std::int32_t k = cell_list[e] - p.offset;
    s.k[e] = k;
    // The groups hold ranges of local numbers.
    int grp = 0;
    for (int g = 1; g <= p.groups && grp == 0; ++g)
      if (k >= p.group(g, 3) && k <= p.group(g, 4)) grp = g;
    s.group[e] = grp;
    s.fluid[e] = grp != 0 && p.group(grp, 2) == 8;
    s.shifts[e] = grp != 0 && p.group(grp, 5) != 0;
    s.solid = s.solid || (grp != 0 && !s.fluid[e]);
    const float* x = ref + 4 * std::int64_t{k - 1};
    s.xs[e] = x[0], s.ys[e] = x[1], s.zs[e] = x[2];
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

// Neighbour lists: for each listed particle the particles of lower number
// in the block of cells around its own closer than the list radius (the
// grid's radius) at the reference positions, by rows of cells along x (z
// outermost) and within a row in grid order: every pair once. Each block
// writes its own lists.
void build_neighbour_lists(const SphGrid& g, const SphBlocks& b) {
  // Candidates are tested in single precision with a margin: the lists hold
  // every pair closer than the radius (and a few more); each loop tests
  // its own radius at the positions of the step.
  const float reach2 = static_cast<float>(g.radius * g.radius * 1.0001);
  SortedParticles& s = sorted;
  QUENTAR_PRAGMA(omp for schedule(dynamic, 1))
  for (std::int32_t block = 0; block < b.count(); ++block) {
    BlockLists& own = block_lists[block];
    std::int64_t at = 0;
    for_each_in_block(g, b, block, [&](std::int32_t e) {
      const float x0 = s.xs[e], y0 = s.ys[e], z0 = s.zs[e];
      std::int32_t c[3];
      for (int a = 0; a < 3; ++a) c[a] = g.axis_cell(a, a == 0 ? x0 : a == 1 ? y0 : z0);
      const std::int32_t R = g.reach;
      const std::int32_t xa = std::max(1, c[0] - R), xb = std::min(g.n[0], c[0] + R);
      const std::int32_t ya = std::max(1, c[1] - R), yb = std::min(g.n[1], c[1] + R);
      const std::int32_t za = std::max(1, c[2] - R), zb = std::min(g.n[2], c[2] + R);
      // At most every candidate: grow before the scan, not in it.
      std::int64_t candidates = 0;
      for (std::int32_t iz = za; iz <= zb; ++iz)
        for (std::int32_t iy = ya; iy <= yb; ++iy)
          candidates += cell_start[g.cell(xb, iy, iz) + 1] - cell_start[g.cell(xa, iy, iz)];
      if (own.list.size() < static_cast<std::size_t>(at + candidates)) {
        own.list.resize(std::max<std::size_t>(2 * own.list.size(), static_cast<std::size_t>(at + candidates)));
        own.dist.resize(own.list.size());
      }
      // The candidates of lower number closer than the reach: each row of
      // cells is tested at once (in vector lanes) and compacted without a
      // branch per candidate.
      if (own.near.size() < static_cast<std::size_t>(candidates)) own.near.resize(static_cast<std::size_t>(candidates));
      s.list_start[e] = at;
      std::int32_t* out = own.list.data() + at;
      std::int32_t* near = own.near.data();
      const float* xs = s.xs.data();
      const float* ys = s.ys.data();
      const float* zs = s.zs.data();
      const std::int32_t* number = s.k.data();
      const std::int32_t ke = s.k[e];
      std::int32_t found = 0;
      for (std::int32_t iz = za; iz <= zb; ++iz)
        for (std::int32_t iy = ya; iy <= yb; ++iy) {
          const std::int32_t f0 = cell_start[g.cell(xa, iy, iz)], f1 = cell_start[g.cell(xb, iy, iz) + 1];
          QUENTAR_PRAGMA(omp simd)
          for (std::int32_t f = f0; f < f1; ++f) {
            const float dx = x0 - xs[f], dy = y0 - ys[f], dz = z0 - zs[f];
            near[f - f0] = static_cast<std::int32_t>(dx * dx + dy * dy + dz * dz < reach2) & (number[f] < ke);
          }
          for (std::int32_t f = f0; f < f1; ++f) {
            out[found] = f;
            found += near[f - f0];
          }
        }
      s.list_count[e] = found;
      at += found;
    });
    // The buffers are complete: the starts become addresses.
    for_each_in_block(g, b, block, [&](std::int32_t e) {
      s.list_at[e] = own.list.data() + s.list_start[e];
      s.dist_at[e] = own.dist.data() + s.list_start[e];
    });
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

double distance2(const float* a, const float* b) {
  const double d[3] = {double{a[0]} - b[0], double{a[1]} - b[1], double{a[2]} - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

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

// The neighbour lists are kept over several updates (their sorted order,
// grid and colours with them): built with the radius (1 + kListSkin) hmax
// from reference positions, they hold every pair closer than hmax as long
// as no particle has moved more than half the skin since the build. The
// pool array ip_pdomain_sph_lref holds the reference (4 per local SPH
// number: the position at the build and the list radius, -1 for a particle
// out of play), so the lists, and with them the order of every sum, are a
// function of the pool: a run continued from a dump rebuilds the same lists.
constexpr double kListSkin = 0.1;

struct SphLists {
  bool built = false;
  std::int32_t offset = 0, nsph = 0, listed = 0;
  float box[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  std::vector<float> ref;            // the reference the lists were built from
  std::vector<std::int32_t> groups;  // the SPH group records at the build
  SphGrid grid;
  SphBlocks blocks;
} lists;
// The reference when the pool has no array for it.
std::vector<float> own_reference;

// Makes the neighbour lists hold every pair of the step: the reference
// holds while every particle in play is listed with the radius of the
// current largest smoothing length and lies within half the skin of its
// reference position (a particle out of play unlisted); otherwise the
// reference becomes the particles' current state. The lists are rebuilt
// when the reference differs from the one they were built from.
void prepare_lists(const SphView& p) {
  float* ref;
  if (named_array_empty(POOL_S, named_slot::ip_pdomain_sph_lref)) {
    const std::size_t n = 4 * static_cast<std::size_t>(p.nsph);
    if (own_reference.size() != n) own_reference.assign(n, 0.0f);
    ref = own_reference.data();
  } else {
    ref = pool_s + ip_pdomain_sph_lref;
  }
  double hmax = 0.0;
  for (std::int32_t k = 1; k <= p.nsph; ++k) hmax = std::max(hmax, p.h(k));
  // A positive radius, so that a listed particle differs from a fresh
  // (zero) reference.
  const float radius = std::max(static_cast<float>(hmax * (1.0 + kListSkin)), std::numeric_limits<float>::min());
  const double half_skin = 0.5 * (double{radius} - hmax);
  const double limit = half_skin * half_skin;
  bool holds = true;
  for (std::int32_t k = 1; k <= p.nsph && holds; ++k) {
    const float* r = ref + 4 * std::int64_t{k - 1};
    if (!p.in_play(p.offset + k)) {
      holds = r[3] == -1.0f;
      continue;
    }
    const float* x = p.x(p.offset + k);
    const double d[3] = {double{x[0]} - r[0], double{x[1]} - r[1], double{x[2]} - r[2]};
    holds = r[3] == radius && d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= limit;
  }
  if (!holds) {
    for (std::int32_t k = 1; k <= p.nsph; ++k) {
      float* r = ref + 4 * std::int64_t{k - 1};
      const float* x = p.x(p.offset + k);
      const bool in = p.in_play(p.offset + k);
      for (int a = 0; a < 3; ++a) r[a] = in ? x[a] : 0.0f;
      r[3] = in ? radius : -1.0f;
    }
  }
  float box[6];
  for (int a = 0; a < 6; ++a) box[a] = domain_real(1 + a);
  const std::size_t n = 4 * static_cast<std::size_t>(p.nsph);
  const std::size_t ng = static_cast<std::size_t>(std::max(p.groups, 0)) * kSphGroupFields;
  if (holds && lists.built && lists.offset == p.offset && lists.nsph == p.nsph &&
      std::equal(box, box + 6, lists.box) && lists.ref.size() == n && std::equal(ref, ref + n, lists.ref.begin()) &&
      lists.groups.size() == ng && std::equal(p.isph, p.isph + ng, lists.groups.begin()))
    return;
  // The particles of the reference at its positions.
  auto at = [&](std::int32_t i) { return static_cast<const float*>(ref + 4 * std::int64_t{i - p.offset - 1}); };
  auto listed_at = [&](std::int32_t i) { return ref[4 * std::int64_t{i - p.offset - 1} + 3] > 0.0f; };
  const SphGrid g = build_grid(p, radius, 2, at, listed_at, cell_start, cell_list);
  const std::int32_t listed = cell_start[std::int64_t{g.n[0]} * g.n[1] * g.n[2]];
  const SphBlocks b = build_blocks(g);
  sort_particles(p, listed, ref);
  QUENTAR_STAGE_REGION(listed >= kSphTeamParticles)
  build_neighbour_lists(g, b);
  lists.built = true;
  lists.offset = p.offset, lists.nsph = p.nsph, lists.listed = listed;
  std::copy(box, box + 6, lists.box);
  lists.ref.assign(ref, ref + n);
  lists.groups.assign(p.isph, p.isph + ng);
  lists.grid = g;
  lists.blocks = b;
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

void sph_cluster_cleanup() {
  const SphView p;
  if (p.nsph <= 0) return;
  double hmax = 0.0;
  for (std::int32_t k = 1; k <= p.nsph; ++k) hmax = std::max(hmax, p.h(k));
  // Its own cells: the neighbour lists' grid stays as it was.
  std::vector<std::int32_t> start, list;
  const SphGrid g = build_grid(
      p, hmax, 1, [&](std::int32_t i) { return p.x(i); }, [&](std::int32_t i) { return p.in_play(i); }, start, list);
  // Labels, frontier and counts of this one call.
  std::vector<std::int32_t> label(static_cast<std::size_t>(p.nsph), 0);
  std::vector<std::int32_t> frontier, next;
  frontier.reserve(static_cast<std::size_t>(p.nsph));
  next.reserve(static_cast<std::size_t>(p.nsph));
  std::int32_t current = 0, seed_from = 1;
  while (true) {
    std::int32_t seed = 0;
    for (std::int32_t k = seed_from; k <= p.nsph && seed == 0; ++k)
      if (p.in_play(p.offset + k) && label[k - 1] == 0) seed = k;
    if (seed == 0) break;
    seed_from = seed + 1;
    ++current;
    label[seed - 1] = current;
    frontier.assign(1, seed);
    // Wave by wave: the particles a wave reaches form the next one.
    while (!frontier.empty()) {
      next.clear();
      for (const std::int32_t k : frontier) {
        const std::int32_t i = p.offset + k;
        const double h = p.h(k);
        const float* xi = p.x(i);
        for_each_neighbour(g, start, list, xi, [&](std::int32_t j) {
          const std::int32_t l = j - p.offset;
          if (label[l - 1] != 0 || !(distance2(xi, p.x(j)) < h * h)) return;
          label[l - 1] = current;
          next.push_back(l);
        });
      }
      frontier.swap(next);
    }
  }
  if (current == 0) return;
  std::vector<std::int32_t> count(static_cast<std::size_t>(current) + 1, 0);
  for (std::int32_t k = 1; k <= p.nsph; ++k)
    if (p.in_play(p.offset + k) && label[k - 1] > 0) ++count[label[k - 1]];
  std::int32_t kept = 1;
  for (std::int32_t c = 2; c <= current; ++c)
    if (count[c] > count[kept]) kept = c;
  for (std::int32_t k = 1; k <= p.nsph; ++k)
    if (label[k - 1] != kept) p.leak[p.offset + k - 1] = 1;
}
