// Generated nodes of quadratic and cubic elements, node place codes, the
// node-face lists and the face-to-node value weights.
#include <gtest/gtest.h>

#include <cmath>

#include "core/mesh_tools/higher_order_nodes.h"
#include "core/mesh_tools/node_face_lists.h"
#include "tests/mesh/mesh_topology_support.h"

namespace {

// Each test builds a small mesh in the shared pools, runs one step of the node tools and checks
// the pools against values worked out by hand. build_topology raises the node count for quadratic
// and cubic elements, so build_and_grow extends the node arrays before generate_higher_order_nodes
// fills them. The count from before is passed on to tell given nodes from generated ones. Node,
// element and slot numbers start at 1, hence the - 1 in the pool offsets.
class HigherOrderNodes : public MeshTopologyTest {
 protected:
  // build_topology, then the node arrays grown for the generated nodes.
  int build_and_grow() {
    // Read before build_topology raises the count, so it is also the number of the last given
    // node: 4 for the single tetrahedron, whose generated nodes are then 5 to 10.
    const int first_new = model_counts.node_count;
    build_topology();
    const int added = model_counts.node_count - first_new;
    extend("ip_node_coord", 3 * added, "r");
    extend("ip_node_velo", 3 * added, "r");
    extend("ip_node_ini_coord", 3 * model_counts.node_count, "r");
    for (const char* name : {"ip_node_i2u", "ip_node_u2i", "ip_node_u2k", "ip_node_bc"}) extend(name, added, "i");
    extend("ip_node_type", model_counts.node_count, "i");
    extend("ip_node_type2", model_counts.node_count, "i");
    return first_new;
  }
  static const double* x(int node) { return pool_r + ip_node_coord + 3 * (node - 1); }
  static int local(int type, int e, int slot) {
    return pool_i[element_arrays::node.base(type) + (e - 1) * kTypeNodes[type - 1] + slot - 1];
  }
};

TEST(ConstraintCodes, CombineTheDirectionsFixedAtEveryNode) {
  // The result keeps only directions that all codes share: 4 and 6 have just x in common, giving
  // 1, while 1 and 2 share nothing. Code 7 leaves the others unchanged, and 9 gives 0 even beside
  // 7.
  const struct {
    std::vector<int> codes;
    int result;
  } cases[] = {{{4, 6}, 1}, {{1, 2}, 0}, {{7, 7, 7, 7}, 7}, {{5, 7}, 5}, {{3, 6}, 3}, {{7, 9}, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(combine_constraint_codes(c.codes.data(), static_cast<int>(c.codes.size())), c.result);
}

TEST_F(HigherOrderNodes, QuadraticTetrahedronFromItsCorners) {
  allocate_node_tables(4);
  set_node(2, 2, 0, 0);
  set_node(3, 0, 2, 0);
  set_node(4, 0, 0, 2);
  allocate_type(ELEMENT_TETQ, 1);
  set_nodes_of(1, ELEMENT_TETQ, {1, 2, 3, 4});
  const int first_new = build_and_grow();
  generate_higher_order_nodes(first_new);
  EXPECT_EQ(model_counts.node_count, 10);
  EXPECT_EQ(model_counts.max_node_id, 10);
  // Generated nodes take their own number as ID, continuing after the four given ones.
  for (int n = 5; n <= 10; ++n) {
    EXPECT_EQ(pool_i[ip_node_i2u + n - 1], n);
    EXPECT_EQ(pool_i[ip_node_u2k + n - 1], -1);
  }
  // Local node 8 on edge 2-4, node 10 on edge 1-4.
  const double* n8 = x(local(ELEMENT_TETQ, 1, 8));
  // Midpoint of (2, 0, 0) and (0, 0, 2). Halving these values is exact in binary, so no tolerance
  // is needed.
  EXPECT_EQ((std::vector<double>(n8, n8 + 3)), (std::vector<double>{1, 0, 1}));
  const double* n10 = x(local(ELEMENT_TETQ, 1, 10));
  EXPECT_EQ((std::vector<double>(n10, n10 + 3)), (std::vector<double>{0, 0, 1}));
  for (int k = 0; k < 30; ++k) EXPECT_EQ(pool_r[ip_node_ini_coord + k], pool_r[ip_node_coord + k]);
}

TEST_F(HigherOrderNodes, QuadraticHexahedronCodesAndPlaces) {
  hex_block(1, 1, 1, ELEMENT_HEXQ);
  // The corners of face 1 5 8 4 fixed in x.
  for (int slot : {1, 5, 8, 4}) set_int(ip_node_bc, local(ELEMENT_HEXQ, 1, slot), 1);
  const int first_new = build_and_grow();
  generate_higher_order_nodes(first_new);
  setup_node_types();
  auto code = [](int node) { return pool_i[ip_node_bc + node - 1]; };
  EXPECT_EQ(code(local(ELEMENT_HEXQ, 1, 21)), 1);
  // The edges of the fixed face have both ends fixed in x; every slot in the next loop has at
  // least one free corner and stays 0.
  for (int slot : {12, 16, 17, 20}) EXPECT_EQ(code(local(ELEMENT_HEXQ, 1, slot)), 1) << slot;
  for (int slot : {9, 10, 11, 13, 14, 15, 18, 19, 22, 23, 24, 25, 26, 27})
    EXPECT_EQ(code(local(ELEMENT_HEXQ, 1, slot)), 0) << slot;
  const double* centre = x(local(ELEMENT_HEXQ, 1, 27));
  EXPECT_EQ((std::vector<double>(centre, centre + 3)), (std::vector<double>{0.5, 0.5, 0.5}));
  auto types = [](int node) { return std::pair{pool_i[ip_node_type + node - 1], pool_i[ip_node_type2 + node - 1]}; };
  // The first code rises from corner to edge, face and interior node.
  EXPECT_EQ(types(1), (std::pair{1, 4}));
  EXPECT_EQ(types(local(ELEMENT_HEXQ, 1, 9)), (std::pair{2, 5}));
  EXPECT_EQ(types(local(ELEMENT_HEXQ, 1, 21)), (std::pair{3, 6}));
  EXPECT_EQ(types(local(ELEMENT_HEXQ, 1, 27)), (std::pair{4, 13}));
}

TEST_F(HigherOrderNodes, AlignmentRestoresTheTrilinearInteriorOfACube) {
  hex_block(1, 1, 1, ELEMENT_HEXC);
  const int first_new = build_and_grow();
  generate_higher_order_nodes(first_new);
  // Copied before the interior nodes are moved, as the reference for the alignment.
  std::vector<double> expected(pool_r + ip_node_coord, pool_r + ip_node_coord + 3 * model_counts.node_count);
  // Node 57 has weight 8/27 on corner 1: one third of the way to corner 7.
  const double* n57 = x(local(ELEMENT_HEXC, 1, 57));
  for (int d = 0; d < 3; ++d) EXPECT_NEAR(n57[d], 1.0 / 3.0, 1e-15);
  for (int slot = 57; slot <= 64; ++slot) {
    double* p = pool_r + ip_node_coord + 3 * (local(ELEMENT_HEXC, 1, slot) - 1);
    p[0] += 0.05;
    p[1] -= 0.03;
    p[2] += 0.02;
  }
  align_generated_nodes(first_new);
  // Runs over all nodes, so corners, edges and faces must stay put too. The shift changed only
  // ip_node_coord, yet the initial coordinates must match exactly afterwards.
  for (int k = 0; k < 3 * model_counts.node_count; ++k) {
    EXPECT_NEAR(pool_r[ip_node_coord + k], expected[k], 1e-12) << k;
    EXPECT_EQ(pool_r[ip_node_ini_coord + k], pool_r[ip_node_coord + k]) << k;
  }
}

TEST_F(HigherOrderNodes, NodeFaceListsOfAHexahedron) {
  hex_block(1, 1, 1);
  build_topology();
  extend("ip_cnorm_ptr", 9, "i");
  EXPECT_EQ(count_node_corner_faces(), 24);
  // Running end of each node's entries: 6 faces with 4 corners make 24, three per node.
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(pool_i[ip_cnorm_ptr + n - 1], 3 * n) << n;
  EXPECT_EQ(pool_i[ip_cnorm_ptr + 8], 24);
  extend("ip_node_face_ptr", 9, "i");
  // Pass 1 returns the total that sizes the list; pass 2 fills it.
  const std::int64_t total = setup_node_face_lists(1);
  EXPECT_EQ(total, 24);
  extend("ip_node_face_list", total, "i");
  setup_node_face_lists(2);
  for (int n = 1; n <= 8; ++n) {
    // Positions count from 1, so the node's three entries lie at offsets a - 1 to a + 1.
    const int a = pool_i[ip_node_face_ptr + n - 1], b = pool_i[ip_node_face_ptr + n];
    ASSERT_EQ(b - a, 3);
    // Descending face numbers.
    EXPECT_GT(pool_i[ip_node_face_list + a - 1], pool_i[ip_node_face_list + a]);
    EXPECT_GT(pool_i[ip_node_face_list + a], pool_i[ip_node_face_list + a + 1]);
  }
}

TEST_F(HigherOrderNodes, NineNodeFaceSpreadsItsValueByFixedWeights) {
  hex_block(1, 1, 1, ELEMENT_HEXQ);
  build_topology();
  std::vector<double> nodal(model_counts.node_count, 0.0);
  face_value_to_nodes(1, 144.0, nodal.data());
  int nodes[16];
  face_nodes(1, nodes);
  // The shares add up to the face value: 4 * 25 + 4 * 10 + 4 = 144.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(nodal[nodes[i] - 1], 25.0, 1e-12);
  for (int i = 4; i < 8; ++i) EXPECT_NEAR(nodal[nodes[i] - 1], 10.0, 1e-12);
  EXPECT_NEAR(nodal[nodes[8] - 1], 4.0, 1e-12);
}

}  // namespace
