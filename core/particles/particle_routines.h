// Routines of the particle step: the counting-sort grid over a range of
// particles, the energy-exchanging collision of two gas particles, the local
// gas temperature test that ignites explosive particles, the reflection at a
// closed wall of the domain box, the detonation front through the explosive
// particles of a triggered group and the bookkeeping of particles bound to
// solid elements and of the soil contact work.
//
// Particle numbers are global and 1-based (1 .. N); arrays are the pool
// slices of the particle domain, read as they stand.
#pragma once

#include <cstdint>

// The search grid of one step: box, cell sizes and counts; the cell lists
// are in ip_pdomain_ptr_pbuk (ncell + 1 starts, 1-based positions) and
// ip_pdomain_pbuk (global particle numbers).
struct ParticleCellGrid {
  double box_min[3] = {0.0, 0.0, 0.0};
  double box_max[3] = {0.0, 0.0, 0.0};
  double size[3] = {1.0, 1.0, 1.0};
  std::int32_t n[3] = {1, 1, 1};
  std::int64_t cell_count() const { return std::int64_t{n[0]} * n[1] * n[2]; }
  // 1-based cell index along axis d of coordinate x: truncation + 1,
  // clamped into the grid (not-a-number gives 1).
  std::int32_t axis_cell(int d, double x) const {
    const double q = size[d] > 0.0 ? (x - box_min[d]) / size[d] : 0.0;
    if (!(q > -1.0)) return 1;
    if (!(q < static_cast<double>(n[d]))) return n[d];
    return static_cast<std::int32_t>(q) + 1;
  }
  // 0-based cell number of 1-based indices. z runs fastest: the collision
  // search sweeps z innermost, so the cells (and their lists) of one sweep
  // column lie next to each other in memory. Only the memory layout follows
  // this numbering; every loop visits the cells in its own fixed order.
  std::int64_t cell(std::int32_t i, std::int32_t j, std::int32_t k) const {
    return (k - 1) + std::int64_t{n[2]} * ((j - 1) + std::int64_t{n[1]} * (i - 1));
  }
};

// Counting sort of the particles first .. last that are active and not
// leaked into the grid; cell c (0-based) holds list[start[c] - 1 ..
// start[c + 1] - 2] in ascending particle order. `radius` widens the box.
void particle_bucket_grid(std::int32_t first, std::int32_t last, const float* coord, std::int32_t* start,
                          std::int32_t* list, const std::int32_t* leak, const std::int32_t* active, double radius,
                          ParticleCellGrid& grid);

// The collision of particles i and j at time tau within the step, in the
// frame of the reference velocity u0: positions and velocities (x, y, z) and
// internal energies updated in place, the sum of kinetic and internal
// energy of the pair kept. Only a partner that holds internal energy (gas,
// explosive: holds_i, holds_j) enters with its energy and keeps a share; the
// share of one that holds none (soil, material) goes to its partner, and its
// own energy is left as it was. Returns 1 when an impulse was applied.
int particle_pair_collision(float* x_i, float* x_j, float* v_i, float* v_j, double m_i, double m_j, float& e_i,
                            float& e_j, double xi_i, double xi_j, bool holds_i, bool holds_j, const double* u0,
                            double tau);

// The spring, damper and friction law of two touching soil particles i and
// j (radii r_i, r_j, unit vector n from i to j, v_rel = v_j - v_i, centre
// distance dist; k, mu, c, b the pair's stiffness, friction, damping and
// limit factor of the tangential spring). Adds the pair force to force,
// its friction part to fforce and its damping part to dforce (4 singles
// per particle), updates the tangential spring s_t (3 doubles, kept by the
// caller per pair) over the previous step dt_prev and adds the elastic
// energy 0.5 k delta^2 to `energy`.
void soil_pair_contact(std::int32_t i, std::int32_t j, double r_i, double r_j, const double* n, const double* v_rel,
                       double dist, double k, double mu, double c, double b, double dt_prev, float* force,
                       float* fforce, float* dforce, double* s_t, double& energy);

// Whether the kinetic temperature of the gas within five radii of particle
// i exceeds its ignition temperature. `velocity_factor` is the model's
// velocity units per m/s: the velocity variance is turned into SI before it
// becomes a temperature.
int gas_temperature_exceeds(std::int32_t i, const ParticleCellGrid& grid, const std::int32_t* start,
                            const std::int32_t* list, const float* coord, const float* velo, const float* mass,
                            const float* rad, const float* cinit, double velocity_factor);

// Kinetic temperature [K] of a mass-weighted velocity variance given in
// model velocity units squared.
double gas_temperature(double variance, double velocity_factor);

// A particle beyond a face of the box along axis (1 .. 3): a closed face
// mirrors it with restitution e and books 0.5 m (1 - e^2) v^2 to `damping`;
// an open face sets leak to 1.
void wall_reflect(int axis, int closed, double wall, double* x, double* v, std::int32_t& leak, double e, double m,
                  double& damping);

// The detonation front of group `id` through the explosive particles first
// .. last, from the member with the smallest arrival time, at time t: every
// reached member gets its arrival time, the others 1e20; fdet of the whole
// group becomes 0. A group without a member in play is left as it is.
void detonation_arrival_times(std::int32_t id, std::int32_t first, std::int32_t last, double t);

// Detonation velocity of explosive particle p at path length s (a negative
// stored velocity names a curve of the path length).
double particle_front_velocity(std::int32_t p, double s);

// Particles bound to intact solid elements: mode 2 takes them out of play
// (leak 1), mode 3 puts them back (leak 0).
void element_particles_leak(int mode);

// Work of the friction and damping parts of the soil contact forces, half a
// step at a time (mode 1 the previous step, mode 2 the current one, which
// then clears the force parts).
void soil_contact_work(int mode, double dt_prev, double dt, double& w_friction, double& w_damping);

// Translational kinetic energy of the particles begin .. end - 1 (0-based)
// still in play (leak flag 0), from their stored masses and velocities,
// summed in particle order.
double particle_kinetic_energy(std::int64_t begin, std::int64_t end);
