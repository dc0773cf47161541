// The acceleration stage of the time step: nodal forces to accelerations.
//
// On entry ip_node_force holds the internal and connector forces of the
// step; contact, external, damping and merged-node forces are still in their
// accumulators. The stage
//   - zeroes non-finite nodal forces and erodes (code 7, once) the attached
//     elements whose stresses became non-finite;
//   - hands rebar forces to their host elements (hook);
//   - sums the accumulators into the force;
//   - spreads the forces of interpolated interior nodes of cubic hexahedra
//     and flagged cubic faces over the element's or face's nodes;
//   - assembles the nodal mass (lumped + added + contact mass);
//   - hands tied nodes' forces and masses to their masters level by level;
//   - divides force by mass (lumped path) or calls the mass-scaling solve.
//
// Work area ip_scratch_2 (at least 6 N doubles): S = 1..3N work force,
// M1 = 3N+1..4N, M2 = 4N+1..5N; 3N+1..6N is the face-spreading vector
// before the masses are assembled.
#pragma once

#include <cstdint>

// Stage entry, once per step (timer slot 7 around the worker).
void compute_accelerations();

// Zeroes the force of every node with a non-finite component and erodes the
// attached solid elements (node-element lists ip_node_ccon1/2) that have a
// point with a non-finite stress sum: erosion code 7 through the erosion
// hook, once; the fail flag is left at 1 (eroded), never at a pending code.
// Returns the number of nodes whose force was reset.
int check_invalid_forces();

// The worker over the pools (called by compute_accelerations).
void nodal_accelerations();

// V (3N, at ip_scratch_2 + 3N) = 0, then the interior-node forces of every
// flagged cubic face are spread to its 16 nodes in V. Returns false (and
// leaves V untouched) when no face is flagged.
bool spread_face_interior_forces();

// S(n) = 0 for every node with ip_node_geofree != 0, then the forces of the
// 8 interior nodes of every hexc element (read from force) are spread to its
// 64 nodes in S.
void spread_hexc_interior_forces(const double* force, double* s, const std::int32_t* geofree);
