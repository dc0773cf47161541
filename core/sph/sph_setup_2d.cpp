// Set-up of the two-dimensional SPH module: particles in the x-y plane.
//
// Every "*SPH" part line fills its geometry with a plane lattice in z = 0: a
// box as a rectangle (with a symmetry plane at y = 0, each particle within
// four smoothing lengths of the plane is followed by its ghost, mirrored at
// the plane), a sphere as a ring or disc, a pipe one spacing long as its
// cross-section. With the symmetry plane no particle may lie below it. The
// part lines are walked twice (pass 1 counts, pass 2 fills the arrays), each
// with its 52-word part record; then the initial velocities (in the plane
// only) and random damage are applied, the settings words written and the
// plane module created.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/database/sph_settings.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/units.h"
#include "core/materials/material_record.h"
#include "core/mesh/geometry.h"
#include "core/mesh/material_codes.h"
#include "core/output/energy_history.h"
#include "core/records/entity_selection.h"
#include "core/records/random_draws.h"
#include "core/records/run_settings.h"
#include "core/sph/sph_checks.h"
#include "core/sph/sph_common.h"
#include "core/sph/sph_contact.h"
#include "core/sph/sph_contact_setup.h"
#include "core/sph/sph_plane_eos.h"
#include "core/sph/sph_sensors.h"
#include "core/sph/sph_setup.h"
#include "core/sph/sph_stage.h"
#include "core/input/messages.h"
#include "ext/gpu/public/gpu_solver.h"
#include "ext/module_sph/cplus/sph2d_driver.h"
#include "ext/module_sph/cplus/sph_bridge.h"
#include "ext/module_sph/cplus/sph_fragment_search.h"
#include "ext/module_sph/cplus/sph_part_words.h"
#include "ext/module_sph/cplus/sph_solid_points.h"

