// Node topology of meshes that mix linear, quadratic and cubic elements:
// distribution stencils of every node, kinematic constraints of transition
// nodes, dependency levels with their processing lists, geometry-free flags
// of cubic hexahedra, and the face list of the binary information file.
//
// Tables (compressed rows, 1-based node indices; n nodes):
//   ip_icon1 (n + 1)          start of node i's stencil in ip_icon2/ip_rcon2
//   ip_icon2, ip_rcon2        stencil nodes and weights (each stencil sums to 1)
//   ip_jcon1 (2 per node, n + 1 rows)
//                             word 1: start of the node's masters in
//                             ip_jcon2/ip_scon2; word 2: dependency level
//   ip_jcon2, ip_scon2        master nodes; three weights per master: the
//                             interpolation weight twice, then the share of
//                             the node's mass passed to that master
//   ip_jcon_ptr_node/ip_jcon_node, ip_jcon_ptr_free/ip_jcon_free
//                             constrained / free nodes grouped by level
//   ip_node_merge             1 constrained, 0 free
//   ip_merge_type             merge type per node (2 for released nodes)
//
// Set-up order: the tied-node set-up may first reserve master counts (word 1)
// and level codes (word 2) of merged nodes in ip_jcon1; count_node_constraints
// sizes the tables; the caller allocates ip_icon2/ip_rcon2 (L1) and
// ip_jcon2 (L2) / ip_scon2 (3 L2), the level lists and ip_scratch_1 (2 n);
// setup_node_constraints fills them; update_geofree_flags runs later (and
// again after every rebuild of the external surface).
#pragma once

// Widens the lowest and highest order of an edge over the split copies of its
// end nodes (node splitting). Until the fracture code installs it, nothing is
// widened.
using SplitEdgeFaceRange = void (*)(int end1, int end2, int& lowest, int& highest);
// Called by core/fracture/node_splitting_step.cpp (install_node_splitting_hooks).
void set_split_edge_face_range_hook(SplitEdgeFaceRange hook);  // nullptr restores the default

// Stencil sizes and master counts of every node, turned into start pointers
// in ip_icon1 and word 1 of ip_jcon1; role codes (2 edge, 3 face transition)
// in word 2 of ip_jcon1 for transition nodes. marker (n entries, may be null)
// receives 1 for every transition node. Returns the table lengths.
void count_node_constraints(int* marker, int& stencil_length, int& master_length);

// Fills the stencils, the transition masters, the dependency levels and the
// level lists. merge_records: the tied-node work records, 40 integers per
// node (word 6 the merge type), or null when there are none. Every release
// of a node from an over-long or cyclic chain adds one to released_count and
// flags the node in the second half of ip_scratch_1.
//
// Every write is checked against the slots counted for its node: more
// entries than reserved (merged nodes can bring this about) is input error 48
// under *MERGE with the node's user ID, never a write into another node's
// slots. A level above 10000 is error 83, more than 300 levels error 39
// naming the first node on the deepest level; both end the run.
void setup_node_constraints(int* merge_records, int& released_count);

// Geometry-free flags: ip_node_geofree 2 for the interior nodes of cubic
// hexahedra, 1 for the interior nodes of geometry-free faces; ip_face_geofree
// 1 for a face of cubic hexahedra whose interior nodes are all unconstrained
// (set here, never cleared).
void update_geofree_flags();
// The node and face flags that follow the free-node flags of the surface
// rebuild: set-up calls it once, the time loop after every surface rebuild.
void update_node_free_flags();

// One record 1001, 0 with the user IDs of the four corners of every face (0
// for a missing fourth) in "quentar.bnfo"; nothing without faces.
void bnfo_write_faces();

// Value of non-negative interpolation function `index` (1-40) of the cubic
// prism at area coordinates (area[0..2]) and thickness coordinate zeta.
double blend_function_pric(const double* area, double zeta, int index);

// Limits of the level iteration.
inline constexpr int kMaxConstraintLevels = 300;
inline constexpr int kLevelTableSize = 10000;
