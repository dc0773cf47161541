// The values of edge and face nodes after a cut: a uniform displacement of
// a cubic edge and of a 16-node face is reproduced exactly at their inner
// nodes; edges of order 1 and 2 and faces of types 1 to 5, whose nodes the
// cut never moves, keep their values.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/fracture/trim_mesh.h"
#include "core/mesh/model_counts.h"

namespace {

using trim_detail::TrimMesh;

class TrimUpdates : public ::testing::Test {
 protected:
  void SetUp() override {
    db_reset_slot_tables();
    db_init();
    reset_model_counts();
  }
  static void extend(const std::string& name, std::int64_t n, const char* letter) { db_extend_long(name, 1, n, letter); }
};

TEST_F(TrimUpdates, UniformDisplacementIsReproducedAtInnerNodes) {
  // Nodes 1-16: a 16-node face (corners 1-4, edge nodes 5-12, inner 13-16);
  // 17-20 an edge of order 2 (17, 18 ends, 19 inner) and an edge of order 1
  // (20 and 17); 21-29 a 9-node face; 30-39 a 10-node triangle; 40-42 a
  // 3-node triangle whose corners keep their values.
  constexpr int kNodes = 42;
  extend("ip_edge_1", 6 * 3, "i");
  extend("ip_face_1", 6 * 4, "i");
  extend("ip_face_4", 5, "i");
  extend("ip_face_5", 12 + 5 + 7, "i");
  const std::int32_t edges[3][6] = {{1, 2, 5, 6, 3, 3}, {17, 18, 19, 0, 2, 2}, {20, 17, 0, 0, 1, 1}};
  for (int x = 0; x < 3; ++x)
    for (int k = 0; k < 6; ++k) pool_i[ip_edge_1 + 6 * x + k] = edges[x][k];
  const std::int32_t faces[4][6] = {{1, 2, 3, 4, 6, 6}, {21, 22, 23, 24, 4, 4}, {30, 31, 32, 0, 5, 5}, {40, 41, 42, 0, 1, 1}};
  for (int f = 0; f < 4; ++f)
    for (int k = 0; k < 6; ++k) pool_i[ip_face_1 + 6 * f + k] = faces[f][k];
  const std::int32_t starts[5] = {1, 13, 18, 25, 25};
  for (int k = 0; k < 5; ++k) pool_i[ip_face_4 + k] = starts[k];
  std::vector<std::int32_t> further = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 25, 26, 27, 28, 29};
  for (int k = 33; k <= 39; ++k) further.push_back(k);
  for (std::size_t k = 0; k < further.size(); ++k) pool_i[ip_face_5 + static_cast<std::int64_t>(k)] = further[k];

  std::vector<double> ini(3 * kNodes), coord(3 * kNodes), disp(3 * kNodes);
  const double shift[3] = {0.25, -0.5, 1.5};
  for (int n = 0; n < kNodes; ++n)
    for (int d = 0; d < 3; ++d) {
      ini[3 * n + d] = 0.1 * n + d;
      coord[3 * n + d] = ini[3 * n + d] + shift[d];
      disp[3 * n + d] = -7.0;  // stale values of every node
    }
  // Corners and edge ends carry the shift; so do the edge nodes of the
  // faces (their own edges would have been updated first).
  for (const int n : {1, 2, 3, 4, 17, 18, 21, 22, 23, 24, 30, 31, 32, 5, 6, 7, 8, 9, 10, 11, 12, 25, 26, 27, 28, 33,
                      34, 35, 36, 37, 38})
    for (int d = 0; d < 3; ++d) disp[3 * (n - 1) + d] = shift[d];

  TrimMesh m;
  m.nodes = kNodes;
  m.edges = 3;
  m.faces = 4;
  m.coord = coord.data();
  m.ini_coord = ini.data();
  m.disp = disp.data();
  m.face_1 = pool_i + ip_face_1;
  trim_detail::trim_update_edge_nodes(m);
  // The quadratic edge's inner node 19 and node 20 (order 1) keep their
  // values.
  for (int d = 0; d < 3; ++d) {
    EXPECT_EQ(disp[3 * 18 + d], -7.0);
    EXPECT_EQ(disp[3 * 19 + d], -7.0);
  }
  trim_detail::trim_update_face_nodes(m);
  for (const int n : {13, 14, 15, 16})
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(disp[3 * (n - 1) + d], shift[d], 1e-12) << "node " << n;
  for (const int n : {29, 39, 40, 41, 42})
    for (int d = 0; d < 3; ++d) EXPECT_EQ(disp[3 * (n - 1) + d], -7.0) << "node " << n;

  // The cubic edge alone, its inner values stale: reproduced too.
  for (const int n : {5, 6})
    for (int d = 0; d < 3; ++d) disp[3 * (n - 1) + d] = -7.0;
  trim_detail::trim_update_edge_nodes(m);
  for (const int n : {5, 6})
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(disp[3 * (n - 1) + d], shift[d], 1e-13) << "node " << n;
}

}  // namespace
