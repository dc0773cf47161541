// Fragments of the solid SPH particles, found when a result state is due:
// intact particles of one part line that lie closer than the bond distance
// are bonded, and every bonded group of at least three particles is a
// fragment. Fragments are numbered from 1 in the order of their lowest
// particle (so a fragment keeps its number from state to state while the
// groups before it stay whole); particles outside every fragment (failed
// particles, fluid particles, groups of one or two) carry 0. Each
// particle's last six history columns take its fragment's velocity
// (x, y, z, magnitude), mass and number.
//
// The search reads the cell grid of the step (particles sorted by cell) and
// unites bonded pairs in particle order, each group under its lowest
// particle: the numbering does not depend on the order pairs are met, and
// the work is linear in the particle count.
#pragma once

#include <cstdint>
#include <vector>

#include "core/database/host_device.h"
#include "ext/module_sph/cplus/sph_kernels.h"

namespace sph_module {

// A bond joins particles i and j of one part line when their distance is
// below this multiple of their mean lattice spacing (smoothing length over
// the smoothing factor): the face and edge neighbours of the lattice, not a
// particle across a failed layer (two spacings away).
inline constexpr float kFragmentBond = 1.5f;

// A bonded group with fewer particles than this is no fragment.
inline constexpr std::int32_t kFragmentMinParticles = 3;

// History columns a fragment search writes, counted back from the last.
inline constexpr std::int32_t kFragmentColumns = 6;

struct FragmentSearchInput {
  std::int32_t n = 0;
  const float* coord = nullptr;      // x, y, z, h per particle
  const float* velo = nullptr;       // vx, vy, vz, mass per particle
  const std::int32_t* fail = nullptr;
  const std::int32_t* geo = nullptr; // 1-based part line
  const char* strength = nullptr;    // per part line: its particles are solid
  std::int32_t nparts = 0;
  float factor = 1.0f;               // smoothing length per lattice spacing
  // The grid of the active particles: cell per particle (-1 when not in the
  // grid), cell start table and the particles in cell order.
  const SphGrid* grid = nullptr;
  const std::int32_t* cell = nullptr;
  const std::int32_t* cell_start = nullptr;
  const std::int32_t* order = nullptr;
};

// Scratch kept by the engine between searches.
struct FragmentScratch {
  std::vector<std::int32_t> root, count, number;
  std::vector<double> sums;  // per fragment: mass, momentum x, y, z
};

// How far the bonds reach: the lattice spacing (smoothing length over the
// smoothing factor) and the cells around a member's cell that hold every
// particle it may bond with.
struct FragmentReach {
  float spacing = 1.0f;
  std::int32_t cells = 1;
};
FragmentReach sph_fragment_reach(const FragmentSearchInput& in);

// The groups of the bonded members: root[i] the lowest particle of i's
// group (i itself for a particle outside every group), by union in
// particle order.
void sph_fragment_roots(const FragmentSearchInput& in, std::vector<std::int32_t>& root);

// From the roots in scratch.root: the fragments, their numbers and sums,
// and the last six of `nhist` history columns (see sph_fragment_search).
std::int32_t sph_fragment_records(const FragmentSearchInput& in, FragmentScratch& scratch, float* history,
                                  std::int32_t nhist);

// One pass of the group search by labels (the device path): every member
// takes the lowest label among itself, its bonded neighbours and its own
// label's label; started from label = own index and repeated until no label
// changes, each particle ends with the lowest particle of its group, the
// root the union gives.
struct FragmentLabelParams {
  std::int32_t n = 0;
  const float* coord = nullptr;
  const std::int32_t* fail = nullptr;
  const std::int32_t* geo = nullptr;
  const char* strength = nullptr;
  std::int32_t nparts = 0;
  float spacing = 1.0f;
  std::int32_t reach = 1;
  SphGrid grid;
  const std::int32_t* cell = nullptr;
  const std::int32_t* cell_start = nullptr;
  const std::int32_t* order = nullptr;
  const std::int32_t* label_in = nullptr;
  std::int32_t* label_out = nullptr;
  std::int32_t* changed = nullptr;  // one word: set to 1 when any label dropped (cleared by the caller)
};

// Whether particle i is an intact particle of a part line with strength
// that lies in the grid.
QGPU_HD inline bool fragment_member(const std::int32_t* fail, const std::int32_t* geo, const std::int32_t* cell,
                                    const char* strength, std::int32_t nparts, std::int64_t i) {
  const std::int32_t p = geo[i] - 1;
  return fail[i] == 0 && cell[i] >= 0 && p >= 0 && p < nparts && strength[p] != 0;
}

// Visits every member j != i of i's part line bonded with member i.
template <class Visit>
QGPU_HD inline void for_each_bond(const FragmentLabelParams& p, std::int64_t i, Visit&& visit) {
  const float* xi = p.coord + 4 * i;
  const std::int32_t c = p.cell[i];
  const std::int32_t nx = p.grid.count[0], ny = p.grid.count[1], nz = p.grid.count[2];
  const std::int32_t cx = c % nx, cy = (c / nx) % ny, cz = c / (nx * ny);
  const std::int32_t r = p.reach;
  for (std::int32_t kz = (cz - r > 0 ? cz - r : 0); kz <= (cz + r < nz - 1 ? cz + r : nz - 1); ++kz)
    for (std::int32_t ky = (cy - r > 0 ? cy - r : 0); ky <= (cy + r < ny - 1 ? cy + r : ny - 1); ++ky)
      for (std::int32_t kx = (cx - r > 0 ? cx - r : 0); kx <= (cx + r < nx - 1 ? cx + r : nx - 1); ++kx) {
        const std::int64_t cc = (std::int64_t{kz} * ny + ky) * nx + kx;
        for (std::int32_t s = p.cell_start[cc]; s < p.cell_start[cc + 1]; ++s) {
          const std::int32_t j = p.order[s];
          if (j == i || p.geo[j] != p.geo[i] || !fragment_member(p.fail, p.geo, p.cell, p.strength, p.nparts, j))
            continue;
          const float* xj = p.coord + 4 * std::int64_t{j};
          const float bond = kFragmentBond * p.spacing * 0.5f * (xi[3] + xj[3]);
          const float dx = xi[0] - xj[0], dy = xi[1] - xj[1], dz = xi[2] - xj[2];
          if (dx * dx + dy * dy + dz * dz < bond * bond) visit(j);
        }
      }
}

QGPU_HD inline void fragment_label_point(const FragmentLabelParams& p, std::int64_t i) {
  const std::int32_t own = p.label_in[i];
  p.label_out[i] = own;
  if (!fragment_member(p.fail, p.geo, p.cell, p.strength, p.nparts, i)) return;
  std::int32_t low = own;
  for_each_bond(p, i, [&](std::int32_t j) {
    if (p.label_in[j] < low) low = p.label_in[j];
  });
  if (p.label_in[low] < low) low = p.label_in[low];
  if (low < own) {
    p.label_out[i] = low;
    *p.changed = 1;
  }
}

// Finds the fragments and writes the last six of `nhist` history columns
// (column-major, n values each): velocity x, y, z, velocity magnitude,
// mass, fragment number. Returns the number of fragments; nothing is
// written when nhist is below six.
std::int32_t sph_fragment_search(const FragmentSearchInput& in, FragmentScratch& scratch, float* history,
                                 std::int32_t nhist);

}  // namespace sph_module
