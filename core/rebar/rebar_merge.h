// The rebar side of "*MERGE_DUPLICATED_NODES": a rebar node of the first
// selection (rebar parts) that lies closer than the tolerance to a rebar
// node of the second selection is replaced by it in every bar, and its nodal
// mass moves to the node the bars end on. The other nodes of the model are
// merged by the mesh editing.
#pragma once

#include <cstdint>
#include <vector>

// Membership bits of a rebar node.
inline constexpr std::uint8_t kMergeFirst = 1;   // in the first selection
inline constexpr std::uint8_t kMergeSecond = 2;  // in the second selection

// For every node i (from 0) of the first selection: the last node j (in
// node order, j != i) of the second selection whose distance is strictly
// below `tolerance`, where a node in both selections only merges into a
// lower-numbered node; target[i] = j, else i. `position` holds 3 values per
// node. Nodes are bucketed in cells of at least the tolerance, so the
// search is n log n.
void find_rebar_merge_targets(int n, const std::uint8_t* selection, const double* position, double tolerance,
                              std::int32_t* target);

// Follows every node's target to the node that maps to itself (chains
// 9 -> 5 -> 2 end on 2), in place.
void resolve_merge_chains(int n, std::int32_t* target);

// Every "*MERGE_DUPLICATED_NODES" command in input order on the rebar
// records: selections, targets, chains, masses to the final node, bar ends
// redirected. A node merged away takes no part in later commands. Called
// once after the rebar records are filled; nothing without rebar bars.
void merge_rebar_nodes();

// The part IDs a part selection of a command names, sorted: type 6 one part
// (its ID plus `part_offset`), 7 the members of a part set, 100 every part.
// An unknown part (message 1), an unknown part set (2) or another type (11)
// is an input error of command `code`, instance `instance`, line 1, at
// field `type_field` (the type) or `type_field` + 1 (the ID).
std::vector<std::int32_t> rebar_selection_parts(int code, int instance, int type_field, int type, int id,
                                                int part_offset);
