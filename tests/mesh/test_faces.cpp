// Face queries on small meshes: faces from corner nodes (any start, either
// direction, across split nodes), external-face owners, faces next to
// integration points, node and element face lists, owning parts, external
// nodes, centroids, bounding boxes and the thickness between opposite faces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/faces.h"
#include "topology_support.h"

namespace {

constexpr int kTetl = 1, kHexl = 2, kTetq = 3, kHexq = 4, kHexc = 6, kPric = 9;

const double kCube[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

// Two unit cubes stacked along z (nodes 1-12, sharing the face 5 6 7 8) and a
// tetrahedron beside them sharing the edge 10-11 (nodes 10, 11, 13, 14).
class Faces : public TopologyPools {
 protected:
  void SetUp() override {
    TopologyPools::SetUp();
    allocate_nodes(14);
    extend("ip_node_ini_coord", 3 * 14, "r");
    extend("ip_node_ext", 14, "i");
    allocate_type(kHexl, 2);
    allocate_type(kTetl, 1);
    for (int i = 0; i < 8; ++i) set_node(i + 1, kCube[i][0], kCube[i][1], kCube[i][2]);
    for (int i = 4; i < 8; ++i) set_node(i + 5, kCube[i][0], kCube[i][1], kCube[i][2] + 1.0);
    set_node(13, 2, 1, 2);
    set_node(14, 2, 0, 2);
    set_nodes_of(1, kHexl, {1, 2, 3, 4, 5, 6, 7, 8});
    set_nodes_of(2, kHexl, {5, 6, 7, 8, 9, 10, 11, 12});
    set_nodes_of(1, kTetl, {10, 11, 13, 14});
    for (int n = 1; n <= 14; ++n)
      for (int j = 0; j < 3; ++j) pool_r[ip_node_ini_coord + 3 * (n - 1) + j] = pool_r[ip_node_coord + 3 * (n - 1) + j];
    build_connectivity();
    faces = find_faces();
    install_faces(faces);
  }

  std::vector<FaceData> faces;
};

std::array<int, 4> rotated(const std::array<int, 4>& c, int start, bool reverse) {
  const int n = c[3] != 0 ? 4 : 3;
  std::array<int, 4> out{};
  for (int i = 0; i < n; ++i) {
    const int step = reverse ? -i : i;
    out[i] = c[((start + step) % n + n) % n];
  }
  return out;
}

#define EXPECT_RUN_ENDS(statement, pattern) \
  EXPECT_EXIT(                              \
      {                                     \
        dup2(2, 1);                         \
        statement;                          \
      },                                    \
      ::testing::ExitedWithCode(1), pattern)

}  // namespace

TEST_F(Faces, EveryFaceIsFoundFromItsCornersInAnyCyclicOrder) {
  ASSERT_EQ(model_counts.face_count, 15);  // 6 + 5 hexahedron faces, 4 triangles
  for (int f = 1; f <= model_counts.face_count; ++f) {
    const std::array<int, 4>& c = faces[f - 1].corners;
    const int n = c[3] != 0 ? 4 : 3;
    for (int start = 0; start < n; ++start)
      for (bool reverse : {false, true}) {
        const std::array<int, 4> q = rotated(c, start, reverse);
        EXPECT_EQ(find_face_by_nodes(q.data()), f) << "face " << f << " start " << start << " reverse " << reverse;
        EXPECT_EQ(find_face_by_nodes_conn(pool_i + ip_node_ccon1, pool_i + ip_node_ccon2, pool_i + ip_face_1,
                                          q.data()),
                  f);
      }
  }
  // The shared face, and corner sets that are no face.
  EXPECT_EQ(face_index(faces, {5, 6, 7, 8}), find_face_by_nodes(std::array<int, 4>{8, 7, 6, 5}.data()));
  for (const std::array<int, 4>& q : {std::array<int, 4>{1, 3, 2, 4}, std::array<int, 4>{1, 2, 3, 5},
                                      std::array<int, 4>{10, 11, 12, 0}, std::array<int, 4>{0, 1, 2, 3}})
    EXPECT_EQ(find_face_by_nodes(q.data()), 0);
}

TEST_F(Faces, CompareFaceCornersGivesPositionAndOrientation) {
  struct Case {
    std::array<int, 4> a, b;
    int position, orientation;
  } cases[] = {
      {{1, 2, 3, 4}, {3, 4, 1, 2}, 3, 1},  {{1, 2, 3, 4}, {3, 2, 1, 4}, 3, -1}, {{1, 2, 3, 4}, {1, 3, 2, 4}, 0, 0},
      {{1, 2, 3, 0}, {2, 3, 1, 0}, 2, 1},  {{1, 2, 3, 0}, {2, 1, 3, 0}, 2, -1}, {{1, 2, 3, 4}, {5, 2, 3, 4}, 0, 0},
      {{1, 2, 3, 4}, {4, 1, 2, 0}, 4, 0},  // three-node compare from position 4 does not hold
  };
  for (const Case& c : cases) {
    int p = -1, o = -1;
    compare_face_corners(c.a.data(), c.b.data(), p, o);
    if (c.orientation == 0) {
      EXPECT_EQ(o, 0);
      EXPECT_EQ(p, 0);
    } else {
      EXPECT_EQ(p, c.position);
      EXPECT_EQ(o, c.orientation);
    }
  }
}

TEST_F(Faces, SplitCopiesOfAQueryNodeStandInForIt) {
  // Node 5 split: the upper cube now uses the copy 15 (group 1 = {5, 15}),
  // so the two cubes keep separate faces 5 6 7 8 and 15 6 7 8.
  extend("ip_node_coord", 3, "r");
  set_node(15, 0, 0, 1);
  model_counts.node_count = 15;
  set_nodes_of(2, kHexl, {15, 6, 7, 8, 9, 10, 11, 12});
  build_connectivity();
  extend("ip_split_n2g", 2 * 15, "i");
  extend("ip_split_ptr", 2, "i");
  extend("ip_split_list", 24, "i");
  extend("ip_split_n2m", 15, "i");
  pool_i[ip_split_n2g + 2 * 4 + 1] = 1;   // node 5
  pool_i[ip_split_n2g + 2 * 14 + 1] = 1;  // node 15
  pool_i[ip_split_ptr] = 1;
  pool_i[ip_split_ptr + 1] = 3;
  pool_i[ip_split_list] = 5;
  pool_i[ip_split_list + 12] = 15;
  pool_i[ip_split_n2m + 14] = 5;
  faces = find_faces();
  install_faces(faces);
  model_counts.split_group_count = 1;
  const int lower = face_index(faces, {5, 6, 7, 8});
  const int upper = face_index(faces, {15, 6, 7, 8});
  ASSERT_NE(lower, upper);

  // The first query node is split: its copies' elements are searched, and the
  // corner 5 of the lower cube's face reads as the query node 15.
  EXPECT_EQ(find_face_by_nodes(std::array<int, 4>{15, 8, 7, 6}.data()), lower);
  // The first query node is not split: corner 5 of the lower face (met first
  // around node 6) again reads as the query's 15, wherever 15 stands.
  EXPECT_EQ(find_face_by_nodes(std::array<int, 4>{6, 7, 8, 15}.data()), lower);
  EXPECT_EQ(find_face_by_nodes(std::array<int, 4>{7, 6, 15, 8}.data()), lower);
  // Without split nodes the copy is a different node.
  model_counts.split_group_count = 0;
  EXPECT_EQ(find_face_by_nodes(std::array<int, 4>{6, 7, 8, 15}.data()), upper);
  model_counts.split_group_count = 1;

  int list[4];
  EXPECT_EQ(split_group_nodes(15, list, 4), 2);
  EXPECT_EQ(list[0], 5);
  EXPECT_EQ(list[1], 15);
  EXPECT_EQ(split_group_nodes(6, list, 4), 1);
  EXPECT_EQ(list[0], 6);
  EXPECT_EQ(split_group_of_node(15), 1);
  EXPECT_EQ(split_group_of_node(6), 0);
  EXPECT_EQ(split_master_node(15), 5);
  EXPECT_EQ(split_master_node(6), 6);
}

TEST_F(Faces, ExternalFaceOwner) {
  int e = -1, type = -1;
  EXPECT_EQ(external_face_owner(std::array<int, 4>{9, 10, 11, 12}.data(), e, type), 1);
  EXPECT_EQ(e, 2);
  EXPECT_EQ(type, kHexl);
  EXPECT_EQ(external_face_owner(std::array<int, 4>{13, 11, 10, 0}.data(), e, type), 1);
  EXPECT_EQ(e, 1);
  EXPECT_EQ(type, kTetl);
  // No face with these corners: "not found", nothing of the pairs examined.
  EXPECT_EQ(external_face_owner(std::array<int, 4>{1, 3, 2, 4}.data(), e, type), 0);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(type, 0);
  EXPECT_RUN_ENDS(external_face_owner(std::array<int, 4>{5, 6, 7, 8}.data(), e, type),
                  "Error: Not an external face");
}

TEST_F(Faces, IntegrationPointFacesOfHexahedra) {
  for (int f = 1; f <= model_counts.face_count; ++f) pool_r[ip_face_area + f - 1] = 4.0 * f;
  const int shared = face_index(faces, {5, 6, 7, 8});
  // hexl: point 1 (-0.57735 everywhere) is next to faces 1, 3, 5 of its element,
  // point 7 to faces 2, 4, 6; the shared top face of element 1 is not external.
  struct Case {
    int e, k;
    std::array<int, 3> local;
  } cases[] = {{1, 1, {1, 3, 5}}, {1, 7, {2, 4, 6}}, {2, 1, {1, 3, 5}}, {2, 7, {2, 4, 6}}};
  for (const Case& c : cases) {
    int out[3];
    double share[3];
    ip_external_faces(c.e, kHexl, c.k, out, share);
    for (int d = 0; d < 3; ++d) {
      const int f = element_face(c.local[d], c.e, kHexl);
      if (f == shared) {
        EXPECT_EQ(out[d], 0);
        EXPECT_EQ(share[d], 0.0);
      } else {
        EXPECT_EQ(out[d], f);
        EXPECT_DOUBLE_EQ(share[d], f * 1.0);  // a quarter of 4 f
      }
    }
  }
  int out[3] = {7, 7, 7};
  double share[3];
  ip_external_faces(1, kTetl, 1, out, share);  // tetrahedra get none
  EXPECT_EQ(out[0] + out[1] + out[2], 0);
}

class HigherOrderFaces : public TopologyPools {};

TEST_F(HigherOrderFaces, IntegrationPointFacesOfHexahedra) {
  // hexq (threshold 0.1, share 1/9) and hexc (threshold 0.8, share 1/16) on
  // one element each, all faces external with area 9 and 16.
  allocate_nodes(16);
  allocate_type(kHexq, 1);
  allocate_type(kHexc, 1);
  std::vector<int> q(27), c(64);
  for (int i = 0; i < 8; ++i) {
    q[i] = i + 1;
    c[i] = i + 9;
  }
  set_nodes_of(1, kHexq, q);
  set_nodes_of(1, kHexc, c);
  build_connectivity();
  std::vector<FaceData> f = find_faces();
  install_faces(f);
  for (int k = 1; k <= model_counts.face_count; ++k) pool_r[ip_face_area + k - 1] = k <= 6 ? 9.0 : 16.0;
  int out[3];
  double share[3];
  ip_external_faces(1, kHexq, 1, out, share);  // (-0.7746, -0.7746, -0.7746)
  EXPECT_EQ(out[0], element_face(1, 1, kHexq));
  EXPECT_EQ(out[1], element_face(3, 1, kHexq));
  EXPECT_EQ(out[2], element_face(5, 1, kHexq));
  EXPECT_DOUBLE_EQ(share[0], 1.0);
  ip_external_faces(1, kHexq, 27, out, share);  // the centre point
  EXPECT_EQ(out[0] + out[1] + out[2], 0);
  ip_external_faces(1, kHexq, 9, out, share);  // (0, -0.7746, -0.7746)
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], element_face(3, 1, kHexq));
  ip_external_faces(1, kHexc, 1, out, share);  // (-0.8611, ...)
  EXPECT_EQ(out[2], element_face(5, 1, kHexc));
  EXPECT_DOUBLE_EQ(share[2], 1.0);
  ip_external_faces(1, kHexc, 57, out, share);  // (-0.34, ...): no face
  EXPECT_EQ(out[0] + out[1] + out[2], 0);
}

