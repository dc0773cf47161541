#include "core/integration/interior_weights.h"

#include "core/mesh/shape_functions.h"

namespace {

// 1-D factor of a node at grid position p (0..3, i.e. 0, 1/3, 2/3, 1) for an
// interior node at grid position q (1 or 2).
constexpr double factor(int p, int q) {
  if (p == 0) return q == 1 ? 4.0 / 9.0 : 1.0 / 9.0;
  if (p == 3) return q == 2 ? 4.0 / 9.0 : 1.0 / 9.0;
  return p == q ? 8.0 / 27.0 : 4.0 / 27.0;
}

HexcInteriorWeights make_hexc() {
  HexcInteriorWeights t{};
  const auto& pos = shape_detail::kHexcPositions.p;
  for (int k = 0; k < 64; ++k)
    for (int c = 0; c < 8; ++c) {
      const auto q = pos[56 + c];
      t.w[k][c] = static_cast<float>(factor(pos[k].i, q.i) * factor(pos[k].j, q.j) * factor(pos[k].k, q.k));
    }
  return t;
}

FaceInteriorWeights make_face() {
  // Grid positions of the 16 face nodes: corners, 8 edge nodes, 4 interior.
  static constexpr int kAt[16][2] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}, {1, 0}, {2, 0}, {3, 1}, {3, 2},
                                     {2, 3}, {1, 3}, {0, 2}, {0, 1}, {1, 1}, {2, 1}, {2, 2}, {1, 2}};
  FaceInteriorWeights t{};
  for (int k = 0; k < 16; ++k)
    for (int c = 0; c < 4; ++c)
      t.w[k][c] = static_cast<float>(factor(kAt[k][0], kAt[12 + c][0]) * factor(kAt[k][1], kAt[12 + c][1]));
  return t;
}

}  // namespace

const HexcInteriorWeights& hexc_interior_weights() {
  static const HexcInteriorWeights table = make_hexc();
  return table;
}

const FaceInteriorWeights& face_interior_weights() {
  static const FaceInteriorWeights table = make_face();
  return table;
}
