// From nodes to the faces around them:
//   ip_cnorm_ptr       running counts of (face with one element, corner)
//                      incidences per node; sizes the corner normals
//   ip_node_face_ptr / ip_node_face_list
//                      every face of the global list at each of its nodes
//                      (corners and further nodes), in descending face number
#pragma once

#include <cstdint>

// Fills ip_cnorm_ptr (N + 1 entries) and returns the total.
std::int64_t count_node_corner_faces();

// Pass 1 fills the counts of ip_node_face_ptr (N + 1 entries) and returns the
// list length; pass 2 fills ip_node_face_list (allocated with that length)
// and turns the pointers into start positions.
std::int64_t setup_node_face_lists(int pass);

// Adds value times the weight of each face node (by face type) to nodal[node
// - 1]: triangles 1/3 each, quadrilaterals 0.25, six-node triangles 0.25 and
// 0.0833, nine-node quadrilaterals 25/144, 10/144 and 4/144 (centre), ten-node
// triangles 0.166666, 0.066666 and 0.1 (centre), sixteen-node quadrilaterals
// 0.1111, 0.0555 and 0.0278 (interior).
void face_value_to_nodes(int face, double value, double* nodal);
