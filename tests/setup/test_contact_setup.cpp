// The "*CONTACT" set-up on small models run through the set-up driver: the
// contact records, the part-pair table, the contact faces and points, and the
// per-step switching of the faces on and off.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "core/contact/contact_definitions.h"
#include "core/contact/contact_faces_step.h"
#include "core/contact/contact_state.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/model_counts.h"
#include "core/setup/setup_driver.h"
#include "tests/setup/setup_test_support.h"

namespace {

using setup_test::cube_nodes;
using setup_test::elastic_material;
using setup_test::part;
using setup_test::rigid_material;

using ContactSetup = setup_test::SetupTest;

// Two unit cubes, part 1 at the origin and part 2 at x = 1.5, with the given
// "*CONTACT" commands.
std::string two_cubes(const std::string& contacts, int material2 = 1, const std::string& extra = "") {
  return "*UNIT_SYSTEM\n1\n*NODE\n" + cube_nodes(1) + cube_nodes(11, 1.5) +
         "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n2, 2, 11, 12, 13, 14, 15, 16, 17, 18\n" + part(1, 1) +
         part(2, material2) + elastic_material(1) + rigid_material(2) + contacts + extra;
}

// A "*CONTACT" command: ID, level, the two parts, penalty stiffness, then
// line 3 and line 4 as given.
std::string contact(int id, int p1, int p2, const std::string& penalty = "0.0", const std::string& line3 = "0",
                    const std::string& line4 = "0") {
  return "*CONTACT\n" + std::to_string(id) + ", 2\n6, " + std::to_string(p1) + ", 6, " + std::to_string(p2) +
         ", 0.1, " + penalty + "\n" + line3 + "\n" + line4 + "\n";
}

std::int32_t idat(int k, int word) { return pool_i[ip_csup_idat + 100 * std::int64_t{k - 1} + word - 1]; }
double rdat(int k, int word) { return pool_r[ip_csup_rdat + 100 * std::int64_t{k - 1} + word - 1]; }
std::int32_t p2p(int a, int b) { return pool_i[ip_csup_p2p_cid + std::int64_t{b - 1} * model_counts.part_count + a - 1]; }
std::int32_t active(int j) { return pool_i[ip_csup_active + j - 1]; }
float lumped_mass(int j) { return pool_s[ip_csup_dens + j - 1]; }
int face_of(int j) { return pool_i[ip_csup_face + j - 1]; }

TEST_F(ContactSetup, RecordsAndPartPairTable) {
  parse(two_cubes(contact(7, 1, 2, "-5.0", "0, 0.0", "0, 0, 0, 0.0, 1") + contact(8, 2, 1) + contact(9, 1, 1)));
  setup_model();
  ASSERT_EQ(model_counts.contact_count, 3);
  EXPECT_EQ(idat(1, 1), 7);
  EXPECT_EQ(idat(1, 13), 20);
  EXPECT_EQ(idat(1, 16), 1);
  EXPECT_EQ(rdat(1, 1), 5.0);  // the absolute value of -5
  EXPECT_EQ(rdat(1, 2), 0.1);
  EXPECT_EQ(rdat(1, 5), 20.0);
  EXPECT_EQ(rdat(1, 6), std::cos(70.0 * 0.017453));
  EXPECT_EQ(rdat(1, 26), 0.1);
  EXPECT_EQ(rdat(1, 29), 1e20);
  EXPECT_EQ(rdat(2, 1), 0.0);
  // Entries hold the definition's index. One-way definition 1 (parts 1 -> 2),
  // then the two-way definition 2 (2 -> 1) overwrites both entries; 3 puts
  // part 1 in contact with itself (+3, then -3). The rigid part 2 gets no
  // self entry.
  EXPECT_EQ(p2p(1, 2), -2);
  EXPECT_EQ(p2p(2, 1), 2);
  EXPECT_EQ(p2p(1, 1), -3);
  EXPECT_EQ(p2p(2, 2), 0);
  // Automatic stiffness for the parts of definitions 8 and 9: the bulk
  // modulus over the element size, in single precision.
  const float bulk = static_cast<float>(2.1e11 / (3.0 * (1.0 - 2.0 * 0.3)));
  EXPECT_EQ(pool_s[ip_csup_pstiff], bulk);
  EXPECT_EQ(pool_s[ip_csup_pstiff + 1], bulk);
  EXPECT_EQ(contact_run_state.candidate_slots, 30);
  EXPECT_EQ(contact_run_state.geometry_check_counter, 100);
}

TEST_F(ContactSetup, FacesNodesAndPointsOfTwoCubes) {
  parse(two_cubes(contact(1, 1, 2, "1.0e6")));
  setup_model();
  const ContactRunState& st = contact_run_state;
  // Six faces of two triangles per cube; the 16 corners are contact nodes.
  ASSERT_EQ(st.face_count, 24);
  EXPECT_EQ(st.face_total, 24);
  EXPECT_EQ(st.node_count, 16);
  // Level 2: 3 x 3 points per face, 6 in the first triangle (the diagonal
  // included) and 3 in the second.
  ASSERT_EQ(st.point_count, 12 * 9);
  const std::int32_t* ptr = pool_i + ip_csup_ptr_pene;
  EXPECT_EQ(ptr[0], 1);
  EXPECT_EQ(ptr[1], 7);
  EXPECT_EQ(ptr[2], 10);
  EXPECT_EQ(ptr[24], 109);
  // The weights of each boundary face sum to 1 and every area is half a face.
  for (int j = 1; j <= 24; j += 2) {
    EXPECT_EQ(face_of(j), face_of(j + 1));
    double sum = 0.0;
    for (int m = ptr[j - 1]; m < ptr[j + 1]; ++m) sum += pool_r[ip_csup_qw + m - 1];
    EXPECT_NEAR(sum, 1.0, 3e-5);  // five-decimal Gauss weights
    EXPECT_FLOAT_EQ(pool_s[ip_csup_area + j - 1], 0.5f);
  }
  // Neither part is in contact with itself: both are handed over to the GPU
  // path as parts of their own.
  EXPECT_EQ(pool_i[ip_csup_gpu_part], 1);
  EXPECT_EQ(pool_i[ip_csup_gpu_part + 23], 2);
  // The first point of a face lies at its corner 1 and next to two mesh
  // edges that end in that corner; the centre point next to none.
  const std::int32_t* links = pool_i + ip_csup_p2e;
  const int corner = pool_i[ip_face_1 + 6 * (face_of(1) - 1)];
  ASSERT_GT(links[0], 0);
  ASSERT_GT(links[1], 0);
  for (int k = 0; k < 2; ++k) {
    const std::int32_t* edge = pool_i + ip_edge_1 + 6 * (links[k] - 1);
    EXPECT_TRUE(edge[0] == corner || edge[1] == corner) << k;
  }
  EXPECT_EQ(pool_r[ip_csup_xi], static_cast<double>(static_cast<float>(-0.7746)));
  // Opposite surface faces of a hexahedron exclude each other.
  const int f = face_of(1);
  const int g = pool_i[ip_csup_exclude + f - 1];
  ASSERT_GT(g, 0);
  EXPECT_EQ(pool_i[ip_csup_exclude + g - 1], f);
}

TEST_F(ContactSetup, FacesSwitchOnAndOff) {
  parse(two_cubes(contact(1, 1, 2, "1.0e6")));
  setup_model();
  ContactRunState& st = contact_run_state;
  update_contact_face_activation();
  EXPECT_EQ(st.contact_search_request, 1);
  for (int j = 1; j <= st.face_count; ++j) {
    EXPECT_EQ(active(j), 1);
    const int e = pool_i[ip_csup_element + 2 * (j - 1)];
    const int type = pool_i[ip_csup_element + 2 * (j - 1) + 1];
    EXPECT_EQ(lumped_mass(j), static_cast<float>(0.1 * element_mass(e, type)));
  }
  // The penalty step: 2 sqrt(m / (A k)) with m = 785, A = 0.5, k = 1e6.
  contact_penalty_time_step();
  EXPECT_DOUBLE_EQ(rdat(1, 34), 2.0 * std::sqrt(static_cast<double>(lumped_mass(1)) / (0.5 * 1e6)));

  // A face grown beyond 1000 times its initial area is switched off and
  // comes back, with its mass, when it shrinks again.
  const int f = face_of(3);
  double& area = pool_r[ip_face_area + f - 1];
  const double initial = pool_r[ip_face_ini_area + f - 1];
  area = 1000.5 * initial;
  st.contact_search_request = 0;
  update_contact_face_activation();
  EXPECT_EQ(active(3), 0);
  EXPECT_EQ(lumped_mass(3), 0.0f);
  EXPECT_EQ(active(4), 0);
  EXPECT_EQ(active(5), 1);
  EXPECT_EQ(st.contact_search_request, 0);
  contact_penalty_time_step();
  area = initial;
  update_contact_face_activation();
  EXPECT_EQ(active(3), 1);
  EXPECT_GT(lumped_mass(3), 0.0f);
  EXPECT_EQ(st.contact_search_request, 1);
  // A face off the surface is switched off.
  pool_i[ip_face_ext + f - 1] = 0;
  update_contact_face_activation();
  EXPECT_EQ(active(3), 0);
}

TEST_F(ContactSetup, GatedFacesAreTestedEvery101stCall) {
  // Geometry 4 holds the first cube only; the second cube's faces stay outside
  // until the cube moves in and the counter comes round again.
  parse(two_cubes(contact(1, 1, 2, "1.0e6", "0, 0.0, 0, 4"), 1, "*GEOMETRY_BOX\n4, 0\n-0.5, -0.5, -0.5, 1.2, 1.5, 1.5\n\n"));
  setup_model();
  const ContactRunState& st = contact_run_state;
  ASSERT_EQ(st.face_count, 24);
  update_contact_face_activation();
  EXPECT_EQ(st.geometry_check_counter, 0);
  for (int j = 1; j <= 12; ++j) EXPECT_EQ(active(j), 1) << j;
  for (int j = 13; j <= 24; ++j) {
    EXPECT_EQ(active(j), -1) << j;
    EXPECT_EQ(lumped_mass(j), 0.0f);
  }
  // Without active faces of the second cube the penalty step comes from the first.
  contact_penalty_time_step();
  const double step = rdat(1, 34);
  EXPECT_LT(step, 1e20);
  // Move the second cube onto the first.
  for (int n = 9; n <= 16; ++n) pool_r[ip_node_coord + 3 * (n - 1)] -= 1.5;
  for (int call = 1; call <= 100; ++call) update_contact_face_activation();
  EXPECT_EQ(st.geometry_check_counter, 100);
  EXPECT_EQ(active(13), -1);
  update_contact_face_activation();
  EXPECT_EQ(st.geometry_check_counter, 0);
  for (int j = 13; j <= 24; ++j) {
    EXPECT_EQ(active(j), 1) << j;
    EXPECT_GT(lumped_mass(j), 0.0f);
  }
}

TEST_F(ContactSetup, OnTheFlyGeometriesOfSeveralDefinitions) {
  // Both definitions select every face: the same geometry is kept, different
  // ones leave the faces without a gate.
  const std::string boxes = "*GEOMETRY_BOX\n3, 0\n-9, -9, -9, 9, 9, 9\n\n*GEOMETRY_BOX\n4, 0\n-9, -9, -9, 9, 9, 9\n\n";
  parse(two_cubes(contact(1, 1, 2, "1.0", "0, 0.0, 0, 3") + contact(2, 1, 2, "1.0", "0, 0.0, 0, 3"), 1, boxes));
  setup_model();
  EXPECT_EQ(pool_i[ip_csup_idgeo], 3);
  EXPECT_EQ(pool_i[ip_csup_idgeo + 23], 3);
}

TEST_F(ContactSetup, DifferingOnTheFlyGeometriesLeaveNoGate) {
  const std::string boxes = "*GEOMETRY_BOX\n3, 0\n-9, -9, -9, 9, 9, 9\n\n*GEOMETRY_BOX\n4, 0\n-9, -9, -9, 9, 9, 9\n\n";
  parse(two_cubes(contact(1, 1, 2, "1.0", "0, 0.0, 0, 3") + contact(2, 2, 2, "1.0", "0, 0.0, 0, 4"), 1, boxes));
  setup_model();
  // Faces of the first cube are selected by the first definition only.
  EXPECT_EQ(pool_i[ip_csup_idgeo], 3);
  EXPECT_EQ(pool_i[ip_csup_idgeo + 23], 0);
}

TEST_F(ContactSetup, MergedCornersSwitchFacesOffUnlessAContactKeepsThem) {
  parse(two_cubes(contact(1, 1, 2, "1.0")));
  setup_model();
  ASSERT_FALSE(named_array_empty(POOL_I, named_slot::ip_node_merge));
  ASSERT_FALSE(named_array_empty(POOL_I, named_slot::ip_merge_n2f));
  for (int n = 1; n <= 8; ++n) {
    pool_i[ip_node_merge + n - 1] = 1;
    pool_i[ip_merge_n2f + n - 1] = 0;
  }
  std::int32_t& merged_faces = pool_i[ip_csup_idat + kContactMergedFacesWord - 1];
  for (const int flag : {0, 1, -1}) {
    merged_faces = flag;
    update_contact_face_activation();
    for (int j = 1; j <= 24; ++j) {
      const bool first_cube = j <= 12;
      EXPECT_EQ(active(j), first_cube && flag <= 0 ? 0 : 1) << flag << " " << j;
    }
  }
}

TEST_F(ContactSetup, OutOfPlaneExtentsAndFaceMargins) {
  parse(two_cubes(contact(1, 1, 2, "1.0")));
  setup_model();
  update_contact_face_activation();
  // Lift one corner of the first cube's top face (z = 1) by 0.1.
  int top = 0;
  for (int j = 1; j <= 12; ++j)
    if (pool_r[ip_face_center + 3 * (face_of(j) - 1) + 2] == 1.0) top = face_of(j);
  ASSERT_GT(top, 0);
  const int corner = pool_i[ip_face_1 + 6 * (top - 1)];
  pool_r[ip_node_coord + 3 * (corner - 1) + 2] += 0.1;
  face_out_of_plane_extents();
  const float* fcrv = pool_s + ip_csup_fcrv;
  const double normal_z = pool_r[ip_face_norm + 3 * (top - 1) + 2];
  EXPECT_FLOAT_EQ(std::max(fcrv[2 * (top - 1)], fcrv[2 * (top - 1) + 1]), 0.1f * static_cast<float>(std::fabs(normal_z)));
  // The second cube's faces stay flat.
  EXPECT_EQ(fcrv[2 * (face_of(13) - 1)] + fcrv[2 * (face_of(13) - 1) + 1], 0.0f);
  // Every face has area 0.5: the face size is sqrt(0.5). At time 0 the
  // penetration margin is the smaller of the face's thickness (lumped mass
  // over area and density: 785 / (0.5 * 7850) = 0.2) and sqrt(A).
  const double size = contact_face_tolerances(0.0, 1e-6);
  EXPECT_DOUBLE_EQ(size, std::sqrt(static_cast<double>(0.5f)));
  for (int j = 1; j <= 24; ++j) {
    const int g = face_of(j);
    EXPECT_FLOAT_EQ(pool_s[ip_csup_crv + j - 1], 1.5f * std::max(fcrv[2 * (g - 1)], fcrv[2 * (g - 1) + 1]));
    EXPECT_FLOAT_EQ(pool_s[ip_csup_gpu_pene + j - 1], 0.2f) << j;
  }
  // Later the margin is the largest penetration of the face's corners.
  pool_s[ip_csup_npene + 5 * (corner - 1)] = 0.03f;
  contact_face_tolerances(1e-6, 1e-6);
  int with_corner = 0;
  for (int j = 1; j <= 24; ++j) {
    const std::int32_t* c = pool_i + ip_csup_conn + 3 * (j - 1);
    const bool has = c[0] == corner || c[1] == corner || c[2] == corner;
    with_corner += has ? 1 : 0;
    EXPECT_EQ(pool_s[ip_csup_gpu_pene + j - 1], has ? 0.03f : 0.0f) << j;
  }
  EXPECT_GT(with_corner, 0);
}

TEST_F(ContactSetup, AutomaticStiffnessKeepsThePenaltyStepUnset) {
  parse(two_cubes(contact(1, 1, 2)));
  setup_model();
  update_contact_face_activation();
  contact_penalty_time_step();
  EXPECT_EQ(rdat(1, 34), 1e20);
}

// A bar of two elements of an eroding part (erosion time step 0.1), in
// contact with itself; line 4 of the command as given.
std::string eroding_bar(const std::string& line4) {
  return "*UNIT_SYSTEM\n1\n*NODE\n" + cube_nodes(1) + cube_nodes(11, 1.0) +
         "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n2, 1, 2, 12, 13, 3, 6, 16, 17, 7\n" +
         "*PART\n1, 1, 0, 0.0, 0.0, 0.1\n" + elastic_material(1) + contact(1, 1, 1, "1.0", "0", line4);
}

TEST_F(ContactSetup, InnerFacesOfErodiblePartsAreTaken) {
  parse(eroding_bar("0"));
  setup_model();
  EXPECT_EQ(part_may_erode(1), 1);
  // Ten surface faces and the shared inner face.
  EXPECT_EQ(contact_run_state.face_count, 22);
  EXPECT_EQ(contact_run_state.face_total, 20);
}

TEST_F(ContactSetup, InternalContactSwitchKeepsSurfaceFacesOnly) {
  parse(eroding_bar("0, 0, 0, 0.0, 0, 1"));
  setup_model();
  EXPECT_EQ(contact_run_state.face_count, 20);
  EXPECT_EQ(contact_run_state.face_total, 20);
}

}  // namespace
