// The SPH bridge: four C-linkage entries through which the solver core
// creates, steps, measures and destroys the three-dimensional SPH engine.
// Every argument is passed by reference; arrays are the starts of the named
// particle arrays of the pools. The engine copies the scalars at creation
// and takes the arrays again at every step (the pools move when they grow).
//
// The engine runs on the host CPU with the OpenMP team of the process. The
// scalars it carries from one step to the next live in sph_engine_scalars,
// which the restart dump keeps, so a continued run steps on exactly as the
// uninterrupted one.
#pragma once

#include <cstddef>
#include <cstdint>

// Step bookkeeping of the engine that lives from one step to the next.
struct SphEngineScalars {
  double dt0 = 0.0;        // time step of the first step
  double time_prev = 0.0;  // time of the previous step
  std::int32_t warned = 0; // the time-step warning was printed
  std::int32_t steps = 0;  // steps taken
  double emitter_face = 0.0;     // release plane: leading layer of the reservoir at the start,
                                 // as a coordinate along the emitting direction
};
extern SphEngineScalars sph_engine_scalars;

// The kinetic and internal energy of the particles that joined the fluid in
// the last step less that of the particles that left it (part of the work
// the step reports).
extern double sph_entering_energy_step;

extern "C" {

// Creates the engine (39 items, then the length of the folder text, which
// is not used). `restart` 1 keeps sph_engine_scalars as restored.
void sph_fluid_create(const char* path, float* coord, float* velo, float* density, float* pres, float* prop,
                      std::int32_t* ghost, std::int32_t* fail, std::int32_t* geo, float* eint, float* history,
                      float* stress, float* domain_rad, float* rdata, std::int32_t* grid_cells,
                      double* node_coord, std::int32_t* face_1, std::int32_t* contact_faces,
                      std::int32_t* nparts, std::int32_t* restart, std::int32_t* cells, std::int32_t* n,
                      float* cell_size, std::int32_t* dim, std::int32_t* formulation, std::int32_t* wall_code,
                      float* factor, double* wall_pos, std::int32_t* wall_type, std::int32_t* lc_idat,
                      double* lc_val, std::int32_t* nlc, std::int32_t* nhist, std::int32_t* hist_slot_a,
                      std::int32_t* hist_slot_b, std::int32_t* fragments, std::int32_t* id,
                      std::int32_t* variant, std::int32_t* nread, std::size_t path_length);

// Advances every particle by one step (29 items). `energy_out` receives the
// energy dissipated by the artificial and laminar viscosity in this step,
// `dt_out` the stable step of the particles (NaN when a particle state is
// no longer finite); `gravity_work` grows by the work of gravity and the
// energy of the particles that joined the fluid less that of the particles
// that left it. Words 1 to 3 of each particle's `force` entry act on it as
// an external force in this step; `dt_prev` is not read.
void sph_fluid_step(float* coord, float* velo, float* force, float* pres, float* eint, float* density,
                    float* free_surface, std::int32_t* fail, std::int32_t* geo, float* prop, float* energy_out,
                    float* stress, float* history, double* dt, double* dt_prev, double* dt_out, double* time,
                    double* clock1, double* clock2, double* clock3, double* interval1, double* interval2,
                    double* interval3, std::int32_t* every_step_kinematics, std::int32_t* status_mode,
                    double* gravity, std::int32_t* gravity_axis, double* gravity_work, std::int32_t* id);

// The particles' accelerations of the previous step (3 doubles per particle,
// kept in the pools so that a restart continues with them), taken again
// before each sph_fluid_step.
void sph_fluid_bind_accelerations(double* accel);
// The part of each fluid particle's drift its single-precision position has
// not taken yet (3 doubles per particle, kept in the pools likewise), taken
// again before each sph_fluid_step; unbound (null), the drift adds the step
// to the float position alone.
void sph_fluid_bind_drift_rests(double* rest);

// The material laws of the part lines (type and the 100 values of the
// material record per line; type 0 for a line without strength), taken
// before sph_fluid_create; and the solid state blocks of the particles
// (kSolidStateStride doubles each, kept in the pools), taken again before
// each sph_fluid_step.
void sph_fluid_set_material_laws(const std::int32_t* types, const double* parms, std::int32_t* nparts);
void sph_fluid_bind_solid_state(double* state);

// Writes the timing table to "sph.info" and the console and releases the
// engine; nothing without one.
void sph_fluid_destroy();

// Adds the engine's memory estimate in megabytes (at least 1) to `mb`;
// nothing without an engine.
void sph_fluid_memory_mb(std::int32_t* mb);
}

namespace sph_module {
// Whether an engine exists (for the solver core's tests).
bool sph_fluid_exists();

struct SolidLaw;
// What the two-dimensional module takes from the bridge: the material laws
// handed over for `nparts` part lines (null when none or another count), and
// the acceleration, drift remainder and solid state arrays bound for the
// next step.
const SolidLaw* handed_material_laws(std::int32_t nparts);
double* bound_accelerations_array();
double* bound_drift_rests_array();
double* bound_solid_state_array();
// Whether the engine runs its fluid phases on a device of the GPU solver
// object.
bool sph_fluid_on_device();
}  // namespace sph_module
