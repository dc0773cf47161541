// Set-up of prescribed motion: the *BC_MOTION commands and the constraint
// codes of *CONNECTOR_RIGID become the entries that the boundary-condition
// stage applies to nodes (ip_node_ptr_pre / ip_node_ipresc / ip_node_rpresc)
// and the rigid-body update applies to whole bodies (ip_rigid_ptr_pre /
// ip_rigid_ipresc / ip_rigid_rpresc), laid out as boundary_conditions.h
// describes.
//
// Two passes over the commands:
//   pass 1  checks, writes the "[ BC MOTION ]" report and the title table of
//           "prescribed.out" (when result output is on), counts the entries
//           per (direction, node) and (direction, body) into the pointer
//           arrays and returns the number of rigid-body entries;
//           bc_motion_node_entry_count() gives the node entries.
//   pass 2  fills ip_presc_id and the entries, turns the pointers into first
//           positions and rejects conflicting entries.
// Pass 1 allocates the pointer arrays ip_node_ptr_pre (6 (nodes + 1)) and
// ip_rigid_ptr_pre (6 (bodies + 1)) when they are empty; pass 2 allocates
// the entry arrays (10 ints and 10 reals per entry), ip_presc_data (100
// reals per *BC_MOTION command) and ip_presc_id when they are empty. The
// pointer arrays must survive unchanged from pass 1 to pass 2.
//
// Rigid-body entry: ints 1 curve, 2 motion type, 3 negative-rotational-system
// flag, 4 coordinate system, 5 command ordinal, 6 activation function; reals
// 1 scale, 2 birth, 3 death.
#pragma once

#include <cstdint>


// Returns the number of rigid-body entries (pass 1) or 0.
int setup_bc_motion(int pass);
// Node entries counted by the last pass 1.
std::int64_t bc_motion_node_entry_count();

// Whether the flagged nodes of a selection capture rigid body `body`: with
// fewer than two flagged body nodes it is not captured (a single flagged
// node gets flag 2); otherwise held[0..5] receive the body's held
// translations and rotations. Flags are indexed by node index - 1.
bool rigid_body_motion_constraints(int body, std::int32_t* node_flags, int translational_code,
                                   int rotational_code, int held[6]);
