// The time-step stage: once per step, after the output stage and the
// element-size update, compute_time_step finds the critical step of every
// solid element, erodes elements whose step fell below their part's erosion
// step, decides the per-element mass-scaling factors and turns them into
// added nodal mass (or selective-mass-scaling matrix increments), combines
// the element step with the limits of contact, connectors, particles, SPH,
// joints, rebar, dampers and heat conduction, and sets the next step. It
// keeps the per-part minimum steps, fills the list of the 20 smallest
// element steps at time 0 and writes the rows of "dt.out".
//
// The stage stops timer 8, which the element-size update started.
//
// Per element of each solid type it reads ip_<type>_fail, _pid, _esize,
// _stiffness (1 G, 2 K, 3 xi, 4 bfac), _tstiff, _sms (first value, when
// selective mass scaling is on), _mass, _node, _i2u and writes _mscale
// (1: factor of this step, 0 = none; 2: largest factor of earlier steps).
// Per part (ip_part_rdata, 100 reals): 6 erosion step (read), 40/41 largest
// mass-scaling factor and its element's user ID, 51/52 user ID and step of
// the part's smallest element step (reset every step unless real 53 is 1).
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kTimeStepHistoryUnit = 108;  // "dt.out"

// Run-wide values of the stage (all of them belong to the restart dump). The
// clock (time, dt, dt_prev, t_end) lives in run_clock; the "*TIME" settings
// (scale factor, minimum and maximum step, mass-scaling limit, curves) in
// run_settings. A limit no feature sets stays 1e20.
// The steps over which the new step is the smallest scaled critical step.
inline constexpr int kStepWindow = 128;
struct TimeStepState {
  double dt_crit = 1e20;  // minimum of all limits of this step, before scaling
  // Smallest element step of this step, its element (0: none) and type.
  double dt_el = 1e20;
  std::int32_t dt_el_element = 0;
  std::int32_t dt_el_type = 0;
  double dt_el_prev = 1e20;  // dt_el of the previous step
  // Smoothed contact step. Unset (1e20) in a fresh run: contact present
  // from the first step limits the step with its own critical step at once,
  // as contact that starts later does; the smoothing only holds back a rise.
  double dt_contact = 1e20;
  double dt_thermal = 1e20;  // smallest thermal element step of this step
  // Limits reported by other stages.
  double dt_sph = 1e20;
  double dt_blast = 1e20;   // discrete particles
  double dt_spring = 1e20;  // springs, glue lines, glue surfaces, spot welds
  double dt_rbj = 1e20;     // rigid-body joints
  double dt_rebar = 1e20;
  double dt_damper = 1e20;
  double dt_point_contact = 1e20;     // point-contact variants of contact
  double dt_particle_contact = 1e20;  // particle-to-structure contact (used while particle domains exist)
  double dt_peak = 0.0;               // slowly decaying maximum of dt (read by the contact force kernel)
  std::int32_t num_dt = 0;            // time-step calculations so far
  double dt_min = 0.0;                // mass-scaling target of this step
  // dt, dt_sph, dt_blast and dt_contact when the last dt.out row was
  // considered, each at least 1e-20 (an unset limit counted as 0).
  double last_dt = 1e-20;
  double last_dt_sph = 1e-20;
  double last_dt_blast = 1e-20;
  double last_dt_contact = 1e-20;
  // The scaled critical steps (capped by the maximum step) of the last
  // kStepWindow steps, in a ring (the next slot to write, the slots filled):
  // the step is the smallest of them.
  double recent_steps[kStepWindow] = {};
  std::int32_t recent_next = 0;
  std::int32_t recent_count = 0;
  std::int32_t sms_changed = 0;  // the selective-mass-scaling matrix changed in this step
  // Set by heat conduction: rigid elements then limit the step through
  // their thermal step.
  std::int32_t heat_conduction = 0;
  // The first usable step of the run (or of its continuation from a dump):
  // the reference of the collapse floor (0 until it is known).
  double first_dt = 0.0;
};
extern TimeStepState time_step_state;

// Start of a fresh run: every value above as listed.
void reset_time_step_state();

