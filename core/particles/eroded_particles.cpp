// Eroded solid elements become particles: the particles bound to the element
// are released, or the element's volume is filled with particles of its
// part's reserve block on the sphere packing. Soil particles take over the
// element's mass, momentum and kinetic energy exactly; explosive and
// energy-carrying particles take over the element's energy, nine tenths as
// internal energy and one tenth as a kick of random direction.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/input/message_catalogue.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_state.h"
#include "core/materials/material_record.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/nodal_masses.h"
#include "core/mesh/point_location.h"
#include "core/mesh/shape_functions.h"
#include "core/mesh/tensor_math.h"
#include "core/output/energy_history.h"
#include "core/output/energy_ledger.h"
#include "core/particles/element_particles.h"
#include "core/particles/particle_packing.h"
#include "core/particles/particle_routines.h"
#include "core/particles/particle_setup.h"
#include "core/particles/particle_step.h"
#include "core/records/part_table.h"
#include "core/records/random_draws.h"
#include "core/records/random_draws.h"

namespace {

constexpr int kMaxNeighbours = 10000;
constexpr int kLeeTarverReacted = 2;  // history of the reacted fraction

double& part_word(int p, int index) { return pool_r[ip_part_rdata + std::int64_t{p - 1} * kPartRecordReals + index]; }

// Whether a candidate's natural coordinates lie inside the element shrunk by
// a margin of one hundredth.
bool inside_with_margin(int type, const double* xi) {
  switch (type) {
    case 2:
    case 4:
    case 6: return std::max({std::abs(xi[0]), std::abs(xi[1]), std::abs(xi[2])}) <= 0.99;
    case 1:
    case 3:
    case 5: return std::min({xi[0], xi[1], xi[2], xi[3]}) >= 0.01;
    default: return std::min({xi[0], xi[1], xi[2]}) >= 0.01 && std::abs(xi[3]) <= 0.99;
  }
}

// The element's nodes, lumped masses and velocities, and their box.
struct ElementState {
  int n = 0;
  int nodes[kMaxElementNodes] = {};
  double mass[kMaxElementNodes] = {};
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  double momentum[3] = {0.0, 0.0, 0.0};
  double kinetic = 0.0;
};

void read_element(int e, int type, ElementState& s) {
  s.n = kTypeNodes[type - 1];
  element_nodes_(&e, &type, s.nodes);
  double added[kMaxElementNodes] = {};
  element_nodal_masses(e, type, s.mass, added);
  for (int a = 0; a < s.n; ++a) {
    if (s.nodes[a] < 1) continue;
    const double* x = pool_r + ip_node_coord + 3 * std::int64_t{s.nodes[a] - 1};
    const double* v = pool_r + ip_node_velo + 3 * std::int64_t{s.nodes[a] - 1};
    for (int k = 0; k < 3; ++k) {
      s.lo[k] = std::min(s.lo[k], x[k]);
      s.hi[k] = std::max(s.hi[k], x[k]);
      s.momentum[k] += s.mass[a] * v[k];
    }
    s.kinetic += 0.5 * s.mass[a] * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  }
}

// An 8-node hexahedron whose corners form a parallelepiped maps its natural
// coordinates linearly: x = x0 + J xi. Its candidates are then located by
// one product instead of the iterative search (which converges to the same
// point).
struct AffineHexahedron {
  bool affine = false;
  double x0[3] = {0.0, 0.0, 0.0};
  double inverse[9] = {};
};

AffineHexahedron affine_hexahedron(const ElementState& s, int type) {
  static constexpr double kSign[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  AffineHexahedron h;
  if (type != 2) return h;
  double x[8][3];
  for (int a = 0; a < 8; ++a) {
    if (s.nodes[a] < 1) return h;
    for (int j = 0; j < 3; ++j) x[a][j] = pool_r[ip_node_coord + 3 * std::int64_t{s.nodes[a] - 1} + j];
  }
  double jac[9] = {}, twist[4][3] = {};
  for (int a = 0; a < 8; ++a)
    for (int j = 0; j < 3; ++j) {
      h.x0[j] += x[a][j] / 8.0;
      for (int c = 0; c < 3; ++c) jac[3 * c + j] += kSign[a][c] * x[a][j] / 8.0;
      twist[0][j] += kSign[a][0] * kSign[a][1] * x[a][j] / 8.0;
      twist[1][j] += kSign[a][1] * kSign[a][2] * x[a][j] / 8.0;
      twist[2][j] += kSign[a][2] * kSign[a][0] * x[a][j] / 8.0;
      twist[3][j] += kSign[a][0] * kSign[a][1] * kSign[a][2] * x[a][j] / 8.0;
    }
  const double size = std::max({s.hi[0] - s.lo[0], s.hi[1] - s.lo[1], s.hi[2] - s.lo[2]});
  for (const auto& t : twist)
    for (const double v : t)
      if (!(std::abs(v) <= 1e-12 * size)) return h;
  double det = 0.0;
  inv_3x3(jac, h.inverse, det);
  h.affine = det != 0.0 && std::isfinite(det);
  return h;
}

// Whether the candidate centre c lies nearer a contact plane of a node of
// the element than the plane's distance.
bool near_contact_plane(const ElementState& s, const double* c) {
  const float* npene = pool_s + ip_csup_npene;
  for (int a = 0; a < s.n; ++a) {
    if (s.nodes[a] < 1) continue;
    const float* q = npene + 5 * std::int64_t{s.nodes[a] - 1};
    if (q[0] == 0.0f) continue;
    const double* x = pool_r + ip_node_coord + 3 * std::int64_t{s.nodes[a] - 1};
    const double g = q[2] * (x[0] - c[0]) + q[3] * (x[1] - c[1]) + q[4] * (x[2] - c[2]);
    if (std::abs(g) < q[1]) return true;
  }
  return false;
}

// The energy an eroding element hands to its particles, taken out of the
// column that held it so the energy balance stays flat. Returns 0 for soil
// conversion.
double element_energy_to_particles(int e, int type, int part, bool explosive, double a) {
  const int points = kTypePoints[type - 1];
  double energy = 0.0;
  if (explosive) {
    // The explosive that has not reacted yet, with its chemical energy: the
    // points count as reacted from now on, so the unburned chemical energy
    // of the part falls by what the particles carry.
    energy = unburned_chemical_energy(e, type);
    for (int k = 1; k <= points; ++k) set_ip_history(e, type, k, kLeeTarverReacted, 1.0);
    return std::isfinite(energy) ? std::max(0.0, energy) : 0.0;
  }
  if (!(a > 0.0)) return 0.0;
  double eint[64] = {};
  get_element_eint(e, type, eint);
  for (int k = 0; k < points; ++k) energy += eint[k];
  const double zero[64] = {};
  set_element_eint(e, type, zero);
  part_word(part, kPartInternalEnergy) -= energy;
  part_word(part, kPartDissipatedEnergy) -= energy;
  return std::isfinite(energy) ? energy : 0.0;
}

}  // namespace

// ---------------------------------------------------------------- release

void release_bound_particle(std::int32_t i) {
  const ParticleRunState& s = particle_run_state;
  const std::int64_t at = i - 1;
  std::int32_t* element = pool_i + ip_pdomain_element + 2 * at;
  const int e = element[0], type = element[1];
  if (e == 0) return;
  element[0] = element[1] = 0;
  pool_i[ip_pdomain_leak + at] = 0;
  // Gas and soil particles take part in the particle method again; an
  // explosive particle waits for its detonation.
  const std::int32_t first_he = s.kind_counts[0] + 1, first_soil = first_he + s.kind_counts[1];
  if (i < first_he || i >= first_soil) pool_i[ip_pdomain_active + at] = 1;
  const double natural[4] = {pool_s[ip_pdomain_parloc + 4 * at], pool_s[ip_pdomain_parloc + 4 * at + 1],
                             pool_s[ip_pdomain_parloc + 4 * at + 2], pool_s[ip_pdomain_parloc + 4 * at + 3]};
  double x[3], v[3];
  element_point_coord(e, type, natural, x);
  element_point_velocity(e, type, natural, v);
  double v2 = 0.0;
  for (int k = 0; k < 3; ++k) {
    pool_s[ip_pdomain_coord + 4 * at + k] = static_cast<float>(x[k]);
    pool_s[ip_pdomain_velo + 4 * at + k] = static_cast<float>(v[k]);
    v2 += double{pool_s[ip_pdomain_velo + 4 * at + k]} * pool_s[ip_pdomain_velo + 4 * at + k];
  }
  // The grain rode with its element without being part of its mass: the
  // speed it leaves with is work the structure did on it.
  integration_state.external_work += 0.5 * pool_s[ip_pdomain_mass + at] * v2;
}

int release_element_particles(int e, int type) {
  const ParticleRunState& s = particle_run_state;
  if (s.domain_count == 0 || named_array_empty(POOL_I, named_slot::ip_pdomain_element)) return 0;
  if (domain_int(kBoundParticlesInt) == 0) return 0;
  const std::int32_t n = s.kind_counts[0] + s.kind_counts[1] + s.kind_counts[2];
  const std::int32_t* element = pool_i + ip_pdomain_element;
  int released = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (element[2 * std::int64_t{i - 1}] != e || element[2 * std::int64_t{i - 1} + 1] != type) continue;
    release_bound_particle(i);
    ++released;
  }
  return released;
}

