// The per-step "*CONTACT" set-up and candidate search on two unit cubes
// whose facing sides stand 1 mm apart: which points get candidates, the
// adaptation of the grid's cells per face, and the quiet steps between
// searches.
#include <gtest/gtest.h>

#include <string>

#include "core/contact/contact_state.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/mesh/model_counts.h"
#include "core/contact/contact_step.h"
#include "core/records/run_settings.h"
#include "core/setup/setup_driver.h"
#include "tests/setup/setup_test_support.h"

namespace {

using setup_test::cube_nodes;
using setup_test::elastic_material;
using setup_test::part;

using ContactSearch = setup_test::SetupTest;

std::string facing_cubes(double dx) {
  return "*UNIT_SYSTEM\n1\n*NODE\n" + cube_nodes(1) + cube_nodes(11, dx) +
         "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n2, 2, 11, 12, 13, 14, 15, 16, 17, 18\n" + part(1, 1) +
         part(2, 1) + elastic_material(1) + "*CONTACT\n1, 2\n6, 1, 6, 2, 0.0, 1e6\n0\n0\n";
}

std::int32_t idat1(int word) { return pool_i[ip_csup_idat + word - 1]; }

// The centroid x of contact face j (from 1) and its normal x.
double face_x(int j) {
  double x = 0.0;
  for (int k = 0; k < 3; ++k) x += pool_r[ip_node_coord + 3 * std::int64_t{pool_i[ip_csup_conn + 3 * (j - 1) + k] - 1}];
  return x / 3.0;
}
float normal_x(int j) { return pool_s[ip_csup_norm + 4 * std::int64_t{j - 1}]; }

float timing_table[kTimerSlots];

void first_step() {
  create_timer_slots(timing_table);
  run_clock.time = 0.0;
  run_clock.dt = 1e-6;
  run_settings.step_counter = 0;
}

TEST_F(ContactSearch, OnlyFacingPointsWithinReachGetCandidates) {
  parse(facing_cubes(1.001));
  setup_model();
  first_step();
  const ContactRunState& st = contact_run_state;
  contact_setup_cpu();
  EXPECT_EQ(st.contact_search_request, 0);
  EXPECT_GT(st.contact_search_budget, 0.0);
  EXPECT_EQ(st.contact_last_search_budget, st.contact_search_budget);
  const std::int64_t np = st.point_count;
  int with_candidates = 0;
  for (int j = 1; j <= st.face_count; ++j) {
    const bool facing = (face_x(j) == 1.0 && normal_x(j) > 0.99f) || (face_x(j) == 1.001 && normal_x(j) < -0.99f);
    for (std::int32_t m = pool_i[ip_csup_ptr_pene + j - 1]; m < pool_i[ip_csup_ptr_pene + j]; ++m) {
      const std::int32_t first = pool_i[ip_csup_gpu_coll + m - 1];
      EXPECT_EQ(first != 0, facing) << "face " << j << " point " << m;
      if (first == 0) continue;
      ++with_candidates;
      // Every candidate is a face of the other side that looks back.
      for (int k = 0; k < st.candidate_slots && pool_i[ip_csup_gpu_coll + k * np + m - 1] != 0; ++k) {
        const int q = pool_i[ip_csup_gpu_coll + k * np + m - 1];
        EXPECT_LT(normal_x(q) * normal_x(j), -0.99f);
        EXPECT_NE(face_x(q), face_x(j));
      }
    }
  }
  EXPECT_GT(with_candidates, 0);
  EXPECT_EQ(idat1(31), 2);  // each point sees the two triangles of the facing side
  // Face boxes spanning many cells shrink the grid until its lists hold at
  // most 40 entries a face; its fullest cell then holds 10 to 100 faces,
  // which keeps the cells-per-face factor.
  EXPECT_EQ(idat1(13), 20);
  EXPECT_EQ(idat1(32), 0);
}

TEST_F(ContactSearch, NothingWithinReachOfFarCubes) {
  parse(facing_cubes(1.5));
  setup_model();
  first_step();
  contact_setup_cpu();
  EXPECT_EQ(idat1(31), 0);
}

TEST_F(ContactSearch, StillStepsKeepTheBudgetAndSkipTheSearch) {
  parse(facing_cubes(1.001));
  setup_model();
  first_step();
  const ContactRunState& st = contact_run_state;
  contact_setup_cpu();
  const double budget = st.contact_search_budget;
  run_clock.time = 1e-6;
  run_settings.step_counter = 1;
  contact_setup_cpu();
  EXPECT_EQ(st.contact_search_budget, budget);
  EXPECT_EQ(idat1(32), 1);
  // A contact switched on in this step forces a search.
  pool_r[ip_csup_rdat + 27] = 1.5e-6;
  run_clock.time = 2e-6;
  run_settings.step_counter = 2;
  contact_setup_cpu();
  EXPECT_EQ(idat1(32), 0);
}

}  // namespace
