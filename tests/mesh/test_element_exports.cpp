// Exported element routines and element helpers on small meshes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mesh/element_exports.h"
#include "core/mesh/integration_points.h"
#include "mesh_fixture.h"

namespace {

// Checks the exported element routines on a small hand-built model whose neighbours, coordinates,
// volumes and normals can be worked out on paper. The fixture fills the integer and real pools
// with node positions, element node lists and a node-to-element table before each of its tests,
// and the routines find their data through those pools and model_counts. Element, node and point
// numbers start at 1, so direct pool writes subtract 1. Tests that need more, such as split groups
// or point volumes, write it before the calls that read it.
constexpr int kTetl = 1, kHexl = 2, kPril = 7, kPriq = 8, kShell = 100;

// Three hexahedra in a row along x (nodes 1-16, element 3 shares no node:
// nodes 17-24), one tetrahedron (nodes 25-28), one shell on nodes 1, 2, 3 with
// a zero fourth entry, and the corner connectivity of all of them.
class ElementExports : public MeshPools {
 protected:
  // build_connectivity has to come last because it reads the node lists back through
  // element_nodes_. The quadratic prism is allocated here but gets no nodes and no entry in the
  // connectivity.
  void SetUp() override {
    MeshPools::SetUp();
    allocate_nodes(28);
    allocate_type(kHexl, 3);
    allocate_type(kTetl, 1);
    allocate_type(kPriq, 1);
    extend("ip_shell_node", 4, "i");
    extend("ip_shell_i2u", 1, "i");
    extend("ip_shell_volume", 1, "r");
    // One start position per node plus a closing one, so node n owns the pairs from entry n up to
    // entry n + 1. The model needs 24 + 4 + 3 = 31 pairs, within the 64 allocated for ccon2.
    extend("ip_node_ccon1", 29, "i");
    extend("ip_node_ccon2", 2 * 64, "i");
    extend("ip_split_n2g", 2 * 28, "i");
    model_counts.shell_count = 1;

    // Hexahedra 1 and 2 share the face of nodes 2, 3, 6, 7 at x = 1.
    auto hex_at = [&](int first, double x0, double y0) {
      const double c[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
      for (int i = 0; i < 8; ++i) set_node(first + i, x0 + c[i][0], y0 + c[i][1], c[i][2]);
    };
    hex_at(1, 0, 0);
    hex_at(17, 10, 0);
    for (int n = 9; n <= 12; ++n) {  // element 2's far face at x = 2
      const double y = (n == 9 || n == 12) ? 0.0 : 1.0, z = n >= 11 ? 1.0 : 0.0;
      set_node(n, 2, y, z);
    }
    set_nodes_of(1, kHexl, {1, 2, 3, 4, 5, 6, 7, 8});
    // Nodes 9 to 12 run around the far face as (2,0,0), (2,1,0), (2,1,1), (2,0,1), so 12 stands
    // before 11 here to keep the top corners above the bottom ones.
    set_nodes_of(2, kHexl, {2, 9, 10, 3, 6, 12, 11, 7});
    set_nodes_of(3, kHexl, {17, 18, 19, 20, 21, 22, 23, 24});
    set_node(25, 0, 0, 0);
    set_node(26, 4, 0, 0);
    set_node(27, 0, 4, 0);
    set_node(28, 0, 0, 4);
    set_nodes_of(1, kTetl, {25, 26, 27, 28});
    set_int(ip_shell_node, 1, 1);
    set_int(ip_shell_node, 2, 2);
    set_int(ip_shell_node, 3, 3);
    set_int(ip_shell_node, 4, 0);
    build_connectivity();
  }

  // ccon1/ccon2 from the corner nodes of the hexahedra, the tetrahedron and the shell.
  void build_connectivity() {
    std::vector<std::vector<std::pair<int, int>>> around(29);
    auto add = [&](int type, int e, int corners) {
      int nodes[64];
      element_nodes_(&e, &type, nodes);
      // Only corners are entered, and the shell's zero fourth entry is skipped because it names no
      // node.
      for (int c = 0; c < corners; ++c)
        if (nodes[c] != 0) around[nodes[c]].push_back({e, type});
    };
    // The order of these calls fixes the order of the pairs at a node: hexahedra, tetrahedron,
    // shell. The neighbour tests compare whole lists, so reordering the calls would change their
    // expected results.
    for (int e = 1; e <= 3; ++e) add(kHexl, e, 8);
    add(kTetl, 1, 4);
    add(kShell, 1, 4);
    // s is the 1-based position of the next pair. Node 1 has two pairs (hexahedron 1, shell), so
    // node 2 starts at 3; it has three, so node 3 starts at 6.
    int s = 1;
    for (int n = 1; n <= 28; ++n) {
      set_int(ip_node_ccon1, n, s);
      for (auto [e, type] : around[n]) {
        set_int(ip_node_ccon2, 2 * s - 1, e);
        set_int(ip_node_ccon2, 2 * s, type);
        ++s;
      }
    }
    // Closes the range of node 28; with 31 pairs stored the value is 32.
    set_int(ip_node_ccon1, 29, s);
  }
};

std::vector<std::pair<int, int>> neighbours(int e, int type) {
  // Each neighbour takes two integers, element number then type code, hence twice the maximum
  // count.
  int list[2 * kElementNeighborMax], count = -1;
  element_neighbor_list_(&e, &type, list, &count);
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < count; ++i) out.push_back({list[2 * i], list[2 * i + 1]});
  return out;
}

using Pairs = std::vector<std::pair<int, int>>;

}  // namespace

