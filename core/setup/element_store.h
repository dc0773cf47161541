// The element store: the element lines of the nine solid keywords become one
// family of per-type arrays per element type ("ip_" + type name + "_" +
// suffix), grouped by part index and, within a part, ordered by ascending
// element user ID; the element ID maps ip_element_u2i (index, type, target
// type per ID) and ip_element_u2k (record number, input type per ID; both by
// sorted IDs where the IDs are sparse, see ElementIdMap); and the
// corner-node connectivity ip_node_ccon1 / ip_node_ccon2.
//
// Set-up builds it in this order (the shell steps of shell_elements.h
// interleave): count_input_elements and max_element_id; the connectivity
// arrays and count_corner_incidences; size_element_id_maps and
// check_duplicate_element_ids; "*CHANGE_P-ORDER"; recount_element_types;
// allocate_element_arrays; build_element_store; allocate_history_arrays.
#pragma once

#include <cstdint>

#include "core/mesh/element_types.h"
#include "core/records/element_records.h"

// Integers on the first data line of each type's record (ten per later line).
inline constexpr int kInputFirstLineInts[kSolidTypeCount] = {6, 10, 2, 2, 2, 2, 10, 10, 2};
// Type names of the per-type arrays.
inline constexpr const char* kElementTypeNames[kSolidTypeCount] = {"tetl", "hexl", "tetq", "hexq", "tetc",
                                                                   "hexc", "pril", "priq", "pric"};


// Data line (from 1) of an element record that holds integer `position`.
inline int element_record_line(int type, int position) {
  const int first = kInputFirstLineInts[type - 1];
  return position <= first ? 1 : 2 + (position - first - 1) / 10;
}

// Element counts of the nine types and the shells from the stored lines.
void count_input_elements();

// Largest element user ID over the stored solid and shell lines into
// model_counts.max_element_id (0 without elements). An ID below 1 is input
// error " Invalid element ID" on its line: the ID maps have no entry for it.
void max_element_id();

// Writes the element ID, the part ID and the first node slots of record k
// (six for the linear prism, leaving slots 7 and 8).
void set_input_element(int k, int type, std::int32_t id, std::int32_t part, const std::int32_t* nodes);

// Repairs collapsed linear-prism records and counts the corner incidences of
// the solid elements into ip_node_ccon1. An unknown corner node is input error
// " Invalid node ID" (tetrahedra, hexahedra; with the node ID) or " Bad nodal
// connectivity of element" (prisms; with the element ID).
void count_corner_incidences();

// Sizes the element ID maps for the IDs of the stored solid and shell
// records (allocate_element_id_maps).
void size_element_id_maps();

// Files the solid incidences (element user IDs) into ip_node_ccon2 and fills
// the ID maps; element IDs taken twice are reported (quentar.info and the
// console) and end the run with status 1.
void check_duplicate_element_ids();

// Moves each element whose target type (field 3 of ip_element_u2i) differs
// from its input type to the count of its target type.
void recount_element_types();

// Allocates the per-type arrays that do not depend on the material and the
// shell arrays for the current counts (dmgb only when `with_dmgb`).
void allocate_element_arrays(bool with_dmgb);

struct ElementStoreResult {
  std::int64_t history_lengths[kSolidTypeCount];
  std::int32_t largest_part_id;  // largest user ID of a defined part met on a solid element
};

// Sorts the input elements into the per-type arrays (i2u, node, pid, lochis)
// and completes the ID maps. An unknown part is input error " Invalid part
// ID" (in set-up-only mode it is recorded, model_only_state becomes 2 and
// every element goes to part 1); an unknown node " Invalid node ID".
ElementStoreResult build_element_store();

// Stores the history lengths, marks the store built and allocates history,
// energy, invflg, fail, ext, eosdata, size_sf and cluster_id.
void allocate_history_arrays(const ElementStoreResult& store);

// Whether the time loop of the model reads none of the surface tables that
// set-up builds beside the face corner records: a model of the plain
// commands (nodes, solid elements, parts, materials, sets, curves, motions,
// loads, node and element output, the run settings) without pressure loads, functions
// and shells.
bool surface_tables_unread();

// Once set-up is over: a fresh run decides surface_tables_unread into
// final_phase_state.surface_unread (a restart takes it from its dump); when
// set, the edge lists, element-to-edge maps, node-to-face lists, face
// centres, sizes, normals and initial areas and the node normals, areas and
// radii are emptied (their pages go back to the system and read 0) and
// the edge count becomes 0.
void release_unread_surface_tables(bool restarted);

// Once set-up is over: empties the current shape-function gradients of
// the elements (ip_<type>_dxi_dx; their pages go back to the system and
// read 0) unless the device stages keep them. They are scratch of a step:
// the kinematics write them before the forces of the step read them. The
// element pass keeps them per block and never touches these arrays, so a
// model whose steps all run the pass keeps none of them; the separate
// stages write them again in the step they run.
void release_step_gradients();
