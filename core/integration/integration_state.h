// Run-wide state of the time-integration stages (accelerations, boundary
// conditions, added mass, velocity and coordinate update), the services of
// later stages they call through hooks, and the constraint-code vocabulary
// shared by *NODE, *BC_MOTION, symmetry planes and rigid bodies.
//
// The time loop writes the clock and the switches before the stages run;
// the stages write back the values marked "written". Everything is plain
// data in one struct so the restart dump can keep it and tests can reset it.
#pragma once

#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_types.h"

struct IntegrationState {
  // Clock (run control): current time, current and previous step.
  double time = 0.0;
  double dt = 0.0;
  double dt_old = 0.0;
  double mid_step = 0.0;  // written: 0.5 (dt_old + dt)
  double termination_time = 0.0;

  // Switches and counts of other stages.
  double velocity_cap = 0.0;             // *VELOCITY_CAP real 1; 0 = off
  std::int32_t damping_on = 0;           // ip_node_dforce is used
  std::int32_t merge_failure_switch = 0; // ip_node_mforce is used when non-zero
  std::int32_t legacy_contact_count = 0; // slices of ip_node_cforce / ip_node_cmass
  std::int32_t contact_count = 0;        // *CONTACT definitions (surface contact, ip_csup_*)
  std::int32_t rebar_contact_on = 0;     // the slice after the legacy slices is added
  std::int32_t free_contact = 0;         // contact forces reach free nodes too
  std::int32_t contact_mass_flag = 0;    // contact mass added in this step
  std::int32_t rebar_node_count = 0;
  std::int32_t spr_count = 0;
  std::int32_t damper_count = 0;
  std::int32_t history_node_count = 0;   // entries of ip_output_inode
  std::int32_t sms_active = 0;           // 0 off, 1 *SMS, 2 *SMS_LINEAR
  double sms_start_time = 0.0;
  // Node groups of the lumped path: "*SMS_CLUSTER" commands and the clusters
  // over all of them, "*SMS_ROLLING" and "*SMS_LINEAR" commands.
  std::int32_t sms_cluster_commands = 0;
  std::int32_t sms_cluster_count = 0;
  std::int32_t sms_rolling_count = 0;
  std::int32_t sms_linear_count = 0;
  std::int32_t gpu_time_integration = 0;
  std::int32_t benchmark_mode = 0;

  // Output: set by run control for the step.
  std::int32_t result_output_on = 0;  // history files are written
  std::int32_t history_due = 0;       // this step writes history rows
  std::int32_t springback_flag = 0;

  // Boundary conditions (set-up writes, the stages read).
  std::int32_t presc_command_count = 0;  // *BC_MOTION records in ip_presc_data
  std::int32_t plane_defined[3] = {0, 0, 0};  // symmetry planes x, y, z of *BC_SYMMETRY; faces on them never become external
  double symmetry_tolerance = 0.0;
  std::int32_t position_exchange_on = 0;

  // Added mass.
  std::int32_t added_mass_count = 0;
  // Totals of the last adding call: kinetic energy, mass, momentum (3),
  // first moment of mass (3).
  double added_mass_totals[8] = {};