TEST_F(ElementExports, NodeListsAndUserIds) {
  int nodes[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int e = 2, type = kHexl;
  element_nodes_(&e, &type, nodes);
  EXPECT_EQ(nodes[1], 9);
  EXPECT_EQ(nodes[7], 7);
  e = 1, type = kShell;
  for (int& n : nodes) n = -1;
  element_nodes_(&e, &type, nodes);
  EXPECT_EQ(nodes[2], 3);
  EXPECT_EQ(nodes[3], 0);
  // A shell fills exactly four entries, so the -1 put there beforehand survives. Type 0 then
  // writes nothing, and nodes[0] still holds the 1 from the shell call.
  EXPECT_EQ(nodes[4], -1);
  type = 0;
  element_nodes_(&e, &type, nodes);
  EXPECT_EQ(nodes[4], -1);
  EXPECT_EQ(nodes[0], 1);

  pool_i[element_arrays::i2u.base(kHexl) + 2] = 303;
  e = 3, type = kHexl;
  EXPECT_EQ(element_i2u_(&e, &type), 303);
  // A rebar bar's user ID is integer 12 of its record.
  extend("ip_rebar_itruss", 17 * 100, "i");
  // Records are 100 integers long, so bar 17 starts at offset 1600 and its integer 12 is at offset
  // 1611.
  pool_i[ip_rebar_itruss + 16 * 100 + 11] = 1017;
  e = 17, type = 200;
  EXPECT_EQ(element_i2u_(&e, &type), 1017);
  type = 300;
  EXPECT_EQ(element_i2u_(&e, &type), 0);
}

TEST_F(ElementExports, NeighboursShareACornerAndAreListedOnce) {
  // Hexahedron 1 shares four corners with hexahedron 2 and three with the
  // shell; first-encounter order follows its corners (node 1: the shell).
  EXPECT_EQ(neighbours(1, kHexl), (Pairs{{1, kShell}, {2, kHexl}}));
  EXPECT_EQ(neighbours(2, kHexl), (Pairs{{1, kHexl}, {1, kShell}}));
  EXPECT_EQ(neighbours(3, kHexl), Pairs{});
  EXPECT_EQ(neighbours(1, kTetl), Pairs{});
  // Corner 1 gives hexahedron 1 and corner 2 adds hexahedron 2; the zero fourth entry adds
  // nothing.
  EXPECT_EQ(neighbours(1, kShell), (Pairs{{1, kHexl}, {2, kHexl}}));
  EXPECT_EQ(neighbours(1, 200), Pairs{});
}

TEST_F(ElementExports, QuadraticPrismSearchesItsSixCorners) {
  // A quadratic prism whose corners are nodes 17-22 of hexahedron 3 and
  // whose other nodes are unshared: hexahedron 3 is its neighbour.
  std::vector<int> nodes = {17, 18, 19, 20, 21, 22};
  // Slots 7 to 18 cycle through nodes 25 to 28, which the connectivity assigns to the tetrahedron.
  // A search going beyond the six corners would therefore add {1, kTetl} to the list.
  for (int i = 0; i < 12; ++i) nodes.push_back(25 + i % 4);
  set_nodes_of(1, kPriq, nodes);
  EXPECT_EQ(neighbours(1, kPriq), (Pairs{{3, kHexl}}));
}

TEST_F(ElementExports, SplitNodeGroupsReplaceTheConnectivityOfTheirNodes) {
  // Node 2 belongs to split group 1 whose records name hexahedron 3 and the tetrahedron.
  extend("ip_split_ptr", 2, "i");
  extend("ip_split_list", 24, "i");
  set_int(ip_split_n2g, 2 * 2, 1);
  // Group 1 owns records 1 and 2, from its own pointer up to the next. A record is 12 integers:
  // the node is its entry 1, the element and type its entries 4 and 5, so the second record begins
  // at 13.
  set_int(ip_split_ptr, 1, 1);
  set_int(ip_split_ptr, 2, 3);
  set_int(ip_split_list, 1, 2);
  set_int(ip_split_list, 4, 3);
  set_int(ip_split_list, 5, kHexl);
  set_int(ip_split_list, 13, 26);
  set_int(ip_split_list, 16, 1);
  set_int(ip_split_list, 17, kTetl);
  // While no group exists the table is not consulted.
  EXPECT_EQ(neighbours(1, kHexl), (Pairs{{1, kShell}, {2, kHexl}}));
  model_counts.split_group_count = 1;
  // Node 2 now yields the group's two elements instead of its ccon2 pairs. Hexahedron 2 is
  // therefore first met at node 3 and moves to the end of the list.
  EXPECT_EQ(neighbours(1, kHexl), (Pairs{{1, kShell}, {3, kHexl}, {1, kTetl}, {2, kHexl}}));

  int count = -1, list[4] = {0, 0, 0, 0};
  split_node_group(2, count, list, 4);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(list[0], 2);
  EXPECT_EQ(list[1], 26);
  split_node_group(2, count, list, 1);
  EXPECT_EQ(count, 1);
  split_node_group(5, count, list, 4);
  EXPECT_EQ(count, 0);
}

TEST_F(ElementExports, NeighbourListNeverWritesPastTheCapacity) {
  int list[6] = {-1, -1, -1, -1, -1, -1}, count = -1;
  // The capacity counts pairs, not integers: one neighbour fills list[0] and list[1], and the
  // returned count is cut to 1 although two neighbours exist.
  const int e = 1, type = kHexl, capacity = 1;
  element_neighbor_list_n_(&e, &type, list, &count, &capacity);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[1], kShell);
  EXPECT_EQ(list[2], -1);
  const int none = 0;
  element_neighbor_list_n_(&e, &type, list, &count, &none);
  EXPECT_EQ(count, 0);
}