namespace sph {
namespace {

constexpr int kPlaneStride = sph_module::kPlaneStride;
constexpr int kPlaneHistory = 4;
constexpr int kSolidSequence = 1000;
// 0.01 and 1.6 in single precision.
constexpr double kCountMargin = static_cast<double>(0.01f);
constexpr double kPlaneFactor = static_cast<double>(1.6f);
constexpr std::int64_t kMaxParticles = 200'000'000;
constexpr double kNoFloor = -1e15;

// A lattice count from a length over a spacing (truncated), checked before
// it bounds a loop.
std::int64_t lattice_count(double ratio) {
  if (!std::isfinite(ratio) || ratio > 1e9) {
    sph_input_error(kCodeSph, 1, "a part line of *SPH asks for more than 10^9 particles along one axis");
  }
  return ratio > 0.0 ? static_cast<std::int64_t>(std::trunc(ratio)) : 0;
}

void check_candidates(double candidates) {
  if (!(candidates <= static_cast<double>(kMaxParticles)))
    sph_input_error(kCodeSph, 1, "a part line of *SPH asks for more than 2*10^8 particles");
}

// One part line of the plane creation.
struct PlaneLine {
  int pass = 1;
  int line = 0;        // u
  int part_index = 0;
  int geometry_id = 0;
  double dx = 0.0, dy = 0.0;
  float rho = 0.0f;    // density in single precision
  double rho_d = 0.0;  // density as given; the particles' mass is taken from it
  bool y_plane = false;  // a symmetry plane at y = 0
  float energy = 0.0f;   // start internal energy of the particles (fluids)
};

// A line whose geometry reaches below the symmetry plane y = 0: its ghosts
// would stand on its own particles, and the plane mirrors what lies below.
[[noreturn]] void below_symmetry_plane(const PlaneLine& L) {
  sph_input_error(kCodeSph, 1,
                  "*SPH part line " + std::to_string(L.line) + ": geometry " + std::to_string(L.geometry_id) +
                      " reaches below the symmetry plane y = 0");
}

// Running values of the creation: the largest smoothing length, the last
// one computed and whether the current line created a particle.
struct PlaneState {
  float hmax = 0.0f;
  float line_h = 0.0f;
  bool created = false;
};

// Appends a particle (pass 1 counts, pass 2 writes its record); `mirror_of`
// is 0 for a real particle, else the number of the particle it mirrors.
// Returns the particle's number.
std::int32_t add_particle(const PlaneLine& L, const double* p, float h, float mass, std::int32_t mirror_of) {
  const std::int64_t n = sph_settings.particle_count;
  if (n + 1 > kMaxParticles) sph_input_error(kCodeSph, 1, "*SPH creates more than 2*10^8 particles");
  sph_settings.particle_count = static_cast<std::int32_t>(n + 1);
  if (L.pass == 2) {
    float* coord = pool_s + ip_sph_coord + 4 * n;
    for (int j = 0; j < 3; ++j) coord[j] = static_cast<float>(p[j]);
    coord[3] = h;
    pool_s[ip_sph_velo + 4 * n + 3] = mass;
    pool_s[ip_sph_density + n] = L.rho;
    pool_i[ip_sph_part + n] = L.part_index;
    pool_i[ip_sph_geo + n] = L.line;
    pool_i[ip_sph_id + n] = static_cast<std::int32_t>(n + 1);
    pool_i[ip_sph_ghost + n] = mirror_of;
    pool_s[ip_sph_eint + n] = L.energy;
  }
  return static_cast<std::int32_t>(n + 1);
}

void smoothing(PlaneState& state, float h) {
  state.hmax = std::max(state.hmax, h);
  state.line_h = h;
  state.created = true;
}

// A box as a rectangle of nx by ny particles, cell-centred; with the y = 0
// symmetry plane each particle near the plane is followed by its ghost, of
// the same mass.
void create_box(const PlaneLine& L, const GeometryParams& geo, PlaneState& state) {
  const double* g = geo.value;
  if (L.y_plane && g[1] < 0.0) below_symmetry_plane(L);
  if (!(g[3] > g[0] && g[4] > g[1]))
    sph_input_error(kCodeSph, 1,
                    "*SPH part line " + std::to_string(L.line) + ": box geometry " + std::to_string(L.geometry_id) +
                        " has no extent in x or y");
  const std::int64_t nx = std::max<std::int64_t>(1, lattice_count((g[3] - g[0]) / L.dx + kCountMargin));
  const std::int64_t ny = std::max<std::int64_t>(1, lattice_count((g[4] - g[1]) / L.dy + kCountMargin));
  check_candidates(static_cast<double>(nx) * static_cast<double>(ny));
  const double ddx = (g[3] - g[0]) / static_cast<double>(static_cast<float>(nx));
  const double ddy = (g[4] - g[1]) / static_cast<double>(static_cast<float>(ny));
  const double x0 = g[0] + ddx / 2.0, y0 = g[1] + ddy / 2.0;
  const float h = static_cast<float>(kPlaneFactor * std::max(ddx, ddy));
  const float mass = static_cast<float>(L.rho_d * ddx * ddy);
  const double reach = static_cast<double>(4.0f * h);
  smoothing(state, h);
  for (std::int64_t i = 0; i < nx; ++i) {
    for (std::int64_t j = 0; j < ny; ++j) {
      const double p[3] = {x0 + static_cast<double>(i) * ddx, y0 + static_cast<double>(j) * ddy, 0.0};
      const std::int32_t real = add_particle(L, p, h, mass, 0);
      if (L.y_plane && p[1] < reach) {
        const double q[3] = {p[0], -p[1], 0.0};
        add_particle(L, q, h, mass, real);
      }
    }
  }
}

// A sphere as the ring between its radii in the plane z = 0, on a lattice
// from the corner of the bounding square.
void create_ring(const PlaneLine& L, const GeometryParams& geo, PlaneState& state) {
  const double* g = geo.value;
  const double ro = g[3], ri = g[4];
  const double rm = std::max(ro, ri), d = 2.0 * rm;
  const std::int64_t n = std::max<std::int64_t>(1, lattice_count(d / L.dx + kCountMargin));
  const std::int64_t m = std::max<std::int64_t>(1, lattice_count(d / L.dy + kCountMargin));
  if (n < 2 || m < 2) sph_catalogue_error(kCodeSph, 1, kMessageInvalidNodeSpacingInGeometryWith, L.geometry_id);
  check_candidates(static_cast<double>(n) * static_cast<double>(m));
  const double ddx = d / static_cast<double>(static_cast<float>(n));
  const double ddy = d / static_cast<double>(static_cast<float>(m));
  const float h = static_cast<float>(kPlaneFactor * std::max(ddx, ddy));
  const float mass = static_cast<float>(L.rho_d * ddx * ddy);
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t k = 0; k < m; ++k) {
      const double p[3] = {(g[0] - rm) + static_cast<double>(i) * ddx, (g[1] - rm) + static_cast<double>(k) * ddy, 0.0};
      const double dist = std::sqrt((p[0] - g[0]) * (p[0] - g[0]) + (p[1] - g[1]) * (p[1] - g[1]));
      if (!(1.000001 * ro > dist && dist >= 0.999999 * ri)) continue;
      if (L.y_plane && p[1] < 0.0) below_symmetry_plane(L);
      add_particle(L, p, h, mass, 0);
      smoothing(state, h);
    }
  }
}

