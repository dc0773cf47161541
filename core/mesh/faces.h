// Queries over the global face list: the face spanned by corner nodes (also
// across split nodes), the faces around a node, a face's node list, type and
// owning part, the external faces next to an integration point, the parts
// meeting at a node, the external-node test, and small element and face
// geometry helpers (initial centroids, current bounding box, thickness
// between opposite external faces).
//
// Face records (ip_face_1, six integers per face): corners 1-4 (the fourth 0
// for a triangle), then the highest and the lowest face type of the elements
// on its sides. ip_face_4/ip_face_5 hold the further nodes, ip_face_2/
// ip_face_3 the (element, type) pairs that share the face.
//
// Everything here reads model arrays and writes only its outputs, so the
// routines may run on several threads at once while the face, connectivity
// and split-node arrays stay unchanged. Output lists take the caller's
// capacity and are cut there.
#pragma once

#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_types.h"

inline constexpr int kFaceRecord = 6;
inline constexpr int kMaxFaceNodes = 16;

// Nodes per face type 1-6 (index type - 1).
inline constexpr int kFaceTypeNodes[6] = {3, 4, 6, 9, 10, 16};

inline int face_type_node_count(int face_type) {
  return face_type >= 1 && face_type <= 6 ? kFaceTypeNodes[face_type - 1] : 0;
}

// Compares stored corners a with query corners b (four each, a zero fourth
// entry for a triangle). position: index (1-4) of b[0] among a; orientation
// +1 when the other query corners follow it in a's cyclic order, -1 when they
// follow in reverse order; both 0 when b[0] is not in a or neither order
// holds. When either list has a zero fourth entry three corners are compared.
void compare_face_corners(const int* a, const int* b, int& position, int& orientation);

// Global face numbers of the element's local faces in local order (4, 6 or 5
// for tetrahedra, hexahedra and prisms, one for a shell); the result is the
// count, 0 for other types.
inline int element_faces(int e, int type, int* faces) {
  if (is_solid_type(type)) {
    const int n = kTypeFaces[type - 1];
    const std::int64_t at = element_position(element_arrays::face.base(type), e, n);
    for (int i = 0; i < n; ++i) faces[i] = pool_i[at + i];
    return n;
  }
  if (type == ELEMENT_SHELL) {
    faces[0] = pool_i[ip_shell_face + e - 1];
    return 1;
  }
  return 0;
}

// The face whose corners are the query corners (fourth 0 for a triangle) in
// the same or reverse cyclic order from any start; 0 when none. With split
// nodes the search runs over every copy of the first query node's group, and
// a stored corner of a split group is read as the query node of that group.
int find_face_by_nodes(const int* corners);
// The same search on caller-given tables (all 1-based in the usual layout,
// pointers to their first entries): node-element pointers and pairs, face
// records of six integers. Element face arrays and split tables are global.
int find_face_by_nodes_conn(const int* ccon1, const int* ccon2, const int* face_table, const int* corners);

// Nodes of the node's split group in list order, or the node alone; at most
// capacity entries. The result is the count.
int split_group_nodes(int node, int* list, int capacity);
// Split group of the node; 0 when it is not split or nothing was split.
int split_group_of_node(int node);
// The node a split copy came from, or the node itself.
int split_master_node(int node);

// The single element of the external face with these corners, found among
// the elements around the first corner. Returns 1 and the element when found;
// returns 0 with element and type 0 when no face matches. A matching face
// shared by several elements prints "Error: Not an external face" and ends
// the run with status 1.
int external_face_owner(const int* corners, int& element, int& type);

// For integration point k of the element: per natural direction the external
// face next to the point (0 when none) and its share of the face area.
void ip_external_faces(int e, int type, int k, int* faces, double* shares);

// Distinct faces of the elements around the node that have the node as a
// corner; returns the count (at most capacity).
int node_faces(int node, int* faces, int capacity);
// Face type (integer 5 of the record).
int face_type(int face);
// Distinct faces of the element with this user ID whose full node list holds
// the node; returns the count (at most capacity).
int element_faces_with_node(int node, int element_id, int* faces, int capacity);
// Corners, then the further nodes, zero-filled to 16 entries.
void face_nodes(int face, int* nodes);
// The face's entries of ip_face_mnode, as many as its type has nodes;
// returns that count.
int face_mnodes(int face, int* nodes);
// Part of the element that owns the face: the first pair for a one-element
// face or a face flagged -1, otherwise the last; 0 for unknown element types.
int face_owner_part(int face);
// The element (number and type code) that owns the face, chosen as for its
// part; 0 and 0 for a face without an element.
void face_owner_element(int face, int& element, int& type);
// Distinct parts of the elements on the faces of the node; returns the count
// (at most capacity).
int node_face_part_list(int node, int* parts, int capacity);
// 1 when the node lies on the external surface (across its split copies of
// the same sub-group), else 0.
int node_is_external(int node);

// Mean of the corner nodes in initial coordinates; (0, 0, 0) for other types.
void element_initial_centroid(int e, int type, double* xyz);
// Mean of the face corners in initial coordinates.
void face_initial_centroid(int face, double* xyz);
// (xmin, ymin, zmin, xmax, ymax, zmax) over all nodes in current coordinates;
// the inverted start box (1e20 x 3, -1e20 x 3) for unknown types.
void element_bounding_box(int e, int type, double* box);
// Smallest distance between two opposite external faces of a hexahedron (or
// the two triangles of a prism); 0 when no pair is external on both sides.
double element_external_thickness(int e, int type);
