// Set-up of the particles tied to the solid mesh: the eroded-particle domain
// switch, the reserve blocks of flagged parts and the binding of generated
// particles to the elements of a part.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "core/input/report_writers.h"
#include "core/input/keyword_codes.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/geometry.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/point_location.h"
#include "core/mesh/shape_functions.h"
#include "core/particles/element_particles.h"
#include "core/particles/particle_packing.h"
#include "core/particles/particle_setup.h"
#include "core/records/part_data.h"
#include "core/records/part_table.h"
#include "core/records/setup_records.h"

namespace {

// Prepares particles that belong to solid parts, either as parked reserves or as particles located
// inside the part's elements. For reserves, count_part_reserves checks the part data and builds an
// ordered table, which place_part_reserves later turns into sub-domain records and inactive
// particles outside the domain box. For located particles, a cell grid over the part's elements
// narrows the search, and natural coordinates then decide which element holds the particle. One
// path stores that element with the particle, the other interpolates a start velocity from its
// nodes. Results go into the global pools and particle_run_state.
constexpr int kLabelWidth = 30;
// Stored material type of the reactive explosive ("*MAT_LEE_TARVER").
constexpr int kLeeTarverType = 46;
// Offsets from 0 for part_word, while the names count from 1: word 44 sits at offset 43.
constexpr int kPartWord44 = 43, kPartWord45 = 44, kPartWord49 = 48;
// The most reserve particles one part may ask for.
constexpr double kMaxReserve = 1.0e8;

double part_word(int p, int index) { return pool_r[ip_part_rdata + std::int64_t{p - 1} * kPartRecordReals + index]; }

// Solid elements and their summed current volume, per part (index from 1).
void solid_elements_by_part(std::vector<std::int32_t>& count, std::vector<double>& volume) {
  // Slot 0 stays empty so that part numbers index directly. Elements whose part number is out of
  // range are left out of both sums.
  count.assign(static_cast<std::size_t>(model_counts.part_count) + 1, 0);
  volume.assign(static_cast<std::size_t>(model_counts.part_count) + 1, 0.0);
  for (int type = 1; type <= kSolidTypeCount; ++type)
    for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) {
      const int p = element_part(e, type);
      if (p < 1 || p > model_counts.part_count) continue;
      ++count[p];
      volume[p] += element_volume_(&e, &type);
    }
}

// Whether natural coordinates put a particle inside its element for
// binding: a thin tolerance outside the faces.
bool bound_inside(int type, const double* xi) {
  // Types 2, 4 and 6 run from -1 to 1 on three axes. Types 1, 3 and 5 have four coordinates
  // bounded below by 0; the rest have three of these and a fourth axis from -1 to 1. A value of
  // 1.00005 on a -1 to 1 axis still binds, 1.0002 does not.
  switch (type) {
    case 2:
    case 4:
    case 6: return std::max({std::abs(xi[0]), std::abs(xi[1]), std::abs(xi[2])}) < 1.0001;
    case 1:
    case 3:
    case 5: return xi[0] > -1e-4 && xi[1] > -1e-4 && xi[2] > -1e-4 && xi[3] > -1e-4;
    default: return xi[0] > -1e-4 && xi[1] > -1e-4 && xi[2] > -1e-4 && std::abs(xi[3]) < 1.0001;
  }
}

// Messages carry the user's part number, so p is the internal index and is translated here.
void part_error(int p, const std::string& text) {
  particle_input_error_text(kCodePart, 0, "Part " + std::to_string(part_i2u(p)) + ": " + text);
}

}  // namespace

// ---------------------------------------------------------------- eroded-particle domain

bool parts_with_element_particles() {
  std::vector<std::int32_t> count;
  std::vector<double> volume;
  solid_elements_by_part(count, volume);
  for (int p = 1; p <= model_counts.part_count; ++p)
    if (part_word(p, kPartWord44) > 0.0 && count[p] > 0) return true;
  return false;
}

