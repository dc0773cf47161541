// Interpolation weights of the interior nodes of cubic elements: the forces
// of those nodes are handed to all nodes of their element (or face), and
// their velocities are interpolated back from those nodes.
//
// With element coordinates scaled to [0, 1] the nodes sit at 0, 1/3, 2/3, 1
// on each axis. The weight of node k for interior node c is the product over
// the axes of a 1-D factor: a corner coordinate gives 4/9 for the nearer
// interior position and 1/9 for the farther; an inner coordinate gives 8/27
// when it equals the interior position and 4/27 otherwise. Each column sums
// to 1.
#pragma once

#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/host_device.h"

struct HexcInteriorWeights {
  float w[64][8];  // row: element node 1..64, column: interior node 57..64
};
struct FaceInteriorWeights {
  float w[16][4];  // row: face node (4 corners, then the 12 further nodes), column: interior 1..4
};

const HexcInteriorWeights& hexc_interior_weights();
const FaceInteriorWeights& face_interior_weights();

// Whether any of the n face flags is 1 (a face whose interior nodes are
// interpolated). A pass without an early exit, which the compiler turns
// into vector compares: it runs twice a step over all faces of the model.
inline bool any_interpolated_face(const std::int32_t* face_geofree, int n) {
  std::int32_t any = 0;
  for (int f = 0; f < n; ++f) any |= face_geofree[f] == 1 ? 1 : 0;
  return any != 0;
}

// The 16 nodes of cubic face f (0-based): its 4 corners, then its 12 further
// nodes in stored order.
inline void cubic_face_nodes(int f, int nodes[16]) {
  const std::int32_t* face1 = pool_i + ip_face_1;
  for (int k = 0; k < 4; ++k) nodes[k] = face1[6 * std::int64_t{f} + k];
  const std::int32_t* further = pool_i + ip_face_5 + pool_i[ip_face_4 + f] - 1;
  for (int k = 0; k < 12; ++k) nodes[4 + k] = further[k];
}

// The weighted velocities of the M interpolated nodes of one element or face
// of N nodes (1-based node numbers `nodes`, weights w[k][c] row-major at
// k M + c): each velocity is taken in single precision and the sums run
// over the nodes in order, in single precision. The host stage and the
// device kernels share it, so both move those nodes alike.
template <int N, int M>
QGPU_HD inline void interior_velocities(const float* w, const double* v, const std::int32_t* nodes, float u[M][3]) {
  for (int c = 0; c < M; ++c) u[c][0] = u[c][1] = u[c][2] = 0.0f;
  for (int k = 0; k < N; ++k) {
    const double* vk = v + 3 * static_cast<std::int64_t>(nodes[k] - 1);
    const float vf[3] = {static_cast<float>(vk[0]), static_cast<float>(vk[1]), static_cast<float>(vk[2])};
    for (int c = 0; c < M; ++c)
      for (int d = 0; d < 3; ++d) u[c][d] += w[k * M + c] * vf[d];
  }
}
