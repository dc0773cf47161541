// Spring connectors: axial springs with damping and a failure force between
// two groups of nodes. User springs ("*CONNECTOR_SPRING", one node per group,
// weights 1) come first in every spring array, the merge springs that hold
// penalty ties (merge_springs.h) after them.
//
// Spring arrays (1-based springs k = 1 .. spring_count + merge_spring_count):
//   ip_spring_i2u       user ID of each user spring
//   ip_spring_ptr_sn    springs + 1 starts of the slave-group entries
//   ip_spring_ptr_mn    the same for the master group
//   ip_spring_sn/_mn    node index of every group entry
//   ip_spring_ssf/_msf  two reals per entry: position weight, velocity weight
//   ip_spring_data      the spring record, kSpringRecordReals per spring
//   ip_spring_fail      0 active, 1 failed (for ever)
// The arrays, the counts below and the energy totals belong to the restart
// dump, so a continued run keeps failed springs, the automatic stiffness of
// field 3, the damping work and the damping force its next step averages.
#pragma once

#include <cstdint>

struct SpringState {
  std::int32_t spring_count = 0;        // user springs (data lines of "*CONNECTOR_SPRING")
  std::int32_t merge_spring_count = 0;  // merge springs after them
};
extern SpringState spring_state;

// Start of a fresh model: both counts 0.
void reset_spring_state();

inline constexpr int kSpringRecordReals = 20;
// Group entries each spring reserves in ip_spring_sn / ip_spring_mn (twice
// as many reals in ip_spring_ssf / ip_spring_msf).
inline constexpr int kSpringGroupReserve = 16;

// Fields of the spring record (1-based, as stored; integers are stored as
// reals and rounded when read).
namespace spring_field {
inline constexpr int mass = 1;              // mass share m_s
inline constexpr int length = 2;            // initial length L0
inline constexpr int stiffness = 3;         // -k; >= 0 automatic penalty (largest step seen)
inline constexpr int damping = 4;           // damping ratio
inline constexpr int failure_force = 5;     // 1e20 for none; 0 once failed
inline constexpr int merge_definition = 6;  // merge definition of a merge spring
inline constexpr int direction = 7;         // 0 both, 1 tension only, 2 compression only
inline constexpr int stiffness_curve = 8;   // curve index of the force-elongation function
inline constexpr int damping_curve = 9;     // curve index of the force-rate function
inline constexpr int merge_failure = 10;    // merge-failure record of the tie
inline constexpr int damage = 11;           // damage D of the tie
inline constexpr int damping_force = 12;    // 12-14: damping force of the last step on the first group
}  // namespace spring_field

// Services of the tied-interface code; a null hook is skipped.
struct SpringHooks {
  // Damage law of a penalty tie, for merge spring k whose field 10 names a
  // merge-failure record: softens the elastic force (3 components, in and
  // out) at elongation e and stiffness kt, may break the tie (it then sets
  // ip_spring_fail(k) = 1 and field 5 = 0 itself) and updates the damage D
  // (in and out; stored in field 11 when the step applies the force).
  void (*merge_spring_damage)(int k, double elongation, double stiffness, double* force, double& damage) = nullptr;
};
extern SpringHooks spring_hooks;

// Set-up of the user springs, from model set-up before the merge set-up,
// after the spring arrays were made for the "*CONNECTOR_SPRING" lines: reads
// the command, fills the arrays, adds half of each spring's mass to both of
// its nodes, lowers time_step_state.dt_spring to the springs' stable step and
// prints "[ SPRING CONNECTORS ]".
void setup_spring_connectors();

// The spring stage of the time step (after the SPH stage): forces, damping,
// failure, energies, the rows of "spring.out" and dt_spring of the step.
void springs_step();

// Kinetic energy 1/2 m v . w of the springs' masses from the node velocities
// v and w, over the springs whose energy springs_step books.
double spring_kinetic_energy(const double* v, const double* w);
