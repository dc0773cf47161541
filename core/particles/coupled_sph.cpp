// The SPH update of the SPH-coupled particles (see coupled_sph.h).
//
// The neighbour grid is a counting sort of the active SPH-coupled particles
// into cells of the largest smoothing length: the neighbours of a particle
// are the particles of the 3 x 3 x 3 block of cells around its own, by rows
// of cells along x, within a cell in descending particle number. Pair loops
// visit each pair once (from its larger-numbered particle) and write both
// partners; they run on the team in colours of cell blocks (see SphBlocks),
// so every particle is summed in the same order for any thread count.
#include "core/particles/coupled_sph.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/database/run_state.h"
#include "core/elements/element_threads.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/tensor_math.h"
#include "core/particles/particle_domain.h"

namespace {

constexpr double kEightOverPi = 2.5464790894703255;
constexpr double kSixteenOverPi = 5.092958178940651;
constexpr double kNinetySixOverPi = 30.557749073643905;
constexpr double kFortyEightOverPi = 15.278874536821952;

// The neighbour grid of one update: counts, cell sizes, lower corner; cell
// c (0-based, x fastest) holds list[start[c] .. start[c + 1] - 1] (0-based
// positions into `list`, global particle numbers).
struct SphGrid {
  std::int32_t n[3] = {1, 1, 1};
  double d[3] = {0.0, 0.0, 0.0};
  double lo[3] = {0.0, 0.0, 0.0};
  double hmax = 0.0;  // the largest smoothing length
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

// Grid scratch of the update, grown to the largest size seen (never model
// state: the grid is rebuilt from the particles every update).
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

// Builds the grid of the active SPH particles.
SphGrid build_grid(const SphView& p) {
  SphGrid g;
  double hmax = 0.0;
  for (std::int32_t k = 1; k <= p.nsph; ++k) hmax = std::max(hmax, p.h(k));
  g.hmax = hmax;
  double lo[3] = {1e20, 1e20, 1e20}, hi[3] = {-1e20, -1e20, -1e20};
  for (std::int32_t i = p.offset + 1; i <= p.ntot; ++i) {
    if (!p.in_play(i)) continue;
    const float* x = p.x(i);
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], double{x[a]}), hi[a] = std::max(hi[a], double{x[a]});
  }
  const std::int64_t target = 5 * std::int64_t{std::max(p.nsph, 1)};
  for (int a = 0; a < 3; ++a) {
    lo[a] = std::max(lo[a], double{domain_real(1 + a)});
    hi[a] = std::min(hi[a], double{domain_real(4 + a)});
    if (!(hi[a] >= lo[a])) hi[a] = lo[a];
    const double q = hmax > 0.0 ? (hi[a] - lo[a]) / hmax : 0.0;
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
  // Counting sort; each cell lists its particles in descending number.
  const std::int64_t cells = std::int64_t{g.n[0]} * g.n[1] * g.n[2];
  if (cell_start.size() < static_cast<std::size_t>(cells + 1)) cell_start.resize(static_cast<std::size_t>(cells + 1));
  if (cell_list.size() < static_cast<std::size_t>(std::max(p.nsph, 1))) cell_list.resize(static_cast<std::size_t>(std::max(p.nsph, 1)));
  std::fill(cell_start.begin(), cell_start.begin() + cells + 1, 0);
  auto cell_of = [&](std::int32_t i) {
    const float* x = p.x(i);
    return g.cell(g.axis_cell(0, x[0]), g.axis_cell(1, x[1]), g.axis_cell(2, x[2]));
  };
  std::int32_t listed = 0;
  for (std::int32_t i = p.offset + 1; i <= p.ntot; ++i)
    if (p.in_play(i)) ++cell_start[cell_of(i) + 1], ++listed;
  for (std::int64_t c = 1; c <= cells; ++c) cell_start[c] += cell_start[c - 1];
  // cell_start[c + 1] is now the end of cell c: fill each cell backwards.
  for (std::int32_t i = p.offset + 1; i <= p.ntot; ++i) {
    if (!p.in_play(i)) continue;
    const std::int64_t c = cell_of(i);
    cell_list[--cell_start[c + 1]] = i;
  }
  // The fill moved the end of each cell c (entry c + 1) back to its start:
  // move the starts down to entry c; the last entry is the listed count.
  for (std::int64_t c = 0; c < cells; ++c) cell_start[c] = cell_start[c + 1];
  cell_start[cells] = listed;
  return g;
}

// Calls fn(j) for every listed particle in the 3 x 3 x 3 block of cells
// around point x.
template <class Fn>
inline void for_each_neighbour(const SphGrid& g, const float* x, Fn&& fn) {
  std::int32_t c[3];
  for (int a = 0; a < 3; ++a) c[a] = g.axis_cell(a, x[a]);
  const std::int32_t x0 = std::max(1, c[0] - 1), x1 = std::min(g.n[0], c[0] + 1);
  const std::int32_t y0 = std::max(1, c[1] - 1), y1 = std::min(g.n[1], c[1] + 1);
  const std::int32_t z0 = std::max(1, c[2] - 1), z1 = std::min(g.n[2], c[2] + 1);
  for (std::int32_t ix = x0; ix <= x1; ++ix)
    for (std::int32_t iy = y0; iy <= y1; ++iy)
      for (std::int32_t iz = z0; iz <= z1; ++iz) {
        const std::int64_t cell = g.cell(ix, iy, iz);
        for (std::int32_t e = cell_start[cell]; e < cell_start[cell + 1]; ++e) fn(cell_list[e]);
      }
}

// The update works in the order of the grid: the listed particles are
// copied into arrays sorted by cell (position e of `cell_list`), and the
// neighbour lists hold sorted positions, so the pair loops read the
// partners' data from neighbouring memory. The cells are grouped into
// blocks of 2 x 2 rows of cells along x (the rows of cells y, y + 1 and
// z, z + 1); a particle's pairs reach only the cells next to its own, so two
// blocks whose y or z block index differs by two or more never write the
// same particle. The pair loops that write both partners run the blocks in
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
  std::vector<float> x, v;          // 3 per particle
  std::vector<float> xs, ys, zs;    // the coordinates again, one array each
  std::vector<double> mass;
  std::vector<float> h, c, dens, depsv, pres;
  std::vector<float> stress, astress;  // 6 per particle
  std::vector<float> vgrad;            // 9 per particle
  std::vector<double> pres_rho2;       // p / rho^2
  std::vector<double> force;           // net pair force, 3 per particle
  std::vector<double> pair;            // pair force parts, 9 per particle
  // Neighbour list of each particle: count entries at list_at[e] (sorted
  // positions) and dist_at[e] (|x_e - x_f| in single precision).
  std::vector<const std::int32_t*> list_at;
  std::vector<const float*> dist_at;
  std::vector<std::int32_t> list_count;
  std::vector<std::int32_t> list_lower;  // entries after the list: the partners of lower number
  std::vector<std::int64_t> list_start;  // start in the block's lists, while they are built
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
  const std::int32_t by = block % b.ny, bz = block / b.ny;
  for (std::int32_t iz = 2 * bz + 1; iz <= std::min(g.n[2], 2 * bz + 2); ++iz)
    for (std::int32_t iy = 2 * by + 1; iy <= std::min(g.n[1], 2 * by + 2); ++iy) {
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
  b.ny = (g.n[1] + 1) / 2, b.nz = (g.n[2] + 1) / 2;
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

// Copies the particle data the pair loops read into cell order.
void sort_particles(const SphView& p, std::int32_t listed) {
  SortedParticles& s = sorted;
  const std::size_t n = static_cast<std::size_t>(std::max(listed, 1));
  if (s.k.size() < n) {
    s.k.resize(n), s.group.resize(n), s.mass.resize(n), s.h.resize(n), s.c.resize(n);
    s.dens.resize(n), s.depsv.resize(n), s.pres.resize(n), s.list_count.resize(n), s.list_start.resize(n);
    s.list_lower.resize(n), s.pres_rho2.resize(n);
    s.list_at.resize(n), s.dist_at.resize(n);
    s.x.resize(3 * n), s.v.resize(3 * n), s.force.resize(3 * n);
    s.xs.resize(n), s.ys.resize(n), s.zs.resize(n);
    s.stress.resize(6 * n), s.astress.resize(6 * n), s.vgrad.resize(9 * n), s.pair.resize(9 * n);
  }
  for (std::int32_t e = 0; e < listed; ++e) s.k[e] = cell_list[e] - p.offset, s.group[e] = 0;
  // Group of each particle: the groups hold ranges of local numbers.
  for (std::int32_t e = 0; e < listed; ++e)
    for (int grp = 1; grp <= p.groups; ++grp)
      if (s.k[e] >= p.group(grp, 3) && s.k[e] <= p.group(grp, 4)) {
        s.group[e] = grp;
        break;
      }
  for (std::int32_t e = 0; e < listed; ++e) {
    const std::int32_t k = s.k[e], i = p.offset + k;
    for (int a = 0; a < 3; ++a) s.x[3 * std::int64_t{e} + a] = p.x(i)[a], s.v[3 * std::int64_t{e} + a] = p.v(i)[a];
    s.xs[e] = p.x(i)[0], s.ys[e] = p.x(i)[1], s.zs[e] = p.x(i)[2];
    s.mass[e] = p.mass[i - 1];
    s.h[e] = static_cast<float>(p.h(k));
    s.c[e] = static_cast<float>(p.c(k));
  }
}

// Neighbour lists of the update: for each listed particle the particles of
// the 3 x 3 x 3 block of cells around its own closer than the largest
// smoothing length, itself included, by rows of cells along x (z outermost)
// and within a row in grid order. Every pair test of the update uses a
// radius no larger than that. Each block writes its own lists.
void build_neighbour_lists(const SphGrid& g, const SphBlocks& b) {
  // Candidates are tested in single precision with a margin: the lists hold
  // every pair closer than the largest smoothing length (and a few more),
  // each loop then tests its own radius.
  const float reach2 = static_cast<float>(g.hmax * g.hmax * 1.0001);
  SortedParticles& s = sorted;
  QUENTAR_PRAGMA(omp for schedule(dynamic, 1))
  for (std::int32_t block = 0; block < b.count(); ++block) {
    BlockLists& own = block_lists[block];
    std::int64_t at = 0;
    for_each_in_block(g, b, block, [&](std::int32_t e) {
      const float* xi = s.x.data() + 3 * std::int64_t{e};
      const float x0 = xi[0], y0 = xi[1], z0 = xi[2];
      std::int32_t c[3];
      for (int a = 0; a < 3; ++a) c[a] = g.axis_cell(a, xi[a]);
      const std::int32_t xa = std::max(1, c[0] - 1), xb = std::min(g.n[0], c[0] + 1);
      const std::int32_t ya = std::max(1, c[1] - 1), yb = std::min(g.n[1], c[1] + 1);
      const std::int32_t za = std::max(1, c[2] - 1), zb = std::min(g.n[2], c[2] + 1);
      // At most every candidate: grow before the scan, not in it.
      std::int64_t candidates = 0;
      for (std::int32_t iz = za; iz <= zb; ++iz)
        for (std::int32_t iy = ya; iy <= yb; ++iy)
          candidates += cell_start[g.cell(xb, iy, iz) + 1] - cell_start[g.cell(xa, iy, iz)];
      // The list and its lower part take at most twice the candidates.
      if (own.list.size() < static_cast<std::size_t>(at + 2 * candidates)) {
        own.list.resize(std::max<std::size_t>(2 * own.list.size(), static_cast<std::size_t>(at + 2 * candidates)));
        own.dist.resize(own.list.size());
      }
      // The candidates closer than the reach: each row of cells is tested
      // at once (in vector lanes) and compacted without a branch per
      // candidate; then the partners of lower number are put first, the
      // others (itself included) follow.
      if (own.near.size() < static_cast<std::size_t>(candidates)) own.near.resize(static_cast<std::size_t>(candidates));
      s.list_start[e] = at;
      std::int32_t* out = own.list.data() + at;
      std::int32_t* near = own.near.data();
      const float* xs = s.xs.data();
      const float* ys = s.ys.data();
      const float* zs = s.zs.data();
      std::int32_t found = 0;
      for (std::int32_t iz = za; iz <= zb; ++iz)
        for (std::int32_t iy = ya; iy <= yb; ++iy) {
          const std::int32_t f0 = cell_start[g.cell(xa, iy, iz)], f1 = cell_start[g.cell(xb, iy, iz) + 1];
          QUENTAR_PRAGMA(omp simd)
          for (std::int32_t f = f0; f < f1; ++f) {
            const float dx = x0 - xs[f], dy = y0 - ys[f], dz = z0 - zs[f];
            near[f - f0] = dx * dx + dy * dy + dz * dz < reach2;
          }
          for (std::int32_t f = f0; f < f1; ++f) {
            out[found] = f;
            found += near[f - f0];
          }
        }
      float* dist = own.dist.data() + at;
      const float* xyz = s.x.data();
      for (std::int32_t n = 0; n < found; ++n) {
        const float* xj = xyz + 3 * std::int64_t{out[n]};
        const double d[3] = {double{x0} - xj[0], double{y0} - xj[1], double{z0} - xj[2]};
        dist[n] = static_cast<float>(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
      }
      // The partners of lower number again, after the list: the pair loops
      // that visit each pair once walk only them.
      const std::int32_t* number = s.k.data();
      const std::int32_t ke = s.k[e];
      std::int32_t n_lower = 0;
      for (std::int32_t n = 0; n < found; ++n) {
        out[found + n_lower] = out[n];
        dist[found + n_lower] = dist[n];
        n_lower += number[out[n]] < ke;
      }
      s.list_count[e] = found;
      s.list_lower[e] = n_lower;
      at += found + n_lower;
    });
    // The buffers are complete: the starts become addresses.
    for_each_in_block(g, b, block, [&](std::int32_t e) {
      s.list_at[e] = own.list.data() + s.list_start[e];
      s.dist_at[e] = own.dist.data() + s.list_start[e];
    });
  }
}

// Calls fn(f, r) for every listed neighbour f (sorted position) of the
// particle at sorted position e at distance r.
template <class Fn>
inline void for_each_listed(std::int32_t e, Fn&& fn) {
  const std::int32_t* list = sorted.list_at[e];
  const float* dist = sorted.dist_at[e];
  for (std::int32_t n = 0, end = sorted.list_count[e]; n < end; ++n) fn(list[n], dist[n]);
}

// The same for the listed neighbours of lower number: each pair once.
template <class Fn>
inline void for_each_lower(std::int32_t e, Fn&& fn) {
  const std::int32_t* list = sorted.list_at[e] + sorted.list_count[e];
  const float* dist = sorted.dist_at[e] + sorted.list_count[e];
  for (std::int32_t n = 0, end = sorted.list_lower[e]; n < end; ++n) fn(list[n], dist[n]);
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

// Density by kernel summation and the relative volume change of the step.
// Each pair is summed once, from its larger-numbered particle with that
// particle's kernel, into both partners.
void sph_density(const SphView& p, const SphGrid& g, const SphBlocks& b, std::int32_t listed, double dt) {
  SortedParticles& s = sorted;
  QUENTAR_PRAGMA(omp for schedule(static))
  for (std::int32_t e = 0; e < listed; ++e) {
    const double h = s.h[e];
    const float self = h > 0.0 ? static_cast<float>(s.mass[e] * kEightOverPi / (h * h * h)) : 0.0f;
    s.dens[e] = self;
    s.depsv[e] = self;
  }
  for_each_block_particle(g, b, true, [&](std::int32_t e) {
    const float h = s.h[e];
    const Kernel W(h);
    const double h2 = double{h} * h;
    const float* xi = s.x.data() + 3 * std::int64_t{e};
    const float* vi = s.v.data() + 3 * std::int64_t{e};
    const double mi = s.mass[e];
    double di = s.dens[e], ei = s.depsv[e];
    for_each_lower(e, [&](std::int32_t f, float r) {
      const float* xj = s.x.data() + 3 * std::int64_t{f};
      const float* vj = s.v.data() + 3 * std::int64_t{f};
      const double d[3] = {double{xi[0]} - xj[0], double{xi[1]} - xj[1], double{xi[2]} - xj[2]};
      const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      const double mj = s.mass[f];
      if (r2 < h2) {
        const double w = W.value(r);
        di += mj * w;
        s.dens[f] = static_cast<float>(s.dens[f] + mi * w);
      }
      double bo[3];
      for (int a = 0; a < 3; ++a) bo[a] = d[a] - (double{vi[a]} - vj[a]) * dt;
      const double r2old = bo[0] * bo[0] + bo[1] * bo[1] + bo[2] * bo[2];
      if (r2old < h2) {
        const double w = W.value(static_cast<float>(std::sqrt(r2old)));
        ei += mj * w;
        s.depsv[f] = static_cast<float>(s.depsv[f] + mi * w);
      }
      // Keep the running sums of i in single precision as stored.
      di = static_cast<float>(di);
      ei = static_cast<float>(ei);
    });
    s.dens[e] = static_cast<float>(di);
    s.depsv[e] = static_cast<float>(ei);
  });
  QUENTAR_PRAGMA(omp for schedule(static))
  for (std::int32_t e = 0; e < listed; ++e) {
    const std::int32_t k = s.k[e];
    const double rho = s.dens[e];
    p.dens[k - 1] = s.dens[e];
    p.depsv[k - 1] = rho > 0.0 ? static_cast<float>(s.depsv[e] / rho - 1.0) : 0.0f;
  }
}

// Velocity gradient: corrected least squares for fluid groups, the plain
// SPH gradient for the others.
void sph_velocity_gradient(const SphView& p, std::int32_t listed) {
  const SortedParticles& s = sorted;
  QUENTAR_PRAGMA(omp for schedule(dynamic, 256))
  for (std::int32_t e = 0; e < listed; ++e) {
    const int grp = s.group[e];
    if (grp == 0) continue;
    const bool fluid = p.group(grp, 2) == 8;
    const std::int32_t k = s.k[e];
    const float h = s.h[e];
    const Kernel W(h);
    const double h2 = double{h} * h;
    const float* xi = s.x.data() + 3 * std::int64_t{e};
    const float* vi = s.v.data() + 3 * std::int64_t{e};
    float* L = p.vgrad + 9 * std::int64_t{k - 1};
    if (fluid) {
      double A[9] = {}, B[9] = {};
      int count = 0;
      for_each_listed(e, [&](std::int32_t f, float r) {
        const float* xj = s.x.data() + 3 * std::int64_t{f};
        const double d[3] = {double{xj[0]} - xi[0], double{xj[1]} - xi[1], double{xj[2]} - xi[2]};
        const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (!(r2 < h2)) return;
        const float* vj = s.v.data() + 3 * std::int64_t{f};
        const double dv[3] = {double{vj[0]} - vi[0], double{vj[1]} - vi[1], double{vj[2]} - vi[2]};
        const double w0 = W.value(r);
        const double w = w0 * w0;
        ++count;
        const double wd[3] = {w * d[0], w * d[1], w * d[2]};
        const double wv[3] = {w * dv[0], w * dv[1], w * dv[2]};
        // A is symmetric: its upper triangle is summed, the lower copied.
        A[0] += wd[0] * d[0], A[3] += wd[0] * d[1], A[6] += wd[0] * d[2];
        A[4] += wd[1] * d[1], A[7] += wd[1] * d[2], A[8] += wd[2] * d[2];
        for (int bb = 0; bb < 3; ++bb)
          for (int a = 0; a < 3; ++a) B[a + 3 * bb] += wv[a] * d[bb];
      });
      A[1] = A[3], A[2] = A[6], A[5] = A[7];
      double Ainv[9], det = 0.0;
      bool solved = false;
      if (count > 4) {
        inv_3x3(A, Ainv, det);
        solved = det > 0.0 && std::cbrt(det) > 0.01 * (A[0] + A[4] + A[8]);
      }
      for (int bb = 0; bb < 3; ++bb)
        for (int a = 0; a < 3; ++a) {
          double sum = 0.0;
          if (solved)
            for (int c = 0; c < 3; ++c) sum += B[a + 3 * c] * Ainv[c + 3 * bb];
          L[a + 3 * bb] = static_cast<float>(sum);
        }
    } else {
      for (int c = 0; c < 9; ++c) L[c] = 0.0f;
      for_each_listed(e, [&](std::int32_t f, float r) {
        if (f == e) return;
        const float* xj = s.x.data() + 3 * std::int64_t{f};
        const double d[3] = {double{xi[0]} - xj[0], double{xi[1]} - xj[1], double{xi[2]} - xj[2]};
        const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (!(r2 < h2)) return;
        const double rho_j = s.dens[f];
        if (!(rho_j > 0.0)) return;
        const double gj = W.derivative(r) * s.mass[f] / rho_j;
        const double rr = std::max(double{r}, 1e-20);
        const float* vj = s.v.data() + 3 * std::int64_t{f};
        for (int bb = 0; bb < 3; ++bb) {
          const double eb = d[bb] / rr;
          for (int a = 0; a < 3; ++a)
            L[a + 3 * bb] = static_cast<float>(L[a + 3 * bb] + gj * (double{vj[a]} - vi[a]) * eb);
        }
      });
    }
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

// Pairwise pressure, viscosity and stress forces: each pair once, from its
// larger-numbered particle, onto both partners; the net force of the step
// is added to the particles' forces and its parts kept in pair_force.
void sph_momentum(const SphView& p, const SphGrid& g, const SphBlocks& b, std::int32_t listed) {
  const double ratio = particle_run_state.smoothing_ratio > 0.0 ? particle_run_state.smoothing_ratio : 2.5;
  const float visc = 0.1f;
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
    for (int c = 0; c < 9; ++c) s.vgrad[9 * std::int64_t{e} + c] = p.vgrad[9 * std::int64_t{k - 1} + c];
    for (int c = 0; c < 3; ++c) s.force[3 * std::int64_t{e} + c] = 0.0;
    for (int c = 0; c < 9; ++c) s.pair[9 * std::int64_t{e} + c] = 0.0;
  }
  for_each_block_particle(g, b, true, [&](std::int32_t e) {
    const int grp = s.group[e];
    if (grp == 0 || s.dens[e] == 0.0f) return;
    const double G = pool_r[ip_mat_parm + std::int64_t{p.group(grp, 1) - 1} * 100 + 42];
    const double mi = s.mass[e];
    const double pi = s.pres[e];
    const float* si = s.stress.data() + 6 * std::int64_t{e};
    const float* xi = s.x.data() + 3 * std::int64_t{e};
    const float* vi = s.v.data() + 3 * std::int64_t{e};
    const float* Li = s.vgrad.data() + 9 * std::int64_t{e};
    const float* Ri = s.astress.data() + 6 * std::int64_t{e};
    const double rhoi = s.dens[e], hi = s.h[e], ci = s.c[e];
    const double pi_rho2 = pi / (rhoi * rhoi);
    const Kernel Wi(static_cast<float>(hi));
    const double Wd_i = Wi.value(static_cast<float>(hi / ratio));
    double fsum[3] = {0.0, 0.0, 0.0};
    double* pfi = s.pair.data() + 9 * std::int64_t{e};
    for_each_lower(e, [&](std::int32_t f, float r) {
      const double hb = 0.5 * (hi + s.h[f]);
      const float* xj = s.x.data() + 3 * std::int64_t{f};
      const double d[3] = {double{xi[0]} - xj[0], double{xi[1]} - xj[1], double{xi[2]} - xj[2]};
      const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      if (!(r2 < hb * hb)) return;
      const double rhoj = s.dens[f];
      if (!(rhoj > 0.0)) return;
      const float hf = static_cast<float>(hb);
      // Pairs of equal smoothing lengths (the rule) share i's kernel.
      const Kernel own = hf == Wi.h ? Wi : Kernel(hf);
      const double Wp = own.derivative(r);
      const double rr = std::max(double{r}, 1e-20);
      const double e3[3] = {d[0] / rr, d[1] / rr, d[2] / rr};
      const float* vj = s.v.data() + 3 * std::int64_t{f};
      const double dv[3] = {double{vi[0]} - vj[0], double{vi[1]} - vj[1], double{vi[2]} - vj[2]};
      const double U = dv[0] * e3[0] + dv[1] * e3[1] + dv[2] * e3[2];
      double u = U;
      if (G == 0.0) {
        const float* Lj = s.vgrad.data() + 9 * std::int64_t{f};
        double w[3];
        for (int a = 0; a < 3; ++a) {
          double lin = 0.0;
          for (int bb = 0; bb < 3; ++bb) lin += 0.5 * (double{Li[a + 3 * bb]} + Lj[a + 3 * bb]) * d[bb];
          w[a] = dv[a] - lin;
        }
        u = w[0] * e3[0] + w[1] * e3[1] + w[2] * e3[2];
        if (std::abs(u) > std::abs(U)) u = U;
      }
      const double mj = s.mass[f];
      const double mm = mi * mj;
      const double cmin = std::min(ci, double{s.c[f]});
      // The artificial viscosity acts on approaching pairs only: on pairs
      // moving apart it would push them apart faster and create energy.
      u = std::min(u, 0.0);
      const double Pi = double{visc} * u * (2.0 * cmin - 3.0 * u) / (rhoi + rhoj) * Wp * mm;
      const double Pp = -Wp * mm * (pi_rho2 + s.pres_rho2[f]);
      const double P = Pi + Pp;
      double fp[3] = {P * e3[0], P * e3[1], P * e3[2]};
      double* pfj = s.pair.data() + 9 * std::int64_t{f};
      if (G != 0.0) {
        const double W = own.value(r);
        const double Wd = hf == Wi.h ? Wd_i : own.value(static_cast<float>(hb / ratio));
        const double x = Wd > 0.0 ? W / Wd : 0.0;
        const double phi = std::min(1.0, double{visc} * (x * x) * (x * x));
        const float* sj = s.stress.data() + 6 * std::int64_t{f};
        const float* Rj = s.astress.data() + 6 * std::int64_t{f};
        double S[6];
        for (int c = 0; c < 6; ++c) S[c] = 0.5 * ((double{si[c]} + sj[c]) + phi * (double{Ri[c]} + Rj[c]));
        const double scale = mm * (1.0 / (rhoi * rhoi) + 1.0 / (rhoj * rhoj)) * Wp;
        const double fs[3] = {scale * (S[0] * e3[0] + S[3] * e3[1] + S[5] * e3[2]),
                              scale * (S[3] * e3[0] + S[1] * e3[1] + S[4] * e3[2]),
                              scale * (S[5] * e3[0] + S[4] * e3[1] + S[2] * e3[2])};
        for (int a = 0; a < 3; ++a) fp[a] += fs[a], pfi[6 + a] += fs[a], pfj[6 + a] -= fs[a];
      }
      double* fj = s.force.data() + 3 * std::int64_t{f};
      for (int a = 0; a < 3; ++a) {
        fsum[a] += fp[a];
        fj[a] -= fp[a];
        pfi[a] += Pp * e3[a], pfj[a] -= Pp * e3[a];
        pfi[3 + a] += Pi * e3[a], pfj[3 + a] -= Pi * e3[a];
      }
    });
    for (int a = 0; a < 3; ++a) s.force[3 * std::int64_t{e} + a] += fsum[a];
  });
  QUENTAR_PRAGMA(omp for schedule(static))
  for (std::int32_t e = 0; e < listed; ++e) {
    const std::int32_t k = s.k[e];
    float* fi = p.force + 4 * std::int64_t{p.offset + k - 1};
    for (int a = 0; a < 3; ++a) fi[a] = static_cast<float>(fi[a] + s.force[3 * std::int64_t{e} + a]);
    for (int c = 0; c < 9; ++c) pair_force[9 * std::int64_t{k - 1} + c] = s.pair[9 * std::int64_t{e} + c];
  }
}

// Shifting away from neighbours of the same group closer than half a
// smoothing length, except at a free surface; the shift of the update is
// kept in its own buffer (the particles' friction springs share the pool
// array of contact displacements) and applied to the coordinates.
void sph_particle_shifting(const SphView& p, std::int32_t listed) {
  const SortedParticles& s = sorted;
  QUENTAR_PRAGMA(omp for schedule(dynamic, 256))
  for (std::int32_t e = 0; e < listed; ++e) {
    const int grp = s.group[e];
    if (grp == 0 || p.group(grp, 5) == 0) continue;
    const std::int32_t first = std::max(1, p.group(grp, 3)), last = std::min(p.nsph, p.group(grp, 4));
    const float h = s.h[e];
    const float* xi = s.x.data() + 3 * std::int64_t{e};
    int n = 0;
    float D[3] = {0.0f, 0.0f, 0.0f}, P[3] = {0.0f, 0.0f, 0.0f};
    for_each_listed(e, [&](std::int32_t f, float r) {
      const std::int32_t l = s.k[f];
      if (f == e || l < first || l > last) return;
      const float* xj = s.x.data() + 3 * std::int64_t{f};
      const float d[3] = {xi[0] - xj[0], xi[1] - xj[1], xi[2] - xj[2]};
      if (!(r > 0.0f && r < h)) return;
      ++n;
      for (int a = 0; a < 3; ++a) D[a] += d[a];
      if (r < 0.5f * h)
        for (int a = 0; a < 3; ++a) P[a] += (0.5f * h - r) * d[a] / r;
    });
    const float inv = 1.0f / static_cast<float>(std::max(1, n));
    const float mean[3] = {D[0] * inv, D[1] * inv, D[2] * inv};
    const float m2 = mean[0] * mean[0] + mean[1] * mean[1] + mean[2] * mean[2];
    const float z = std::sqrt(m2) / h;
    float* x = p.coord + 4 * std::int64_t{p.offset + s.k[e] - 1};
    if (z < 0.25f) {
      for (int a = 0; a < 3; ++a) x[a] += 0.1f * P[a];
    } else if (z < 0.3f) {
      const float along = (mean[0] * P[0] + mean[1] * P[1] + mean[2] * P[2]) / m2;
      for (int a = 0; a < 3; ++a) x[a] += 0.1f * (P[a] - along * mean[a]);
    }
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
  const SphGrid g = build_grid(p);
  const std::int32_t listed = cell_start[std::int64_t{g.n[0]} * g.n[1] * g.n[2]];
  const SphBlocks b = build_blocks(g);
  sort_particles(p, listed);
  const double dt = run_clock.dt;
  const bool team = listed >= kSphTeamParticles;
  QUENTAR_STAGE_REGION(team)
  {
    build_neighbour_lists(g, b);
    sph_density(p, g, b, listed, dt);
    sph_velocity_gradient(p, listed);
  }
  sph_stress_update(p, dt);
  sph_tensile_stress(p);
  sph_elastic_energies(p, energies);
  pair_force.assign(9 * static_cast<std::size_t>(p.nsph), 0.0);
  QUENTAR_STAGE_REGION(team)
  {
    sph_momentum(p, g, b, listed);
    sph_particle_shifting(p, listed);
  }
  sph_pair_force_work(energies, (run_clock.dt_prev + dt) / 2.0);
}

void sph_cluster_cleanup() {
  const SphView p;
  if (p.nsph <= 0) return;
  const SphGrid g = build_grid(p);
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
        for_each_neighbour(g, xi, [&](std::int32_t j) {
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
