// Small face and command accessors shared by the merge set-up, search and
// failure code.
#pragma once

#include <cstdint>

// Corner count of a face type: 3 for triangles (odd types), 4 otherwise.
inline int merge_face_corner_count(int face_type) { return face_type % 2 == 1 ? 3 : 4; }

// The four corner entries of face f with a zero fourth entry replaced by the
// third.
void merge_face_corners(int f, int* corners);
// An external face: exactly one element on it.
bool merge_face_is_external(int f);
// The first element on face f and its type (0, 0 when none).
void merge_face_element(int f, int& e, int& type);
// Node-to-face line k (from 1): the slave node index and the face found by
// its four corners; 0 for a node or face that does not exist.
void merge_node_to_face_line(int k, int& node, int& face);
