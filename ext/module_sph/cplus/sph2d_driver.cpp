#include "ext/module_sph/cplus/sph2d_driver.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/database/file_units.h"
#include "ext/gpu/public/gpu_solver.h"
#include "ext/gpu/src/gpu_api.h"
#include "ext/module_sph/cplus/sph_bridge.h"
#include "ext/module_sph/cplus/sph_device_step.h"
#include "ext/module_sph/cplus/sph_eos_parts.h"
#include "ext/module_sph/cplus/sph_fragment_search.h"
#include "ext/module_sph/cplus/sph_fluid_solver.h"
#include "ext/module_sph/cplus/sph_part_words.h"

namespace sph_module {
namespace {

// Status a ghost particle carries while the engine steps: not advanced and
// not a neighbour (the mirror at y = 0 stands in for it).
constexpr std::int32_t kHeldGhost = 3;
// Smoothing length over particle spacing of the plane lattice.
constexpr float kPlaneSmoothingFactor = 1.6f;
// A part line never switched off by an activation window.
constexpr float kNoDeactivation = 1e30f;

// Words the engine reads: the plane part record keeps them at the same
// positions as the engine's record, in a shorter stride.
constexpr int kCopiedWords[] = {sph_part_words::kDensity,   sph_part_words::kBulkModulus,  sph_part_words::kViscosity,
                                sph_part_words::kPressureFloor, sph_part_words::kAlpha,    sph_part_words::kBeta,
                                sph_part_words::kSmoothing, sph_part_words::kEosCode,      sph_part_words::kMaterialType,
                                sph_part_words::kShearModulus};
static_assert(sph_part_words::kShearModulus < kPlaneStride);

struct Sph2dModule {
  std::string path;
  std::vector<float> prop;  // the engine's part records (sph_part_words layout)
  std::vector<SphEosPart> eos;  // the part lines' equations of state
  std::int32_t n = 0;
  std::unique_ptr<SphFluidSolver> engine;
};

std::unique_ptr<Sph2dModule> sph2d_instance;
std::string mass_unit = "kg";
std::string failed_file;
bool fragments_on = false;
std::int32_t fragment_history = 0;
const std::int32_t* bound_ghosts = nullptr;
// What sph2d_bind_energy hands over for the next step.
const double* bound_gravity = nullptr;
double* bound_external_work = nullptr;
double* bound_viscosity_energy = nullptr;

// The engine's record of each part line from the plane record.
std::vector<float> engine_records(const float* prop, std::int32_t nparts) {
  namespace w = sph_part_words;
  std::vector<float> out(static_cast<std::size_t>(std::max(nparts, 0)) * w::kStride, 0.0f);
  for (std::int32_t p = 0; p < nparts; ++p) {
    const float* in = prop + std::int64_t{kPlaneStride} * p;
    float* e = out.data() + std::int64_t{w::kStride} * p;
    for (const int k : kCopiedWords) e[k] = in[k];
    e[w::kDeactivate] = kNoDeactivation;
  }
  return out;
}

// The equation of state of each plane part record; null when no part has
// one.
std::vector<SphEosPart> plane_eos(const float* prop, std::int32_t nparts) {
  std::vector<SphEosPart> out(static_cast<std::size_t>(std::max(nparts, 0)));
  bool any = false;
  for (std::size_t p = 0; p < out.size(); ++p) {
    out[p] = sph_eos_part(prop + std::int64_t{kPlaneStride} * static_cast<std::int64_t>(p), false);
    any = any || out[p].code != kEosNone;
  }
  if (!any) out.clear();
  return out;
}

// Opens, writes and closes one history file; a failed write names the file.
void write_history_text(const std::string& file, const std::string& text, const char* mode) {
  std::FILE* f = std::fopen(file.c_str(), mode);
  bool ok = f != nullptr;
  if (f != nullptr) {
    ok = std::fputs(text.c_str(), f) >= 0;
    ok = std::fclose(f) == 0 && ok;
  }
  if (!ok && failed_file.empty()) failed_file = file;
}

// Appends one row; a row with a value that is not finite is held back (the
// run ends with an error naming file and column).
void write_history_row(const std::string& file, const char* row) {
  if (const int column = first_non_finite_field(row); column != 0) {
    note_non_finite_row(file, column);
    return;
  }
  write_history_text(file, row, "a");
}

// Ghost particles take the mirrored state of their particle: position and
// velocity with y reversed, the same density, pressure, energy and history,
// the stress with the shears on the y axis reversed; a ghost of a particle
// that left the body leaves with it.
void mirror_ghosts(const SphStepRecord& r, const std::int32_t* ghost, std::int32_t nhist) {
  const std::int64_t n = sph2d_instance->n;
  for (std::int64_t j = 0; j < n; ++j) {
    const std::int32_t g = ghost[j];
    if (g <= 0) continue;
    if (r.fail[j] == kHeldGhost) r.fail[j] = 0;
    if (g > n) continue;
    const std::int64_t i = g - 1;
    if (r.fail[i] == 1) r.fail[j] = 1;
    const float* xi = r.coord + 4 * i;
    const float* vi = r.velo + 4 * i;
    float* xj = r.coord + 4 * j;
    float* vj = r.velo + 4 * j;
    xj[0] = xi[0];
    xj[1] = -xi[1];
    xj[2] = xi[2];
    xj[3] = xi[3];
    vj[0] = vi[0];
    vj[1] = -vi[1];
    vj[2] = vi[2];
    r.density[j] = r.density[i];
    r.pres[j] = r.pres[i];
    r.eint[j] = r.eint[i];
    r.free_surface[j] = r.free_surface[i];
    if (r.stress != nullptr) {
      for (int k = 0; k < 6; ++k) r.stress[k * n + j] = (k == 3 || k == 4 ? -1.0f : 1.0f) * r.stress[k * n + i];
    }
    if (r.history != nullptr) {
      for (std::int32_t k = 0; k < nhist; ++k) r.history[k * n + j] = r.history[k * n + i];
    }
  }
}

// History columns the engine writes (effective stress, plastic strain,
// damage); the fourth column of the plane history keeps the initial damage.
constexpr std::int32_t kEngineHistory = 3;

void write_energy_rows(const SphStepRecord& r, const std::int32_t* ghost, float time) {
  const std::int64_t n = sph2d_instance->n;
  double internal = 0.0, kinetic = 0.0, mass = 0.0;
  for (std::int64_t i = 0; i < n; ++i) {
    if (ghost[i] != 0) continue;
    const float* v = r.velo + 4 * i;
    const double m = v[3];
    mass += m;
    if (r.fail[i] != 0) continue;
    internal += m * static_cast<double>(r.eint[i]);
    kinetic += 0.5 * m * (static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1]);
  }
  const double ale = 0.0, gamma = 0.0, pseudo = bound_viscosity_energy != nullptr ? *bound_viscosity_energy : 0.0;
  char line[256];
  std::snprintf(line, sizeof line, " %e  %e  %e  %e  %e  %e  %e  \n", static_cast<double>(time), internal, ale,
                gamma, kinetic, pseudo, internal + ale + kinetic + pseudo);
  write_history_row(sph2d_instance->path + "Energy_levels.out", line);
  std::snprintf(line, sizeof line, " %e  %e  \n", static_cast<double>(time), mass);
  write_history_row(sph2d_instance->path + "Mass.out", line);
}

}  // namespace