TEST_F(ElementExports, IntegrationPointCoordinates) {
  double xyz[3];
  int e = 1, type = kTetl, k = 1;
  ip_coord_(&e, &type, &k, xyz);
  EXPECT_DOUBLE_EQ(xyz[0], 1.0);
  EXPECT_DOUBLE_EQ(xyz[1], 1.0);
  EXPECT_DOUBLE_EQ(xyz[2], 1.0);

  // Hexahedron 2 spans x in [1, 2]: point 7 at natural (+a, +a, +a).
  e = 2, type = kHexl, k = 7;
  ip_coord_(&e, &type, &k, xyz);
  // The abscissa is the rounded 0.57735, not 1/sqrt(3). The two differ by about 2.7e-7, far above
  // the tolerance, so a more exact constant in the routine would fail here.
  EXPECT_NEAR(xyz[0], 1.5 + 0.5 * 0.57735, 1e-15);
  EXPECT_NEAR(xyz[1], 0.5 + 0.5 * 0.57735, 1e-15);
  k = 1;
  ip_coord_(&e, &type, &k, xyz);
  EXPECT_NEAR(xyz[2], 0.5 - 0.5 * 0.57735, 1e-15);

  e = 1, type = kShell;
  // A nonzero start value shows that the routine itself writes the zero for a shell.
  xyz[0] = 9;
  ip_coord_(&e, &type, &k, xyz);
  EXPECT_EQ(xyz[0], 0.0);

  const double centre[4] = {0, 0, 0, 0};
  element_point_coord_2(1, kHexl, centre, xyz);
  EXPECT_DOUBLE_EQ(xyz[0], 0.5);
}

TEST_F(ElementExports, VolumesSumThePointVolumes) {
  for (int k = 1; k <= 8; ++k) {
    // Element 2's eight points follow the eight of element 1. The volumes are 0.125 times 1 to 8,
    // so they add up to 0.125 * 36 = 4.5.
    pool_r[element_arrays::volume.base(kHexl) + 8 + k - 1] = 0.125 * k;
    pool_r[element_arrays::inivol.base(kHexl) + 8 + k - 1] = 0.125;
  }
  set_real(ip_shell_volume, 1, 0.3);
  int e = 2, type = kHexl, k = 3;
  EXPECT_DOUBLE_EQ(element_volume_(&e, &type), 0.125 * 36);
  EXPECT_DOUBLE_EQ(element_inivol_(&e, &type), 1.0);
  EXPECT_DOUBLE_EQ(ip_volume_(&e, &type, &k), 0.375);
  EXPECT_DOUBLE_EQ(ip_initial_volume_(&e, &type, &k), 0.125);
  e = 1, type = kShell;
  EXPECT_EQ(element_volume_(&e, &type), 0.3);
  EXPECT_EQ(element_inivol_(&e, &type), 0.3);
  EXPECT_EQ(ip_volume_(&e, &type, &k), 0.0);
  type = 200;
  EXPECT_EQ(element_volume_(&e, &type), 0.0);

  // Hexahedra 1 and 2 and the tetrahedron form part 4, giving a count of 3. Only hexahedron 2 has
  // point volumes, so the part volume is again 4.5.
  pool_i[element_arrays::pid.base(kHexl) + 0] = 4;
  pool_i[element_arrays::pid.base(kHexl) + 1] = 4;
  pool_i[element_arrays::pid.base(kTetl)] = 4;
  EXPECT_EQ(part_solid_element_count(4), 3);
  EXPECT_DOUBLE_EQ(part_volume(4), 0.125 * 36);
  EXPECT_EQ(part_solid_element_count(5), 0);
}