  // Written by the stages.
  double max_acceleration = 0.0;
  std::int32_t prescribed_coord_flag = 0;
  std::int32_t tie_release_flag = 0;
  // Work of the external and damping forces. The coordinate update books
  // each step's trapezoid share 1/2 f(n) . (x(n+1) - x(n-1)); the half
  // 1/2 f(n) . (x(n+1) - x(n)) belongs to the next interval and is kept in
  // *_ahead, and external_work_step is what the last update added.
  // Prescribed motion books the kinetic energy it gives its nodes in the
  // half-step form; prescribed_work_ahead is what of it lies beyond time n
  // in the step-centred form. external_work_step is what the stages here
  // booked in the step (boundary conditions and the coordinate update).
  double external_work = 0.0;
  double damping_energy = 0.0;
  double external_work_ahead = 0.0;
  double external_work_step = 0.0;
  double damping_energy_ahead = 0.0;
  double prescribed_work_ahead = 0.0;
  // The step-centred kinetic energy 1/2 m v(n-1/2) . (v(n-1/2) + dt(n-1) a(n))
  // and the trapezoid internal energy balance exactly while the time step
  // stays the same; a step that changes at time n from dt(n-1) to dt(n)
  // shifts their sum by 1/4 (dt(n-1) - dt(n)) h sum m |a(n)|^2 (h the mean of
  // the two steps), an offset of the measure, not energy of the motion. The
  // velocity update of every step whose step differs from the one before
  // books it (step_change_energy_step) and adds it to step_change_energy one
  // step later, which the energy rows of time n take out of the kinetic
  // energy: a node split that lowers the step at once, a step cut to the
  // termination time, the step climbing back after a contact and the slow
  // drift of the step alike.
  // step_change_flags: bit 1 set by a node split of this step (kept in the
  // state for the dumps; the booking no longer depends on it).
  double step_change_energy = 0.0;
  double step_change_energy_step = 0.0;
  // The share dt^2/8 a(0) M a(0) that centring the row of time 0 takes off
  // the kinetic energy of a model that starts out of balance (a released
  // prestress): an offset of the measure, which the balance column of every
  // row adds back so that it starts at the energy the model is given.
  double start_centring_energy = 0.0;
  // The elastic energy of the solid elements at time 0 (the stresses given
  // at set-up), which the parts' accumulated internal energy starts
  // without: the balance column counts it.
  double given_elastic_energy = 0.0;
  std::int32_t step_change_flags = 0;
  // Work that the particle and SPH stages booked in the step (run control).
  double particle_work_step = 0.0;
  double sph_work_step = 0.0;
  // Of sph_work_step, the energy of the particles that joined the fluid less
  // that of those that left it.
  double sph_entering_work_step = 0.0;
};
extern IntegrationState integration_state;

// Whether the step of dt from `time` is the run's last: the clock ends the
// run on the termination time when the step passes it or less than 1 % of
// a step would be left after it.
inline bool step_reaches_end(double time, double dt, double end_time) {
  return time + dt > end_time || 0.01 * dt > (end_time - time) - dt;
}

// The step that starts the run: it has no step before it (the clock starts
// both steps at a sentinel far below any real step), so its velocity update
// is the half step v(1/2) = v(0) + dt/2 a(0) of the central-difference start.
inline bool first_step_of_run(const IntegrationState& st) { return st.dt > 0.0 && st.dt_old < 1e-6 * st.dt; }

// Whether *BC_SYMMETRY defines any symmetry plane.
inline bool any_symmetry_plane() {
  const std::int32_t* p = integration_state.plane_defined;
  return p[0] != 0 || p[1] != 0 || p[2] != 0;
}