void setup_eroded_particle_domain() {
  std::vector<std::int32_t> count;
  std::vector<double> volume;
  solid_elements_by_part(count, volume);
  std::int64_t elements = 0;
  // Counts a part only when its word is exactly 1, unlike count_part_reserves, which takes any
  // positive number.
  for (int p = 1; p <= model_counts.part_count; ++p)
    if (part_word(p, kPartWord44) == 1.0) elements += count[p];
  if (elements == 0) return;
  if (setup_records::count(kCodePerode) == 1) {
    const int geometry = setup_records::first_int(kCodePerode, 3);
    if (geometry != 0) {
      GeometryParams params;
      get_geometry(geometry, kCodePerode, params);
    }
  }
  particle_run_state.element_particle_mode = 1;
}

// ---------------------------------------------------------------- reserve records

void count_part_reserves(SubDomainSetupTables& t) {
  ParticleRunState& s = particle_run_state;
  t.reserves.clear();
  t.mean_element_volume = 0.0;
  s.particle_parts = 0;
  std::vector<std::int32_t> count;
  std::vector<double> volume;
  solid_elements_by_part(count, volume);
  std::vector<PartReserve> explosive, soil;
  double total_volume = 0.0;
  std::int64_t total_elements = 0;
  for (int p = 1; p <= model_counts.part_count; ++p) {
    const double n = part_word(p, kPartWord44);
    // Tested before the sign, because a NaN would otherwise drop out unreported at the next line.
    if (!std::isfinite(n) || n > kMaxReserve) part_error(p, "the number of particles per eroded element is too large");
    if (!(n > 0.0)) continue;
    ++s.particle_parts;
    // Such a part still counts in particle_parts but gets no reserve. Every table entry therefore
    // has at least one element, which the division by r.elements in place_part_reserves relies on.
    if (count[p] == 0) continue;
    const double radius = part_word(p, kPartWord45);
    if (!std::isfinite(radius) || radius < 0.0) part_error(p, "the discrete particle radius must not be negative");
    const int m = pool_i[ip_part_matid + p - 1];
    const bool lee_tarver = pool_i[ip_mat_type + m - 1] == kLeeTarverType;
    const bool is_explosive = lee_tarver || part_word(p, kPartWord49) > 0.0;
    if (!(material_parameter(m, 1) > 0.0)) part_error(p, "its material has no positive density for its particles");
    // Soil reserves need the bulk modulus later as the divisor in their step limit; explosive ones
    // do not use it.
    if (!is_explosive && !(material_parameter(m, 44) > 0.0))
      part_error(p, "its material has no positive bulk modulus for its soil particles");
    PartReserve r;
    r.part = p;
    r.code = is_explosive ? 2004 : 3001;
    // Rounds to a whole number but never below one: 0.3 still gives one particle.
    r.n = std::max(1, nint(n));
    r.elements = count[p];
    r.volume = volume[p];
    (is_explosive ? explosive : soil).push_back(r);
    total_volume += volume[p];
    total_elements += count[p];
  }
  // Explosive parts come first, then soil, each in part order. The positions array given to
  // place_part_reserves is indexed by this order, so the two must not drift apart.
  t.reserves = explosive;
  t.reserves.insert(t.reserves.end(), soil.begin(), soil.end());
  if (total_elements > 0) {
    t.mean_element_volume = total_volume / static_cast<double>(total_elements);
    s.element_particle_mode = 1;
  }
  s.extra_subdomains = static_cast<std::int32_t>(t.reserves.size());
}

// ---------------------------------------------------------------- reserve particles

