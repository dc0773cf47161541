// Rigid-body joints ("*RIGID_BODY_JOINT"): two rigid bodies coupled at a
// point by a penalty spring with damping on the relative displacement of
// their attachment points in the constrained directions, and by penalty
// moments on their relative rotation about constrained axes and beyond the
// rotation limits of free axes, with optional friction torques, torque curves
// and force curves.
//
// Arrays (named arrays, one record per joint, model_counts.joint_count):
//   ip_joint_idata  100 integers per joint (JointRecord, integer part)
//   ip_joint_rdata  100 reals per joint (set-up values and step state)
//   ip_joint_title  80 characters per joint
// The step state lives in ip_joint_rdata, so the restart dump carries it.
#pragma once

#include <cstdint>

inline constexpr int kJointInts = 100;
inline constexpr int kJointRealCount = 100;
inline constexpr int kJointTitleLength = 80;

// Entity types of the two bodies.
inline constexpr int kJointEntityPart = 6;
inline constexpr int kJointEntityConnector = 41;

// Free-direction mask (x, y, z) of a constraint code 0-7 ("none", "X", "Y",
// "Z", "XY", "YZ", "ZX", "XYZ").
inline constexpr int kJointFreeMask[8][3] = {{1, 1, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0},
                                             {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}};

// Model set-up: sizes the joint arrays for the "*RIGID_BODY_JOINT" commands,
// sets model_counts.joint_count and runs setup_rigid_body_joints. Nothing
// without joints.
void setup_joints();

// Reads the commands into the joint records (arrays sized by the caller),
// marks both rigid bodies as coupled, prints "[ RIGID BODY JOINTS ]" and the
// title table of "rigid_body_joint.out". Every input error ends the run.
void setup_rigid_body_joints();

// Turns frame (three unit axes, nine reals) by the angular velocity w over dt.
void rotate_frame(double* frame, const double* w, double dt);

// The joint stage of the time step (timer slot 9): forces and moments of every
// joint into ip_rigid_force, the energy totals, dt_rbj and the rows of
// "rigid_body_joint.out".
void rigid_joints_step();
void rigid_joint_forces(std::int32_t* idata, double* rdata, const double* rigid_rdata, double* rigid_force);