TEST_F(ElementExports, CentroidVelocityAndFaceNormals) {
  double c[3];
  element_centroid(1, kShell, c);  // fourth entry 0: mean of three nodes
  EXPECT_DOUBLE_EQ(c[0], 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(c[1], 1.0 / 3.0);
  element_centroid(2, kHexl, c);
  EXPECT_DOUBLE_EQ(c[0], 1.5);
  element_centroid(1, 200, c);
  EXPECT_EQ(c[0], 0.0);
  // Only one of the four nodes moves, so the mean is 8 / 4 = 2.
  pool_r[ip_node_velo + 3 * 24] = 8.0;  // node 25, vx
  element_mean_velocity(1, kTetl, c);
  EXPECT_EQ(c[0], 2.0);

  struct Case {
    int e, type, face;
    double n[3];
  };
  // Solid face normals point out of the element: faces 5 and 6 of the hexahedron are its bottom
  // and top. The shell's normal follows its node order 1, 2, 3, which runs counterclockwise seen
  // from +z.
  const Case cases[] = {
      {1, kHexl, 6, {0, 0, 1}},   {1, kHexl, 5, {0, 0, -1}}, {1, kHexl, 2, {1, 0, 0}},
      {1, kHexl, 1, {-1, 0, 0}},  {1, kTetl, 1, {0, 0, -1}}, {1, kShell, 1, {0, 0, 1}},
  };
  for (const Case& t : cases) {
    double n[3];
    element_face_normal(t.e, t.type, t.face, n);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(n[i], t.n[i], 1e-15) << "type " << t.type << " face " << t.face;
  }
}

TEST_F(ElementExports, PrismTriangleFaceNormal) {
  allocate_type(kPril, 1);
  set_nodes_of(1, kPril, {1, 2, 6, 5, 4, 8});  // corners: bottom C1, C2, top C2, C1, then C3 bottom/top
  double n[3];
  // Slots 1, 2 and 5 hold nodes 1, 2 and 4. The check takes the absolute value, so it fixes the
  // plane but not the direction.
  element_face_normal(1, kPril, 4, n);  // face (1 2 5): the triangle at z = 0
  EXPECT_NEAR(std::abs(n[2]), 1.0, 1e-15);
}

TEST_F(ElementExports, UnsharedCornersAndListHelpers) {
  // The shell covers nodes 1, 2 and 3 and hexahedron 2 covers 2, 3, 6 and 7, which leaves three.
  EXPECT_EQ(count_unshared_corners(1, kHexl), 3);  // nodes 4, 5 and 8
  EXPECT_EQ(count_unshared_corners(3, kHexl), 8);
  EXPECT_EQ(count_unshared_corners(1, kShell), 0);

  const int list[5] = {4, 7, 9, 7, 1};
  // Positions are 1-based and the first match wins, so 0 can mean not found.
  EXPECT_EQ(find_int_in_list(7, list, 5), 2);
  EXPECT_EQ(find_int_in_list(3, list, 5), 0);
  EXPECT_EQ(find_int_in_list(4, list, 0), 0);
  int sum = -1;
  sum_int_list(list, 5, sum);
  EXPECT_EQ(sum, 28);
  // A negative length counts as an empty list, and the sum is still overwritten with 0.
  sum_int_list(list, -2, sum);
  EXPECT_EQ(sum, 0);
}

TEST(EntityTypeName, NamesArePaddedToTwentyCharacters) {
  // The routine fills 20 characters; the extra byte stays zero, and the comparisons take a fixed
  // length of 20 rather than relying on a terminator.
  char name[21] = {};
  entity_type_name(100, name);
  EXPECT_EQ(std::string(name, 20), "ALL" + std::string(17, ' '));
  entity_type_name(5, name);
  EXPECT_EQ(std::string(name, 20), "Element set         ");
  entity_type_name(2, name);
  EXPECT_EQ(std::string(name, 20), std::string(20, ' '));
  entity_type_name(10, name);
  EXPECT_EQ(std::string(name, 20), std::string(20, ' '));
}