// Selective-mass-scaling services and the GPU upload, installed by their
// owners; a null member is skipped. The matrix arrays (ip_sms_reorder,
// ip_sms_row, ip_sms_col, ip_sms_val, ip_sms_precon) and the tied-node arrays
// (ip_jcon1, ip_jcon2, ip_scon2, ip_node_merge) are the hooks' business.
struct TimeStepHooks {
  // The element's added-mass matrix for the change of its mass-scaling
  // factor from old_factor to new_factor: the n x n part of a 64 x 64
  // single-precision block (row stride 64) and the element's node list.
  void (*sms_element_matrix)(int e, int type, double s, double new_factor, double old_factor, std::int32_t* nodes,
                             float* block) = nullptr;
  // Adds an element block into the global matrix (assembly mode 0).
  void (*sms_assemble_element)(int type, const std::int32_t* nodes, const float* block) = nullptr;
  // Adds a nodal mass increment to the node's diagonal entries.
  void (*sms_add_nodal_mass)(int node, double increment) = nullptr;
  // Uploads ip_sms_val to the GPU solver (installed only while the GPU layer
  // is active); called when the matrix changed in the step.
  void (*gpu_cg_set_matrix_values)(const float* values) = nullptr;
};
// Installed by core/setup/gpu_nodal_update.cpp (hand_over_sms_matrix); core/run/service_hooks.cpp
// (install_service_hooks).
extern TimeStepHooks time_step_hooks;
void reset_time_step_hooks();

// The arrays of one solid type for the element and mass passes (element 1 at
// index 0). Optional arrays that are absent are null: tstiff (no heat
// conduction), sms (selective mass scaling off).
struct TimeStepTypeArrays {
  int type = 0;
  int count = 0;
  int nodes = 0;  // nodes per element
  const std::int32_t* node = nullptr;
  const std::int32_t* fail = nullptr;
  const std::int32_t* pid = nullptr;
  const std::int32_t* i2u = nullptr;
  const double* esize = nullptr;
  const double* stiffness = nullptr;  // 6 per element
  double* mscale = nullptr;           // 2 per element
  const double* tstiff = nullptr;
  const double* mass = nullptr;
  const float* sms = nullptr;  // 2 per element; value 1 is s
  // Set from element_time_steps: every intact element's scaling factor is
  // 0, so the mass pass has nothing to add for the type.
  bool factors_cleared = false;
};
// Reads the type's offsets once; count 0 (and null arrays) for a type
// without elements.
TimeStepTypeArrays time_step_arrays(int type);

// The part and material arrays the element pass uses.
struct TimeStepModelArrays {
  double* part_rdata = nullptr;  // 100 per part
  const std::int32_t* part_matid = nullptr;
  const std::int32_t* mat_type = nullptr;  // internal type + 1
  const double* mat_parm = nullptr;        // 100 per material, 1 = density
};
TimeStepModelArrays time_step_model_arrays();

// Mass-scaling target of the element passes of this step:
// min(max(dt_min, 0), dt_blast), and after the first step at most
// 1.1 dt / dt_scale.
double mass_scaling_target();

// The element pass of one type. smallest, element and type carry the
// smallest element step of the stage so far with its element and type; the
// pass also lowers time_step_state.dt_crit and dt_thermal, may raise
// sms_changed, erodes elements (erosion code 1) and writes mscale and the
// part minima. Returns true when it left the scaling factor of every
// intact element at 0 (no element below the mass-scaling target, none
// eroded, none booked alone).
bool element_time_steps(const TimeStepTypeArrays& a, const TimeStepModelArrays& m, double t_ms, double& smallest,
                        int& element, int& type);

// The mass pass: ip_node_addmass restarts from ip_node_addstat, contact mass
// enters the selective-mass-scaling matrix, and every scaled element adds
// (factor - 1) x its mass to its nodes (lumping weights of its type) or,
// with selective mass scaling, its matrix increment.
void distribute_mass_scaling(const TimeStepTypeArrays (&types)[9]);

// Share of an element's added mass that goes to its local node k (from 1).
double lumping_weight(int type, int k);

// New contact step from the interfaces' step c and the previous one p: it
// falls at once and rises by 1 % of the gap per step; an unset side (1e20)
// gives c.
double smoothed_contact_step(double c, double p);

// The dt.out row of the current values (198 characters, no line end).
void time_step_history_row(std::string& out);

// The stage (time loop, once per step while the stop flag is not set).
void compute_time_step();

// No step of a meaningful model in any unit system comes near this one.
inline constexpr double kTimeStepFloor = 1e-20;

// A step that fell below this share of the run's first step has collapsed
// (an element crushed or turned inside out): the run would need a million
// steps for the time one of its first steps covered, so it is ended as
// unable to advance rather than left to run on for ever.
inline constexpr double kTimeStepCollapseRatio = 1e-6;

// Whether the step compute_time_step set can advance the run: finite, above
// kTimeStepFloor and kTimeStepCollapseRatio times the run's first step,
// large enough to move the clock, and with no element step that is not a
// number. A run with an unusable step would step on for ever
// without advancing time.
bool time_step_usable();
