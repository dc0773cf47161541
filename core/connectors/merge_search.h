// The merge search: ties every slave node of every merge definition to one
// master face, kinematically (constraint entries of the nodal solve) or by a
// penalty link held by a merge spring, and the mutual-tie resolution of
// merged faces.
//
// Model set-up runs: merge_search(1) (count), count_node_constraints, the
// constraint tables, merge_search(2) (fill), flag_merged_faces. Both modes
// take every decision in one routine, so the fill pass writes exactly the
// entries and springs that the count pass counted.
#pragma once

#include <cstdint>
#include <vector>

// The set-up link tables (live from the search to the end of set-up).
struct MergeWorkLists {
  std::vector<std::int32_t> links;           // MergeLinkTable: 40 integers per node
  std::vector<double> link_coords;           // MergeLinkCoords: 12 reals per node
  std::vector<std::int32_t> tie_definition;  // definition of the node's kinematic tie
  std::vector<std::int32_t> tied;            // 1 once a node has a kinematic tie
  std::vector<std::int32_t> penalty_flags;   // 1: the node's coupling must be a penalty link
  std::vector<std::int32_t> kinematic_ties;  // kinematic ties counted per node by mode 1
  std::vector<std::int32_t> kinematic_nodes; // face nodes of those ties
  std::vector<std::int32_t> untied;          // slave nodes that found no master face
};
extern MergeWorkLists merge_work;

inline constexpr int kMergeLinkWords = 10;
inline constexpr int kMergeLinkSlots = 4;

// Count (1) or fill (2).
void merge_search(int mode);
// Springs (and their group entries) the fill pass adds beyond the count
// pass: kinematic ties of mode 1 whose node count_node_constraints flagged
// for penalty coupling.
struct MergeSpringRoom {
  std::int64_t springs = 0, slave_entries = 0, master_entries = 0;
};
MergeSpringRoom merge_extra_penalty_springs();
// The room the count pass found for the springs of penalty links.
MergeSpringRoom merge_search_springs();
void flag_merged_faces();
