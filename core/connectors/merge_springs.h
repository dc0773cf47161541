// Merge springs: penalty springs that hold tied nodes, appended to the spring
// arrays after the user springs (springs.h) and stepped with them, with the
// automatic penalty stiffness, a release when a node of the tie becomes free,
// and the damage law of the tie's merge-failure record.
//
// Two kinds are made during model set-up, in this order:
//  1. one spring per penalty link of a slave node to a master face, by the
//     merge search through add_face_merge_spring (slave group: the node;
//     master group: the face's nodes with their weights);
//  2. one spring per node that the node-coupling set-up flags for penalty
//     coupling, by add_merge_springs (slave group: the node's coupling list,
//     the force acting on the node alone; master group: its tie entries).
// setup_merge_springs then gives all of them their mass, length and failure
// force, once the nodal masses exist.
//
// Every routine here checks each write against the room the spring arrays
// have and ends the run instead of writing past them.
#pragma once

#include <cstdint>

#include "core/mesh/faces.h"

// Nodal-mass factor of a node-type code of ip_node_type2 (0 .. 13); 0 for
// any other code.
double node_type_mass_factor(int code);

// Room a batch of springs needs: the springs and their slave-group and
// master-group entries.
struct MergeSpringSizes {
  std::int64_t springs = 0;
  std::int64_t slave_entries = 0;
  std::int64_t master_entries = 0;
};

// Sizes of a face spring of the face type: one spring, one slave entry, the
// face's nodes as master entries. The merge search counts its springs with it
// and add_face_merge_spring fills by the same numbers.
MergeSpringSizes face_merge_spring_sizes(int face_type);

// Grows ip_spring_sn / ip_spring_ssf and ip_spring_mn / ip_spring_msf so
// that the group entries in use plus the given ones fit (the spring arrays
// themselves are grown first, by grow_spring_arrays of model set-up).
void grow_spring_group_entries(std::int64_t slave_entries, std::int64_t master_entries);

// Appends merge spring k (= spring_count + merge_spring_count, after the
// caller raised merge_spring_count by one): slave group the slave node with
// weights (1, 1); master group the face_type_node_count(face_type) master
// nodes with their position and velocity weights; field 6 = the merge
// definition. Node indices are 1-based.
void add_face_merge_spring(int k, int slave_node, const std::int32_t* master_nodes, const double* position_weights,
                           const double* velocity_weights, int face_type, int merge_definition);

// The nodes flagged for penalty coupling (entry node count + J of
// ip_scratch_1 is 1 for node J) as springs: count_merge_springs sizes them,
// add_merge_springs appends them and sets merge_spring_count. Both run the
// same walk over the flags and the coupling tables (ip_icon1, ip_icon2,
// ip_rcon2, ip_jcon1, ip_jcon2, ip_scon2), so the filling never needs more
// than was counted.
MergeSpringSizes count_merge_springs();
void add_merge_springs();

// Mass (field 1: the smallest factored nodal mass of the weighted nodes),
// length (field 2) and failure force (field 5) of every merge spring, and
// |w_pos| m_min added to the nodal mass of each of its nodes. Called once
// by model set-up after the nodal masses exist.
void setup_merge_springs();