void place_part_reserves(const SubDomainSetupTables& t, const double* box, std::int32_t* next_slot,
                         const int* positions, std::vector<std::string>& titles, double& soil_step) {
  if (t.reserves.empty()) return;
  const double le = 0.1 * std::cbrt(t.mean_element_volume);
  domain_real(77) = static_cast<float>(le);
  // This equals the edge of a cube with the mean element volume: a mean volume of 8 gives le = 0.2
  // and d = 2. Reserves wait that far below the lower corner of the box on each axis.
  const double d = 10.0 * le;
  const std::int32_t first_soil = first_particle_of_kind(3);
  const std::int64_t n3 = particle_run_state.kind_counts[2];
  // Taken before the loop moves next_slot, so all reserves of one kind record the same first slot,
  // not their own.
  const std::int32_t first_reserve[2] = {next_slot[1], next_slot[2]};
  for (std::size_t j = 0; j < t.reserves.size(); ++j) {
    const PartReserve& r = t.reserves[j];
    const int p = r.part;
    const int part_id = part_i2u(p);
    const int m = pool_i[ip_part_matid + p - 1];
    const double rho = material_parameter(m, 1), bulk = material_parameter(m, 44);
    const bool explosive = r.code == 2004;
    const double v = part_volume(p);
    const double n = r.n;
    double mass = 0.0, radius = 0.0;
    const double radius_input = part_word(p, kPartWord45);
    if (explosive) {
      // The radius below reduces to cbrt(v / (4 pi n)), so the spheres together fill a third of
      // the part's volume. For v = 1, n = 1000 and rho = 1.6, the mass is 0.00178 and the radius
      // 0.043.
      mass = rho * v / (0.9 * n);
      radius = std::cbrt(0.3 * 3.0 * v / (3.6 * std::numbers::pi * n));
      if (pool_i[ip_mat_type + m - 1] != kLeeTarverType && radius_input != 0.0) {
        // The mass follows the cube of the radius, so a radius given as twice the computed one
        // makes the particle eight times heavier.
        mass *= std::pow(radius_input / radius, 3);
        radius = radius_input;
      }
    } else {
      // The second term keeps parts with fine elements from getting very small particles. With a
      // part average of 1 and an overall mean of 27, the choice is between 0.1 and 0.21, so 0.21
      // wins. The mass is that of a cube with edge 2 * radius.
      radius = radius_input != 0.0 ? radius_input : std::max(0.1 * std::cbrt(v / r.elements), 0.7 * le);
      mass = 8.0 * rho * radius * radius * radius;
    }
    if (!(mass > 0.0) || !(radius > 0.0) || !std::isfinite(mass) || !std::isfinite(radius))
      part_error(p, "its reserve particles get no positive mass and radius (is its volume positive?)");
    const int position = positions[j];
    subdomain_field(position, 1) = part_id;
    subdomain_field(position, 2) = r.code;
    subdomain_field(position, 3) = r.n;
    subdomain_field(position, 4) = 1;
    subdomain_field(position, 5) = first_reserve[explosive ? 0 : 1];
    const std::string_view raw(pool_c + ip_part_title + std::int64_t{p - 1} * kPartTitleLength, kPartTitleLength);
    std::string title = title_with_id(raw, part_id);
    title.resize(kSubDomainTitle, ' ');
    titles[static_cast<std::size_t>(position - 1)] = title;

    const int kind = explosive ? 2 : 3;
    const std::int32_t first = next_slot[kind - 1];
    // Moves the caller's counter on, so the next reserve of this kind starts right behind this
    // one.
    next_slot[kind - 1] += r.n;
    for (std::int32_t i = first; i < first + r.n; ++i) {
      const std::int64_t at = i - 1;
      for (int k = 0; k < 3; ++k) {
        pool_s[ip_pdomain_coord + 4 * at + k] = static_cast<float>(box[k] - d);
        pool_s[ip_pdomain_ini_coord + 3 * at + k] = static_cast<float>(box[k] - d);
        pool_s[ip_pdomain_old_coord + 4 * at + k] = static_cast<float>(box[k] - d);
        pool_s[ip_pdomain_velo + 4 * at + k] = 0.0f;
      }
      // Radius and mass are kept twice, here in the fourth components and again in their own
      // arrays; a change to one copy must reach the other.
      pool_s[ip_pdomain_coord + 4 * at + 3] = static_cast<float>(radius);
      pool_s[ip_pdomain_velo + 4 * at + 3] = static_cast<float>(mass);
      pool_s[ip_pdomain_rad + at] = static_cast<float>(radius);
      pool_s[ip_pdomain_mass + at] = static_cast<float>(mass);
      pool_s[ip_pdomain_eint + at] = 0.0f;
      pool_s[ip_pdomain_xi + at] = 0.0f;
      pool_s[ip_pdomain_tdeath + at] = 1.0e20f;
      for (int k = 0; k < 5; ++k) pool_s[ip_pdomain_edet + 5 * at + k] = 0.0f;
      for (int k = 0; k < 5; ++k) pool_s[ip_pdomain_cinit + 5 * at + k] = 0.0f;
      // With this value bind_particles_to_part_elements passes the particle over, and the zero in
      // active keeps distance_field_contact from pushing it.
      pool_i[ip_pdomain_leak + at] = 2;
      pool_i[ip_pdomain_active + at] = 0;
      pool_i[ip_pdomain_type + at] = part_id;
      if (!explosive) {
        // The soil constants are stored column by column, n3 apart, and indexed from the first
        // particle of the third kind, not from the first particle overall.
        const std::int64_t local = i - first_soil;
        pool_s[ip_pdomain_cmat_soil + local] = static_cast<float>(bulk * 0.046416 * radius / 0.024485);
        pool_s[ip_pdomain_cmat_soil + n3 + local] = 0.1f;
        pool_s[ip_pdomain_cmat_soil + 2 * n3 + local] = 0.001f;
        pool_s[ip_pdomain_cmat_soil + 3 * n3 + local] = 1.0f;
      }
    }
    // The time a pressure wave needs to cross one radius: density 2000, modulus 2e7 and radius
    // 0.01 give 1e-4. The caller's value can only shrink.
    if (!explosive) soil_step = std::min(soil_step, std::sqrt(rho / bulk) * radius);

    echo_text(report_label("Sub-domain type"), explosive ? "High explosive" : "Soil", kLabelWidth);
    echo_int(report_label("Sub-domain ID"), part_id, kLabelWidth, 1);
    echo_int(report_label("Part ID"), part_id, kLabelWidth, 1);
    echo_int(report_label("Number of particles"), r.n, kLabelWidth, 1);
    echo_real(report_label("Particle mass"), mass, kLabelWidth, 1);
    echo_real(report_label("Particle radius"), radius, kLabelWidth, 1);
    echo_blank_line();
  }
}

