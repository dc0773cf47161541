// The global face and edge lists and the face connectivity: sharing between
// element families, creation order, the higher-order nodes numbered for
// elements given by their corners, and the connectivity errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/mesh/element_accessors.h"
#include "core/mesh/element_topology.h"
#include "mesh_topology_support.h"

namespace {

using FaceTables = MeshTopologyTest;

TEST_F(FaceTables, BlockMatchesThePlainCornerSetSearch) {
  // 2 x 2 x 2 block: 6 * 8 local faces, 12 shared internal ones.
  hex_block(2, 2, 2);
  build_tables();
  const std::vector<FaceData> expected = find_faces();
  ASSERT_EQ(model_counts.face_count, 36);
  ASSERT_EQ(static_cast<int>(expected.size()), 36);
  EXPECT_EQ(model_counts.edge_count, 54);
  for (int f = 1; f <= 36; ++f) {
    SCOPED_TRACE(f);
    const std::vector<int> rec = face_record(f);
    const FaceData& x = expected[f - 1];
    EXPECT_EQ((std::vector<int>(rec.begin(), rec.begin() + 4)), (std::vector<int>(x.corners.begin(), x.corners.end())));
    EXPECT_EQ(rec[4], 2);
    EXPECT_EQ(rec[5], 2);
    const auto owners = face_owners(f);
    ASSERT_EQ(owners.size(), x.owners.size());
    for (std::size_t i = 0; i < owners.size(); ++i) EXPECT_EQ(owners[i][0], x.owners[i].e);
  }
  // Every edge once, each listed element has it.
  std::set<std::pair<int, int>> seen;
  for (int x = 1; x <= model_counts.edge_count; ++x) {
    const std::vector<int> rec = edge_record(x);
    EXPECT_TRUE(seen.insert({std::min(rec[0], rec[1]), std::max(rec[0], rec[1])}).second);
    for (const auto& o : edge_owners(x)) EXPECT_EQ(element_has_edge(o[0], o[1], rec[0], rec[1]), 1);
  }
}

TEST_F(FaceTables, FanAroundOneNodeMatchesThePlainCornerSetSearch) {
  // Twenty tetrahedra around the axis 1-22: node 1 is the lowest corner of 60
  // local faces and 60 local edges, far more than a short list per node.
  constexpr int kTets = 20;
  allocate_node_tables(kTets + 2);
  allocate_type(ELEMENT_TETL, kTets);
  for (int i = 0; i < kTets; ++i) set_nodes_of(i + 1, ELEMENT_TETL, {1, 2 + i, 2 + (i + 1) % kTets, kTets + 2});
  build_tables();
  const std::vector<FaceData> expected = find_faces();
  // One face on the axis between each pair of neighbours and two outer faces
  // of each tetrahedron (towards node 1 and towards node 22).
  ASSERT_EQ(static_cast<int>(expected.size()), 3 * kTets);
  ASSERT_EQ(model_counts.face_count, 3 * kTets);
  for (int f = 1; f <= model_counts.face_count; ++f) {
    SCOPED_TRACE(f);
    const std::vector<int> rec = face_record(f);
    const FaceData& x = expected[f - 1];
    EXPECT_EQ((std::vector<int>(rec.begin(), rec.begin() + 4)), (std::vector<int>(x.corners.begin(), x.corners.end())));
    const auto owners = face_owners(f);
    ASSERT_EQ(owners.size(), x.owners.size());
    for (std::size_t i = 0; i < owners.size(); ++i) EXPECT_EQ(owners[i][0], x.owners[i].e);
  }
  // Edges: the axis, the spokes from either end of it and the ring.
  EXPECT_EQ(model_counts.edge_count, 1 + 3 * kTets);
  std::set<std::pair<int, int>> seen;
  for (int x = 1; x <= model_counts.edge_count; ++x) {
    const std::vector<int> rec = edge_record(x);
    EXPECT_TRUE(seen.insert({std::min(rec[0], rec[1]), std::max(rec[0], rec[1])}).second);
    for (const auto& o : edge_owners(x)) EXPECT_EQ(element_has_edge(o[0], o[1], rec[0], rec[1]), 1);
    if (std::min(rec[0], rec[1]) == 1 && std::max(rec[0], rec[1]) == kTets + 2) {
      EXPECT_EQ(static_cast<int>(edge_owners(x).size()), kTets);
    }
  }
}

TEST_F(FaceTables, MixedFamiliesShareByCornerSetsOnly) {
  // A tetl and a tetq on the triangle 1 2 3; a hexl touching the tetl on
  // three nodes of one of its faces shares no face with it.
  allocate_node_tables(14);
  allocate_type(ELEMENT_TETL, 1);
  allocate_type(ELEMENT_TETQ, 1);
  set_nodes_of(1, ELEMENT_TETL, {1, 3, 2, 4});
  set_nodes_of(1, ELEMENT_TETQ, {1, 2, 3, 5});
  build_tables();
  // 4 + 4 local faces, one shared.
  ASSERT_EQ(model_counts.face_count, 7);
  int shared = 0;
  for (int f = 1; f <= 7; ++f) {
    const auto owners = face_owners(f);
    if (owners.size() != 2) continue;
    ++shared;
    const std::vector<int> rec = face_record(f);
    EXPECT_EQ(rec[4], 3);  // highest kind: six-node triangle
    EXPECT_EQ(rec[5], 1);
    // The linear tetrahedron (type 1) comes first and created the face.
    EXPECT_EQ(owners[0], (std::array<int, 2>{1, ELEMENT_TETL}));
    EXPECT_EQ(owners[1], (std::array<int, 2>{1, ELEMENT_TETQ}));
  }
  EXPECT_EQ(shared, 1);
  // Edges 1-2, 2-3, 3-1 shared: 6 + 6 - 3.
  EXPECT_EQ(model_counts.edge_count, 9);
}

TEST_F(FaceTables, PrismTriangleCreatedByTheTetrahedronOfLowerTypeCode) {
  // The face pass meets the prism (type 7) before the tetq (type 3), yet the
  // tetq comes first in type-code order and creates the shared triangle.
  allocate_node_tables(7);
  allocate_type(ELEMENT_PRIL, 1);
  allocate_type(ELEMENT_TETQ, 1);
  set_nodes_of(1, ELEMENT_PRIL, {1, 2, 3, 4, 5, 6});
  set_nodes_of(1, ELEMENT_TETQ, {1, 2, 5, 7});
  build_tables();
  ASSERT_EQ(model_counts.face_count, 5 + 4 - 1);
  // Faces 1-4 are the prism's faces 1-3 and 5; the shared triangle follows
  // the prism faces, in the tetq pass.
  for (int f = 1; f <= 4; ++f) EXPECT_EQ(face_owners(f).size(), 1u) << f;
  int shared = 0;
  for (int f = 5; f <= 8; ++f)
    if (face_owners(f).size() == 2) {
      shared = f;
      EXPECT_EQ(face_owners(f)[0], (std::array<int, 2>{1, ELEMENT_TETQ}));
    }
  EXPECT_GE(shared, 5);
}

TEST_F(FaceTables, ShellsHaveTheirOwnFaceButShareSolidEdges) {
  allocate_node_tables(9);
  allocate_type(ELEMENT_HEXL, 1);
  set_nodes_of(1, ELEMENT_HEXL, {1, 2, 3, 4, 5, 6, 7, 8});
  model_counts.shell_count = 2;
  extend("ip_shell_node", 8, "i");
  extend("ip_shell_face", 2, "i");
  extend("ip_shell_edge", 8, "i");
  extend("ip_shell_pid", 2, "i");
  const int shells[8] = {1, 4, 3, 2, 5, 6, 9, 9};  // on hex face 5; a triangle
  for (int i = 0; i < 8; ++i) pool_i[ip_shell_node + i] = shells[i];
  build_topology();
  ASSERT_EQ(model_counts.face_count, 6 + 2);
  EXPECT_EQ(face_record(7), (std::vector<int>{1, 4, 3, 2, 2, 2}));
  EXPECT_EQ(face_record(8), (std::vector<int>{5, 6, 9, 0, 1, 1}));
  EXPECT_EQ(pool_i[ip_shell_face], 7);
  EXPECT_EQ(pool_i[ip_shell_face + 1], 8);
  // 12 hex edges, the quad shell's four are among them, the triangle adds
  // 6-9 and 9-5 (5-6 is a hex edge).
  EXPECT_EQ(model_counts.edge_count, 14);
  const int e12 = element_edge(1, 1, ELEMENT_HEXL);
  const auto owners = edge_owners(e12);
  ASSERT_EQ(owners.size(), 2u);
  EXPECT_EQ(owners[0], (std::array<int, 2>{1, ELEMENT_HEXL}));
  EXPECT_EQ(owners[1], (std::array<int, 2>{1, ELEMENT_SHELL}));
  // The triangular shell: sides 1-2, 2-3 and 3-1, edge 4 left 0.
  EXPECT_NE(pool_i[ip_shell_edge + 4 + 2], 0);
  EXPECT_EQ(pool_i[ip_shell_edge + 4 + 3], 0);
}

TEST_F(FaceTables, QuadraticHexahedronGivenByCornersGetsNineteenNodes) {
  hex_block(1, 1, 1, ELEMENT_HEXQ);
  build_topology();
  EXPECT_EQ(model_counts.node_count, 27);
  std::vector<int> list(27);
  for (int i = 0; i < 27; ++i) list[i] = pool_i[ip_hexq_node + i];
  // Edges first (nodes 9-20), then faces (21-26), then the interior node.
  EXPECT_EQ(std::set<int>(list.begin() + 8, list.begin() + 20),
            (std::set<int>{9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
  EXPECT_EQ(std::set<int>(list.begin() + 20, list.begin() + 26), (std::set<int>{21, 22, 23, 24, 25, 26}));
  EXPECT_EQ(list[26], 27);
  // Every face carries its eight mid-side nodes and centre in face order.
  for (int f = 1; f <= 6; ++f) {
    const int p = pool_i[ip_face_4 + f - 1];
    EXPECT_EQ(pool_i[ip_face_4 + f] - p, 5);
    const int k = std::find(pool_i + ip_hexq_face, pool_i + ip_hexq_face + 6, f) - (pool_i + ip_hexq_face) + 1;
    EXPECT_EQ(pool_i[ip_face_5 + p + 3], list[20 + k - 1]) << f;
  }
}

TEST_F(FaceTables, NeighboursReuseGivenNodesInTheirOwnDirection) {
  // Two tetq on face 1 2 3; the first gives its mid-side nodes 6, 7, 8.
  allocate_node_tables(11);
  allocate_type(ELEMENT_TETQ, 2);
  set_nodes_of(1, ELEMENT_TETQ, {1, 2, 3, 4, 6, 7, 8, 9, 10, 11});
  set_nodes_of(2, ELEMENT_TETQ, {2, 1, 3, 5});
  // Node count before: 11, nodes of tet 2's three other edges are new.
  build_topology();
  EXPECT_EQ(model_counts.node_count, 14);
  const int* n2 = pool_i + ip_tetq_node + 10;
  EXPECT_EQ(n2[4], 6);  // edge 2-1
  EXPECT_EQ(n2[5], 8);  // edge 1-3
  EXPECT_EQ(n2[6], 7);  // edge 3-2
}

TEST_F(FaceTables, CubicEdgeNodesFollowEachElementsDirection) {
  allocate_node_tables(12);
  allocate_type(ELEMENT_HEXC, 2);
  // Hex 2 shares the face 2 3 7 6 (its face 3) and runs the edge 2-3 the
  // other way (its local edge 1 goes 3 -> 2).
  set_nodes_of(1, ELEMENT_HEXC, {1, 2, 3, 4, 5, 6, 7, 8});
  set_nodes_of(2, ELEMENT_HEXC, {3, 2, 9, 10, 7, 6, 11, 12});
  build_topology();
  const int* a = pool_i + ip_hexc_node;
  const int* b = pool_i + ip_hexc_node + 64;
  // Edge 2-3: slots 11, 12 of hex 1 (2 -> 3) and 9, 10 of hex 2 (3 -> 2).
  EXPECT_EQ(a[10], b[9]);
  EXPECT_EQ(a[11], b[8]);
  EXPECT_NE(a[10], a[11]);
  // The shared face 2 3 7 6 is face 2 of the first and face 1-or-2 of the
  // second with the same four interior nodes.
  std::set<int> first(a + 36, a + 40);
  std::set<int> second;
  for (int k = 1; k <= 6; ++k)
    if (pool_i[ip_hexc_face + 6 + k - 1] == pool_i[ip_hexc_face + 1])
      second = std::set<int>(b + 28 + 4 * k, b + 32 + 4 * k);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.size(), 4u);
  // Each element's two inner nodes of an edge sit in its own direction: the
  // edge record holds the node nearer end 1 first.
  for (int x = 1; x <= model_counts.edge_count; ++x) {
    const std::vector<int> rec = edge_record(x);
    for (const auto& o : edge_owners(x)) {
      const int* list = pool_i + ip_hexc_node + 64 * (o[0] - 1);
      for (int k = 1; k <= 12; ++k) {
        if (element_edge(k, o[0], ELEMENT_HEXC) != x) continue;
        const bool same = list[topo::local_edge(ELEMENT_HEXC, k)[0] - 1] == rec[0];
        EXPECT_EQ(list[2 * k + 7 - 1], same ? rec[2] : rec[3]);
      }
    }
  }
}

struct ErrorCase {
  const char* name;
  int tets;
  std::vector<std::vector<int>> nodes;
  const char* message;
};

TEST_F(FaceTables, ConnectivityErrorsEndTheRun) {
  const ErrorCase cases[] = {
      {"three tetrahedra on one face",
       3,
       {{1, 2, 3, 4}, {1, 3, 2, 5}, {1, 2, 3, 6}},
       "Error: Connectivity error at face with corner nodes:"},
      {"identical tetrahedra",
       3,
       {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 3, 2, 5}},
       "Error: Two identical overlapping elements"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_MESH_EXIT(
        {
          allocate_node_tables(6);
          allocate_type(ELEMENT_TETL, c.tets);
          for (int e = 1; e <= c.tets; ++e) set_nodes_of(e, ELEMENT_TETL, c.nodes[e - 1]);
          build_topology();
        },
        c.message);
  }
  EXPECT_MESH_EXIT(
      {
        allocate_node_tables(6);
        allocate_type(ELEMENT_TETQ, 1);
        allocate_type(ELEMENT_TETC, 1);
        set_nodes_of(1, ELEMENT_TETQ, {1, 2, 3, 4});
        set_nodes_of(1, ELEMENT_TETC, {1, 3, 2, 5});
        build_topology();
      },
      "Error: Quadratic and cubic elements must not share a common face");
}

}  // namespace
