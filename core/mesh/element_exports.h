// Element routines exported to user-material libraries, and the element
// helpers of the same family.
//
// The exported routines follow the user-library calling convention: C
// linkage, every argument by reference (pointers), 32-bit integers, 64-bit
// reals, lower-case names ending in an underscore. The executable exports
// them so that a library opened at run time can call back. Element indices
// are 1-based within the element type; node indices index ip_node_coord.
#pragma once

#include <cstdint>

// Room a caller of element_neighbor_list_ must provide: this many
// (element index, type code) pairs, i.e. twice as many integers. The list is
// cut there; element_neighbor_list_n_ takes the caller's own capacity.
inline constexpr int kElementNeighborMax = 1000;

extern "C" {
// Node indices of the element in local order (4, 8, 10, 27, 20, 64, 6, 18, 40
// for types 1-9, 4 for a shell); any other type leaves the array untouched.
void element_nodes_(const int* e, const int* type, int* nodes);
// User ID of the element (types 1-9 and shells); the index itself for a
// rebar truss (type 200); 0 for other types.
int element_i2u_(const int* e, const int* type);
// Elements sharing a corner node with the element, as (index, type) pairs in
// first-encounter order, and their number; at most kElementNeighborMax pairs.
void element_neighbor_list_(const int* e, const int* type, int* list, int* count);
// As element_neighbor_list_ with at most *capacity pairs written.
void element_neighbor_list_n_(const int* e, const int* type, int* list, int* count, const int* capacity);
// Current global coordinates of integration point k; (0, 0, 0) for shells and
// other types.
void ip_coord_(const int* e, const int* type, const int* k, double* xyz);
// Current / initial volume: the sum of the point volumes (a shell returns its
// current volume for both); 0 for other types.
double element_volume_(const int* e, const int* type);
double element_inivol_(const int* e, const int* type);
// Current / initial volume of point k (types 1-9; 0 otherwise).
double ip_volume_(const int* e, const int* type, const int* k);
double ip_initial_volume_(const int* e, const int* type, const int* k);
}

// Neighbour list with the caller's capacity in pairs; returns the number of
// pairs written.
int element_neighbor_list(int e, int type, int* list, int capacity);

// Mean of the corner nodes' current coordinates (velocities), skipping node
// entries of 0; (0, 0, 0) for other types.
void element_centroid(int e, int type, double* xyz);
void element_mean_velocity(int e, int type, double* v);
// Unit normal of local face k from the current coordinates; zeros for other
// types or faces.
void element_face_normal(int e, int type, int k, double* n);
// Shape values of the type at a natural point times the current node coordinates.
void element_point_coord_2(int e, int type, const double* xi, double* xyz);
// Number of non-zero corner nodes that belong to this element only.
int count_unshared_corners(int e, int type);
// Mean over the element's non-zero corner nodes of 1 / (number of elements,
// solid or shell, that have the node as a corner): 1 for an element alone,
// 0.5 inside a bar one element thick, 0.25 inside a plate one element thick,
// 0.125 inside a block. The copies of a split node count the elements of
// their group; a node on symmetry planes (ip_symm_plane_node) counts the
// mirrored elements too. 0 without corners.
double mean_inverse_corner_sharing(int e, int type);
// 1-based position of the first entry equal to value; 0 when absent or n <= 0.
int find_int_in_list(int value, const int* list, int n);
void sum_int_list(const int* list, int n, int& sum);
// Node indices of the split-node group of a node, in record order, at most
// `capacity` of them; count 0 when the node has no group.
void split_node_group(int node, int& count, int* list, int capacity);
double part_volume(int part);
int part_solid_element_count(int part);
// Report name of an entity type, blank-padded to 20 characters (no terminator).
void entity_type_name(int code, char* name);
