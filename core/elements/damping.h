// "*LOAD_DAMPING": mass damping of node lists by a curve, and stiffness
// damping of solid elements by a viscous stress added around the internal
// forces, with the "[ DAMPING ]" report and the damping energy.
//
// Per command (n_d commands, keyword record: entity type, entity ID, curve
// ID, beta, tau and an 80-character title; entity type 100 means all parts):
//   ip_damp_data  10 integers; 1: internal index of the mass-damping curve
//                 (0: no mass damping)
//   ip_damp_ptr   n_d + 1 starts (1-based) of each command's nodes in
//                 ip_damp_list
//   ip_node_dforce  3 reals per node, the damping forces (read by the
//                 acceleration stage)
// Per element of the nine types: ip_<type>_damp_data (beta, tau; single
// precision), ip_<type>_damp_stress (6 single-precision values per point:
// the viscous stress, tensor shear), and in ip_<type>_stiffness slot 3 `xi`
// (receives beta / sqrt(2 rho E) at set-up) and slot 4 `bfac` (exp(-dt/tau)
// after every internal-force stage).
//
// Stiffness damping, per point of a covered element (beta != 0):
//   B = exp(-dt/tau) (0 when tau = 0), a = beta (1 - B) / dt,
//   s_ii <- B s_ii + a de_ii,  s_ij <- B s_ij + (a/2) dg_ij,
// added to the stored stress before the internal forces and subtracted
// after them; the energy total receives V sum s de. Without decay s is the
// viscous stress beta * strain rate.
#pragma once

#include <cstdint>

#include "core/elements/solid_arrays.h"
#include "core/input/keyword_codes.h"

inline constexpr int kDampDataInts = 10;

// Run state of the damping: the number of commands, the stiffness-damping
// flag (set when some element received stiffness damping) and the run's
// damping-energy total, to which the acceleration stage and the GPU add too.
// Restart dumps must carry these three values.
struct DampingState {
  std::int32_t command_count;
  std::int32_t stiffness_active;
  double energy;
};
extern DampingState damping_state;
void reset_damping_state();

// Services of other subsystems. The curve services default to the curve
// store's curve_u2i_ and load_curve_; the entity selection belongs to model
// set-up, which installs its own:
//   curve_index(id, command)   internal index of a curve or function user
//                              ID; an unknown ID ends the run with message
//                              10 of the command
//   curve_value(index, x)      value of curve `index` at x
//   mark_entity_nodes(type, id, flags)  flags (1 per node, node index - 1)
//                              the nodes of an entity, completing node sets
//                              with the mid-edge and face nodes of their
//                              higher-order elements; sets *type or *id to -1
//                              when they are not valid. The stand-in knows
//                              entity 0 (node), 6 (part) and 7 with ID -100
//                              (all parts) only; any other type is reported
//                              as invalid.
struct DampingHooks {
  int (*curve_index)(int id, int command) = nullptr;
  double (*curve_value)(int index, double x) = nullptr;
  void (*mark_entity_nodes)(int* type, int* id, std::int32_t* flags) = nullptr;
};
// Null members select the defaults.
// Called by core/setup/final_phase.cpp (setup_load_damping).
void set_damping_hooks(const DampingHooks& hooks);

// Set-up pass 1 or 2 over the stored commands (model set-up allocates
// ip_damp_data and ip_damp_ptr before pass 1, ip_damp_list with the counted
// total and ip_node_dforce between the passes). When some element receives
// stiffness damping, pass 1 also gives every element type the per-element
// damping arrays it is missing. Pass 2
// fills the lists and the element data and writes the report. An invalid
// entity type or ID ends the run (messages 11 and 141).
void setup_damping(int pass);

// Mass damping forces of the step into ip_node_dforce: for every listed node
// -= (m + added m) c(t) v, with v the node's coupled velocity; nodes of
// quadratic and cubic hexahedra, prisms and cubic tetrahedra are left out.
// Nothing at t = 0.
// Returns the curve index of the first command whose curve gave a value
// that is not finite (that command adds no force), 0 when every value was.
int mass_damping_forces(double time);

// Phase 1 adds the viscous stresses of the step to the stored stresses and
// books their work; phase 2 removes them again. Nothing at t = 0. Rigid and
// failed elements are skipped. Timed as external forces.
void stiffness_damping(int phase, const ElementStepInfo& step);

// The damping data (beta, tau per element) and viscous stresses (6 per
// point) of a type code 1 .. 9 while stiffness damping is active, else null.
float* damping_data_of(int type);
float* damping_stress_of(int type);

// bfac of every element with tau != 0 becomes exp(-dt/tau).
void stiffness_damping_decay(double dt);
