// Edge-face lists, neighbours of external faces across their sides, and the
// bucket grid of external faces.
#include <gtest/gtest.h>

#include <set>

#include "core/mesh/element_accessors.h"
#include "mesh_topology_support.h"

namespace {

// Tests how external faces are flagged, linked across their sides and sorted into a bucket grid.
// Each test builds a small mesh, calls build_topology and then sets ip_face_ext, through
// flag_faces or by hand, because the later builders work from those flags. Edge-face lists and
// buckets are built in two passes: the first returns the number of entries, the caller allocates
// the list, and the second fills it. Face numbers are 1-based, and 0 in a neighbour list means no
// neighbour.
class FaceAdjacency : public MeshTopologyTest {
 protected:
  // Flags of build_topology's faces; ip_face_ext from them.
  std::vector<std::int32_t> flag_faces() {
    const int f = model_counts.face_count;
    std::vector<std::int32_t> flags(f);
    flag_external_faces_and_neighbours(flags.data());
    for (int i = 1; i <= f; ++i) pool_i[ip_face_ext + i - 1] = flags[i - 1];
    return flags;
  }
  // Each face owns four consecutive integers, so face f starts at offset 4 * (f - 1); base selects
  // which neighbour table is read.
  std::vector<int> neighbours(std::int64_t base, int f) {
    return std::vector<int>(pool_i + base + 4 * (f - 1), pool_i + base + 4 * f);
  }
  std::int64_t buckets() {
    // The pointer table needs one entry per bucket plus a closing one. The tests expect no more
    // buckets than faces, and the minimum of 2 leaves room for the single bucket used when there
    // is nothing to sort.
    extend("ip_face_ext_ptr", std::max(model_counts.face_count + 1, 2), "i");
    extend("ip_face_ext_nbuk", 3, "i");
    extend("ip_face_ext_bound", 6, "r");
    const std::int64_t total = bucket_external_faces(1);
    extend("ip_face_ext_buk", total + 1, "i");
    // Both passes must return the same total, otherwise the list sized from the first would not
    // match what the second writes.
    EXPECT_EQ(bucket_external_faces(2), total);
    return total;
  }
};

TEST_F(FaceAdjacency, SingleHexahedron) {
  hex_block(1, 1, 1);
  build_topology();
  const auto flags = flag_faces();
  for (int f = 1; f <= 6; ++f) {
    EXPECT_EQ(flags[f - 1], 1);
    const std::vector<int> n = neighbours(ip_face_6, f);
    // Four distinct neighbours, none of them the face or its opposite.
    std::set<int> distinct(n.begin(), n.end());
    EXPECT_EQ(distinct.size(), 4u) << f;
    EXPECT_EQ(distinct.count(0), 0u);
    EXPECT_EQ(distinct.count(f), 0u);
  }
  // Face 1 (nodes 1 5 8 4) borders faces 3 (side 1-5), 6 (5-8), 4 (8-4), 5 (4-1).
  EXPECT_EQ(neighbours(ip_face_6, pool_i[ip_hexl_face]),
            (std::vector<int>{pool_i[ip_hexl_face + 2], pool_i[ip_hexl_face + 5], pool_i[ip_hexl_face + 3],
                              pool_i[ip_hexl_face + 4]}));
  extend("ip_edge_fptr", model_counts.edge_count + 1, "i");
  const std::int64_t total = build_edge_faces(1);
  // Six faces with four sides each give 24 entries, which is also 12 edges with two faces each.
  EXPECT_EQ(total, 24);
  extend("ip_edge_face", total, "i");
  build_edge_faces(2);
  for (int x = 1; x <= 12; ++x) EXPECT_EQ(pool_i[ip_edge_fptr + x] - pool_i[ip_edge_fptr + x - 1], 2);

  build_external_face_neighbours();
  for (int f = 1; f <= 6; ++f)
    EXPECT_EQ(std::set<int>(pool_i + ip_face_neigh + 4 * (f - 1), pool_i + ip_face_neigh + 4 * f).size(), 4u);

  // Six faces: at most six buckets, every face listed at least once.
  const std::int64_t entries = buckets();
  const int* nb = pool_i + ip_face_ext_nbuk;
  EXPECT_LE(nb[0] * nb[1] * nb[2], 6);
  // A face may be listed in several buckets, so the entry count can exceed the number of faces.
  EXPECT_GE(entries, 6);
  const int count = nb[0] * nb[1] * nb[2];
  EXPECT_EQ(pool_i[ip_face_ext_ptr], 1);
  EXPECT_EQ(pool_i[ip_face_ext_ptr + count], entries + 1);
  // Within a bucket the faces stand in decreasing face number.
  for (int b = 1; b <= count; ++b)
    for (int p = pool_i[ip_face_ext_ptr + b - 1] + 1; p < pool_i[ip_face_ext_ptr + b]; ++p)
      EXPECT_GT(pool_i[ip_face_ext_buk + p - 2], pool_i[ip_face_ext_buk + p - 1]);
}

TEST_F(FaceAdjacency, SharedFaceIsInternalAndNobodysNeighbour) {
  hex_block(2, 1, 1);
  build_topology();
  const auto flags = flag_faces();
  int shared = 0;
  for (int f = 1; f <= model_counts.face_count; ++f)
    if (face_owners(f).size() == 2) shared = f;
  // Stops the test here if no shared face was found, since shared - 1 would otherwise index before
  // the start of flags.
  ASSERT_NE(shared, 0);
  EXPECT_EQ(flags[shared - 1], 0);
  EXPECT_EQ(neighbours(ip_face_6, shared), (std::vector<int>{0, 0, 0, 0}));
  for (int f = 1; f <= model_counts.face_count; ++f)
    for (int n : neighbours(ip_face_6, f)) EXPECT_NE(n, shared);
}

TEST_F(FaceAdjacency, TriangleHasNoFourthNeighbour) {
  allocate_node_tables(4);
  set_node(2, 1, 0, 0);
  set_node(3, 0, 1, 0);
  set_node(4, 0, 0, 1);
  allocate_type(ELEMENT_TETL, 1);
  set_nodes_of(1, ELEMENT_TETL, {1, 2, 3, 4});
  build_topology();
  flag_faces();
  for (int f = 1; f <= 4; ++f) {
    const std::vector<int> n = neighbours(ip_face_6, f);
    EXPECT_EQ(n[3], 0);
    // The product is nonzero only if all three sides have a neighbour.
    EXPECT_NE(n[0] * n[1] * n[2], 0);
  }
}

TEST_F(FaceAdjacency, FlatModelAndModelWithoutExternalFaces) {
  // All nodes in the plane z = 0: the box is still enlarged along z.
  allocate_node_tables(4);
  set_node(2, 2, 0, 0);
  set_node(3, 2, 1, 0);
  set_node(4, 0, 1, 0);
  model_counts.shell_count = 1;
  extend("ip_shell_node", 4, "i");
  extend("ip_shell_face", 1, "i");
  extend("ip_shell_edge", 4, "i");
  for (int i = 0; i < 4; ++i) pool_i[ip_shell_node + i] = i + 1;
  build_topology();
  // The flag is written directly instead of through flag_faces, so this test controls which faces
  // the grid treats as external.
  pool_i[ip_face_ext] = 1;
  buckets();
  const double* box = pool_r + ip_face_ext_bound;
  // The box gets a thickness along z although all nodes have z = 0. The margin of 2e-6 equals 1e-6
  // times the longest side of the model, which is 2 along x.
  EXPECT_DOUBLE_EQ(box[2], -2e-6);
  EXPECT_DOUBLE_EQ(box[5], 2e-6);
  EXPECT_EQ(pool_i[ip_face_ext_nbuk] * pool_i[ip_face_ext_nbuk + 1] * pool_i[ip_face_ext_nbuk + 2], 1);

  // No face flagged 1 (the face is flagged -1): one bucket listing it.
  pool_i[ip_face_ext] = -1;
  // Clears the start and closing entries left by the buckets() call above before the grid is
  // counted again.
  for (int i = 0; i < 2; ++i) pool_i[ip_face_ext_ptr + i] = 0;
  EXPECT_EQ(bucket_external_faces(1), 1);
  // No new allocation is needed: the list from the earlier buckets() call already has room for the
  // single entry.
  bucket_external_faces(2);
  EXPECT_EQ(pool_i[ip_face_ext_buk], 1);
  EXPECT_EQ(pool_i[ip_face_ext_ptr + 1], 2);
}

}  // namespace
