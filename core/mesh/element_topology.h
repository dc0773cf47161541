// Local topology of the element families: the corner nodes of each local
// face and the end nodes of each local edge, the face kind and edge order of
// every element type, and the slots of the edge, face and interior nodes of
// quadratic and cubic elements in the element node lists.
//
// Local node numbers are 1-based positions in the element's node list; a
// triangle's fourth corner is 0. Families: tetrahedra (tetl, tetq, tetc),
// hexahedra (hexl, hexq, hexc), prisms (pril, priq, pric) and the 4-node
// shell. A prism is a hexahedron whose top face collapsed onto an edge:
// nodes 1-4 form the quadrilateral face 1, node 5 joins nodes 1 and 2, node 6
// joins nodes 3 and 4.
#pragma once

#include "core/mesh/element_types.h"

namespace topo {

inline constexpr int kTetFaces[4][4] = {{1, 3, 2, 0}, {1, 2, 4, 0}, {3, 4, 2, 0}, {1, 4, 3, 0}};
inline constexpr int kHexFaces[6][4] = {{1, 5, 8, 4}, {2, 3, 7, 6}, {1, 2, 6, 5},
                                        {4, 8, 7, 3}, {1, 4, 3, 2}, {5, 6, 7, 8}};
inline constexpr int kPrismFaces[5][4] = {{1, 4, 3, 2}, {2, 3, 6, 5}, {5, 6, 4, 1}, {1, 2, 5, 0}, {3, 4, 6, 0}};

inline constexpr int kTetEdges[6][2] = {{1, 2}, {2, 3}, {3, 1}, {2, 4}, {3, 4}, {1, 4}};
inline constexpr int kHexEdges[12][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {5, 6}, {6, 7},
                                         {7, 8}, {8, 5}, {1, 5}, {2, 6}, {3, 7}, {4, 8}};
inline constexpr int kPrismEdges[9][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {5, 6}, {1, 5}, {2, 5}, {3, 6}, {4, 6}};
inline constexpr int kShellSides[4][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}};

// Polynomial order of a solid type (1 linear, 2 quadratic, 3 cubic); 1 for
// the shell.
inline constexpr int type_order(int type) {
  if (type >= 1 && type <= 6) return (type + 1) / 2;
  if (type >= 7 && type <= 9) return type - 6;
  return 1;
}

// Corner local nodes of local face k (1-based) of a solid type, or null.
inline constexpr const int* local_face(int type, int k) {
  switch (solid_family(type)) {
    case 0:
      return k >= 1 && k <= 4 ? kTetFaces[k - 1] : nullptr;
    case 1:
      return k >= 1 && k <= 6 ? kHexFaces[k - 1] : nullptr;
    default:
      return k >= 1 && k <= 5 ? kPrismFaces[k - 1] : nullptr;
  }
}

// End local nodes of local edge k of a solid type or the shell, or null.
inline constexpr const int* local_edge(int type, int k) {
  if (type == ELEMENT_SHELL) return k >= 1 && k <= 4 ? kShellSides[k - 1] : nullptr;
  switch (solid_family(type)) {
    case 0:
      return k >= 1 && k <= 6 ? kTetEdges[k - 1] : nullptr;
    case 1:
      return k >= 1 && k <= 12 ? kHexEdges[k - 1] : nullptr;
    default:
      return k >= 1 && k <= 9 ? kPrismEdges[k - 1] : nullptr;
  }
}

// The whole local face table of a solid type (rows of local_face) and the
// local edge table of a solid type or the shell (rows of local_edge), for
// loops over every local face or edge of one element.
inline constexpr const int (*face_rows(int type))[4] {
  switch (solid_family(type)) {
    case 0: return kTetFaces;
    case 1: return kHexFaces;
    default: return kPrismFaces;
  }
}
inline constexpr const int (*edge_rows(int type))[2] {
  if (type == ELEMENT_SHELL) return kShellSides;
  switch (solid_family(type)) {
    case 0: return kTetEdges;
    case 1: return kHexEdges;
    default: return kPrismEdges;
  }
}