// A pipe one spacing long as its cross-section through the middle of its
// axis, laid in z = 0 with the box and ring particles, on a lattice from
// the corner of the square over its largest outer diameter.
void create_pipe_section(const PlaneLine& L, const GeometryParams& geo, PlaneState& state) {
  const double* g = geo.value;
  const double a[3] = {g[3] - g[0], g[4] - g[1], g[5] - g[2]};
  const double len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  if (!std::isfinite(len / L.dx) || static_cast<std::int64_t>(std::trunc(std::min(len / L.dx, 1e9))) != 1) {
    sph_input_error(kCodeSph, 1,
                    "the pipe of geometry " + std::to_string(L.geometry_id) +
                        " must be one particle spacing long along its axis for the two-dimensional SPH module");
  }
  const double ro2 = g[8] == 0.0 ? g[6] : g[8];
  const double ri2 = g[9] == 0.0 ? g[7] : g[9];
  const double rmax = std::max(g[6], ro2);
  const double d_outer = 2.0 * rmax;
  const std::int64_t n = std::max<std::int64_t>(1, lattice_count(d_outer / L.dx + kCountMargin));
  const std::int64_t m = std::max<std::int64_t>(1, lattice_count(d_outer / L.dy + kCountMargin));
  check_candidates(static_cast<double>(n) * static_cast<double>(m));
  const double ddx = d_outer / static_cast<double>(static_cast<float>(n));
  const double ddy = d_outer / static_cast<double>(static_cast<float>(m));
  const float h = static_cast<float>(kPlaneFactor * std::max(ddx, ddy));
  const float mass = static_cast<float>(L.rho_d * ddx * ddy);
  // Membership is tested on the cross-section through the middle of the axis.
  const double zmid = (g[2] + g[5]) / 2.0;
  for (std::int64_t i = 0; i < n; ++i) {
    for (std::int64_t k = 0; k < m; ++k) {
      const double q[3] = {(g[0] - rmax) + static_cast<double>(i) * ddx, (g[1] - rmax) + static_cast<double>(k) * ddy, 0.0};
      const double d[3] = {q[0] - g[0], q[1] - g[1], zmid - g[2]};
      const double t = (a[0] * d[0] + a[1] * d[1] + a[2] * d[2]) / len;
      const double r = std::sqrt(std::max(0.0, d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - t * t));
      if (!(t >= -1e-5 * len && t < len + 1e-5 * len)) continue;
      const double f = t / len;
      const double outer = (1.0 - f) * g[6] + f * ro2, inner = (1.0 - f) * g[7] + f * ri2;
      const double e = 1e-5 * outer;
      if (!(r <= outer + e && r >= inner - e)) continue;
      if (L.y_plane && q[1] < 0.0) below_symmetry_plane(L);
      add_particle(L, q, h, mass, 0);
      smoothing(state, h);
    }
  }
}

// The words of the 52-word part record of line u (1-based words).
void write_plane_record(int u, const SphPartLine& line, const PartMaterial& m, double k_bulk, double r2) {
  float* w = pool_s + ip_sph_prop + std::int64_t{kPlaneStride} * (u - 1) - 1;
  auto put = [w](int k, double v) { w[k] = static_cast<float>(v); };
  const int mat = m.material;
  put(1, mat_parm(mat, 1));
  put(2, k_bulk);
  put(4, kNoFloor);
  if (m.type == MAT_FLUID) {
    put(3, mat_parm(mat, 3));
    put(4, mat_parm(mat, 4) == 0.0 ? kNoFloor : mat_parm(mat, 4));
    put(5, mat_parm(mat, 5));
  }
  put(6, line.s[3]);
  put(7, line.s[4]);
  put(9, r2);
  write_plane_eos_words(w, m);
  put(31, m.type);
  if (m.type == MAT_FLUID) return;
  const double e = mat_parm(mat, 2), nu = mat_parm(mat, 3);
  put(32, e);
  put(33, nu);
  put(34, e / (2.0 * (1.0 + nu)));
  if (m.type == MAT_JH_CERAMIC)
    for (int k = 0; k < 16; ++k) put(35 + k, mat_parm(mat, 7 + k));
  if (m.type == MAT_JC) {
    for (int k = 0; k < 7; ++k) put(35 + k, mat_parm(mat, 7 + k));
    put(42, mat_parm(mat, 14) == 0.0 ? 1.0 : mat_parm(mat, 14));
    put(43, mat_parm(mat, 15));
    put(44, mat_parm(mat, 16) == 0.0 ? 0.9 : mat_parm(mat, 16));
    const int d = static_cast<int>(mat_parm(mat, 80));
    if (d != 0)
      for (int k = 0; k < 5; ++k) put(45 + k, mat_parm(mat, 82 + k));
    put(50, d);
  }
  put(51, line.s[5]);
}