TEST_F(HigherOrderFaces, IntegrationPointFacesOfCubicPrisms) {
  // Two side faces meeting at the corner a point lies nearest to (only the
  // points with an area coordinate of 0.79743 count as near a corner; all
  // others take faces 2 and 3) and the end face of the point's half; share
  // 1/16 of the face area.
  allocate_nodes(6);
  allocate_type(kPric, 1);
  std::vector<int> nodes(40, 0);
  for (int i = 0; i < 6; ++i) nodes[i] = i + 1;
  set_nodes_of(1, kPric, nodes);
  build_connectivity();
  install_faces(find_faces());
  for (int k = 1; k <= 5; ++k) pool_r[ip_face_area + k - 1] = 16.0 * k;
  struct Case {
    int point;
    std::array<int, 3> local;
  } cases[] = {{1, {1, 3, 4}},    // r1 = 0.79743, zeta < 0
               {2, {1, 2, 4}},    // r2 = 0.79743
               {5, {2, 3, 4}},    // r3 = 0.79743
               {7, {2, 3, 4}},    // r1 = r2 = 0.47014: no corner
               {26, {2, 3, 5}}};  // centroid, zeta > 0
  for (const Case& c : cases) {
    int out[3];
    double share[3];
    ip_external_faces(1, kPric, c.point, out, share);
    for (int d = 0; d < 3; ++d) {
      EXPECT_EQ(out[d], element_face(c.local[d], 1, kPric)) << "point " << c.point;
      EXPECT_DOUBLE_EQ(share[d], out[d] * 1.0);
    }
  }
}

