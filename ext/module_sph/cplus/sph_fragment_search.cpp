/*
 * Bonded solid particles are grouped into fragments, and each particle's history columns receive
 * its fragment's mean velocity, speed, mass and number. The full search builds a union-find array
 * over particle indices, then the records pass turns those roots into group sizes, numbers and
 * sums. The two passes share only the root array in the scratch, so the roots must be filled for
 * the same particle count before the records are written. Membership is tested afresh in both
 * passes, and particles that fail it stay alone and get zeros.
 */
#include "ext/module_sph/cplus/sph_fragment_search.h"

#include <algorithm>
#include <cmath>

namespace sph_module {
namespace {

// The root of a particle's group, halving the path on the way.
std::int32_t find_root(std::vector<std::int32_t>& root, std::int32_t i) {
  // A root is its own parent. Unions only link a higher index to a lower one, so the walk moves
  // downwards and must end.
  while (root[static_cast<std::size_t>(i)] != i) {
    const std::int32_t up = root[static_cast<std::size_t>(root[static_cast<std::size_t>(i)])];
    root[static_cast<std::size_t>(i)] = up;
    i = up;
  }
  return i;
}

// Joins the groups of i and j under the lower of their two roots, so that
// every group ends up under its lowest particle whatever the order of the
// unions.
void unite(std::vector<std::int32_t>& root, std::int32_t i, std::int32_t j) {
  const std::int32_t a = find_root(root, i), b = find_root(root, j);
  if (a == b) return;
  // With roots 3 and 8, root[8] becomes 3.
  root[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
}

}  // namespace

FragmentReach sph_fragment_reach(const FragmentSearchInput& in) {
  FragmentReach r;
  if (in.grid == nullptr) return r;
  const SphGrid& g = *in.grid;
  r.spacing = in.factor > 0.0f && std::isfinite(in.factor) ? 1.0f / in.factor : 1.0f;
  // The largest bond reaches this many cells.
  float hmax = 0.0f;
  for (std::int32_t i = 0; i < in.n; ++i)
    if (fragment_member(in.fail, in.geo, in.cell, in.strength, in.nparts, i))
      hmax = std::max(hmax, in.coord[4 * std::int64_t{i} + 3]);
  const float reach_length = kFragmentBond * r.spacing * hmax;
  const float cells = g.cell > 0.0f ? std::ceil(reach_length / g.cell) : 1.0f;
  // The finite check comes before the cast, since converting a NaN or infinity to an integer is
  // undefined. A reach of 2.5 cells rounds up to 3; the result stays within 1 to 4.
  r.cells = std::isfinite(cells) ? static_cast<std::int32_t>(std::clamp(cells, 1.0f, 4.0f)) : 1;
  return r;
}

void sph_fragment_roots(const FragmentSearchInput& in, std::vector<std::int32_t>& root) {
  const std::int32_t n = in.n;
  root.resize(static_cast<std::size_t>(std::max(n, 0)));
  // Everyone starts as its own group, which is also the answer left when there is no grid.
  for (std::int32_t i = 0; i < n; ++i) root[static_cast<std::size_t>(i)] = i;
  if (n <= 0 || in.grid == nullptr) return;
  const FragmentReach reach = sph_fragment_reach(in);
  FragmentLabelParams p;
  p.n = n;
  p.coord = in.coord;
  p.fail = in.fail;
  p.geo = in.geo;
  p.strength = in.strength;
  p.nparts = in.nparts;
  p.spacing = reach.spacing;
  p.reach = reach.cells;
  p.grid = *in.grid;
  p.cell = in.cell;
  p.cell_start = in.cell_start;
  p.order = in.order;
  for (std::int32_t i = 0; i < n; ++i) {
    if (!fragment_member(in.fail, in.geo, in.cell, in.strength, in.nparts, i)) continue;
    for_each_bond(p, i, [&](std::int32_t j) {
      // Each pair is joined from its lower index only, so the bond walk must report it from that
      // end.
      if (j > i) unite(root, i, j);
    });
  }
  // Every particle points at its group's root.
  for (std::int32_t i = 0; i < n; ++i) root[static_cast<std::size_t>(i)] = find_root(root, i);
}

std::int32_t sph_fragment_search(const FragmentSearchInput& in, FragmentScratch& scratch, float* history,
                                 std::int32_t nhist) {
  // A refused search returns 0 and leaves the history untouched.
  if (in.n <= 0 || history == nullptr || nhist < kFragmentColumns || in.grid == nullptr) return 0;
  sph_fragment_roots(in, scratch.root);
  return sph_fragment_records(in, scratch, history, nhist);
}

std::int32_t sph_fragment_records(const FragmentSearchInput& in, FragmentScratch& scratch, float* history,
                                  std::int32_t nhist) {
  const std::int32_t n = in.n;
  if (n <= 0 || history == nullptr || nhist < kFragmentColumns || in.grid == nullptr) return 0;
  // Roots of another length belong to a different particle count and would index wrongly.
  if (scratch.root.size() != static_cast<std::size_t>(n)) return 0;
  const auto nu = static_cast<std::size_t>(n);
  std::vector<std::int32_t>& root = scratch.root;
  const auto member = [&](std::int32_t i) {
    return fragment_member(in.fail, in.geo, in.cell, in.strength, in.nparts, i);
  };
  // Group sizes, then numbers from 1 in the order of the groups' lowest
  // particles; groups too small to be fragments get 0.
  std::vector<std::int32_t>& count = scratch.count;
  std::vector<std::int32_t>& number = scratch.number;
  count.assign(nu, 0);
  number.assign(nu, 0);
  for (std::int32_t i = 0; i < n; ++i)
    if (member(i)) ++count[static_cast<std::size_t>(find_root(root, i))];
  std::int32_t fragments = 0;
  // Only roots have a nonzero count, so only they can receive a number.
  for (std::int32_t i = 0; i < n; ++i)
    if (count[static_cast<std::size_t>(i)] >= kFragmentMinParticles) number[static_cast<std::size_t>(i)] = ++fragments;
  // Mass and momentum of every fragment, summed in particle order.
  std::vector<double>& sums = scratch.sums;
  // Four doubles per fragment: mass, then momentum. Slot 0 is spare, keeping the later lookup
  // valid for particles with number 0; two fragments take 12 values.
  sums.assign(4 * (static_cast<std::size_t>(fragments) + 1), 0.0);
  for (std::int32_t i = 0; i < n; ++i) {
    if (!member(i)) continue;
    const std::int32_t k = number[static_cast<std::size_t>(find_root(root, i))];
    if (k == 0) continue;
    const float* v = in.velo + 4 * std::int64_t{i};
    double* f = sums.data() + 4 * static_cast<std::size_t>(k);
    f[0] += v[3];
    for (int a = 0; a < 3; ++a) f[1 + a] += static_cast<double>(v[3]) * v[a];
  }
  float* column[kFragmentColumns];
  // The columns are the last ones, each n long: with 11 history columns the first written is
  // column 5, starting at 5 * n.
  for (std::int32_t c = 0; c < kFragmentColumns; ++c)
    column[c] = history + std::int64_t{nhist - kFragmentColumns + c} * n;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t k = member(i) ? number[static_cast<std::size_t>(find_root(root, i))] : 0;
    const double* f = sums.data() + 4 * static_cast<std::size_t>(k);
    double v[3] = {0.0, 0.0, 0.0};
    // Masses 1 and 3 moving at 4 and 0 along x give 4 / 4 = 1. A massless fragment keeps zero
    // velocity instead of dividing by zero.
    if (k > 0 && f[0] > 0.0)
      for (int a = 0; a < 3; ++a) v[a] = f[1 + a] / f[0];
    for (int a = 0; a < 3; ++a) column[a][i] = static_cast<float>(v[a]);
    column[3][i] = static_cast<float>(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    column[4][i] = k > 0 ? static_cast<float>(f[0]) : 0.0f;
    column[5][i] = static_cast<float>(k);
  }
  return fragments;
}

}  // namespace sph_module