inline constexpr int face_count(int type) {
  return is_solid_type(type) ? kTypeFaces[type - 1] : (type == ELEMENT_SHELL ? 1 : 0);
}
inline constexpr int edge_count(int type) {
  return is_solid_type(type) ? kTypeEdges[type - 1] : (type == ELEMENT_SHELL ? 4 : 0);
}
inline constexpr int node_count(int type) {
  return is_solid_type(type) ? kTypeNodes[type - 1] : (type == ELEMENT_SHELL ? kShellNodes : 0);
}

// Corners of local face k: 3 or 4.
inline constexpr int face_corner_count(int type, int k) {
  const int* f = local_face(type, k);
  return f == nullptr ? 0 : (f[3] != 0 ? 4 : 3);
}

// Face kind (FaceType 1-6) that a solid type gives its local face k: odd for
// triangles, even for quadrilaterals, 1-2 linear, 3-4 quadratic, 5-6 cubic.
inline constexpr int face_kind(int type, int k) {
  return 2 * type_order(type) - (face_corner_count(type, k) == 3 ? 1 : 0);
}

// Slots (local node numbers) of the inner nodes of local edge k: 0, 1 or 2
// of them; the first is the one nearer the edge's first end node.
inline constexpr int edge_inner_slots(int type, int k, int* slots) {
  switch (type) {
    case ELEMENT_TETQ:
      slots[0] = 4 + k;
      return 1;
    case ELEMENT_HEXQ:
      slots[0] = 8 + k;
      return 1;
    case ELEMENT_PRIQ:
      slots[0] = 6 + k;
      return 1;
    case ELEMENT_TETC:
      slots[0] = 2 * k + 3;
      slots[1] = 2 * k + 4;
      return 2;
    case ELEMENT_HEXC:
      slots[0] = 2 * k + 7;
      slots[1] = 2 * k + 8;
      return 2;
    case ELEMENT_PRIC:
      slots[0] = 2 * k + 5;
      slots[1] = 2 * k + 6;
      return 2;
    default:
      return 0;
  }
}

// Slot of the centre node of local face k (nine-node quadrilaterals and
// ten-node triangles), 0 when the face has none.
inline constexpr int face_centre_slot(int type, int k) {
  switch (type) {
    case ELEMENT_HEXQ:
      return k >= 1 && k <= 6 ? 20 + k : 0;
    case ELEMENT_PRIQ:
      return k >= 1 && k <= 3 ? 15 + k : 0;
    case ELEMENT_TETC:
      return k >= 1 && k <= 4 ? 16 + k : 0;
    case ELEMENT_PRIC:
      return k == 4 ? 37 : (k == 5 ? 38 : 0);
    default:
      return 0;
  }
}

// First of the four slots of the interior nodes of a sixteen-node local face
// (slot first + j - 1 belongs to corner j of the local face), 0 when none.
inline constexpr int face_interior_first_slot(int type, int k) {
  switch (type) {
    case ELEMENT_HEXC:
      return k >= 1 && k <= 6 ? 29 + 4 * k : 0;
    case ELEMENT_PRIC:
      return k >= 1 && k <= 3 ? 21 + 4 * k : 0;
    default:
      return 0;
  }
}

// Local edge of a solid type whose end nodes are local nodes a and b (either
// direction): the edge number, and +1 when it runs from a to b, -1 from b to
// a; 0 when none.
inline constexpr int find_local_edge(int type, int a, int b, int& direction) {
  direction = 0;
  for (int k = 1; k <= edge_count(type); ++k) {
    const int* e = local_edge(type, k);
    if (e[0] == a && e[1] == b) {
      direction = 1;
      return k;
    }
    if (e[0] == b && e[1] == a) {
      direction = -1;
      return k;
    }
  }
  return 0;
}

// Extra (non-corner) nodes of a face of kind 1-6: 0, 0, 3, 5, 7, 12.
inline constexpr int face_extra_nodes(int kind) {
  constexpr int kExtra[6] = {0, 0, 3, 5, 7, 12};
  return kind >= 1 && kind <= 6 ? kExtra[kind - 1] : 0;
}

}  // namespace topo
