// Rigid bodies: parts of rigid material ("*MAT_RIGID") and rigid connectors
// ("*CONNECTOR_RIGID") whose nodes move together as one body.
//
// Set-up (once, fresh runs only) groups the rigid parts into bodies (parts
// that share corner nodes, parts named together by "*RIGID_BODY_MERGE"),
// collects each body's nodes (part nodes, "*RIGID_BODY_ADD_NODES" entities,
// attached connectors, tied nodes whose masters all belong to the body) and
// computes mass, centre of gravity, inertia tensor, velocity and spin; a
// connector that touches no rigid part is a body of its own. Every step the
// update turns the forces on the body's nodes into the motion of the body and
// gives its nodes the matching velocities.
//
// Arrays (named arrays, allocated by model set-up, kept for the run):
//   ip_rigid_rdata  100 reals per body, ip_rigid_idata 10 ints per body (the
//                   body record, slots below)
//   ip_rigid_pid    > 0 master part index; < 0 minus the connector ID
//   ip_rigid_nptr   bodies + 1 pointers into ip_rigid_node (1-based)
//   ip_rigid_node   body nodes, ascending node index per body
//   ip_node_rigid   per node the body it belongs to (0 none)
//   ip_rigid_force  6 per body: force and moment put on by joints
//   ip_rigid_iload / ip_rigid_rload  600 per body: rigid-body loads, 6
//                   directions x 10 entries x 10 values
//   ip_rigid_idamp / ip_rigid_rdamp  10 per "*RIGID_BODY_DAMPING" command
#pragma once

#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"

namespace rigid {

inline constexpr int kRecordReals = 100;
inline constexpr int kRecordInts = 10;
inline constexpr int kDampingValues = 10;
inline constexpr int kRigidMaterialType = 4;

// Command codes.

// History units.
inline constexpr int kRigidOutUnit = 102;           // "rigid.out"
inline constexpr int kConnectorRigidOutUnit = 118;  // "connector_rigid.out"

// Record slots (0-based positions of the 1-based reals and ints).
inline constexpr int kMass = 0;             // real 1
inline constexpr int kCentre = 1;           // reals 2-4
inline constexpr int kVelocity = 4;         // reals 5-7
inline constexpr int kReference = 7;        // reals 8-10
inline constexpr int kDisplacement = 10;    // reals 11-13
inline constexpr int kFixed = 13;           // reals 14-16
inline constexpr int kSpin = 16;            // reals 17-19
inline constexpr int kRotation = 19;        // reals 20-22
inline constexpr int kMomentumDefect = 30;  // reals 31-33
inline constexpr int kInertia = 40;         // reals 41-49, by columns
inline constexpr int kWork = 49;            // real 50
inline constexpr int kInverse = 50;         // reals 51-59
inline constexpr int kInertiaGiven = 59;    // real 60
inline constexpr int kKinetic = 60;         // real 61
inline constexpr int kSymmetryCode = 0;     // int 1
inline constexpr int kCoupled = 1;          // int 2
inline constexpr int kLastCsys = 2;         // int 3

inline double* body_reals(int b) { return pool_r + ip_rigid_rdata + std::int64_t{kRecordReals} * (b - 1); }
inline std::int32_t* body_ints(int b) { return pool_i + ip_rigid_idata + std::int64_t{kRecordInts} * (b - 1); }

// Entries of a named array (0 when it is empty).
std::int64_t array_length(PoolLetter letter, int slot);

}  // namespace rigid

// ---------------------------------------------------------------- set-up

// Sizing pass: sets model_counts.rigid_body_count to the bound on the number
// of bodies (rigid parts plus "*CONNECTOR_RIGID" commands) and returns the
// bound on the node-list length. A connector entity type other than node set
// or geometry is " Invalid entity type".
int count_rigid_bodies();

// Builds every body (run after count_rigid_bodies and the allocation of the
// arrays): sets model_counts.rigid_body_count, fills the records and node
// lists, writes real 61 of the part records of body parts, rescales the node
// masses of bodies whose mass "*RIGID_BODY_INERTIA" gives, prints "[ RIGID
// BODIES ]" and "[ RIGID CONNECTORS ]" and writes the title tables of
// "rigid.out" and "connector_rigid.out".
void setup_rigid_bodies();

// Mass, first moment, momentum and inertia about the origin of one point
// mass added to the running sums (inertia as xx, yy, zz, xy, yz, xz with the
// products as minus the sums of m x y).
void accumulate_point_mass(const double* x, const double* v, double m, double& mass, double* first_moment,
                           double* momentum, double* inertia);

// "[ RIGID BODY ADD NODES ]": one block per "*RIGID_BODY_ADD_NODES" command
// with the number and mass of the nodes of its entity.
void setup_rigid_body_add_nodes();

// Fills the damping records from the "*RIGID_BODY_DAMPING" commands (arrays
// allocated by the caller). A part ID that names no part is " Invalid part
// ID", a part that is no body's master part " Part must be rigid".
void setup_rigid_body_damping();

// Symmetry-constraint code (int 1) of every body from the symmetry planes its
// nodes lie on.
void rigid_body_symmetry_constraints();

// Number of connector bodies (ip_rigid_pid < 0).
int rigid_connector_body_count();

// ------------------------------------------------------------------ step

// The rigid-body stage of the time loop: phase 1 once before the first step,
// phase 0 every step (timer slot 9). Nothing without bodies.
void rigid_body_update(int phase);

// One rigid-body step with the start flag (1 before the first step).
void rigid_body_step(int start);