// The material checks of a plane part line; returns the bulk modulus.
double plane_material(const PartMaterial& m, std::int32_t part_id) {
  const int mat = m.material;
  double k_bulk = 0.0;
  switch (m.type) {
    case MAT_FLUID: k_bulk = mat_parm(mat, 2); break;
    case MAT_JH_CERAMIC: k_bulk = mat_parm(mat, 20); break;
    case MAT_ELASTIC:
    case MAT_JC: {
      const double e = mat_parm(mat, 2), nu = mat_parm(mat, 3);
      k_bulk = e / (3.0 * (1.0 - 2.0 * nu));
      if (!(e > 0.0) || !(nu > -1.0 && nu < 0.5)) {
        sph_input_error(kCodeSph, 1,
                        "the material of part " + std::to_string(part_id) +
                            " needs a positive Young's modulus and a Poisson's ratio between -1 and 0.5 for SPH");
      }
      break;
    }
    default: sph_catalogue_error(kCodeSph, 1, kMessageInvalidMaterialType, m.type);
  }
  if (m.type == MAT_JC) {
    const double d = mat_parm(mat, 80);
    const int damage = std::isfinite(d) && std::fabs(d) < 1e9 ? static_cast<int>(d) : -1;
    if (damage < 0 || damage > 2) sph_input_error(kCodeSph, 1, "damage type not supported by SPH\n Only JC and CL supported");
  }
  const double rho = mat_parm(mat, 1);
  if (!(rho > 0.0) || !std::isfinite(rho) || !(k_bulk > 0.0) || !std::isfinite(k_bulk)) {
    sph_input_error(kCodeSph, 1,
                    "the material of part " + std::to_string(part_id) +
                        " needs a positive density and a positive, finite bulk modulus for SPH");
  }
  // What the plane particle step advances: fluids of a linear pressure or
  // of an explosive's JWL form, and the strength laws of the solid
  // particles.
  if (m.type != MAT_FLUID && !sph_module::solid_law_supported(m.type)) {
    sph_input_error(kCodeSph, 1,
                    "*SPH part " + std::to_string(part_id) +
                        ": only *MAT_FLUID, *MAT_ELASTIC, *MAT_JC and *MAT_JH_CERAMIC are supported by the "
                        "two-dimensional particle step");
  }
  check_plane_eos(m, part_id);
  return k_bulk;
}

// Screen lines of a *MAT_JC part line: its values one per line.
void print_jc_values(int mat) {
  auto line = [](double v) { std::printf(" %g\n", v); };
  for (int k : {1, 2, 3, 7, 8, 9, 10, 11, 12, 13}) line(mat_parm(mat, k));
  line(mat_parm(mat, 14) == 0.0 ? 1.0 : mat_parm(mat, 14));
  line(mat_parm(mat, 15));
  line(mat_parm(mat, 16) == 0.0 ? 0.9 : mat_parm(mat, 16));
  for (int k = 82; k <= 86; ++k) line(mat_parm(mat, k));
  line(static_cast<double>(static_cast<int>(mat_parm(mat, 80))));
  std::fflush(stdout);
}

