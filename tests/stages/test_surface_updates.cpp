// The external-surface rebuild, the per-step face geometry, element sizes
// and node normals, and the small element-store services (solid groups,
// size factors, identity tensors).
#include <gtest/gtest.h>

#include <cmath>

#include "core/integration/integration_state.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_groups.h"
#include "core/stages/geometry_update.h"
#include "core/stages/surface_rebuild.h"
#include "tests/mesh/mesh_topology_support.h"

namespace {

class SurfaceUpdates : public MeshTopologyTest {
 protected:
  void SetUp() override {
    MeshTopologyTest::SetUp();
    reset_geometry_run_state();
  }
  // The arrays of the surface and geometry updates for the built topology.
  static void allocate_surface_arrays() {
    const int n = model_counts.node_count, f = model_counts.face_count;
    extend("ip_node_ext", n, "i");
    extend("ip_node_free", n, "i");
    extend("ip_node_norm", 3 * n, "r");
    extend("ip_node_area", n, "r");
    extend("ip_face_static", f, "i");
    extend("ip_face_area", f, "r");
    extend("ip_face_size", f, "r");
    extend("ip_face_norm", 3 * f, "r");
    extend("ip_face_center", 3 * f, "r");
  }
  static double face_real(std::int64_t base, int f, int k = 0, int block = 1) {
    return pool_r[base + block * (f - 1) + k];
  }
};

TEST_F(SurfaceUpdates, ErodedOwnersTurnTheSharedFaceOutward) {
  hex_block(2, 1, 1);
  build_topology();
  allocate_surface_arrays();
  int shared = 0;
  for (int f = 1; f <= model_counts.face_count; ++f)
    if (face_owners(f).size() == 2) shared = f;
  rebuild_external_surface();
  EXPECT_EQ(pool_i[ip_face_ext + shared - 1], 0);
  int external = 0;
  for (int f = 1; f <= model_counts.face_count; ++f) external += pool_i[ip_face_ext + f - 1];
  EXPECT_EQ(external, 10);
  for (int n = 0; n < 12; ++n) EXPECT_EQ(pool_i[ip_node_free + n], 0);

  // Second owner eroded: orientation -1; first eroded instead: 1.
  const auto owners = face_owners(shared);
  set_element_fail_flag(owners[1][0], owners[1][1], 1);
  rebuild_external_surface();
  EXPECT_EQ(pool_i[ip_face_ext + shared - 1], -1);
  EXPECT_EQ(element_external_flag(owners[0][0], owners[0][1]), 1);
  set_element_fail_flag(owners[1][0], owners[1][1], 0);
  set_element_fail_flag(owners[0][0], owners[0][1], 1);
  rebuild_external_surface();
  EXPECT_EQ(pool_i[ip_face_ext + shared - 1], 1);
  // Both eroded: not external; the nodes of no intact element are free.
  set_element_fail_flag(owners[1][0], owners[1][1], 1);
  rebuild_external_surface();
  EXPECT_EQ(pool_i[ip_face_ext + shared - 1], 0);
  for (int n = 0; n < 12; ++n) EXPECT_EQ(pool_i[ip_node_free + n], 1);
  // The external-node flag is only ever raised.
  for (int n = 0; n < 12; ++n) EXPECT_EQ(pool_i[ip_node_ext + n], 1);
}

TEST_F(SurfaceUpdates, FaceGeometryAndNodeNormalsOfAUnitCube) {
  hex_block(1, 1, 1);
  build_topology();
  allocate_surface_arrays();
  rebuild_external_surface();
  compute_face_geometry();
  // Face 5 (1 4 3 2) is the bottom: outward normal -z, centre (0.5, 0.5, 0).
  const int bottom = pool_i[ip_hexl_face + 4];
  EXPECT_DOUBLE_EQ(face_real(ip_face_area, bottom), 1.0);
  EXPECT_DOUBLE_EQ(face_real(ip_face_size, bottom), std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(face_real(ip_face_norm, bottom, 2, 3), -1.0);
  EXPECT_DOUBLE_EQ(face_real(ip_face_center, bottom, 0, 3), 0.5);
  EXPECT_DOUBLE_EQ(face_real(ip_face_center, bottom, 2, 3), 0.0);
  compute_node_normals();
  const double c = 1.0 / std::sqrt(3.0);
  // Node 1 at the origin: normal (-1, -1, -1) / sqrt 3, area 3 x 1/4.
  for (int d = 0; d < 3; ++d) EXPECT_NEAR(pool_r[ip_node_norm + d], -c, 1e-12);
  EXPECT_NEAR(pool_r[ip_node_area], 0.75, 1e-6);
  // Node 8 at (1, 1, 1).
  for (int d = 0; d < 3; ++d) EXPECT_NEAR(pool_r[ip_node_norm + 21 + d], c, 1e-12);
}

// A face lying on a symmetry plane of the boundary conditions is an inner
// face of the whole body: it never becomes external while the plane is
// defined, and the normal of its nodes comes from the other faces.
TEST_F(SurfaceUpdates, FacesOnADefinedSymmetryPlaneStayInside) {
  hex_block(1, 1, 1);
  build_topology();
  allocate_surface_arrays();
  const int bottom = pool_i[ip_hexl_face + 4];  // on z = 0
  extend("ip_symm_plane_face", model_counts.face_count, "i");
  extend("ip_symm_plane_node", model_counts.node_count, "i");
  pool_i[ip_symm_plane_face + bottom - 1] = 1;
  for (const bool defined : {false, true}) {
    SCOPED_TRACE(defined ? "plane z defined" : "no plane");
    integration_state.plane_defined[2] = defined ? 1 : 0;
    rebuild_external_surface();
    EXPECT_EQ(pool_i[ip_face_ext + bottom - 1], defined ? 0 : 1);
    int external = 0;
    for (int f = 1; f <= model_counts.face_count; ++f) external += pool_i[ip_face_ext + f - 1] != 0 ? 1 : 0;
    EXPECT_EQ(external, defined ? 5 : 6);
    compute_face_geometry();
    compute_node_normals();
    // Node 1 at the origin: (-1, -1, -1) / sqrt 3 with the bottom face,
    // (-1, -1, 0) / sqrt 2 without it.
    const double c = defined ? 1.0 / std::sqrt(2.0) : 1.0 / std::sqrt(3.0);
    EXPECT_NEAR(pool_r[ip_node_norm + 0], -c, 1e-12);
    EXPECT_NEAR(pool_r[ip_node_norm + 2], defined ? 0.0 : -c, 1e-12);
  }
  integration_state.plane_defined[2] = 0;
}

TEST_F(SurfaceUpdates, ElementSizeOfACube) {
  hex_block(1, 1, 1);
  build_topology();
  allocate_surface_arrays();
  rebuild_external_surface();
  compute_face_geometry();
  for (int k = 0; k < 8; ++k) pool_r[ip_hexl_volume + k] = 0.125;
  extend("ip_hexl_size_sf", 4, "r");
  compute_element_sizes();
  EXPECT_DOUBLE_EQ(pool_r[ip_hexl_esize], 0.98);
  // A size factor of 0.5 on every face halves the scale: the size doubles.
  pool_r[ip_hexl_size_sf + 3] = 0.5;
  compute_element_sizes();
  EXPECT_DOUBLE_EQ(pool_r[ip_hexl_esize], 0.49);
}

TEST_F(SurfaceUpdates, SolidGroupsAndSizeFactors) {
  hex_block(3, 1, 1);
  extend("ip_hexl_size_sf", 12, "r");
  // Parts 1, 1, 2 along x.
  for (int e = 1; e <= 3; ++e) pool_i[ip_hexl_pid + e - 1] = e < 3 ? 1 : 2;
  build_connectivity();
  const std::int64_t length = build_solid_groups(1);
  EXPECT_EQ(length, 30);
  extend("ip_solid_group", length, "i");
  build_solid_groups(2);
  EXPECT_EQ(solid_group_counts.groups[ELEMENT_HEXL - 1], 2);
  for (int c = 0; c < 10; ++c) EXPECT_EQ(pool_i[ip_solid_group + c], 1);
  EXPECT_EQ(pool_i[ip_solid_group + 10 + 1], 3);  // group 2 starts at element 3
  EXPECT_EQ(pool_i[ip_solid_group + 20 + 1], 4);  // one past the last
  EXPECT_EQ(pool_i[ip_solid_group + 10 + 0], 0);  // types without groups

  // End elements have 4 free corners, the middle one none, too few for 0.75;
  // but the bar is one element thick: the mean of 1 / (elements at a corner)
  // is 0.75 at the ends and 0.5 in the middle, which lowers all factors to
  // 0.82 (the step of such a bar was above its stability limit).
  set_initial_size_factors();
  for (int e = 1; e <= 3; ++e) EXPECT_EQ(element_size_sf(e, ELEMENT_HEXL), 1.0);
  lower_thin_hexahedron_size_factors();
  for (int e = 1; e <= 3; ++e) EXPECT_DOUBLE_EQ(element_size_sf(e, ELEMENT_HEXL), 0.82);
  lower_element_size_sf(1, ELEMENT_HEXL, 0.75);
  lower_element_size_sf(1, ELEMENT_HEXL, 0.9);
  EXPECT_EQ(element_size_sf(1, ELEMENT_HEXL), 0.75);
}

TEST_F(SurfaceUpdates, IsolatedHexahedronStartsWithTheSmallerSizeFactor) {
  hex_block(1, 1, 1);
  extend("ip_hexl_size_sf", 4, "r");
  build_connectivity();
  set_initial_size_factors();
  EXPECT_EQ(element_size_sf(1, ELEMENT_HEXL), 0.75);
  defer_identity_tensors();
  complete_identity_tensors();
  const double* r = pool_r + ip_hexl_rmat + 9 * 7;  // point 8
  EXPECT_EQ((std::vector<double>(r, r + 9)), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  const double* u = pool_r + ip_hexl_umat + 6 * 7;
  EXPECT_EQ((std::vector<double>(u, u + 6)), (std::vector<double>{1, 1, 1, 0, 0, 0}));
}

}  // namespace