// ---------------------------------------------------------------- part element grid

namespace {

// The solid elements of a part in the cells of a grid over their node box:
// each element is listed in every cell its own node box overlaps.
struct PartElementGrid {
  struct Ref {
    int e, type;
  };
  std::vector<Ref> elements;
  std::vector<double> boxes;  // six per element
  // The inverted start values are replaced by the first element gathered. With no elements they
  // stay inverted, so callers check for an empty list before build.
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  double size[3] = {1.0, 1.0, 1.0};
  int counts[3] = {1, 1, 1};
  std::vector<std::int32_t> start, entries;

  void gather(int part) {
    int nodes[kMaxElementNodes] = {};
    for (int type = 1; type <= kSolidTypeCount; ++type)
      for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) {
        if (element_part(e, type) != part) continue;
        elements.push_back({e, type});
        element_nodes_(&e, &type, nodes);
        double b[6] = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
        for (int a = 0; a < kTypeNodes[type - 1]; ++a) {
          if (nodes[a] < 1) continue;
          const double* x = pool_r + ip_node_coord + 3 * std::int64_t{nodes[a] - 1};
          for (int k = 0; k < 3; ++k) b[k] = std::min(b[k], x[k]), b[k + 3] = std::max(b[k + 3], x[k]);
        }
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], b[k]), hi[k] = std::max(hi[k], b[k + 3]);
        boxes.insert(boxes.end(), b, b + 6);
      }
  }
  int axis(double x, int k) const {
    const double q = size[k] > 0.0 ? (x - lo[k]) / size[k] : 0.0;
    // Points outside the box fall into the nearest border cell, and a point on the upper face
    // stays in the last one. With lo = 0, size = 0.5 and 10 cells, 1.7 gives cell 3 and 5.0 gives
    // 9 instead of 10.
    return std::isfinite(q) ? static_cast<int>(std::clamp(q, 0.0, static_cast<double>(counts[k] - 1))) : 0;
  }
  int cell(const double* x) const { return axis(x[0], 0) + counts[0] * (axis(x[1], 1) + counts[1] * axis(x[2], 2)); }
  // Cell lists: count, prefix sums, fill.
  void build() {
    // The counts and any widening of lo and hi must be final by now, since axis and cell read them
    // together with size.
    for (int k = 0; k < 3; ++k) size[k] = (hi[k] - lo[k]) / counts[k];
    const int cells = counts[0] * counts[1] * counts[2];
    start.assign(static_cast<std::size_t>(cells) + 1, 0);
    // The first pass counts the entries per cell, the second writes them. Both walk the same
    // loops, so each list is filled exactly to its end.
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<std::int32_t> fill;
      if (pass == 1) {
        for (int c = 0; c < cells; ++c) start[c + 1] += start[c];
        entries.assign(static_cast<std::size_t>(start[cells]), 0);
        fill.assign(start.begin(), start.end() - 1);
      }
      for (std::size_t j = 0; j < elements.size(); ++j) {
        const double* b = boxes.data() + 6 * j;
        for (int k = axis(b[2], 2); k <= axis(b[5], 2); ++k)
          for (int i2 = axis(b[1], 1); i2 <= axis(b[4], 1); ++i2)
            for (int i1 = axis(b[0], 0); i1 <= axis(b[3], 0); ++i1) {
              const int c = i1 + counts[0] * (i2 + counts[1] * k);
              if (pass == 0) {
                ++start[c + 1];
              } else {
                entries[fill[c]++] = static_cast<std::int32_t>(j);
              }
            }
      }
    }
  }
};

