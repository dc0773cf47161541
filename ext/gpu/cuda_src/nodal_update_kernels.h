// Device kernels of the nodal update: coordinate increments of the nodes of
// cubic elements that carry no geometry of their own (namespace timeint),
// the spread of their forces over their element or face with the keyed
// assembly (namespace acceleration), and the division of forces by masses
// (namespace mass_scaling). Each kernel is a QGPU_HD body of one item
// (hexahedron, face, slot or node) and a NodalUpdateParams record;
// nodal_update_launch.h runs them on either back end.
#pragma once

#include <cstdint>

#include "core/integration/interior_weights.h"
#include "core/database/host_device.h"
#include "core/mesh/material_codes.h"

struct NodalFloat4 {
  float x, y, z, w;
};

// The rigid material's type code: its hexahedra move their interior nodes
// with their own velocities.

struct NodalUpdateParams {
  std::int64_t hexc_count = 0;  // h
  std::int64_t face_count = 0;  // listed faces
  std::int64_t node_count = 0;  // n
  const std::int32_t* hexc_material = nullptr;
  const std::int32_t* hexc_nodes = nullptr;  // 64 per hexahedron, 1-based
  const std::int32_t* face_list = nullptr;   // 16 per listed face, 1-based
  const float* internal_weights = nullptr;   // [64][8]
  const float* face_weights = nullptr;       // [16][4]
  const double* velocities = nullptr;
  float* increments = nullptr;
  double dt = 0.0;
  // Force distribution: slots 0 .. 64 h - 1 are the hexahedron nodes, then
  // the face-list entries; keys (0-based nodes) and values (slots) sorted
  // by key, the sorted position of every slot and the run of every node.
  std::uint32_t* keys = nullptr;
  std::uint32_t* values = nullptr;
  std::uint32_t* slot_position = nullptr;
  std::uint32_t* node_start = nullptr;
  std::uint32_t* node_end = nullptr;
  const std::int32_t* geofree = nullptr;
  const double* forces = nullptr;
  NodalFloat4* slot_shares = nullptr;
  double* nodal_result = nullptr;
  // Regular mass scaling of one chunk.
  const double* masses = nullptr;
  double* accelerations = nullptr;
};

namespace timeint {

// float(dt x u) of every interpolated node's component.
QGPU_HD inline void store_increments(const NodalUpdateParams& p, const std::int32_t* nodes, float (*u)[3],
                                     int count) {
  for (int c = 0; c < count; ++c)
    for (int d = 0; d < 3; ++d)
      p.increments[3 * static_cast<std::int64_t>(nodes[c] - 1) + d] =
          static_cast<float>(p.dt * static_cast<double>(u[c][d]));
}

// Hexahedron e: its eight internal nodes (local 57 .. 64) from the weighted
// velocities of its 64 nodes, or their own velocities when it is rigid.
QGPU_HD inline void internal_nodes(const NodalUpdateParams& p, std::int64_t e) {
  const std::int32_t* list = p.hexc_nodes + 64 * e;
  float u[8][3];
  if (p.hexc_material[e] == MAT_RIGID) {
    for (int c = 0; c < 8; ++c)
      for (int d = 0; d < 3; ++d)
        u[c][d] = static_cast<float>(p.velocities[3 * static_cast<std::int64_t>(list[56 + c] - 1) + d]);
  } else {
    interior_velocities<64, 8>(p.internal_weights, p.velocities, list, u);
  }
  store_increments(p, list + 56, u, 8);
}

// Listed face f: its four interior nodes (local 13 .. 16).
QGPU_HD inline void face_nodes(const NodalUpdateParams& p, std::int64_t f) {
  const std::int32_t* list = p.face_list + 16 * f;
  float u[4][3];
  interior_velocities<16, 4>(p.face_weights, p.velocities, list, u);
  store_increments(p, list + 12, u, 4);
}

}  // namespace timeint

namespace acceleration {

QGPU_HD inline void key_index_nodes(const NodalUpdateParams& p, std::int64_t i) {
  p.keys[i] = static_cast<std::uint32_t>(p.hexc_nodes[i] - 1);
  p.values[i] = static_cast<std::uint32_t>(i);
}

QGPU_HD inline void key_index_faces(const NodalUpdateParams& p, std::int64_t i) {
  const std::int64_t slot = 64 * p.hexc_count + i;
  p.keys[slot] = static_cast<std::uint32_t>(p.face_list[i] - 1);
  p.values[slot] = static_cast<std::uint32_t>(slot);
}

// The sorted position of every slot (item: sorted position).
QGPU_HD inline void slot_positions(const NodalUpdateParams& p, std::int64_t i) {
  p.slot_position[p.values[i]] = static_cast<std::uint32_t>(i);
}

// The share of one node of a group of N nodes whose last M are the
// interpolated ones (weights w[j][k] at j M + k): sum over k ascending of
// w x float(force of interpolated node k), in single precision.
template <int N, int M>
QGPU_HD inline void group_share(const NodalUpdateParams& p, const std::int32_t* group, const float* w, int j,
                                std::int64_t slot) {
  float share[3] = {0.0f, 0.0f, 0.0f};
  for (int k = 0; k < M; ++k) {
    const double* f = p.forces + 3 * static_cast<std::int64_t>(group[N - M + k] - 1);
    const float wk = w[j * M + k];
    for (int d = 0; d < 3; ++d) share[d] += wk * static_cast<float>(f[d]);
  }
  p.slot_shares[p.slot_position[slot]] = NodalFloat4{share[0], share[1], share[2], 0.0f};
}

// Slot i of a hexahedron node.
QGPU_HD inline void internal(const NodalUpdateParams& p, std::int64_t i) {
  group_share<64, 8>(p, p.hexc_nodes + 64 * (i / 64), p.internal_weights, static_cast<int>(i % 64), i);
}

// Entry i of the face list.
QGPU_HD inline void cubic_face(const NodalUpdateParams& p, std::int64_t i) {
  group_share<16, 4>(p, p.face_list + 16 * (i / 16), p.face_weights, static_cast<int>(i % 16),
                     64 * p.hexc_count + i);
}

// Node k: its own force (an ordinary node, in single precision) or none
// (an interpolated node) plus its shares in sorted order. A node of no
// slot keeps its force untouched.
QGPU_HD inline void sum_forces(const NodalUpdateParams& p, std::int64_t k) {
  const std::uint32_t s = p.node_start[k], e = p.node_end[k];
  if (s == e) return;
  double* r = p.nodal_result + 3 * k;
  float sum[3] = {0.0f, 0.0f, 0.0f};
  if (p.geofree[k] == 0)
    for (int d = 0; d < 3; ++d) sum[d] = static_cast<float>(r[d]);
  for (std::uint32_t q = s; q < e; ++q) {
    sum[0] += p.slot_shares[q].x;
    sum[1] += p.slot_shares[q].y;
    sum[2] += p.slot_shares[q].z;
  }
  for (int d = 0; d < 3; ++d) r[d] = static_cast<double>(sum[d]);
}

}  // namespace acceleration

namespace mass_scaling {

// Node i of a chunk: its forces over its mass where the mass is above 0,
// else no acceleration.
QGPU_HD inline void regular_mass_scaling(const NodalUpdateParams& p, std::int64_t i) {
  const double m = p.masses[i];
  for (int d = 0; d < 3; ++d) p.accelerations[3 * i + d] = m > 0.0 ? p.forces[3 * i + d] / m : 0.0;
}

}  // namespace mass_scaling
