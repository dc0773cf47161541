// Nodes of quadratic and cubic elements that the command file did not give.
//
// The face connectivity numbers the missing edge, face and interior nodes as
// new internal nodes behind all existing ones; first_new is the node count
// before it did (nodes first_new + 1 .. node count are generated). Nodes
// given in the command file are never moved here.
//
// Place codes (ip_node_type): 1 corner or no higher-order element, 2 edge,
// 3 face, 4 interior. Family codes (ip_node_type2): 1 none, 2/3 tetq corner/
// edge, 4/5/6 hexq or priq corner/edge/face, 7/8/9 tetc or pric corner/edge/
// face, 10/11/12 hexc corner/edge/face, 13 interior.
#pragma once

// Constraint code (0-7 of "*NODE": none, x, y, z, xy, yz, zx, xyz) of the
// directions fixed at every one of the given codes. Codes outside 0-7 fix
// nothing.
int combine_constraint_codes(const int* codes, int n);

// User IDs above the largest node ID (ip_node_i2u; where the ID maps are
// direct also ip_node_u2i, and ip_node_u2k -1), straight-sided positions
// from the corners, constraint codes combined from the corners (interior
// nodes 0), then ip_node_ini_coord = ip_node_coord
// for every node. Updates model_counts.max_node_id. The caller has grown the
// ID maps, ip_node_bc and the coordinate arrays for the new nodes.
void generate_higher_order_nodes(int first_new);

// ip_node_type and ip_node_type2 of every node.
void setup_node_types();

// After smoothing: generated interior nodes of hexq, hexc and pric elements
// back onto the straight lines between their opposite face nodes (both
// coordinate arrays).
void align_generated_nodes(int first_new);