// Services of stages built elsewhere. A null hook is skipped.
struct IntegrationHooks {
  // Embedded rebar: forces and masses to the host element nodes (before the
  // force sum), and rebar node velocities from the hosts.
  void (*rebar_forces_to_solids)() = nullptr;
  void (*rebar_node_velocities)() = nullptr;
  // Node splitting: gathers the forces of each split group; phase 1 of the
  // split check with the assembled masses.
  void (*split_node_gather_forces)() = nullptr;
  void (*node_split_step)(double* mass, int phase) = nullptr;
  // Cohesive forces of opened split faces (external-load stage); returns
  // the energy they dissipated in the step.
  double (*split_face_cohesion_forces)() = nullptr;
  // Selective-mass-scaling terms of the lumped path and the solve.
  void (*apply_sms_clusters)(double* force, double* mass, int phase) = nullptr;
  void (*sms_linear_step)(double* force, double* mass) = nullptr;
  void (*sms_rolling_step)(double* force, double* mass) = nullptr;
  // Solves M a = f for the accelerations of every node (f = ip_node_force).
  void (*sms_solve)(double* work) = nullptr;
  // The nodal update on a device (benchmark runs with "*GPU" field 1,
  // installed by the hand-over): the spread of the geometry-free nodes'
  // forces into s (read after gpu_wait), the division of s by the masses
  // into the accelerations (force = s), and the moves of the geometry-free
  // nodes.
  void (*gpu_distribute_forces)(const double* force, double* s, const std::int32_t* geofree) = nullptr;
  void (*gpu_wait)() = nullptr;
  void (*gpu_regular_mass_scaling)(double* mass, double* s, double* force, double* acc) = nullptr;
  void (*gpu_move_interior_nodes)(double dt) = nullptr;
  // Connector and damper work (half before, half after the update).
  void (*spr_connector_work)() = nullptr;
  void (*damper_work)() = nullptr;
  // Node-position file exchange after each boundary-condition phase.
  void (*position_exchange)(int phase) = nullptr;
  // Spin (3 reals) of a rigid body, for angular-acceleration entries of
  // rigid-body nodes; zero spin without it.
  void (*rigid_body_spin)(int body, double* spin) = nullptr;
};
// Installed by core/rebar/rebar_output.cpp (install_rebar_hooks); core/fracture/node_splitting_step.cpp
// (install_node_splitting_hooks); core/setup/gpu_nodal_update.cpp (hand_over_time_integration,
// hand_over_sms_matrix); core/run/service_hooks.cpp (install_service_hooks).
extern IntegrationHooks integration_hooks;

// Zeroes the state and restores every hook to null.
void reset_integration_state();

// Timer slots of the stages.

// File units of the history files written here.
inline constexpr int kPrescribedUnit = 103;  // "prescribed.out"
inline constexpr int kAddMassUnit = 128;     // "add_mass.out"

// ------------------------------------------------------- constraint codes
// Code 0..7 names the fixed translational directions: 0 none, 1 X, 2 Y, 3 Z,
// 4 XY, 5 YZ, 6 ZX, 7 XYZ.

// Velocity factors (1 free, 0 fixed) per code, x y z.
inline constexpr double kConstraintFactors[8][3] = {{1, 1, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0},
                                                    {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
// Fixed flags per code.
inline constexpr int kConstraintFlags[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                               {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
// Code of the fixed flags cx + 2 cy + 4 cz.
inline constexpr int kCodeOfFlags[8] = {0, 1, 2, 4, 3, 6, 5, 7};

inline constexpr const char* kConstraintNames[8] = {"none", "X", "Y", "Z", "XY", "YZ", "ZX", "XYZ"};

// Factors of a stored code; a code outside 0..7 counts as unconstrained.
inline const double* constraint_factors(int code) {
  return kConstraintFactors[static_cast<unsigned>(code) < 8u ? code : 0];
}
inline const int* constraint_flags_of_code(int code) {
  return kConstraintFlags[static_cast<unsigned>(code) < 8u ? code : 0];
}
inline int constraint_code_of_flags(int fx, int fy, int fz) {
  return kCodeOfFlags[(fx != 0 ? 1 : 0) + (fy != 0 ? 2 : 0) + (fz != 0 ? 4 : 0)];
}

// ------------------------------------------------------- array access

// Element 1 of a named array (nullptr when the array is empty).
inline double* real_array(std::int64_t offset, int slot) {
  return named_array_empty(POOL_R, slot) ? nullptr : pool_r + offset;
}
inline std::int32_t* int_array(std::int64_t offset, int slot) {
  return named_array_empty(POOL_I, slot) ? nullptr : pool_i + offset;
}
inline float* single_array(std::int64_t offset, int slot) {
  return named_array_empty(POOL_S, slot) ? nullptr : pool_s + offset;
}
#define QN_REAL(name) real_array(name, named_slot::name)
#define QN_INT(name) int_array(name, named_slot::name)
#define QN_SINGLE(name) single_array(name, named_slot::name)

// Sets the expression variables of node `node` (from 1) that node-state
// functions read: coordinates, velocity, normal, normal velocity and the
// initial coordinates.
void set_node_variables(int node);
