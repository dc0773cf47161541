// Run-wide model counts and flags read by the element library.
//
// Model set-up fills these while it builds the model; the element library
// only reads them (its scans run from 1 to the count of their kind). They are
// plain values grouped in one struct so tests can reset them in one call.
#pragma once

#include <cstdint>

struct ModelCounts {
  std::int32_t node_count;
  std::int32_t max_node_id;     // largest node user ID (the length of a direct ip_node_u2i)
  std::int32_t max_element_id;  // largest element user ID (entries of direct element ID maps)
  // Elements per solid type, in ElementType order (tetl, hexl, tetq, hexq,
  // tetc, hexc, pril, priq, pric).
  std::int32_t element_type_counts[9];
  std::int32_t shell_count;
  std::int32_t material_count;
  std::int32_t part_count;
  std::int32_t rigid_body_count;
  std::int32_t csys_count;
  std::int32_t curve_count;     // load curves (records first in ip_lc_idat)
  std::int32_t function_count;  // analytically defined functions (after the curves)
  std::int32_t field_count;     // also the number of field values per point
  std::int32_t table_count;
  std::int32_t sensor_count;
  std::int32_t thickness_sensor_count;
  std::int32_t joint_count;
  std::int32_t split_group_count;  // 0 while no node has been split
  std::int32_t face_count;         // entries of the global face list (ip_face_1)
  std::int32_t edge_count;         // entries of the global edge list (ip_edge_1)
  // Dependency levels of the node-constraint tables (node_constraints.h).
  std::int32_t constraint_level_count;
  // Integration points per element of each solid type as the run keeps them
  // (start-up sets the standard counts); energies, fields and history
  // variables are laid out with these.
  std::int32_t points_per_element[9];
  // Counts kept by model set-up.
  std::int32_t eos_count;             // equations of state ("*EOS" commands)
  std::int32_t part_set_count;        // "*SET_PART" commands
  std::int32_t geometry_count;        // "*GEOMETRY" commands
  std::int32_t map_count;             // "*MAP" commands
  std::int32_t contact_count;         // "*CONTACT" definitions
  std::int32_t legacy_contact_count;  // "*CONTACT_LEGACY" interfaces
  std::int32_t solid_element_total;   // the nine solid type counts plus the shells
  std::int32_t max_part_id;           // largest part user ID of the part commands
  // Length of each solid type's history array (sum of its element blocks).
  std::int32_t history_lengths[9];
};

struct ModelFlags {
  std::int32_t sms_active;          // selective mass scaling: 0 off, 1, 2
  std::int32_t sms_second_flag;     // second mass-scaling flag (clusters, tied nodes)
  std::int32_t gpu_stress;          // 1: the stress update runs on the GPU
  std::int32_t element_store_built; // 1 once the per-type element arrays are filled
  std::int32_t eos_active;          // 1 when some part has an equation of state
};

extern ModelCounts model_counts;
extern ModelFlags model_flags;

// Zeroes every count and flag and restores the standard points per element.
void reset_model_counts();
