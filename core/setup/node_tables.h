// Node tables: the stored "*NODE" records (keyword code 1: one integer, the
// node ID; five reals: x, y, z, the constraint code and the "*TRANSFORM"
// block number) become the node arrays every later stage reads:
//   ip_node_u2k   per user ID up to the largest: the defining record (0: none)
//   ip_node_u2i   per user ID up to the largest: the internal index (0: none)
//                 (both empty for sparse IDs: see direct_id_table)
//   ip_node_i2u   per node: its user ID, strictly ascending
//   ip_node_bc    per node: its constraint code
//   ip_node_coord per node: x, y, z
// Internal indices follow ascending user ID, not the order of the lines.
#pragma once

#include <cstdint>

#include "core/records/node_limits.h"

// Moves the coordinates of every stored "*NODE" record by the "*TRANSFORM"
// block its fifth real names (0 leaves them).
void transform_node_lines();

// Sets model_counts.max_node_id to the largest stored node ID (0 without
// nodes). A node ID below 1 is input error " Invalid node ID" on that line.
void max_node_id();

// A "*NODE" coordinate beyond 1e30 in size (or not finite) is input error
// " Invalid value" at its field: the result files and reports hold
// coordinates in single precision, and volumes, masses and their moments
// are products of several of them, which must stay finite. Run after the
// overlap check, whose report covers centroids that are not finite.
void check_node_coordinate_range();

// Fills the five node arrays, which the caller has allocated zero-filled
// (ip_node_i2u, ip_node_bc: node count; ip_node_u2i, ip_node_u2k: largest node
// ID or empty; ip_node_coord: three per node). A node ID defined twice is input error
// " Multiply defined node ID" pointing at the first definition; an ID outside
// the range the maps were sized for is " Invalid node ID" with the ID.
void setup_node_tables();

// Generated nodes take the IDs above the largest node ID: `added` more must
// stay within the integer range, else input error " Invalid node ID" with
// the largest ID at its "*NODE" line.
void check_generated_node_ids(std::int64_t added);

// Allocates the five node arrays for the current counts (set-up step 29);
// the ID maps ip_node_u2i and ip_node_u2k only where direct_id_table holds
// (else they stay empty and IDs are found in the ascending ip_node_i2u).
void allocate_node_tables();