// ---------------------------------------------------------------- conversion

void eroded_element_to_particles(int e, int type) {
  if (type >= 100 || type < 1 || type > kSolidTypeCount) return;
  if (particle_run_state.domain_count == 0) return;
  run_flags.particles_added = 1;
  fill_element_with_particles(e, type);
}

double soil_energy_blend(double T, double Q, double S2, double S3) {
  const double B = Q + S2 - 2.0 * S3;
  if (!(B > 0.0)) return 0.0;
  const double d = (S2 - S3) / B;
  const double alpha = d - std::sqrt(std::max(0.0, (T - S2) / B + d * d));
  if (std::isnan(alpha) || std::isinf(alpha)) {
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "%.6E %.6E %.6E %.6E %.6E", T, Q, S2, S3, d);
    stop_particle_run("PART", std::string("The kinetic energy of the particles of an eroded element cannot be matched: ") +
                    numbers);
    return 0.0;
  }
  return alpha;
}

namespace {
void match_element_motion(const ElementState& es, double me, double mp, double sum_mass, const double* sum_u,
                          std::int64_t h_start, std::int64_t h);
void add_particle_energy(std::int64_t h_start, std::int64_t h, double R);
}  // namespace

void fill_element_with_particles(int e, int type) {
  const ParticleRunState& st = particle_run_state;
  // The element's nodes, masses and motion. While eroded elements become
  // particles, the energy sums leave failed elements out and their free
  // nodes are stopped: the kinetic energy that no particle takes over stays
  // in the balance as free-node energy.
  ElementState es;
  read_element(e, type, es);
  auto stopped = [&es](double carried) {
    const double kept = es.kinetic - carried;
    if (std::isfinite(kept)) energy_totals.free_node_kinetic_energy += kept;
  };
  // 1. Particles bound to the element are released instead.
  if (release_element_particles(e, type) > 0) return stopped(0.0);

  // 2. Mode.
  const int part = element_part(e, type);
  if (part < 1 || part > model_counts.part_count) return stopped(0.0);
  if (part_word(part, 43) == 0.0) return stopped(0.0);
  const int m = pool_i[ip_part_matid + part - 1];
  const bool explosive = pool_i[ip_mat_type + m - 1] == MAT_LEE_TARVER;
  const double a = part_word(part, 48);
  const bool energy_mode = explosive || a > 0.0;

  // 4. The part's block of slots (only records of the same kind shift it).
  const std::int32_t n1 = domain_int(1), n2 = domain_int(2), n3 = domain_int(3);
  std::int64_t h = energy_mode ? n1 : std::int64_t{n1} + n2;
  const int records = st.subdomain_records + st.extra_subdomains;
  if (records == 0) return stopped(0.0);
  const int lo_code = energy_mode ? 2001 : 3001, hi_code = energy_mode ? 2999 : 3999;
  const int part_id = part_i2u(part);
  for (int k = 1; k <= records; ++k)
    if (subdomain_field(k, 4) != 1 && subdomain_field(k, 2) >= lo_code && subdomain_field(k, 2) <= hi_code)
      h += subdomain_field(k, 3);
  std::int64_t v = -1;
  int block = 0;
  for (int k = 1; k <= records; ++k) {
    if (subdomain_field(k, 4) != 1 || subdomain_field(k, 2) < lo_code || subdomain_field(k, 2) > hi_code) continue;
    if (subdomain_field(k, 1) == part_id) {
      v = h + subdomain_field(k, 3);
      block = k;
      break;
    }
    h += subdomain_field(k, 3);
  }
  if (v < 0) return stopped(0.0);
  // Field 6 of the block's record counts the slots its conversions used:
  // the search for the first free slot starts there.
  const std::int64_t block_start = h;
  h += std::clamp<std::int64_t>(subdomain_field(block, 6), 0, v - h);
  while (h < v && pool_i[ip_pdomain_active + h] != 0) ++h;
  subdomain_field(block, 6) = static_cast<std::int32_t>(h - block_start);
  if (h >= v) return stopped(0.0);

  // 5. Element data (an inverted element is not filled).
  const double me = element_mass(e, type);
  const double V = element_volume_(&e, &type), V0 = element_inivol_(&e, &type);
  if (!(me > 0.0) || !(V > 0.0) || !std::isfinite(me) || !std::isfinite(V)) return stopped(0.0);

  // 6. Spacing and particle mass.
  double spacing = 0.0, mp = 0.0;
  if (energy_mode) {
    mp = pool_s[ip_pdomain_mass + h];
    spacing = std::cbrt(10000.0 * V * mp / me);
  } else {
    const double r = pool_s[ip_pdomain_rad + h];
    spacing = r / kPackingLibrary[0].r;
    mp = 8.0 * material_parameter(m, 1) * r * r * r;
    if (V0 > 0.0) spacing *= std::max(1.0, std::cbrt(V / V0));
  }
  if (!(spacing > 0.0) || !std::isfinite(spacing) || !(mp > 0.0)) return stopped(0.0);
  std::int64_t cells[3];
  for (int k = 0; k < 3; ++k) {
    const double c = (es.hi[k] - es.lo[k]) / spacing;
    // An element many thousand spacings across is not filled.
    if (!(c >= 0.0) || c > 1000.0) return stopped(0.0);
    cells[k] = static_cast<std::int64_t>(c) + 1;
  }

  // 7. Soil neighbours the new grains must not overlap.
  const bool corrections = energy_mode || a == 0.0;
  static thread_local std::vector<std::int32_t> neighbours;
  neighbours.clear();
  if (!energy_mode && a == 0.0) {
    // Soil grains in play: those of the soil commands and the used slots of
    // the soil blocks, in slot order.
    auto collect = [&](std::int64_t from, std::int64_t to) {
      for (std::int64_t j = from; j < to && neighbours.size() < kMaxNeighbours; ++j) {
        if (pool_i[ip_pdomain_active + j] == 0) continue;
        const float* x = pool_s + ip_pdomain_coord + 4 * j;
        const double r3 = 3.0 * pool_s[ip_pdomain_rad + j];
        bool near = true;
        for (int k = 0; k < 3; ++k) near = near && x[k] + r3 > es.lo[k] && x[k] - r3 < es.hi[k];
        if (near) neighbours.push_back(static_cast<std::int32_t>(j));
      }
    };
    std::int64_t at = std::int64_t{n1} + n2;
    for (int k = 1; k <= records; ++k)
      if (subdomain_field(k, 4) != 1 && subdomain_field(k, 2) >= 3001 && subdomain_field(k, 2) <= 3999)
        at += subdomain_field(k, 3);
    collect(std::int64_t{n1} + n2, at);
    for (int k = 1; k <= records; ++k) {
      if (subdomain_field(k, 4) != 1 || subdomain_field(k, 2) < 3001 || subdomain_field(k, 2) > 3999) continue;
      collect(at, k == block ? h : at + subdomain_field(k, 6));
      at += subdomain_field(k, 3);
    }
  }

  // 8. Soil contact values.
  const double c1 = 0.046416 * material_parameter(m, 44) * spacing;
  const double c3 = 0.001 * std::sqrt(mp * c1);
  const bool planes = model_counts.contact_count > 0 && !named_array_empty(POOL_S, named_slot::ip_csup_npene);
  const double dt = run_clock.dt;

  // 9. Generation.
  const AffineHexahedron hex = affine_hexahedron(es, type);
  const std::int64_t h_start = h;
  double sum_mass = 0.0, sum_u[3] = {0.0, 0.0, 0.0};
  bool full = false;
  for (std::int64_t ix = 0; ix < cells[0] && !full; ++ix)
    for (std::int64_t iy = 0; iy < cells[1] && !full; ++iy)
      for (std::int64_t iz = 0; iz < cells[2] && !full; ++iz)
        for (const PackingSphere& sphere : kPackingLibrary) {
          const double c[3] = {es.lo[0] + spacing * (ix + sphere.x), es.lo[1] + spacing * (iy + sphere.y),
                               es.lo[2] + spacing * (iz + sphere.z)};
          if (c[0] > es.hi[0] || c[1] > es.hi[1] || c[2] > es.hi[2]) continue;
          const double rho = 0.99 * spacing * sphere.r;
          double xi[4] = {0.0, 0.0, 0.0, 0.0};
          if (hex.affine) {
            const double r[3] = {c[0] - hex.x0[0], c[1] - hex.x0[1], c[2] - hex.x0[2]};
            matvec_3x3(r, xi, hex.inverse, 0);
          } else {
            element_global_to_local(e, type, c, xi, 0.0);
          }
          if (!inside_with_margin(type, xi)) continue;
          if (planes && near_contact_plane(es, c)) continue;
          bool overlaps = false;
          for (const std::int32_t j : neighbours) {
            const float* x = pool_s + ip_pdomain_coord + 4 * std::int64_t{j};
            const double dx = x[0] - c[0], dy = x[1] - c[1], dz = x[2] - c[2];
            if (std::sqrt(dx * dx + dy * dy + dz * dz) < pool_s[ip_pdomain_rad + j] + rho) {
              overlaps = true;
              break;
            }
          }
          if (overlaps) continue;
          if (h + 1 > v) {
            full = true;
            break;
          }
          const std::int64_t w = h;  // slot h + 1, 0-based
          double weights[kMaxElementNodes] = {};
          shape_values_solid_nonneg(xi, type, weights);
          double u[3] = {0.0, 0.0, 0.0};
          for (int b = 0; b < es.n; ++b) {
            if (es.nodes[b] < 1) continue;
            const double* vb = pool_r + ip_node_velo + 3 * std::int64_t{es.nodes[b] - 1};
            for (int k = 0; k < 3; ++k) u[k] += weights[b] * vb[k];
          }
          for (int k = 0; k < 3; ++k) {
            pool_s[ip_pdomain_coord + 4 * w + k] = static_cast<float>(c[k]);
            pool_s[ip_pdomain_old_coord + 4 * w + k] = static_cast<float>(c[k] - dt * u[k]);
          }
          pool_s[ip_pdomain_coord + 4 * w + 3] = static_cast<float>(rho);
          pool_s[ip_pdomain_rad + w] = static_cast<float>(rho);
          pool_s[ip_pdomain_mass + w] = static_cast<float>(mp);
          pool_s[ip_pdomain_velo + 4 * w + 3] = static_cast<float>(mp);
          pool_s[ip_pdomain_eint + w] = 0.0f;
          pool_i[ip_pdomain_active + w] = 1;
          pool_i[ip_pdomain_leak + w] = 0;
          pool_s[ip_pdomain_tsearch + w] = 0.0f;
          pool_s[ip_pdomain_tdeath + w] = 1.0e20f;
          if (!energy_mode) {
            const std::int64_t local = w - (std::int64_t{n1} + n2);
            const float soil[4] = {static_cast<float>(c1), 0.1f, static_cast<float>(c3), 1.0f};
            for (int j = 0; j < 4; ++j) pool_s[ip_pdomain_cmat_soil + j * std::int64_t{n3} + local] = soil[j];
          }
          for (int k = 0; k < 3; ++k) pool_s[ip_pdomain_velo + 4 * w + k] = static_cast<float>(u[k]);
          ++h;
          sum_mass += mp;
          for (int k = 0; k < 3; ++k) sum_u[k] += u[k];
        }

  if (h == h_start) return stopped(0.0);
  subdomain_field(block, 6) = static_cast<std::int32_t>(h - block_start);
  // 10. Mass, momentum and kinetic energy of the element, while the block
  // had room for all the particles the element holds (also when its last
  // particle took the block's last slot).
  if (corrections && !full) match_element_motion(es, me, mp, sum_mass, sum_u, h_start, h);
  stopped(particle_kinetic_energy(h_start, h));
  // The element's energy leaves it only when it has particles to carry it.
  if (energy_mode) add_particle_energy(h_start, h, element_energy_to_particles(e, type, part, explosive, a));
}