// The part lines: checks, part records, particles, critical step; the
// report at the end of pass 2. Returns the largest smoothing length.
float create_sph_particles_2d(int pass) {
  const SphCommand command = sph_command();
  const double r2 = command.r[1] < 1e-10 ? 1e15 : static_cast<double>(static_cast<float>(command.r[1]));
  sph_settings.part_count = 0;
  sph_settings.particle_count = 0;
  sph_settings.dimension = 2;
  PlaneState state;
  for (int u = 1; u <= command.line_count; ++u) {
    sph_settings.part_count = u;
    const SphPartLine line = sph_part_line(u);
    if (!(line.s[0] > 0.0) || !std::isfinite(line.s[0]) || !std::isfinite(line.s[1])) {
      sph_catalogue_error(kCodeSph, 1, kMessageInvalidNodeSpacingInGeometryWith, line.geometry_id);
    }
    check_sph_part_line_reals(u, line);
    PlaneLine L;
    L.pass = pass;
    L.line = u;
    L.geometry_id = line.geometry_id;
    L.dx = line.s[0];
    L.dy = line.s[1] > 0.0 ? line.s[1] : line.s[0];
    GeometryParams g;
    const int type = get_geometry(line.geometry_id, kCodeSph, g);
    const PartMaterial m = part_material(line.part_id);
    L.part_index = m.part;
    const double k_bulk = plane_material(m, line.part_id);
    L.rho_d = mat_parm(m.material, 1);
    L.rho = static_cast<float>(L.rho_d);
    std::int32_t planes[3];
    sph_symmetry_planes(planes);
    L.y_plane = planes[1] == 1;
    if (m.type == MAT_FLUID) L.energy = static_cast<float>(mat_parm(m.material, 5));
    // An explosive charge holds its chemical energy from the start.
    if (m.eos_type == kEosJwl) L.energy = static_cast<float>(eos_parm(m.eos, 6) / L.rho_d);
    // The plane lattices are laid in the global axes.
    if (g.value[15] != 0.0)
      sph_input_error(kCodeSph, 1,
                      "*SPH part line " + std::to_string(u) + ": geometry " + std::to_string(line.geometry_id) +
                          " has a coordinate system, which the two-dimensional module does not take");
    if (pass == 2) {
      write_plane_record(u, line, m, k_bulk, r2);
      if (m.type == MAT_JC) print_jc_values(m.material);
    }
    state.created = false;
    state.line_h = 0.0f;
    if (type == GEOMETRY_BOX) create_box(L, g, state);
    else if (type == GEOMETRY_SPHERE) create_ring(L, g, state);
    else if (type == GEOMETRY_PIPE) create_pipe_section(L, g, state);
    if (pass == 2) pool_s[ip_sph_prop + std::int64_t{kPlaneStride} * (u - 1) + 7] = state.line_h;
    // A line that created no particle has no smoothing length of its own and
    // gives no estimate.
    if (state.created) {
      const double c = std::sqrt(k_bulk / L.rho_d);
      const double dt = static_cast<double>(0.3f * state.line_h) / ((1.0 + static_cast<double>(1.2f) * line.s[3]) * c);
      sph_settings.critical_time_step = std::min(sph_settings.critical_time_step, dt);
    }
  }
  if (pass == 2) write_sph_report(state.hmax);
  return state.hmax;
}

// Flags the particles of a part or part-set command record (geometry
// entities flag the particles inside); returns false for another type.
bool flag_particles(int code, int k) {
  const int type = record_int(code, 3, k, 1);
  if (type != ENTITY_PART && type != ENTITY_PART_SET && type != ENTITY_GEOMETRY) return false;
  std::int32_t* flags = pool_i + ip_scratch_1;
  std::fill(flags, flags + sph_settings.particle_count, 0);
  mark_entity_particles(type, record_int(code, 3, k, 2), code, flags);
  return true;
}

