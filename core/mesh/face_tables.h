// The global face and edge lists of the mesh: every geometric face and edge
// once, with the elements that have it.
//
// Face list (integer pool, F faces):
//   ip_face_1  6 per face: corners 1-4 (4th 0 for a triangle) in the order of
//              the local face that created it; 5 the highest and 6 the lowest
//              face kind (FaceType) among the elements that have the face
//   ip_face_2  F + 1 pointers into ip_face_3, in pairs; ip_face_2(1) = 1
//   ip_face_3  (element index, element type) pairs: the creating element
//              first, then the others in the order of the creating element's
//              first face corner in the node-element connectivity
// Edge list (E edges):
//   ip_edge_1  6 per edge: end nodes 1-2 in the order of the creating local
//              edge, 3-4 inner nodes (0 until the face connectivity fills
//              them), 5 the highest and 6 the lowest edge order
//   ip_edge_2  E + 1 pointers into ip_edge_3; ip_edge_3 pairs as ip_face_3
//
// A face or edge is created by the element that comes first in (type code,
// element index) order among the elements that have it; numbers follow the
// face pass order tetl, hexl, pril, tetq, hexq, priq, tetc, hexc, pric (the
// shells last, each with a face of its own), and the edge pass order tetl,
// hexl, tetq, hexq, tetc, hexc, pril, priq, pric, shells; within a type by
// element index and local number. Sharing is found by grouping the corner
// sets: every local face (edge) is filed under its lowest corner node and
// the sets filed under one node are sorted, so the build is linear in the
// number of elements apart from those small per-node sorts.
#pragma once

#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_types.h"

// Upper bounds of the two lists: one face and one edge per local face and
// local edge of every element (shells: one face, four edges).
struct FaceEdgeBounds {
  std::int64_t faces = 0;
  std::int64_t edges = 0;
};
FaceEdgeBounds face_edge_bounds();

// Builds both lists into ip_face_1..3 and ip_edge_1..3, which the caller has
// allocated for the bounds (ip_face_1 6 x, ip_face_2 bound + 1, ip_face_3
// 4 x; the same for the edges), and sets model_counts.face_count and
// edge_count. Returns the total number of extra (non-corner) face nodes, the
// length of ip_face_5.
//
// Failures end the run: a node whose corner list holds more than 1000 other
// elements (" A node is not allowed to be connected to more than 1000
// elements" under "*NODE"), a hexahedron with two equal end nodes on an edge
// or a quadratic or cubic element that names one node twice (" Bad nodal
// connectivity of element" under its element keyword).
std::int64_t build_face_edge_tables();

// The same build in two calls, so that the caller can size the lists
// exactly: count_face_edge_tables groups the faces and edges (and checks the
// candidate limit and the element nodes) and returns the list sizes;
// fill_face_edge_tables writes the lists into arrays of at least those sizes
// and returns the total number of extra face nodes.
struct FaceEdgeCounts {
  std::int64_t faces = 0;
  std::int64_t edges = 0;
  std::int64_t face_pairs = 0;           // (element, type) pairs of ip_face_3
  std::int64_t edge_pairs = 0;           // pairs of ip_edge_3
  std::int64_t extra_nodes = 0;          // extra face nodes, the length of ip_face_5
  std::int64_t node_face_entries = 0;    // corners and extra nodes over all faces
  std::int64_t single_face_corners = 0;  // corners of the faces with one element
};
FaceEdgeCounts count_face_edge_tables();
std::int64_t fill_face_edge_tables();

// Local face of the element with exactly these corners (3 or 4, any order):
// tetrahedra test their four faces and prisms faces 4-5 for three corners,
// hexahedra their six faces and prisms faces 1-3 for four; 0 when none or
// for shells and other types.
int find_local_face(int e, int type, const int* corners, int corner_count);

// 1 when a local edge of the element has end nodes {a, b} in either order.
// A shell whose 4th node is 0 reads its 3rd node there; degenerate shell
// sides are skipped.
int element_has_edge(int e, int type, int a, int b);

// Node list of an element (solid types and shells) in the pools; valid until
// the next allocation. Inline: the mesh set-up reads it per local face and
// edge.
inline const std::int32_t* element_node_list(int e, int type) {
  if (type == ELEMENT_SHELL) return pool_i + ip_shell_node + 4 * std::int64_t{e - 1};
  return pool_i + element_arrays::node.base(type) + std::int64_t{e - 1} * kTypeNodes[type - 1];
}
inline std::int32_t* element_node_list_mut(int e, int type) {
  return const_cast<std::int32_t*>(element_node_list(e, type));
}
