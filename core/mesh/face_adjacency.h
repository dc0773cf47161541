// Tables derived from the global face and edge lists:
//   ip_edge_fptr / ip_edge_face   the faces running along each edge
//   ip_face_6                     for each face external at set-up, the
//                                 external face across each of its sides
//   ip_face_neigh                 the same over the faces flagged in
//                                 ip_face_ext (the current surface)
//   ip_face_ext_nbuk / _bound / _ptr / _buk
//                                 a uniform grid of about one bucket per
//                                 external face; each flagged face is listed
//                                 in every bucket its bounding box touches
// Sides of a face are c1-c2, c2-c3, c3-c4 (c3-c1 for a triangle), c4-c1 in
// corner order. Adjacency is found only through the element lists of edges.
//
// Node comparisons go through the split-node maps of node splitting, so that
// the two sides of a crack prepared at set-up still form one surface. Until
// node splitting installs its own, a node is its own base and a face has a
// split partner when ip_split_face_neigh names one.
#pragma once

#include <cstdint>

#include "core/mesh/model_counts.h"

struct SplitNodeHooks {
  int (*node_base)(int node) = nullptr;      // copy of a split node -> group's first node
  int (*face_neighbor)(int face) = nullptr;  // partner face across a split, 0 for none
  // Per node, the node whose values it shows while its split group is held
  // as one node (nullptr while no group is); the copy of an element's corner;
  // writing the held groups' values into their copies.
  const int* (*held_nodes)() = nullptr;
  int (*corner_copy)(int element, int type, int node) = nullptr;
  void (*sync_copies)() = nullptr;
  void (*release_group)(int node) = nullptr;  // gives a held group of the node its copies back
  // The summed mass (and added mass, when given) of the copies the node is
  // tied with, itself included.
  double (*tied_mass)(int node, const double* mass, const double* added) = nullptr;
};
// Called by core/fracture/node_splitting_step.cpp (install_node_splitting_hooks).
void set_split_node_hooks(const SplitNodeHooks& hooks);

inline bool node_splitting_active() { return model_counts.split_group_count > 0; }
int split_node_base_mapped(int node);
// A node is its own base while node splitting is off (the common case, kept
// inline for the per-face loops).
inline int split_node_base(int node) { return node_splitting_active() ? split_node_base_mapped(node) : node; }
int split_face_neighbor(int face);
// The node whose position the node shares (ip_split_n2m), itself while node
// splitting is off.
int split_node_position_mapped(int node);
inline int split_node_position(int node) {
  return node_splitting_active() ? split_node_position_mapped(node) : node;
}

// Per-node table of the node whose position each node shows (a copy of a
// split group held as one node shows the group's first copy), nullptr while
// none is held.
const int* split_held_nodes();
// The copy of `node` that belongs to the element's corner.
int split_corner_copy(int element, int type, int node);
// Copies of held groups take their group's node values (before output).
void sync_split_copies();
// The split group of `node`, when held as one node, gets its copies back.
void release_split_group_of(int node);
// The mass `node` moves with: its own (plus `added`, when given) or, for a
// copy of a split node, that of all the copies of its sub-group, which move
// as one node.
double split_tied_mass(int node, const double* mass, const double* added);

// Faces along each edge. mode 1 fills ip_edge_fptr (E + 1, allocated by the
// caller) and returns the total; mode 2 fills ip_edge_face too (allocated
// with that total in between; the faces mode 1 found are kept for it, so a
// mode 2 right after mode 1 copies them instead of searching again).
std::int64_t build_edge_faces(int mode);

// External faces at set-up (one element entry, no split partner) into
// flags[0 .. F - 1] (1 or 0), and their neighbours across each side into
// ip_face_6 (first face found).
void flag_external_faces_and_neighbours(std::int32_t* flags);

// Neighbours of the faces with a non-zero ip_face_ext into ip_face_neigh
// (the last face found across each side).
void build_external_face_neighbours();

// Bucket grid of the faces with a non-zero ip_face_ext. mode 1 expects
// ip_face_ext_ptr zeroed (at least max(F + 1, 2) entries), counts and returns
// the total; mode 2 fills ip_face_ext_buk (allocated with the total) and
// turns ip_face_ext_ptr into start positions. Both write ip_face_ext_nbuk
// and ip_face_ext_bound.
std::int64_t bucket_external_faces(int mode);
