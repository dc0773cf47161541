// Removal of the particles whose centres lie inside solid elements: the
// generation fills boxes and geometries that may overlap the structure.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/mesh/bucket_grid.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/mesh/faces.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/point_location.h"
#include "core/particles/particle_setup.h"

namespace {

// Element types 1 to 9 are searched; particle_inside_element must have a rule for each.
constexpr int kSolidTypes = 9;

}  // namespace

// Three rules by type: four coordinates that must not be negative, three that must lie within -1
// to 1, or three positive ones with a fourth within -1 to 1. The second rule has a tolerance, so
// 1.0005 is still inside. The first includes its boundary, while the last excludes points where
// one of its first three coordinates is 0.
bool particle_inside_element(int type, const double* xi) {
  switch (type) {
    case 1:
    case 3:
    case 5: return xi[0] >= 0.0 && xi[1] >= 0.0 && xi[2] >= 0.0 && xi[3] >= 0.0;
    case 2:
    case 4:
    case 6: return std::max({std::abs(xi[0]), std::abs(xi[1]), std::abs(xi[2])}) <= 1.001;
    default: return xi[0] > 0.0 && xi[1] > 0.0 && xi[2] > 0.0 && std::abs(xi[3]) <= 1.0;
  }
}

// Elements are sorted into grid cells, and each particle is tested against the elements of its own
// cell. Removed particles are marked and parked but stay in the arrays, so numbering and kind
// ranges do not change.
void remove_particles_inside_elements() {
  ParticleRunState& s = particle_run_state;
  const std::int32_t n = s.particle_count;
  if (n <= 0) return;
  double domain[6];
  for (int j = 0; j < 6; ++j) domain[j] = domain_real(1 + j);

  // The grid: over the structure in contact, or the domain box in one cell.
  const std::int32_t first_face = pool_i[ip_pdomain_ptr_face];
  const std::int32_t faces = pool_i[ip_pdomain_ptr_face + 1] - first_face;
  double box[6];
  double size[3];
  std::int32_t counts[3] = {1, 1, 1};
  if (faces > 0) {
    const std::int32_t first_node = pool_i[ip_pdomain_ptr_node];
    const std::int32_t nodes = pool_i[ip_pdomain_ptr_node + 1] - first_node;
    const std::int32_t every[1] = {-10};
    node_bounding_box(pool_r + ip_node_coord, pool_i + ip_pdomain_node + first_node - 1, every, nullptr, nodes, box);
    const double largest = std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
    for (int d = 0; d < 3; ++d) {
      // The box grows by a thousandth of its largest extent and is then cut to the domain. A
      // structure from 0 to 2 reaches from -0.002 to 2.002 if the domain allows it.
      box[d] = std::max(box[d] - 0.001 * largest, domain[d]);
      box[d + 3] = std::min(box[d + 3] + 0.001 * largest, domain[d + 3]);
    }
    // As many cells as faces, at most.
    bucket_grid_dims(faces, box, size, counts);
    if (counts[0] < 1) counts[0] = counts[1] = counts[2] = 1;
  } else {
    std::copy(domain, domain + 6, box);
  }
  for (int d = 0; d < 3; ++d) {
    // Recomputed for the final box and counts. Cutting can leave an empty or inverted axis, and
    // the fallback of 1.0 keeps the divisions by size valid.
    size[d] = (box[d + 3] - box[d]) / counts[d];
    if (!(size[d] > 0.0)) size[d] = 1.0;
  }
  const std::int64_t cells = std::int64_t{counts[0]} * counts[1] * counts[2];
  auto axis = [&](int d, double x) { return bucket_cell_index((x - box[d]) / size[d], counts[d]); };

  // Solid elements in the cells their boxes overlap (count, prefix sums, fill).
  std::vector<std::int64_t> start(static_cast<std::size_t>(cells + 1), 0);
  std::vector<std::int32_t> element_list, type_list;
  // The first pass counts the entries of each cell and the second stores them. Both must visit the
  // same elements and cells, or the lists would overrun their ranges.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::int64_t> fill;
    if (pass == 1) {
      // Counts of 2, 0 and 3 become starts 0, 2, 2, 5, so cell c owns the entries from start[c] up
      // to but not including start[c + 1].
      for (std::int64_t c = 0; c < cells; ++c) start[c + 1] += start[c];
      element_list.assign(static_cast<std::size_t>(start[cells]), 0);
      type_list.assign(static_cast<std::size_t>(start[cells]), 0);
      // A separate write position per cell, so that start stays intact for the particle search.
      fill.assign(start.begin(), start.end() - 1);
    }
    for (int type = 1; type <= kSolidTypes; ++type) {
      for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) {
        double eb[6];
        element_bounding_box(e, type, eb);
        bool misses = false;
        for (int d = 0; d < 3; ++d) misses = misses || eb[d] > box[d + 3] || eb[d + 3] < box[d];
        if (misses) continue;
        std::int32_t lo[3], hi[3];
        for (int d = 0; d < 3; ++d) lo[d] = axis(d, eb[d]), hi[d] = axis(d, eb[d + 3]);
        // An element is entered in each cell its bounding box touches, which is why a particle
        // need look in one cell only.
        for (std::int32_t k = lo[2]; k <= hi[2]; ++k)
          for (std::int32_t j = lo[1]; j <= hi[1]; ++j)
            for (std::int32_t i = lo[0]; i <= hi[0]; ++i) {
              const std::int64_t c = (i - 1) + std::int64_t{counts[0]} * ((j - 1) + std::int64_t{counts[1]} * (k - 1));
              if (pass == 0) {
                ++start[c + 1];
              } else {
                element_list[fill[c]] = e;
                type_list[fill[c]++] = type;
              }
            }
      }
    }
  }

  // Particles inside an element leave the domain.
  std::int32_t removed[kParticleKinds] = {0, 0, 0, 0};
  std::int32_t first[kParticleKinds + 1];
  // Kind k covers the particles from first[k - 1] to first[k] - 1; the fifth entry closes the last
  // kind.
  for (int k = 1; k <= kParticleKinds + 1; ++k) first[k - 1] = first_particle_of_kind(k);
  for (std::int32_t p = 1; p <= n; ++p) {
    if (pool_i[ip_pdomain_element + std::int64_t{p - 1} * 2] != 0) continue;
    const std::int32_t leak = pool_i[ip_pdomain_leak + p - 1];
    // Particles already marked 1 or 2 are passed over, so the energy of a removed one is not taken
    // off again in a repeated call.
    if (leak == 2 || leak == 1) continue;
    const float* x = pool_s + ip_pdomain_coord + std::int64_t{p - 1} * 4;
    const double point[3] = {x[0], x[1], x[2]};
    bool outside = false;
    // The element lists cover nothing outside the box, so such a particle stays.
    for (int d = 0; d < 3; ++d) outside = outside || point[d] < box[d] || point[d] > box[d + 3];
    if (outside) continue;
    const std::int64_t c = (axis(0, point[0]) - 1) +
                           std::int64_t{counts[0]} * ((axis(1, point[1]) - 1) + std::int64_t{counts[1]} * (axis(2, point[2]) - 1));
    bool inside = false;
    // The search ends at the first element that contains the point, and overlapping elements
    // remove a particle once.
    for (std::int64_t e = start[c]; e < start[c + 1] && !inside; ++e) {
      double xi[4] = {0.0, 0.0, 0.0, 0.0};
      element_global_to_local(element_list[e], type_list[e], point, xi, 0.0);
      inside = particle_inside_element(type_list[e], xi);
    }
    if (!inside) continue;
    const int kind = p < first[1] ? 1 : p < first[2] ? 2 : p < first[3] ? 3 : 4;
    ++removed[kind - 1];
    float* v = pool_s + ip_pdomain_velo + std::int64_t{p - 1} * 4;
    const double m = pool_s[ip_pdomain_mass + p - 1];
    double energy;
    // Explosive particles take velocity and energy from their own record of five values, the other
    // kinds from the general arrays.
    if (kind == 2) {
      const float* e = pool_s + ip_pdomain_edet + std::int64_t{p - 1} * 5;
      energy = e[3] + 0.5 * m * (double{e[0]} * e[0] + double{e[1]} * e[1] + double{e[2]} * e[2]);
    } else {
      energy = pool_s[ip_pdomain_eint + p - 1] + 0.5 * m * (double{v[0]} * v[0] + double{v[1]} * v[1] + double{v[2]} * v[2]);
    }
    // The energy has to be formed before the velocity is cleared below. Mass 2, speed 3 and
    // internal energy 1 take 1 + 9 = 10 off the initial energy.
    s.initial_energy -= energy;
    v[0] = v[1] = v[2] = 0.0f;
    pool_s[ip_pdomain_eint + p - 1] = -1.0f;
    // Code 1 is what the sensor sums and the field routines test to leave the particle out.
    pool_i[ip_pdomain_leak + p - 1] = 1;
    // All three position arrays are set to the minimum corner of the domain. Their strides differ:
    // 4, 3 and 4.
    for (int d = 0; d < 3; ++d) {
      pool_s[ip_pdomain_coord + std::int64_t{p - 1} * 4 + d] = static_cast<float>(domain[d]);
      pool_s[ip_pdomain_ini_coord + std::int64_t{p - 1} * 3 + d] = static_cast<float>(domain[d]);
      pool_s[ip_pdomain_old_coord + std::int64_t{p - 1} * 4 + d] = static_cast<float>(domain[d]);
    }
  }

  // A whole kind inside the structure.
  auto all_removed = [&](int kind) {
    std::int32_t live_before = 0;
    for (std::int32_t p = first[kind - 1]; p < first[kind]; ++p)
      live_before += pool_i[ip_pdomain_leak + p - 1] == 0 ? 1 : 0;
    return s.kind_counts[kind - 1] > 0 && removed[kind - 1] > 0 && live_before == 0;
  };
  if (all_removed(4)) input_error(kCodeParticleDomainCommand, 1, 0, 0, kMessageAllSphParticlesAreInsideParts, 1);
  if (all_removed(2)) input_error(kCodeParticleDomainCommand, 1, 0, 0, kMessageAllHighExplosiveParticlesAreInside, 1);
  if (all_removed(3)) input_error(kCodeParticleDomainCommand, 1, 0, 0, kMessageAllSoilParticlesAreInsideParts, 1);
  if (all_removed(1)) input_error(kCodeParticleDomainCommand, 1, 0, 0, kMessageAllAirParticlesAreInsideParts, 1);
}
