/*
 * Holds one particle engine and the arrays and laws bound for it, and puts C-linkage entries in
 * front of them. Creation gathers the scalar arguments into a settings record, and each step
 * gathers the array pointers into a step record, runs the engine and copies the results back out.
 * Material laws must be handed over before creation, and the bound arrays before the step that
 * uses them. The plane module reads the same laws and bindings through the accessors and writes
 * the same entering-energy global.
 */
#include "ext/module_sph/cplus/sph_bridge.h"

#include <omp.h>

#include <cstdio>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ext/gpu/public/gpu_solver.h"
#include "ext/gpu/src/gpu_api.h"
#include "ext/module_sph/cplus/sph_device_step.h"
#include "ext/module_sph/cplus/sph_fluid_solver.h"

SphEngineScalars sph_engine_scalars;
double sph_entering_energy_step = 0.0;

namespace {
std::unique_ptr<sph_module::SphFluidSolver> sph_fluid_instance;
// Settings records receive a pointer into this vector, and handing over new laws invalidates it.
std::vector<sph_module::SolidLaw> material_laws;
double* bound_solid_state = nullptr;
}

namespace {
// Bindings persist until the next bind call; destroying the engine does not clear them, so a pool
// that moved must be bound again before the next step.
double* bound_accelerations = nullptr;
double* bound_drift_rests = nullptr;
}

namespace sph_module {
bool sph_fluid_exists() { return sph_fluid_instance != nullptr; }
// The count must match because laws are indexed by part line; a list left from another set-up
// gives null instead of laws for the wrong parts.
const SolidLaw* handed_material_laws(std::int32_t nparts) {
  return static_cast<std::int32_t>(material_laws.size()) == nparts && nparts > 0 ? material_laws.data() : nullptr;
}
double* bound_accelerations_array() { return bound_accelerations; }
double* bound_drift_rests_array() { return bound_drift_rests; }
double* bound_solid_state_array() { return bound_solid_state; }
bool sph_fluid_on_device() { return sph_fluid_instance != nullptr && sph_fluid_instance->on_device(); }
}  // namespace sph_module

extern "C" {

void sph_fluid_create(const char* path, float*, float*, float*, float*, float* prop, std::int32_t*, std::int32_t* fail,
                      std::int32_t*, float*, float*, float*, float*, float*, std::int32_t*, double*,
                      std::int32_t*, std::int32_t*, std::int32_t* nparts, std::int32_t* restart, std::int32_t*,
                      std::int32_t* n, float* cell_size, std::int32_t* dim, std::int32_t* formulation,
                      std::int32_t* wall_code, float* factor, double* wall_pos, std::int32_t* wall_type,
                      std::int32_t*, double*, std::int32_t*, std::int32_t* nhist, std::int32_t*, std::int32_t*,
                      std::int32_t* fragments, std::int32_t*, std::int32_t*, std::int32_t*, std::size_t) {
  sph_module::SphModuleSettings s;
  s.n = *n;
  s.nparts = *nparts;
  s.dim = *dim;
  s.formulation = *formulation;
  s.cell_size = *cell_size;
  s.factor = *factor;
  s.wall_code = *wall_code;
  for (int k = 0; k < 6; ++k) {
    s.wall_pos[k] = wall_pos[k];
    s.wall_type[k] = wall_type[k];
  }
  s.prop = prop;
  s.nhist = *nhist;
  s.fragments = *fragments == 1;
  if (static_cast<std::int32_t>(material_laws.size()) == s.nparts) s.laws = material_laws.data();
  // One particle with status 2 turns the emitter on, and the scan stops there.
  for (std::int32_t i = 0; i < s.n && !s.emitter_on; ++i) s.emitter_on = fail[i] == 2;
  // Only restart code 0 clears the carried scalars; any other value keeps what was restored.
  if (*restart == 0) sph_engine_scalars = SphEngineScalars{};
  // With a GPU solver object the engine runs on one of its devices.
  if (gpu_solver_exists()) {
    s.device = sph_module::choose_sph_device();
    if (s.device < 0) gpu_report_devices_busy("SPH");
  }
  sph_fluid_instance = std::make_unique<sph_module::SphFluidSolver>(s, std::string(path), omp_get_max_threads());
}

void sph_fluid_bind_accelerations(double* accel) { bound_accelerations = accel; }
void sph_fluid_bind_drift_rests(double* rest) { bound_drift_rests = rest; }

// Replaces the whole list, so laws from an earlier call never linger. Values lie part after part:
// with 100 per part, part 2 (0-based) takes parms[200] to parms[299]. A negative count leaves the
// list empty.
void sph_fluid_set_material_laws(const std::int32_t* types, const double* parms, std::int32_t* nparts) {
  material_laws.assign(static_cast<std::size_t>(std::max(*nparts, 0)), sph_module::SolidLaw{});
  for (std::size_t p = 0; p < material_laws.size(); ++p) {
    material_laws[p].type = types[p];
    std::copy(parms + sph_module::kMaterialParms * p, parms + sph_module::kMaterialParms * (p + 1),
              material_laws[p].parms);
  }
}

void sph_fluid_bind_solid_state(double* state) { bound_solid_state = state; }

void sph_fluid_step(float* coord, float* velo, float* force, float* pres, float* eint, float* density,
                    float* free_surface, std::int32_t* fail, std::int32_t* geo, float*, float* energy_out,
                    float* stress, float* history, double* dt, double*, double* dt_out, double* time, double*, double* clock2, double*,
                    double*, double* interval2, double*, std::int32_t*, std::int32_t*, double* gravity,
                    std::int32_t* gravity_axis, double* gravity_work, std::int32_t*) {
  if (!sph_fluid_instance) return;
  sph_module::SphStepRecord r;
  r.coord = coord;
  r.velo = velo;
  r.pres = pres;
  r.eint = eint;
  r.density = density;
  r.free_surface = free_surface;
  r.fail = fail;
  r.geo = geo;
  r.accel_prev = bound_accelerations;
  r.drift_rest = bound_drift_rests;
  r.force = force;
  r.solid_state = bound_solid_state;
  r.stress = stress;
  r.history = history;
  r.dt = *dt;
  r.time = *time;
  // The result database's schedule: its next state is written after this
  // step.
  r.output_due = *interval2 <= *clock2 + *dt;
  // Each entry names its axis from 1 to 3, and other codes are skipped. Axis code 3 with value
  // 9.81 adds 9.81 to r.gravity[2]; entries naming the same axis add up.
  for (int k = 0; k < 3; ++k)
    if (gravity_axis[k] >= 1 && gravity_axis[k] <= 3) r.gravity[gravity_axis[k] - 1] += gravity[k];
  // The results below are read from the record, so they must follow this call. Energy and stable
  // step overwrite the caller's values, while the work accumulates.
  sph_fluid_instance->step(r);
  *energy_out = r.energy_out;
  *dt_out = r.dt_out;
  *gravity_work += r.gravity_work + r.entering_energy;
  sph_entering_energy_step = r.entering_energy;
}

void sph_fluid_destroy() {
  if (!sph_fluid_instance) return;
  // Must precede the reset, since it needs the living engine.
  sph_fluid_instance->finish();
  sph_fluid_instance.reset();
}

void sph_fluid_memory_mb(std::int32_t* mb) {
  // The shift rounds down to whole megabytes: 3,500,000 bytes count as 3, and 500,000 bytes give
  // 0, which is raised to 1.
  if (!sph_fluid_instance) return;
  *mb += static_cast<std::int32_t>(std::max<std::int64_t>(1, sph_fluid_instance->memory_bytes() >> 20));
}
}
