// Node and face-table access shared by the mesh tools: coordinates by node
// index and the records of the global face table (corners, element pairs).
#pragma once

#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/tensor_math.h"

namespace mesh_tools_access {

inline double* coord(int node) { return pool_r + ip_node_coord + 3 * std::int64_t{node - 1}; }
inline double* ini_coord(int node) { return pool_r + ip_node_ini_coord + 3 * std::int64_t{node - 1}; }
// The six-integer record of face f: four corners (the fourth 0 for a triangle), ...
inline const std::int32_t* face_rec(int f) { return pool_i + ip_face_1 + 6 * std::int64_t{f - 1}; }
// Number of (element, type) pairs that share face f.
inline int face_elements(int f) { return pool_i[ip_face_2 + f] - pool_i[ip_face_2 + f - 1]; }
// Pair j (from 1) of face f: element index and element type.
inline const std::int32_t* face_pair(int f, int j) {
  return pool_i + ip_face_3 + 2 * std::int64_t{pool_i[ip_face_2 + f - 1] + j - 1};
}

// Unit normal (x3 - x1) x (x4 - x2) of corners c (x4 = x3 for a triangle);
// returns the length of the cross product (0 leaves the normal zero).
inline double corner_unit_normal(const std::int32_t* c, double* n) {
  const int c4 = c[3] != 0 ? c[3] : c[2];
  const double* x1 = coord(c[0]);
  const double* x2 = coord(c[1]);
  const double* x3 = coord(c[2]);
  const double* x4 = coord(c4);
  const double d1[3] = {x3[0] - x1[0], x3[1] - x1[1], x3[2] - x1[2]};
  const double d2[3] = {x4[0] - x2[0], x4[1] - x2[1], x4[2] - x2[2]};
  cross_product(d1, d2, n);
  double len = 0.0;
  normalize_vector(n, len);
  return len;
}

}  // namespace mesh_tools_access