void sph2d_set_mass_unit(const char* label) { mass_unit = label; }
void sph2d_set_fragments(bool on, std::int32_t nhist) {
  fragments_on = on;
  fragment_history = nhist;
}
const char* sph2d_failed_file() { return failed_file.empty() ? nullptr : failed_file.c_str(); }
bool sph2d_exists() { return sph2d_instance != nullptr; }

}  // namespace sph_module

extern "C" {

void sph2d_bind_ghosts(const std::int32_t* ghost) { sph_module::bound_ghosts = ghost; }

void sph2d_bind_energy(const double* gravity, double* external_work, double* viscosity_energy) {
  sph_module::bound_gravity = gravity;
  sph_module::bound_external_work = external_work;
  sph_module::bound_viscosity_energy = viscosity_energy;
}

void sph2d_destroy() {
  using namespace sph_module;
  sph2d_instance.reset();
  bound_ghosts = nullptr;
}

void sph2d_memory_mb(std::int32_t* mb) {
  using namespace sph_module;
  if (!sph2d_instance) return;
  // The particle engine's buffers and the engine's copy of the part records.
  const std::int64_t bytes = sph2d_instance->engine->memory_bytes() +
                             static_cast<std::int64_t>(sph2d_instance->prop.capacity() * sizeof(float));
  *mb += static_cast<std::int32_t>(std::max<std::int64_t>(1, bytes >> 20));
}

void sph2d_create(const char* path, float*, float*, float*, float*, float* prop, std::int32_t*, std::int32_t*,
                  std::int32_t*, float*, float*, std::int32_t* nparts, std::int32_t*, std::int32_t*,
                  std::int32_t* n, float* cell_size, std::int32_t* dim, std::int32_t* formulation,
                  std::int32_t* option, std::size_t) {
  using namespace sph_module;
  auto module = std::make_unique<Sph2dModule>();
  module->path = path;
  module->n = std::max(*n, 0);
  module->prop = engine_records(prop, *nparts);
  SphModuleSettings s;
  s.n = module->n;
  s.nparts = std::max(*nparts, 0);
  s.dim = *dim;
  s.formulation = *formulation;
  s.cell_size = *cell_size;
  s.factor = kPlaneSmoothingFactor;
  // The lower y wall at 0 mirrors the particles at the symmetry plane.
  s.wall_code = *option == 2 ? 2 : 0;
  s.prop = module->prop.data();
  s.laws = handed_material_laws(s.nparts);
  s.nhist = kEngineHistory;
  module->eos = plane_eos(prop, *nparts);
  s.eos = module->eos.empty() ? nullptr : module->eos.data();
  if (fragments_on && fragment_history >= kEngineHistory + kFragmentColumns) {
    // The law writes its three columns, the fragment search the last six.
    s.fragments = true;
    s.nhist = fragment_history;
    s.law_columns = kEngineHistory;
  }
  // With a GPU solver object the particle phases run on the device the 3-D
  // engine would take (the particle list's, else the object's first); none
  // free ends the run with the device report.
  if (gpu_solver_exists()) {
    s.device = choose_sph_device();
    if (s.device < 0) gpu_report_devices_busy("SPH");
  }
  // A module made again releases the old one's buffers before the new one
  // takes its own.
  sph2d_instance.reset();
  module->engine = std::make_unique<SphFluidSolver>(s, module->path, omp_get_max_threads());
  sph2d_instance = std::move(module);
}

void sph2d_step(float* coord, float* velo, float* force, float* pres, float* eint, float* density,
                float* free_surface, std::int32_t* fail, std::int32_t* geo, float*, float* energy_out, float* stress,
                float* history, float* dt, float*, float* dt_out, float* time, float*, float* clock2, float*,
                float*, float* interval2, float*, std::int32_t*) {
  using namespace sph_module;
  if (!sph2d_instance) return;
  failed_file.clear();
  const std::int32_t n = sph2d_instance->n;
  const std::int32_t* ghost = bound_ghosts;
  if (ghost == nullptr) return;
  for (std::int32_t i = 0; i < n; ++i)
    if (ghost[i] > 0 && fail[i] == 0) fail[i] = kHeldGhost;
  SphStepRecord r;
  r.coord = coord;
  r.velo = velo;
  r.pres = pres;
  r.eint = eint;
  r.density = density;
  r.free_surface = free_surface;
  r.fail = fail;
  r.geo = geo;
  r.accel_prev = bound_accelerations_array();
  r.drift_rest = bound_drift_rests_array();
  r.force = force;
  r.solid_state = bound_solid_state_array();
  r.stress = stress;
  r.history = history;
  r.dt = *dt;
  r.time = *time;
  r.output_due = *interval2 <= *clock2 + *dt;
  if (bound_gravity != nullptr)
    for (int k = 0; k < 3; ++k) r.gravity[k] = bound_gravity[k];
  sph2d_instance->engine->step(r);
  mirror_ghosts(r, ghost, kEngineHistory);
  *energy_out = r.energy_out;
  *dt_out = static_cast<float>(r.dt_out);
  if (bound_external_work != nullptr) *bound_external_work += r.gravity_work + r.entering_energy;
  sph_entering_energy_step = r.entering_energy;
  if (bound_viscosity_energy != nullptr) *bound_viscosity_energy += static_cast<double>(r.energy_out);
  if (*time <= 0.0f) {
    write_history_text(sph2d_instance->path + "Energy_levels.out",
                       "#! Time [s]\n#! Internal [J]\n#! ALE [J]\n#! Gamma [J]\n#! Kinetic [J]\n#! Pseudo [J]\n"
                       "#! Total [J]\n",
                       "w");
    write_history_text(sph2d_instance->path + "Mass.out", "#! Time [s]\n#! Total Mass [" + mass_unit + "]\n", "w");
  }
  if (*clock2 >= *interval2) write_energy_rows(r, ghost, *time);
}
}
