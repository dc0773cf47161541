// Kinematic boundary conditions, applied twice per step.
//
// Phase 1 (before the accelerations): prescribed motion of rigid-body nodes
// becomes driving forces on those nodes (ip_node_eforce) that pull each node
// towards its target position; the rigid-body update integrates them.
// Phase 2 (after the accelerations and the rigid-body update, right before
// the velocity update): velocities and accelerations of prescribed
// directions of deformable nodes are overwritten, nodes on symmetry planes
// keep only their in-plane motion, the reactions are booked per *BC_MOTION
// command and the "prescribed.out" row is written on history steps.
//
// Prescribed entries (one per node, direction and motion line):
//   ip_node_ptr_pre  6 (N + 1) pointers, (j, n) at 6 (n - 1) + j: entries of
//                    node n in direction j run to pointer (j, n + 1) - 1
//   ip_node_ipresc   10 ints: curve (0 = held), type (0 acc, 1 vel, 2 disp),
//                    command, coordinate system, node, activation function
//   ip_node_rpresc   10 reals: scale, birth, death, target x y z, largest dt
//   ip_presc_data    100 reals per command: 1-3 force and 4-6 torque of the
//                    step, 7-9 / 31-33 those of the last step, 10-12 per-step
//                    recorded flags, 13-15 displacement, 16-18 velocity
//
// The *NODE constraint codes are applied by the velocity update; with
// selective mass scaling on, phase 2 merges them with the codes of fixed
// *BC_MOTION directions and symmetry planes (it never drops them).
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int kPrescEntryInts = 10;
inline constexpr int kPrescEntryReals = 10;
inline constexpr int kPrescRecordReals = 100;

void apply_boundary_conditions(int phase);
void apply_rigid_node_motion();
void apply_prescribed_motion();
// Removes from the vector u of a node the components that symmetry-plane
// code k (1-3 on one plane, 4-6 on the line of two, 7 on all three; 0 free)
// holds, with the plane normals and line directions `dir` of
// ip_symm_plane_dir: the normal of one plane, all but the line's direction,
// or all three.
void hold_symmetry_components(int k, const double* dir, double* u);
// Unit vector of axis j (1-3) of the frame of prescribed-motion entries in
// coordinate system csys (0: global) at position x.
void motion_frame_axis(int csys, const double* x, int j, double axis[3]);

// The velocity change h a(0) that the forces give every component (3 per
// node, in node order) in the run's first step, as the accelerations stand
// before phase 2; 0 for a component that a kinematic condition sets instead
// (a prescribed motion, a symmetry plane, a *NODE constraint code, a rigid
// body; all three of a node that a motion moves along local axes or turns).
// Empty after any other step. The energy rows of time 0 centre the kinetic
// energy with it: what a condition gives or takes is booked from the
// velocity it sets, not from the forces.
const std::vector<double>& first_step_force_change();

// The "prescribed.out" row of every command (t, id, 16 values).
void write_prescribed_rows();