// Velocities in the plane: v = v0 + wz x (p - c); a velocity out of the
// plane is an input error.
void apply_plane_velocities() {
  const int code = kCodeInitialVelocity;
  const std::int64_t n = sph_settings.particle_count;
  for (int k = 1; k <= record_count(code); ++k) {
    if (record_real(code, 12, k, 3) != 0.0 || record_real(code, 12, k, 4) != 0.0 || record_real(code, 12, k, 5) != 0.0) {
      sph_input_error(code, k, "ERROR 2D cannot allow velocity or rotation in this axis");
    }
    for (int j = 1; j <= 3; ++j) {
      if (record_function(code, 12, k, j) != 0) {
        sph_input_error(code, k, "a velocity function is not supported by the two-dimensional SPH module");
      }
    }
    if (!flag_particles(code, k)) continue;
    const double vx0 = record_real(code, 12, k, 1), vy0 = record_real(code, 12, k, 2);
    const double wz = record_real(code, 12, k, 6), cx = record_real(code, 12, k, 7), cy = record_real(code, 12, k, 8);
    for (std::int64_t p = 0; p < n; ++p) {
      if (pool_i[ip_scratch_1 + p] != 1) continue;
      const float* x = pool_s + ip_sph_coord + 4 * p;
      float* v = pool_s + ip_sph_velo + 4 * p;
      v[0] = static_cast<float>(vx0 - wz * (static_cast<double>(x[1]) - cy));
      v[1] = static_cast<float>(vy0 + wz * (static_cast<double>(x[0]) - cx));
      v[2] = 0.0f;
      if (!std::isfinite(v[0]) || !std::isfinite(v[1])) {
        sph_input_error(code, k, "the initial velocity of an SPH particle is not finite");
      }
    }
  }
  // A ghost moves as the mirror image of its particle.
  for (std::int64_t p = 0; p < n; ++p) {
    const std::int32_t g = pool_i[ip_sph_ghost + p];
    if (g <= 0 || g > n) continue;
    const float* v = pool_s + ip_sph_velo + 4 * (g - 1);
    float* w = pool_s + ip_sph_velo + 4 * p;
    w[0] = v[0];
    w[1] = -v[1];
  }
}

// Random initial damage in the fourth history column (column-major).
void apply_plane_damage() {
  const int code = kCodeInitialDamageRandom;
  const std::int64_t n = sph_settings.particle_count;
  for (int k = 1; k <= record_count(code); ++k) {
    const double a = record_real(code, 4, k, 1), b = record_real(code, 4, k, 2), c = record_real(code, 4, k, 3);
    if (a < 0.0 || b < 0.0 || c < 0.0 || !std::isfinite(a + b + c)) {
      sph_input_error(code, k, "the parameters of the random damage must not be negative");
    }
    if (record_int(code, 3, k, 1) == ENTITY_GEOMETRY || !flag_particles(code, k)) continue;
    for (std::int64_t p = 0; p < n; ++p) {
      if (pool_i[ip_scratch_1 + p] != 1) continue;
      const double volume = static_cast<double>(pool_s[ip_sph_velo + 4 * p + 3] / pool_s[ip_sph_density + p]);
      const float d = static_cast<float>(random_sample(volume, a, b, c));
      for (int column = 1; column <= kPlaneHistory; ++column)
        pool_s[ip_sph_history + (column - 1) * n + p] = column == kPlaneHistory ? d : 0.0f;
    }
  }
}

// Commands the plane module does not take: an error naming each. It creates
// every particle at set-up from the part lines (no state files, no
// emitter) and has no walls: particles are switched off when they leave
// the domain geometry of "*SPH".
void refuse_plane_commands(const std::vector<std::int32_t>& runs) {
  const char* text = nullptr;
  int code = kCodeSph;
  if (!runs.empty()) {
    code = kCodeIncludeBinary;
    text = "*INCLUDE_BINARY of an SPH state file is not supported by the two-dimensional SPH module: it reads "
           "no particles from state files";
  } else if (record_count(kCodeEmitter) > 0) {
    code = kCodeEmitter;
    text = "*SPH_EMITTER is not supported by the two-dimensional SPH module: it releases no particles during the run";
  } else if (record_count(kCodeDomain) > 0) {
    code = kCodeDomain;
    text = "*SPH_DOMAIN is not supported by the two-dimensional SPH module: it has no walls; the domain geometry "
           "of *SPH (third real) switches off the particles that leave it";
  }
  if (text != nullptr) sph_input_error(code, 1, text);
}

// The mass unit of the model's unit system (kilograms without one).
std::string model_mass_unit() {
  const int system = model_unit_system >= 1 && model_unit_system <= kUnitSystemCount ? model_unit_system : 1;
  std::string name(unit_system_table.systems[system].unit_names[0], kUnitNameLength);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  return name.empty() ? "kg" : name;
}

}  // namespace

