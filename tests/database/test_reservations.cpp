// Pool reservation estimates: the estimates of each batch and how they grow
// the pools.
#include <gtest/gtest.h>

#include "core/database/reservations.h"
#include "pool_test_support.h"

namespace {

// Checks how many pool positions each batch of arrays is estimated to need, and that reserving
// them lengthens the pools. The estimate functions turn a ReservationCounts into separate numbers
// for the r, s and i pools, so they are compared here without any pool. The db_reserve functions
// then ask for the positions in use plus the estimate, which the last test follows through
// pool_state. The expected numbers are worked out by hand from small_model, so changing a count
// there changes many rows.
struct EstimateCase {
  const char* what;
  ReservationEstimate estimate;
  std::int64_t r, s, i;
};

ReservationCounts ten_linear_hexahedra() {
  ReservationCounts c;
  c.element_type_counts[1] = 10;
  return c;
}

ReservationCounts small_model() {
  ReservationCounts c;
  c.node_count = 100;
  c.element_type_counts[0] = 4;   // tetl
  c.element_type_counts[3] = 2;   // hexq
  c.element_type_counts[6] = 3;   // pril
  c.shell_count = 5;
  // Has to be kept equal to the sum of the elements above: 4 + 2 + 3 + 5 = 14.
  c.total_element_count = 14;
  c.node_id_range = 120;
  c.element_id_range = 30;
  c.face_count = 700;
  c.edge_count = 900;
  c.part_count = 3;
  c.legacy_contact_count = 1;
  c.contact_count = 2;
  c.contact_face_count = 40;
  c.contact_point_count = 60;
  c.gpu_collisions_per_point = 20;
  c.sph_particle_count = 300;
  c.split_record_count = 7;
  c.particle_count = 50;
  c.particle_domain_count = 2;
  c.particle_contact_list_length = 15;
  c.particle_domains_active = 1;
  c.field_count = 2;
  c.history_lengths[1] = 11;
  c.history_lengths[8] = 4;
  return c;
}

TEST(Reservations, EstimatesPerBatch) {
  const ReservationCounts none;
  const ReservationCounts m = small_model();
  // A mode outside the range gives zeros instead of ending the run. In "nodes 2" only the largest
  // of the four candidates, 2100, is added. "contact 1" has s = 3 x 100 x (2 + 2) + 3 = 1203 and i
  // = 100 + 3 x 3 = 109.
  const EstimateCase cases[] = {
      {"nodes 1, empty model", estimate_nodes(1, none), 0, 0, 1},
      {"nodes 2, empty model", estimate_nodes(2, none), 0, 0, 14},
      {"tied nodes, empty model", estimate_tied_nodes(0, 0, none), 0, 0, 40000},
      {"elements 2, ten linear hexahedra", estimate_elements(2, ten_linear_hexahedra()), 1296, 432, 5475},
      {"split mode outside the range", estimate_split(5, 3, 4, m), 0, 0, 0},
      {"nodes mode outside the range", estimate_nodes(3, m), 0, 0, 0},
      // 1 + 300 + 240 + 150 + 2 (16 + 16 + 18 + 20)
      {"nodes 1", estimate_nodes(1, m), 300, 0, 831},
      // r: 3800 + 700; i: 14 + 5500 + 700 + 28 + max(42, 900, 2100, 600)
      {"nodes 2", estimate_nodes(2, m), 4500, 800, 8342},
      // r: (2 + 100) 4 + (54 + 2209) 2 + (12 + 495) 3 + 10; i: 92 + 114 + 93 + 55 + 40
      {"elements 1", estimate_elements(1, m), 408 + 4526 + 1521 + 10, 48 + 440 + 156, 92 + 114 + 93 + 55 + 40},
      // B = 16 + 12 + 15 + 5 = 48, A = 24 + 24 + 27 + 20 = 95, V = 15
      {"elements 2", estimate_elements(2, m), 1050, 345, 4359},
      {"split 1", estimate_split(1, 10, 0, m), 155, 0, 1408},
      {"split 2", estimate_split(2, 10, 0, m), 200, 140, 1148},
      {"split 3", estimate_split(3, 10, 4, m), 150, 0, 158},
      {"split 4", estimate_split(4, 10, 0, m), 0, 0, 911},
      {"tied nodes", estimate_tied_nodes(5, 6, m), 23, 0, 40211},
      {"contact 1", estimate_contact(1, 2, 0, m), 67400, 1203, 109},
      {"contact 2", estimate_contact(2, 802, 200, m), 0, 6160, 3783},
      {"contact 3", estimate_contact(3, 60, 0, m), 600, 2820, 1420},
      {"particles", estimate_particles(30, 8, 4, 2, m), 0, 4106 + 132 + 8, 30 + 392 + 1750 + 1600 + 2 + 5250},
  };
  for (const EstimateCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.estimate.r, c.r);
    EXPECT_EQ(c.estimate.s, c.s);
    EXPECT_EQ(c.estimate.i, c.i);
  }
  // The GPU flags drop and add their terms.
  ReservationCounts gpu = m;
  gpu.gpu_contact_flag = 1;
  gpu.gpu_particle_flag = 1;
  // The contact flag takes 1600 off i; the particle flag adds 200 to s and drops the 5250 term
  // from i.
  EXPECT_EQ(estimate_contact(2, 802, 200, gpu).i, 3783 - 1600);
  EXPECT_EQ(estimate_particles(30, 8, 4, 2, gpu).s, 4106 + 132 + 8 + 200);
  EXPECT_EQ(estimate_particles(30, 8, 4, 2, gpu).i, 30 + 392 + 1750 + 1600 + 2);
}

TEST(Reservations, LargeCountsDoNotOverflow) {
  ReservationCounts c;
  // Just below the signed 32-bit limit of 2147483647, so products have to be formed in 64 bits.
  // The square of the part count is 4 x 10^18, still under the 64-bit limit of about 9.2 x 10^18.
  c.node_count = 2000000000;
  c.contact_count = 1000000;
  c.part_count = 2000000000;
  const ReservationEstimate e = estimate_contact(1, 0, 0, c);
  EXPECT_EQ(e.s, 3LL * 2000000000 * (1000000 + 2) + 2000000000);
  EXPECT_EQ(e.i, 2000000000LL + 2000000000LL * 2000000000LL);
}

class ReservationPools : public PoolTest {};

TEST_F(ReservationPools, PoolsGrowToUsedPlusEstimateOnce) {
  create_small_pools(100, 10);
  // Set by hand, without any arrays, to show that the estimate is added to the positions in use.
  pool_state.pool_used[POOL_I] = 50;
  const ReservationCounts none;
  db_reserve_tied_nodes(0, 0, none);
  EXPECT_GT(pool_state.pool_length[POOL_I], 50 + 40000);
  const std::int64_t r_length = pool_state.pool_length[POOL_R];
  const std::int64_t i_length = pool_state.pool_length[POOL_I];
  // 50 + 1 positions fit easily, so a second reservation must not lengthen the pool again.
  db_reserve_nodes(1, none);  // 1 integer position: already there
  EXPECT_EQ(pool_state.pool_length[POOL_I], i_length);
  EXPECT_EQ(pool_state.pool_length[POOL_R], r_length);

  // The arguments go to r, s, i and c in that order. The negative request leaves the integer pool
  // as it is.
  db_reserve(500, 0, -5, 300);
  EXPECT_GT(pool_state.pool_length[POOL_R], 500);
  EXPECT_GT(pool_state.pool_length[POOL_C], 300);
  EXPECT_EQ(pool_state.pool_length[POOL_I], i_length);
}

}  // namespace
