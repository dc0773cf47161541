// Contact of the particles of the domain with the boundary faces of the
// structure: the gas particles bounce off the faces and leave impulses that
// become nodal forces (particle_domain_gs_); soil and SPH-coupled particles
// are pushed out of the faces by a penalty law (particle_domain_ss_, the
// serial particle_structure_contact, the distance-field contact); the part
// tallies go to particle_contact.out.
//
// Sums that several particles feed (face impulses, nodal damping forces,
// part tallies, blast-recording impulses) are formed from one contact record
// per particle, folded in particle order after the parallel search: the
// results do not depend on the thread count.
#pragma once

#include <cstdint>

#include "core/particles/face_projection.h"

// The option word ("*BETA") under which the device particle module couples
// the particles to the structure.
constexpr int kParticleCouplingOption = 11;

// Whether the device particle module couples the particles to the structure
// (option word 11 with the particles stepped on the device): the host
// contacts then stand aside. A run whose particles step on the host (no
// device, or a run continued from a dump) couples them here.
bool particle_coupling_on_device_module();

// The gas grid of the gas contact in this step: lower corner, cell sizes and
// cell counts (the domain's gas cells over its gas box, widened by 0.1 % of
// the box's largest side), whose cells give the mean gas velocity that
// decides a bounce.
struct GasContactGrid {
  double origin[3] = {0.0, 0.0, 0.0}, cell[3] = {1.0, 1.0, 1.0};
  std::int32_t counts[3] = {1, 1, 1};
};
GasContactGrid gas_contact_grid();

// The gas-particle contact of the step: speed cap, gas grid, face search and
// bounce, face impulses to nodal forces (spatial and temporal smoothing),
// blast-pressure recording.
void particle_domain_gs_();

// The soil and SPH-coupled particle contact of the step (builds the face
// bucket grid that the gas contact of the same step searches).
void particle_domain_ss_();

// The serial contact of the SPH-coupled particles (several faces per
// particle, one penalty force shared by depth).
void particle_structure_contact();

// The end half of the work the soil and SPH-coupled contact forces of the
// step did on their particles, at the velocities the particles' update has
// just given them (before the box walls reflect any). The contact energy
// is the work of the contact forces on both sides over the step, less the
// friction and damping booked.
void book_particle_contact_work();

// Adds the contact energy of the soil and SPH-coupled penalty contact to
// the step's contact elastic energy (once a step).
void publish_particle_contact_energy();

// Rescales the load weights of a face's nodes towards the nodes whose
// normal agrees with the face normal; the weights still sum to 1. The bias
// is dimensionless (at least 1000), so it does not depend on the unit
// system. Returns the bias.
double normal_biased_weights(double* weights, const std::int32_t* face_nodes, int node_count,
                             const double* face_normal, const double* node_norm);

// Node list of boundary face f (1-based) with reversal of faces stored
// inward (ip_face_ext -1); returns the face type.
int contact_face_nodes(std::int32_t f, std::int32_t* nodes);

// Velocity node n carries (through its coupling list when the model has one).
void coupled_node_velocity(std::int32_t n, double* v);

// The result of one particle-face test of the soil and SPH-coupled contact.
struct ParticleFaceTest {
  int in_reach = 0;
  int face_type = 0;
  particle_face::FaceProjection proj;
  particle_face::FaceOutside outside;
  // Set on contact only.
  std::int32_t contact_face = 0;
  int contact_type = 0;
  std::int32_t nodes[16] = {};
  double weights[16] = {};
  double normal[3] = {0.0, 0.0, 0.0};
  double force_normal[3] = {0.0, 0.0, 0.0};
  double penetration = 0.0;
  double rel_velocity[3] = {0.0, 0.0, 0.0};
  double rel_vn = 0.0;
  int part = 0;
};

// Tests face f against a particle at x with velocity v: reach tolerance
// t1, extra tolerance t2, eta the particle's tolerance term (out on contact:
// |signed distance|). `established` (tested, set to 1 on contact),
// `best` (lowered) and `cflg2` (set to f on contact) are the particle's
// search state.
void particle_face_test(std::int32_t f, const double* x, const double* v, double t1, double t2, float& eta,
                        int& established, double& best, std::int32_t& cflg2, ParticleFaceTest& out);

// The penalty contact of one soil or SPH-coupled particle from its test:
// stiffness by the sign of the penalty parameter, Coulomb-capped tangential
// spring, normal damper on soil particles. Everything it hands to the
// structure and the tallies is returned for the caller to fold.
struct PenaltyContactResult {
  double force[3] = {0.0, 0.0, 0.0};    // total force on the particle's contact (F + D)
  double impulse[3] = {0.0, 0.0, 0.0};  // dt_avg times it
  double damping[3] = {0.0, 0.0, 0.0};  // damping force D
  double friction_energy = 0.0;
  double damping_energy = 0.0;
  double elastic_energy = 0.0;          // stored in the normal and tangential springs
  double step_bound = 1.0e20;           // time-step bound (negative penalty only)
};
struct PenaltyContactInput {
  double mass = 0.0, radius = 0.0;
  double face_mass = 0.0;
  double mu = 0.0, penalty = 0.0, dt_floor = 0.0;
  double dt_prev = 0.0, dt = 0.0, dt_avg = 0.0;
  bool soil = true;
  double velocity[3] = {0.0, 0.0, 0.0};
};
void penalty_contact_law(const PenaltyContactInput& in, const ParticleFaceTest& t, float* fdisp, float* cont_fdp,
                         PenaltyContactResult& r);

// The particle contact history rows (particle_contact.out) at a history
// output time: one row per contact part, then the total row.
void write_particle_contact();

// Signed distances to the domain's contact faces on a regular grid of points
// spanning the box (at least 2 points per axis): nx ny nz points, values in
// `vdist` (point i + nx (j + ny k), 0-based), +reach where no face is in
// reach.
void build_structure_distance_grid(const double* box, int nx, int ny, int nz, const std::int32_t* faces,
                                   int face_count, float* vdist, double reach);

// Distance-field contact of particles first .. last (global numbers):
// at time 0 the contact radius of each becomes its radius, lowered to its
// start distance; later a particle closer than its contact radius is pushed
// along the distance gradient. Returns the elastic energy stored in the
// pushes (a spring of stiffness 0.1 m / dt_mid^2 over the overlap each).
double distance_field_contact(std::int32_t first, std::int32_t last, const double* box, const int* counts,
                              const float* vdist, const float* coord, const float* mass, const float* rad, float* crad,
                              float* force, double t, double dt_mid, const std::int32_t* leak = nullptr,
                              const std::int32_t* active = nullptr);

// The distance-field contact of the step over the soil and SPH-coupled
// particles of the domain.
void distance_field_step();