namespace {

void match_element_motion(const ElementState& es, double me, double mp, double sum_mass, const double* sum_u,
                          std::int64_t h_start, std::int64_t h) {
  const double mass = mp * me / sum_mass;
  double du[3];
  for (int k = 0; k < 3; ++k) du[k] = (es.momentum[k] - mass * sum_u[k]) / me;
  double ubar[3];
  for (int k = 0; k < 3; ++k) ubar[k] = es.momentum[k] / me;
  double Q = 0.0, S2 = 0.0, S3 = 0.0;
  for (std::int64_t w = h_start; w < h; ++w) {
    pool_s[ip_pdomain_mass + w] = static_cast<float>(mass);
    pool_s[ip_pdomain_velo + 4 * w + 3] = static_cast<float>(mass);
    double u[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = pool_s[ip_pdomain_velo + 4 * w + k] + du[k];
      pool_s[ip_pdomain_velo + 4 * w + k] = static_cast<float>(u[k]);
    }
    Q += 0.5 * mass * (ubar[0] * ubar[0] + ubar[1] * ubar[1] + ubar[2] * ubar[2]);
    S2 += 0.5 * mass * (u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    S3 += 0.5 * mass * (ubar[0] * u[0] + ubar[1] * u[1] + ubar[2] * u[2]);
  }
  const double alpha = soil_energy_blend(es.kinetic, Q, S2, S3);
  if (alpha == 0.0) return;
  for (std::int64_t w = h_start; w < h; ++w)
    for (int k = 0; k < 3; ++k) {
      float& u = pool_s[ip_pdomain_velo + 4 * w + k];
      u = static_cast<float>((1.0 - alpha) * u + alpha * ubar[k]);
    }
}

// The element's energy R on the particles h_start .. h - 1 (0-based): each
// gets an equal share, nine tenths as internal energy; one tenth of R is
// added as kinetic energy by kicks of random direction. The kicks lose
// their mean, so the momentum stays, and their speed is the root of the
// energy equation, so the kinetic energy grows by exactly R / 10.
void add_particle_energy(std::int64_t h_start, std::int64_t h, double R) {
  const std::int64_t n = h - h_start;
  const double share = R / static_cast<double>(n);
  static thread_local std::vector<double> kicks;
  kicks.assign(static_cast<std::size_t>(3 * n), 0.0);
  double mean[3] = {0.0, 0.0, 0.0};
  for (std::int64_t j = 0; j < n; ++j) {
    double* d = kicks.data() + 3 * j;
    for (int k = 0; k < 3; ++k) d[k] = 2.0 * (0.5 - run_random_uniform());
    const double norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 3; ++k) d[k] = norm > 0.0 ? d[k] / norm : 0.0;
    for (int k = 0; k < 3; ++k) mean[k] += d[k] / static_cast<double>(n);
  }
  double A = 0.0, B = 0.0;
  for (std::int64_t j = 0; j < n; ++j) {
    const std::int64_t w = h_start + j;
    const double m = pool_s[ip_pdomain_mass + w];
    double* d = kicks.data() + 3 * j;
    for (int k = 0; k < 3; ++k) {
      d[k] -= mean[k];
      A += 0.5 * m * d[k] * d[k];
      B += m * double{pool_s[ip_pdomain_velo + 4 * w + k]} * d[k];
    }
    pool_s[ip_pdomain_eint + w] = static_cast<float>(0.9 * share);
  }
  const double speed = A > 0.0 && R > 0.0 ? (-B + std::sqrt(B * B + 0.4 * A * R)) / (2.0 * A) : 0.0;
  if (!std::isfinite(speed)) return;
  for (std::int64_t j = 0; j < n; ++j)
    for (int k = 0; k < 3; ++k) {
      float& u = pool_s[ip_pdomain_velo + 4 * (h_start + j) + k];
      u = static_cast<float>(u + speed * kicks[3 * j + k]);
    }
}

}  // namespace

// ---------------------------------------------------------------- free nodes

void clear_free_node_velocities() {
  if (named_array_empty(POOL_I, named_slot::ip_node_free)) return;
  const std::int32_t* free_flag = pool_i + ip_node_free;
  double* velo = pool_r + ip_node_velo;
  for (std::int32_t n = 0; n < model_counts.node_count; ++n)
    if (free_flag[n] == 1) velo[3 * std::int64_t{n}] = velo[3 * std::int64_t{n} + 1] = velo[3 * std::int64_t{n} + 2] = 0.0;
}
