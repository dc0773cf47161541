// The neighbour lists of the SPH update of the SPH-coupled particles (see
// coupled_sph.h): the counting-sort grid of the particles, its blocks and
// colours, the sorted copies of the particle data, the lists kept over the
// updates while no particle has moved by half the skin, and the one-time
// clean-up that keeps the largest cluster of particles.
#include <algorithm>
#include <limits>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/threads/team_threads.h"
#include "core/mesh/element_types.h"
#include "core/particles/coupled_sph.h"
#include "core/particles/coupled_sph_internal.h"
#include "core/particles/particle_domain.h"

namespace coupled_sph_detail {

std::vector<std::int32_t> cell_start;
std::vector<std::int32_t> cell_list;
SortedParticles sorted;
std::vector<std::int32_t> coloured_blocks;
std::int32_t colour_start[5] = {0, 0, 0, 0, 0};
SphLists lists;

namespace {

// The lists of the particles of one block.
struct BlockLists {
  std::vector<std::int32_t> list;
  std::vector<float> dist;
  std::vector<std::int32_t> near;  // scratch of one particle's scan
};
std::vector<BlockLists> block_lists;
// The reference when the pool has no array for it.
std::vector<float> own_reference;

// The skin of the list radius over the largest smoothing length (see SphLists).
constexpr double kListSkin = 0.1;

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

}  // namespace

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

}  // namespace coupled_sph_detail

void sph_cluster_cleanup() {
  using coupled_sph_detail::distance2;
  using coupled_sph_detail::SphGrid;
  using coupled_sph_detail::SphView;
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
