// Small vector helpers of the contact set-up and per-step face stages.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/face_adjacency.h"
#include "core/mesh/tensor_math.h"

// The node whose motion the contact reads for node n (from 1): a copy of a
// split group held as one node moves with its group's node (its own values
// are brought up to date only for output), any other node is itself.
// `held` is split_held_nodes(), taken once before a loop.
inline std::int64_t contact_node(const int* held, std::int64_t n) { return held != nullptr ? held[n - 1] : n; }

// Current coordinates of node n (from 1).
inline const double* contact_node_x(std::int64_t n) {
  return pool_r + ip_node_coord + 3 * (contact_node(split_held_nodes(), n) - 1);
}

inline double vector_length(const double* v) { return std::sqrt(dot_product(v, v)); }

// Area of the triangle of three points: half of |(a - c) x (b - c)|.
inline double triangle_area(const double* a, const double* b, const double* c) {
  const double u[3] = {a[0] - c[0], a[1] - c[1], a[2] - c[2]};
  const double v[3] = {b[0] - c[0], b[1] - c[1], b[2] - c[2]};
  double n[3];
  cross_product(u, v, n);
  return 0.5 * vector_length(n);
}

// Area of a contact face from its three corner nodes.
inline double contact_face_area(const std::int32_t* corners) {
  return triangle_area(contact_node_x(corners[0]), contact_node_x(corners[1]), contact_node_x(corners[2]));
}
