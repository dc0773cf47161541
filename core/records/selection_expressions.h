// Node selection expressions: a stored line of at most 80 characters that
// combines parts ("P"), part sets ("PS") and geometries ("G") with set
// operators into a selection of nodes, for example "(P1 - P2) & G3".
//
// "&" (nodes in both) and "|" (nodes in either) bind tighter than "+" (add)
// and "-" (remove); operators of one kind apply from left to right; brackets
// are reduced innermost first; a first entity without a sign is added. Node
// and node-set references take no part in the selection.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr int kSelectionExpressionLength = 80;

// The stored expressions of the model: user IDs and their texts (copied
// into ip_logical_string, 80 characters each). Replaces what was stored.
void store_selection_expressions(const std::int32_t* ids, const std::string_view* texts, int count);
int selection_expression_count();

// Flags (1/0 per node) the nodes the stored expression with this user ID
// selects. An unknown ID comes back as -1 with nothing flagged; more node
// indices than the work array holds (4 per node) is " Not enough memory
// allocated", fatal. The command code names the command in reports.
void select_nodes_by_expression(int& id, std::int32_t* flags, int command);