void setup_sph_2d(const std::vector<std::int32_t>& runs) {
  const SphCommand command = sph_command();
  refuse_plane_commands(runs);
  SphSettings& s = sph_settings;
  s.two_d_mode = 1;
  s.critical_time_step = 1e20;
  s.prop_stride = kPlaneStride;
  s.history_count = kPlaneHistory;
  // The fragment search of the solid particles fills six more columns.
  if (run_settings.fragment_list_output != 0) s.history_count = kPlaneHistory + sph_module::kFragmentColumns;
  s.formulation = kSolidSequence;
  s.formulation_group = 0;
  s.state_slot = 0;
  s.bc_motion_slot = 0;
  s.contact_friction = command.r[0];
  // The plane module mirrors at y = 0 only: one symmetry plane, along y.
  std::int32_t planes[3];
  sph_symmetry_planes(planes);
  const int symmetry = symmetry_code(planes);
  if (symmetry >= 4) sph_catalogue_error(kCodeSph, 1, kMessageMultipleSymmetryPlaneCommandsIsNot, 0);
  if (symmetry == 1 || symmetry == 3) {
    sph_input_error(kCodeSph, 1, "Error only Y symmetry axis to be defined");
  }
  create_sph_particles_2d(1);
  const std::int64_t n = s.particle_count;
  register_particle_arrays(n);
  name_fragment_columns();
  const float hmax = create_sph_particles_2d(2);
  if (s.particle_count != n) {
    sph_input_error(kCodeSph, 1, "the two passes of the SPH set-up created different particle counts");
  }
  apply_plane_velocities();
  apply_plane_damage();
  double contact_box[6] = {1e15, 1e15, 1e15, -1e15, -1e15, -1e15};
  const ContactCounts counts = setup_sph_contact(1, contact_box);
  register_contact_arrays(n, counts);
  setup_sph_contact(2, contact_box);
  check_sph_contact_settings();
  check_plane_contact_structure();
  if (n == 0) return;

  s.hmax = hmax;
  // The plane module keeps no background grid.
  pool_i[ip_sph_idata + 4] = -1;
  pool_i[ip_sph_idata + 5] = 2;
  pool_i[ip_sph_idata + 6] = kSolidSequence;
  pool_i[ip_sph_idata + 7] = symmetry;
  pool_s[ip_sph_rdata] = hmax;
  sph_engine_scalars = SphEngineScalars{};
  create_sph2d_module();
}

// Creates the plane module with the hand-over list from the arrays and the
// settings words (also on a continued run, from the restored arrays).
void create_sph2d_module() {
  // With *GPU the particle phases run on the device, which has no field
  // table: a solid whose damage reads field values stays on the host.
  if (gpu_solver_exists()) {
    bool refused = false;
    for (int p = 1; p <= sph_settings.part_count; ++p) {
      const float* w = pool_s + ip_sph_prop + std::int64_t{kPlaneStride} * (p - 1);
      if (static_cast<int>(w[sph_part_words::kMaterialType]) == MAT_FLUID || !solid_law_reads_fields(p)) continue;
      sph_input_error(kCodeSph, 1 + p,
                      "*SPH part line " + std::to_string(p) +
                          ": a damage property that reads field values is not supported for solid particles on the "
                          "GPU (*GPU); run the model without *GPU");
      refused = true;
    }
    if (refused) end_run_after_input_error();
  }
  std::string folder = output_path("");
  sph_module::sph2d_set_mass_unit(model_mass_unit().c_str());
  sph_module::sph2d_set_fragments(run_settings.fragment_list_output == 1, sph_settings.history_count);
  hand_over_material_laws(kPlaneStride);
  cache_plane_domain();
  std::int32_t nparts = sph_settings.part_count, energy_all_given = 0, background = pool_i[ip_sph_idata + 4];
  std::int32_t n = sph_settings.particle_count, dimension = pool_i[ip_sph_idata + 5];
  std::int32_t formulation = pool_i[ip_sph_idata + 6], symmetry = pool_i[ip_sph_idata + 7];
  float cell_size = 2.0f * pool_s[ip_sph_rdata];
  sph2d_create(folder.c_str(), pool_s + ip_sph_coord, pool_s + ip_sph_velo, pool_s + ip_sph_density,
               pool_s + ip_sph_pres, pool_s + ip_sph_prop, pool_i + ip_sph_ghost, pool_i + ip_sph_fail,
               pool_i + ip_sph_geo, pool_s + ip_sph_eint, pool_s + ip_sph_history, &nparts, &energy_all_given,
               &background, &n, &cell_size, &dimension, &formulation, &symmetry, folder.size() + 1);
  energy_history_hooks.sph_part_sums = [] {
    write_sph_sensors();
    sph_part_sums();
  };
  energy_history_hooks.sph_state = sph_particle_state;
  energy_history_hooks.sph_part_energies = sph_part_energies;
}

}  // namespace sph
