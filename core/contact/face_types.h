// Face types of the element faces that take part in contact, loads and
// particle coupling, the reversal of a face's node list, and the split of a
// face into the contact triangles that tile it.
//
// FaceType codes: odd codes are triangles, even codes quadrilaterals; 1 and 2
// linear (3 and 4 nodes), 3 and 4 quadratic (6 and 9 nodes), 5 and 6 cubic
// (10 and 16 nodes). A face node list always has room for 16 entries.
#pragma once

#include <cstdint>

// Largest number of contact triangles of one face (a two-sided
// four-node face gives 4, a sixteen-node face 18).
inline constexpr int kMaxFaceTriangles = 18;

// Contact mass factor of a node by its node kind (1 to 13; 1 outside that
// range): the lumped mass of a higher-order element's node stands for less
// or more of the element than a corner node's.
inline constexpr double node_kind_mass_factor(std::int32_t kind) {
  constexpr double factors[13] = {1, 1, 1, 1, 1, 1, 0.1, 0.2, 2.5, 0.1406, 0.8438, 5.0625, 0.1};
  return kind >= 1 && kind <= 13 ? factors[kind - 1] : 1.0;
}

// Reverses the node list of a face of the given type in place so that its
// normal points the other way: the corners run backwards, each side keeps its
// nodes walked from its other end, interior nodes follow their corners. All
// 16 entries are read; a code outside 1 to 6 leaves the list unchanged, and
// entries beyond the face's node count keep their values.
void reverse_face_nodes(std::int32_t* nodes, int face_type);

// The contact triangles of one face: face_type its FaceType, element_type the
// type of the element next to it (100, a shell, gets triangles on both sides
// of linear faces), nodes its node list. Out: tri (three nodes per
// triangle), xi (the natural coordinates (xi, eta) of the three corners of
// each triangle), weights (18 pairs, always (1, 0)) and ntri. Other face
// types leave tri, xi and ntri untouched. Capacities: tri 3 x 18, xi 6 x 18,
// weights 36. A four-node quadrilateral is cut along its diagonal from
// corner 1 to corner 3, or with other_diagonal along the one from corner 2 to
// corner 4.
void split_face_into_triangles(int face_type, int element_type, const std::int32_t* nodes, std::int32_t* tri,
                               double* xi, double* weights, int& ntri, bool other_diagonal = false);

// The fixed load weights of a face's nodes, in node-list order, for handing a
// face impulse or force to its nodes: triangles 1/3 each, quadrilaterals 1/4,
// six-node triangles 0 at the corners and 1/3 at the mid-sides, nine-node
// quadrilaterals 1/36, 1/9 and 4/9, ten-node triangles 1/30, 3/40 and 9/20,
// sixteen-node quadrilaterals 1/64, 3/64 and 9/64. Every set sums to 1 exactly
// in the fractions (so a distributed impulse keeps its momentum); all 16
// entries are written, zero beyond the face's nodes and for any other code.
void face_node_weights(int face_type, double weights[16]);

// Number of nodes of a face of the given type (3, 4, 6, 9, 10, 16); 0 for
// any other code.
int face_type_node_count(int face_type);