TEST_F(HigherOrderFaces, NodeFacesCountCornersOnlyElementFacesSearchAllNodes) {
  // A quadratic tetrahedron: corners 1-4, mid-edge nodes 5-10.
  allocate_nodes(10);
  allocate_type(kTetq, 1);
  set_nodes_of(1, kTetq, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  build_connectivity();
  std::vector<FaceData> f = find_faces();
  // Mid-edge node of each corner pair (the element's node order).
  auto mid = [](int a, int b) {
    const int edges[6][2] = {{1, 2}, {2, 3}, {3, 1}, {2, 4}, {3, 4}, {1, 4}};
    for (int k = 0; k < 6; ++k)
      if ((edges[k][0] == a && edges[k][1] == b) || (edges[k][0] == b && edges[k][1] == a)) return 5 + k;
    return 0;
  };
  for (FaceData& s : f) {
    const auto& c = s.corners;
    s.further = {mid(c[0], c[1]), mid(c[1], c[2]), mid(c[2], c[0])};
  }
  install_faces(f);
  extend("ip_element_u2i", 3 * 40, "i");
  model_counts.max_element_id = 40;
  pool_i[ip_element_u2i + 3 * 39] = 1;
  pool_i[ip_element_u2i + 3 * 39 + 2] = kTetq;

  int list[8];
  EXPECT_EQ(node_faces(1, list, 8), 3);  // a corner lies on three faces
  EXPECT_EQ(node_faces(5, list, 8), 0);  // a mid-edge node is no corner
  EXPECT_EQ(node_faces(1, list, 2), 2);  // cut at the capacity
  const int n = element_faces_with_node(5, 40, list, 8);  // edge 1-2: faces (1 3 2) and (1 2 4)
  ASSERT_EQ(n, 2);
  std::sort(list, list + 2);
  std::array<int, 2> expected = {face_index(f, {1, 3, 2, 0}), face_index(f, {1, 2, 4, 0})};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(list[0], expected[0]);
  EXPECT_EQ(list[1], expected[1]);
  EXPECT_EQ(element_faces_with_node(5, 39, list, 8), 0);  // unknown element ID

  // A six-node triangle: corners in 1-3, further nodes in 4-6, zeros after.
  int nodes[16];
  const int face = face_index(f, {1, 3, 2, 0});
  face_nodes(face, nodes);
  EXPECT_EQ(nodes[0], 1);
  EXPECT_EQ(nodes[1], 3);
  EXPECT_EQ(nodes[2], 2);
  EXPECT_EQ(nodes[3], mid(1, 3));
  EXPECT_EQ(nodes[4], mid(3, 2));
  EXPECT_EQ(nodes[5], mid(2, 1));
  for (int i = 6; i < 16; ++i) EXPECT_EQ(nodes[i], 0);
  EXPECT_EQ(face_type(face), 3);
}

TEST_F(Faces, OwnerPartAndPartsAroundANode) {
  set_int(ip_hexl_pid, 1, 7);
  set_int(ip_hexl_pid, 2, 9);
  set_int(ip_tetl_pid, 1, 4);
  const int shared = face_index(faces, {5, 6, 7, 8});
  EXPECT_EQ(face_owner_part(shared), 9);  // the last pair
  pool_i[ip_face_ext + shared - 1] = -1;
  EXPECT_EQ(face_owner_part(shared), 7);  // flagged -1: the first
  EXPECT_EQ(face_owner_part(face_index(faces, {1, 2, 3, 4})), 7);

  // Faces of node 10: the top face of cube 2 and two tetrahedron faces.
  extend("ip_node_face_ptr", 15, "i");
  extend("ip_node_face_list", 3, "i");
  for (int n = 1; n <= 15; ++n) pool_i[ip_node_face_ptr + n - 1] = n <= 10 ? 1 : 4;
  pool_i[ip_node_face_list] = face_index(faces, {9, 10, 11, 12});
  pool_i[ip_node_face_list + 1] = face_index(faces, {10, 11, 13, 0});
  pool_i[ip_node_face_list + 2] = shared;
  int parts[4];
  ASSERT_EQ(node_face_part_list(10, parts, 4), 3);
  EXPECT_EQ(parts[0], 9);
  EXPECT_EQ(parts[1], 4);
  EXPECT_EQ(parts[2], 7);
  EXPECT_EQ(node_face_part_list(9, parts, 4), 0);
}

TEST_F(Faces, ExternalNodesAcrossSplitCopies) {
  extend("ip_split_n2g", 2 * 14, "i");
  extend("ip_split_ptr", 2, "i");
  extend("ip_split_list", 36, "i");
  // Group 1 = nodes 3 (sub-group 1), 4 (sub-group 2), 12 (sub-group 1).
  const int members[3][2] = {{3, 1}, {4, 2}, {12, 1}};
  for (int r = 0; r < 3; ++r) {
    pool_i[ip_split_list + 12 * r] = members[r][0];
    pool_i[ip_split_list + 12 * r + 1] = members[r][1];
    pool_i[ip_split_n2g + 2 * (members[r][0] - 1) + 1] = 1;
  }
  pool_i[ip_split_ptr] = 1;
  pool_i[ip_split_ptr + 1] = 4;
  pool_i[ip_node_ext + 11] = 1;  // node 12
  pool_i[ip_node_ext + 0] = 1;   // node 1
  EXPECT_EQ(node_is_external(1), 1);
  EXPECT_EQ(node_is_external(3), 0);  // split nodes not active yet: its own flag
  model_counts.split_group_count = 1;
  EXPECT_EQ(node_is_external(3), 1);  // same sub-group as node 12
  EXPECT_EQ(node_is_external(4), 0);
  EXPECT_EQ(node_is_external(12), 1);
  EXPECT_EQ(node_is_external(2), 0);
}

TEST_F(Faces, CentroidsBoxesAndThickness) {
  double c[3];
  element_initial_centroid(2, kHexl, c);
  EXPECT_DOUBLE_EQ(c[0], 0.5);
  EXPECT_DOUBLE_EQ(c[2], 1.5);
  set_node(10, 5, 5, 5);  // current coordinates do not matter
  element_initial_centroid(1, kTetl, c);
  EXPECT_DOUBLE_EQ(c[0], 1.5);
  EXPECT_DOUBLE_EQ(c[1], 0.5);
  EXPECT_DOUBLE_EQ(c[2], 2.0);
  element_initial_centroid(1, 0, c);
  EXPECT_EQ(c[0] + c[1] + c[2], 0.0);
  face_initial_centroid(face_index(faces, {10, 11, 13, 0}), c);
  EXPECT_DOUBLE_EQ(c[0], 4.0 / 3.0);
  EXPECT_DOUBLE_EQ(c[1], 2.0 / 3.0);
  face_initial_centroid(face_index(faces, {1, 2, 3, 4}), c);
  EXPECT_DOUBLE_EQ(c[0], 0.5);
  EXPECT_DOUBLE_EQ(c[2], 0.0);

  double box[6];
  element_bounding_box(1, 0, box);
  EXPECT_EQ(box[0], 1e20);
  EXPECT_EQ(box[5], -1e20);
  element_bounding_box(2, kHexl, box);
  const double expected[6] = {0, 0, 1, 5, 5, 5};  // node 10 moved to (5, 5, 5)
  for (int j = 0; j < 6; ++j) EXPECT_DOUBLE_EQ(box[j], expected[j]) << j;

  // Thickness: element 1's pairs (1, 2) and (3, 4) are external on both sides
  // (pair (5, 6) is not: its top face is shared). Faces 1/2 at x = 0 and
  // x = 1, faces 3/4 at y = -0.5 and y = 0.75.
  auto set_face = [&](int local, double nx, double ny, double px, double py) {
    const int f = element_face(local, 1, kHexl);
    pool_r[ip_face_norm + 3 * (f - 1)] = nx;
    pool_r[ip_face_norm + 3 * (f - 1) + 1] = ny;
    pool_r[ip_face_center + 3 * (f - 1)] = px;
    pool_r[ip_face_center + 3 * (f - 1) + 1] = py;
  };
  set_face(1, -1, 0, 0, 0.5);
  set_face(2, 1, 0, 1, 0.5);
  set_face(3, 0, -1, 0.5, -0.5);
  set_face(4, 0, 1, 0.5, 0.75);
  EXPECT_DOUBLE_EQ(element_external_thickness(1, kHexl), 1.0);
  pool_i[ip_face_ext + element_face(1, 1, kHexl) - 1] = 0;
  EXPECT_DOUBLE_EQ(element_external_thickness(1, kHexl), 1.25);
  pool_i[ip_face_ext + element_face(3, 1, kHexl) - 1] = 0;
  EXPECT_EQ(element_external_thickness(1, kHexl), 0.0);
  EXPECT_EQ(element_external_thickness(1, kTetl), 0.0);
}
