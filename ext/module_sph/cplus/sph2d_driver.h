// The two-dimensional SPH module: particles in the x-y plane advanced by the
// host particle engine (sph_fluid_solver.h) with the plane kernels, always
// in the solid sequence (particles of a strength law carry stress, the
// others a linear pressure). A symmetry plane at y = 0 acts on the particles
// as a mirror; the solver core's ghost particles (copies of the particles
// near the plane, mirrored at it) take the mirrored state of their particle
// after every step and are not advanced themselves.
//
// Every step the module appends a row to "Energy_levels.out" and
// "Mass.out" when the result clock is due; both files start with their
// headers in a step at time 0 (a continued run appends).
//
// With a GPU solver object the particles' force and integration phases run
// as kernels on the solver object's particle device (the engine's device
// path, sph_device_step.h), with the numbers of the host run; the
// neighbour sort, the ghost mirror and the history rows stay on the host.
//
// sph2d_destroy after the time loop releases the module and its device
// buffers; it writes no timing report.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Creates the module (19 items by reference, then the length of the folder
// text, which is not used). `prop` holds 52 words per part line; `option`
// is the symmetry code of the plane set-up (2: a symmetry plane at y = 0).
void sph2d_create(const char* path, float* coord, float* velo, float* density, float* pres, float* prop,
                  std::int32_t* ghost, std::int32_t* fail, std::int32_t* geo, float* eint, float* history,
                  std::int32_t* nparts, std::int32_t* energy_all_given, std::int32_t* cells, std::int32_t* n,
                  float* cell_size, std::int32_t* dim, std::int32_t* formulation, std::int32_t* option,
                  std::size_t path_length);

// Advances every particle by one step (24 items). Words 1 to 3 of each
// particle's `force` entry act on it in this step (contact reactions), with
// the gravity of sph2d_bind_energy. `energy_out` receives the energy the
// artificial viscosity dissipated in the step, `dt_out` the particles'
// stable step (NaN when a particle state is no longer finite).
void sph2d_step(float* coord, float* velo, float* force, float* pres, float* eint, float* density,
                float* free_surface, std::int32_t* fail, std::int32_t* geo, float* prop, float* energy_out,
                float* stress, float* history, float* dt, float* dt_prev, float* dt_out, float* time,
                float* clock1, float* clock2, float* clock3, float* interval1, float* interval2, float* interval3,
                std::int32_t* step);

// The ghost array of the particles (0 for a real particle, else the number
// of the particle it mirrors), taken again before each sph2d_step (the pools
// move when they grow).
void sph2d_bind_ghosts(const std::int32_t* ghost);

// Taken again before each sph2d_step (null for none): `gravity`, the three
// gravity values along x, y, z (a particle accelerates by -gravity); the
// step adds to `external_work` the work gravity did on the particles (at
// the step's mean velocity) less the energy of the particles that failed in
// it, and to `viscosity_energy`, the run's total, the energy the artificial
// viscosity dissipated; "Energy_levels.out" writes that total.
void sph2d_bind_energy(const double* gravity, double* external_work, double* viscosity_energy);

// Releases the module (host and device buffers); nothing without one.
void sph2d_destroy();

// Adds the module's memory estimate in MB (at least 1) to the counter; no
// module adds nothing.
void sph2d_memory_mb(std::int32_t* mb);
}

namespace sph_module {

// Words of the plane part record (0-based) the module reads.
inline constexpr int kPlaneStride = 52;

// The mass unit written in the header of "Mass.out" (taken before the
// first step).
void sph2d_set_mass_unit(const char* label);

// With fragment output on (taken before sph2d_create), the solid particles'
// fragments are searched when a result state follows a step, and the last
// six of the `nhist` history columns take them; the module's own columns
// stay the first four.
void sph2d_set_fragments(bool on, std::int32_t nhist);

// The file whose row could not be written in the last step; null when every
// write went through.
const char* sph2d_failed_file();

// Whether the module exists (for the solver core's tests).
bool sph2d_exists();

}  // namespace sph_module
