// The mesh smoothing on small meshes: nodal, corner and face normals, nodal
// areas and sharp-edge angles of a cube; a flat pair of faces; the bending
// of a quadratic edge on a faceted cylinder.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/database/allocation.h"
#include "core/input/keyword_codes.h"
#include "core/input/parser.h"
#include "core/mesh_tools/node_face_lists.h"
#include "core/mesh_tools/smooth_mesh.h"
#include "core/mesh_tools/smoothing_kernels.h"
#include "core/stages/surface_rebuild.h"
#include "tests/mesh/mesh_topology_support.h"

namespace {

class SmoothMesh : public MeshTopologyTest {
 protected:
  void TearDown() override {
    keyword_record_counts[kCodeSmoothMesh] = 0;
    MeshTopologyTest::TearDown();
  }
  // One stored "*SMOOTH_MESH" command for all parts with the given angle.
  static void store_smooth_command(double alpha_degrees) {
    db_extend_long("ip_ikey", kCodeSmoothMesh, 8, "i");
    db_extend_long("ip_rkey", kCodeSmoothMesh, 2, "r");
    db_extend_long("ip_ckey", kCodeSmoothMesh, 160, "c");
    pool_i[ip_ikey[kCodeSmoothMesh]] = 100;
    pool_r[ip_rkey[kCodeSmoothMesh]] = alpha_degrees;
    keyword_record_counts[kCodeSmoothMesh] = 1;
    keyword_record_ints[kCodeSmoothMesh] = 8;
    keyword_record_reals[kCodeSmoothMesh] = 2;
  }
  // Everything the smoothing reads, for the built topology.
  static void prepare_surface() {
    const int n = model_counts.node_count, f = model_counts.face_count, e = model_counts.edge_count;
    extend("ip_node_ini_coord", 3 * n, "r");
    for (int k = 0; k < 3 * n; ++k) pool_r[ip_node_ini_coord + k] = pool_r[ip_node_coord + k];
    extend("ip_node_ext", n, "i");
    extend("ip_node_free", n, "i");
    extend("ip_node_norm", 3 * n, "r");
    extend("ip_node_area", n, "r");
    extend("ip_edge_sharp", e, "r");
    extend("ip_cnorm_ptr", n + 1, "i");
    std::vector<std::int32_t> flags(f);
    flag_external_faces_and_neighbours(flags.data());
    rebuild_external_surface();
    const std::int64_t corners = count_node_corner_faces();
    extend("ip_cnorm_val", 3 * corners, "r");
  }
};

TEST_F(SmoothMesh, UnitCubeSurfaceData) {
  hex_block(1, 1, 1);
  build_topology();
  prepare_surface();
  setup_smooth_mesh(model_counts.node_count, SmoothSelectors{});
  const double c = 1.0 / std::sqrt(3.0);
  for (int n = 1; n <= 8; ++n) {
    const double* x = pool_r + ip_node_coord + 3 * (n - 1);
    const double* v = pool_r + ip_node_norm + 3 * (n - 1);
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(v[d], x[d] > 0.5 ? c : -c, 1e-15) << n;
    EXPECT_DOUBLE_EQ(pool_r[ip_node_area + n - 1], 0.75);
    // Three corner normals per node, axis-aligned and outward.
    const int first = pool_i[ip_cnorm_ptr + n - 1];
    ASSERT_EQ(pool_i[ip_cnorm_ptr + n] - first, 3);
    double sum[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
      for (int d = 0; d < 3; ++d) sum[d] += pool_r[ip_cnorm_val + 3 * (first + k - 1) + d];
    for (int d = 0; d < 3; ++d) EXPECT_DOUBLE_EQ(sum[d], x[d] > 0.5 ? 1.0 : -1.0);
  }
  EXPECT_EQ(pool_i[ip_cnorm_ptr + 8], 25);
  // 90 degrees measured with 180 / 3.141592.
  for (int x = 1; x <= 12; ++x) EXPECT_DOUBLE_EQ(pool_r[ip_edge_sharp + x - 1], 90.00001872397223) << x;
  for (int k = 0; k < 24; ++k) EXPECT_EQ(pool_r[ip_node_ini_coord + k], pool_r[ip_node_coord + k]);
}

TEST_F(SmoothMesh, FlatFacePairHasNoSharpEdge) {
  hex_block(2, 1, 1);
  build_topology();
  prepare_surface();
  setup_smooth_mesh(model_counts.node_count, SmoothSelectors{});
  int flat = 0;
  for (int x = 1; x <= model_counts.edge_count; ++x) {
    const int* rec = pool_i + ip_edge_1 + 6 * (x - 1);
    const double* a = pool_r + ip_node_coord + 3 * (rec[0] - 1);
    const double* b = pool_r + ip_node_coord + 3 * (rec[1] - 1);
    // Edges in the middle plane x = 1 that run along the outer faces.
    if (a[0] == 1.0 && b[0] == 1.0) {
      EXPECT_NEAR(pool_r[ip_edge_sharp + x - 1], 0.0, 1e-6);
      ++flat;
    }
  }
  EXPECT_EQ(flat, 4);
}

// A ring of quadratic hexahedra given by their corners, radius 0.8 to 1 in
// 12 facets, one element long: every node is external, smoothing angle 40
// degrees for all of them.
class CylinderSmoothing : public SmoothMesh {
 protected:
  static constexpr int kSegments = 12;
  void build_ring() {
    const int nodes = 4 * kSegments;
    allocate_node_tables(nodes);
    auto id = [](int s, int r, int z) { return 1 + (s % kSegments) + kSegments * (r + 2 * z); };
    for (int s = 0; s < kSegments; ++s)
      for (int r = 0; r < 2; ++r)
        for (int z = 0; z < 2; ++z) {
          const double angle = 2.0 * std::numbers::pi * s / kSegments, radius = r == 0 ? 0.8 : 1.0;
          set_node(id(s, r, z), radius * std::cos(angle), radius * std::sin(angle), 0.5 * z);
        }
    allocate_type(ELEMENT_HEXQ, kSegments);
    for (int s = 0; s < kSegments; ++s)
      set_nodes_of(s + 1, ELEMENT_HEXQ,
                   {id(s, 0, 0), id(s, 1, 0), id(s + 1, 1, 0), id(s + 1, 0, 0), id(s, 0, 1), id(s, 1, 1),
                    id(s + 1, 1, 1), id(s + 1, 0, 1)});
  }
};

TEST_F(CylinderSmoothing, MidSideNodesBulgeOntoTheCurvedSurface) {
  build_ring();
  const int first_new = model_counts.node_count;
  build_topology();
  const int n = model_counts.node_count;
  extend("ip_node_coord", 3 * (n - first_new), "r");
  // Generated nodes at the chord midpoints.
  for (int x = 1; x <= model_counts.edge_count; ++x) {
    const int* rec = pool_i + ip_edge_1 + 6 * (x - 1);
    for (int d = 0; d < 3; ++d)
      pool_r[ip_node_coord + 3 * (rec[2] - 1) + d] =
          0.5 * (pool_r[ip_node_coord + 3 * (rec[0] - 1) + d] + pool_r[ip_node_coord + 3 * (rec[1] - 1) + d]);
  }
  prepare_surface();
  // All nodes selected with a 40 degree angle (a facet turns 30 degrees).
  SmoothSelectors selectors;
  selectors.mark_entity_nodes = [](std::int32_t* flags, int, int&, int) {
    for (int k = 0; k < model_counts.node_count; ++k) flags[k] = 1;
  };
  store_smooth_command(40.0);
  setup_smooth_mesh(first_new, selectors);

  const double half = std::numbers::pi / kSegments;
  int checked = 0;
  for (int x = 1; x <= model_counts.edge_count; ++x) {
    const int* rec = pool_i + ip_edge_1 + 6 * (x - 1);
    const double* a = pool_r + ip_node_coord + 3 * (rec[0] - 1);
    const double* b = pool_r + ip_node_coord + 3 * (rec[1] - 1);
    const double* m = pool_r + ip_node_coord + 3 * (rec[2] - 1);
    const double ra = std::hypot(a[0], a[1]), rb = std::hypot(b[0], b[1]);
    if (std::fabs(ra - rb) > 1e-9 || a[2] != b[2]) continue;  // circumferential edges only
    const double rm = std::hypot(m[0], m[1]);
    // The chord midpoint lies at r cos(15 deg); the node moves out by
    // 30 deg x L / 8, within 1e-3 of the circle.
    EXPECT_LT(std::fabs(rm - ra), 1e-3 * ra) << x;
    EXPECT_GT(std::fabs(rm - ra * std::cos(half)), 0.02) << x;
    ++checked;
  }
  EXPECT_EQ(checked, 4 * kSegments);
}

}  // namespace