// How far natural coordinates lie outside the element's reference range (0
// inside), and the coordinates clamped into it.
double outside_distance(int type, double* xi) {
  // For type 2, (1.2, 0, 0) returns 0.2 and becomes (1, 0, 0). In the coordinates bounded by 0,
  // negative values are cut and the others rescaled to sum to 1, so the shape functions get a
  // point of the element.
  double m = 0.0;
  switch (type) {
    case 2:
    case 4:
    case 6:
      for (int k = 0; k < 3; ++k) {
        m = std::max(m, std::abs(xi[k]) - 1.0);
        xi[k] = std::clamp(xi[k], -1.0, 1.0);
      }
      return m;
    case 1:
    case 3:
    case 5: {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) m = std::max(m, -xi[k]), xi[k] = std::max(0.0, xi[k]), sum += xi[k];
      for (int k = 0; k < 4 && sum > 0.0; ++k) xi[k] /= sum;
      return m;
    }
    default: {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) m = std::max(m, -xi[k]), xi[k] = std::max(0.0, xi[k]), sum += xi[k];
      for (int k = 0; k < 3 && sum > 0.0; ++k) xi[k] /= sum;
      m = std::max(m, std::abs(xi[3]) - 1.0);
      xi[3] = std::clamp(xi[3], -1.0, 1.0);
      return m;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- binding

void bind_particles_to_part_elements(std::int32_t first, std::int32_t count, int part_id) {
  particle_run_state.element_particle_mode = 1;
  const int part = part_u2i(part_id, 0);
  if (part == 0 || count <= 0) return;
  PartElementGrid grid;
  grid.gather(part);
  if (grid.elements.empty()) return;
  grid.counts[0] = grid.counts[1] = grid.counts[2] = 10;
  grid.build();
  for (std::int32_t i = first; i < first + count; ++i) {
    const std::int64_t at = i - 1;
    // Reserves and particles already marked as gone are not bound.
    if (pool_i[ip_pdomain_leak + at] != 0) continue;
    double x[3];
    for (int k = 0; k < 3; ++k) x[k] = pool_s[ip_pdomain_coord + 4 * at + k];
    const int c = grid.cell(x);
    for (std::int32_t q = grid.start[c]; q < grid.start[c + 1]; ++q) {
      const PartElementGrid::Ref& r = grid.elements[grid.entries[q]];
      double natural[4];
      element_global_to_local(r.e, r.type, x, natural, 0.0);
      // The first element that accepts the particle wins, so one on a shared face goes to
      // whichever was gathered first. A particle that none accepts keeps its previous state.
      if (!bound_inside(r.type, natural)) continue;
      pool_i[ip_pdomain_element + 2 * at] = r.e;
      pool_i[ip_pdomain_element + 2 * at + 1] = r.type;
      for (int k = 0; k < 4; ++k) pool_s[ip_pdomain_parloc + 4 * at + k] = static_cast<float>(natural[k]);
      pool_i[ip_pdomain_active + at] = 0;
      ++domain_int(kBoundParticlesInt);
      break;
    }
  }
}

// ---------------------------------------------------------------- SPH-coupled velocities

void sph_velocity_from_part(std::int32_t first, std::int32_t last, int part_id) {
  const int part = part_u2i(part_id, 0);
  PartElementGrid grid;
  if (part != 0) grid.gather(part);
  if (grid.elements.empty()) {
    // Without elements there is no velocity to take, so the whole range is marked as having left.
    for (std::int32_t i = first; i <= last; ++i) pool_i[ip_pdomain_leak + i - 1] = 1;
    return;
  }
  const double largest = std::max({grid.hi[0] - grid.lo[0], grid.hi[1] - grid.lo[1], grid.hi[2] - grid.lo[2]});
  // The margin gives a box of zero thickness a positive volume, which the next step divides by.
  for (int k = 0; k < 3; ++k) grid.lo[k] -= 0.001 * largest, grid.hi[k] += 0.001 * largest;
  const double n = static_cast<double>(grid.elements.size());
  const double volume = (grid.hi[0] - grid.lo[0]) * (grid.hi[1] - grid.lo[1]) * (grid.hi[2] - grid.lo[2]);
  for (int k = 0; k < 3; ++k) {
    // Cells come out roughly cubic and about as many as elements: a 4 x 2 x 1 box with 64 elements
    // gives 8 x 4 x 2.
    const double c = (grid.hi[k] - grid.lo[k]) * std::cbrt(n / volume);
    grid.counts[k] = std::isfinite(c) ? static_cast<int>(std::clamp(std::lround(c), 1L, 1000L)) : 1;
  }
  // Rounding and the lower limit of 1 can leave more cells than elements, so the largest counts
  // shrink together: 4 x 4 x 2 for 20 elements becomes 3 x 3 x 2. Each pass lowers at least one
  // count, and at most 1000 per axis are there to lower, so the guard is not reached.
  for (int guard = 0; static_cast<double>(grid.counts[0]) * grid.counts[1] * grid.counts[2] > n && guard < 3000; ++guard) {
    const int top = std::max({grid.counts[0], grid.counts[1], grid.counts[2]});
    for (int& c : grid.counts)
      if (c == top) c = std::max(1, c - 1);
  }
  grid.build();
  for (std::int32_t i = first; i <= last; ++i) {
    const std::int64_t at = i - 1;
    double x[3];
    for (int k = 0; k < 3; ++k) x[k] = pool_s[ip_pdomain_coord + 4 * at + k];
    const int c = grid.cell(x);
    // Elements that miss the particle by 10 or more in natural coordinates are ignored. The search
    // stops at the first one that contains it.
    double best = 10.0;
    for (std::int32_t q = grid.start[c]; q < grid.start[c + 1] && best > 0.0; ++q) {
      const PartElementGrid::Ref& r = grid.elements[grid.entries[q]];
      double natural[4];
      element_global_to_local(r.e, r.type, x, natural, 1e-6);
      const double m = outside_distance(r.type, natural);
      if (!(m < best)) continue;
      best = m;
      double weights[kMaxElementNodes] = {};
      shape_values_solid(natural, r.type, weights);
      int nodes[kMaxElementNodes] = {};
      element_nodes_(&r.e, &r.type, nodes);
      double v[3] = {0.0, 0.0, 0.0};
      for (int a = 0; a < kTypeNodes[r.type - 1]; ++a) {
        if (nodes[a] < 1) continue;
        for (int k = 0; k < 3; ++k) v[k] += weights[a] * pool_r[ip_node_velo + 3 * std::int64_t{nodes[a] - 1} + k];
      }
      // A closer element overwrites the velocity of an earlier one. The fourth component, where
      // place_part_reserves keeps the mass, is left alone.
      for (int k = 0; k < 3; ++k) pool_s[ip_pdomain_velo + 4 * at + k] = static_cast<float>(v[k]);
    }
    // A particle outside all candidates is marked as gone even if a nearby element gave it a
    // velocity.
    if (best != 0.0) pool_i[ip_pdomain_leak + at] = 1;
  }
}
