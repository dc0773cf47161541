// The time-step stage on small hexl models: the new step and its caps, the
// growth limit, mass scaling, erosion by small step, the contact step, rigid
// elements with heat conduction, the selective-mass-scaling path and the
// rows of dt.out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(_OPENMP)
#include <omp.h>
#endif

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/threads/team_threads.h"
#include "core/elements/smallest_time_steps.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_state.h"
#include "core/materials/stress_update.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/stages/geometry_update.h"
#include "core/stages/time_step.h"
#include "core/records/run_settings.h"

namespace fs = std::filesystem;

namespace {

// With G = K = 1 (q = 1) this density gives a wave speed of 1, so an
// element's step equals its size.
constexpr double kUnitSpeedDensity = 2.333333;

std::vector<std::array<int, 3>>& erosions() {
  static std::vector<std::array<int, 3>> list;
  return list;
}

class TimeStepStage : public ::testing::Test {
 protected:
  void SetUp() override {
    db_reset_slot_tables();
    db_init();
    reset_model_counts();
    reset_run_state();
    reset_run_settings();
    reset_time_step_state();
    reset_time_step_hooks();
    reset_smallest_time_steps();
    reset_integration_state();
    reset_material_stage();
    reset_geometry_run_state();
    run_flags.log_on = 0;
    run_settings.time_step_scale_factor = 0.9;
    run_settings.max_time_step = 1e10;
    run_settings.max_mass_scaling_factor = 1e20;
    run_clock.t_end = 1.0;
    run_clock.ascii_output_interval = 1.0;
    erosions().clear();
    material_hooks.erode_element = [](int e, int type, int code) {
      erosions().push_back({e, type, code});
      pool_i[element_arrays::fail.base(type) + e - 1] = 1;
    };
  }
  void TearDown() override {
    reset_material_stage();
    reset_time_step_hooks();
    reset_time_step_state();
    reset_run_settings();
    reset_run_state();
    run_flags.log_on = 1;
  }

  static void extend(const char* name, std::int64_t n, const char* letter) { db_extend_long(name, 1, n, letter); }

  // `count` hexl elements with their own eight nodes each, all in part 1 of
  // material 1 (stored type code `code`), with unit wave speed, size 1e-3,
  // mass 1, user IDs 101, 102, ... Part k uses material k.
  static void build(int count, std::vector<int> material_codes = {1}) {
    const int materials = static_cast<int>(material_codes.size());
    const int nodes = 8 * count;
    extend("ip_part_rdata", 100 * materials, "r");
    extend("ip_part_matid", materials, "i");
    extend("ip_mat_type", materials, "i");
    extend("ip_mat_parm", 100 * materials, "r");
    for (int m = 1; m <= materials; ++m) {
      pool_i[ip_part_matid + m - 1] = m;
      pool_i[ip_mat_type + m - 1] = material_codes[m - 1];
      pool_r[ip_mat_parm + 100 * (m - 1)] = kUnitSpeedDensity;
    }
    extend("ip_node_addmass", nodes, "r");
    extend("ip_node_addstat", nodes, "r");
    for (const char* q : {"ip_hexl_fail", "ip_hexl_pid", "ip_hexl_i2u"}) extend(q, count, "i");
    extend("ip_hexl_node", 8 * count, "i");
    for (const char* q : {"ip_hexl_esize", "ip_hexl_mass", "ip_hexl_tstiff"}) extend(q, count, "r");
    extend("ip_hexl_stiffness", 6 * count, "r");
    extend("ip_hexl_mscale", 2 * count, "r");
    for (int e = 1; e <= count; ++e) {
      pool_i[ip_hexl_pid + e - 1] = 1;
      pool_i[ip_hexl_i2u + e - 1] = 100 + e;
      for (int k = 0; k < 8; ++k) pool_i[ip_hexl_node + 8 * (e - 1) + k] = 8 * (e - 1) + k + 1;
      pool_r[ip_hexl_esize + e - 1] = 1e-3;
      pool_r[ip_hexl_mass + e - 1] = 1.0;
      stiffness(e)[0] = 1.0;
      stiffness(e)[1] = 1.0;
    }
    for (int n = 0; n < nodes; ++n) pool_r[ip_node_addstat + n] = 0.5;
    model_counts.element_type_counts[ELEMENT_HEXL - 1] = count;
    model_counts.node_count = nodes;
    model_counts.part_count = materials;
    model_counts.material_count = materials;
  }

  static double& esize(int e) { return pool_r[ip_hexl_esize + e - 1]; }
  static double* stiffness(int e) { return pool_r + ip_hexl_stiffness + 6 * (e - 1); }
  static double& mscale(int e, int k) { return pool_r[ip_hexl_mscale + 2 * (e - 1) + k - 1]; }
  static double& tstiff(int e) { return pool_r[ip_hexl_tstiff + e - 1]; }
  static double& part_real(int p, int k) { return pool_r[ip_part_rdata + 100 * (p - 1) + k - 1]; }
  static std::int32_t& fail(int e) { return pool_i[ip_hexl_fail + e - 1]; }
  static std::int32_t& pid(int e) { return pool_i[ip_hexl_pid + e - 1]; }
  static double addmass(int n) { return pool_r[ip_node_addmass + n - 1]; }

  // One stage at time t (the clock's dt is whatever the previous stage set).
  static void step_at(double t) {
    run_clock.time = t;
    compute_time_step();
  }
};

TEST_F(TimeStepStage, FirstStepIsTheScaledCriticalStepWithinItsCaps) {
  struct Case {
    double scale, dt_max, t_end, time, expected;
  };
  const Case cases[] = {
      {0.9, 1e10, 1.0, 0.0, 0.9e-3},          // dt_scale x dt_crit
      {0.5, 1e10, 1.0, 0.0, 0.5e-3},
      {0.9, 4e-4, 1.0, 0.0, 4e-4},            // dt_max
      {0.9, 1e10, 2.0e-4, 0.0, 2.0e-4 * 1.00001},  // time left to t_end
      {0.9, 1e10, 1.0, 1.0 - 1e-4, 1e-4 * 1.00001},
  };
  build(2);
  esize(1) = 2e-3;  // element 2 (1e-3) governs
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    reset_time_step_state();
    run_settings.time_step_scale_factor = c.scale;
    run_settings.max_time_step = c.dt_max;
    run_clock.t_end = c.t_end;
    run_clock.dt = 1e-20;
    run_clock.dt_prev = 1e-20;
    step_at(c.time);
    EXPECT_NEAR(run_clock.dt, c.expected, 1e-10 * c.expected);
    EXPECT_EQ(run_clock.dt_prev, 1e-20);
    EXPECT_NEAR(time_step_state.dt_el, 1e-3, 1e-15);
    EXPECT_EQ(time_step_state.dt_el_element, 2);
    EXPECT_EQ(time_step_state.dt_el_type, ELEMENT_HEXL);
    EXPECT_EQ(time_step_state.num_dt, 1);
    EXPECT_EQ(time_step_state.dt_contact, 1e20);  // no contact: unset from the first step on
  }
}

TEST_F(TimeStepStage, AStepThatCannotAdvanceTheRunIsUnusable) {
  struct Case {
    const char* what;
    double size_of_element_2;  // element 1 has size 1e-3
    double time;
    bool usable;
  };
  const Case cases[] = {
      {"ordinary", 1e-3, 0.0, true},
      {"zero size", 0.0, 0.0, false},
      {"below the floor", 1e-25, 0.0, false},
      {"too small to move the clock", 1e-19, 1e3, false},
      {"not a number", std::nan(""), 0.0, false},
  };
  build(3);
  esize(3) = 2e-3;  // a later element does not hide a NaN of element 2
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_time_step_state();
    run_clock.t_end = 1e4;
    run_clock.dt = 1e-20;
    esize(2) = c.size_of_element_2;
    step_at(c.time);
    EXPECT_EQ(time_step_usable(), c.usable) << run_clock.dt;
    // The element that sets the step is the one named.
    if (!c.usable) {
      EXPECT_EQ(time_step_state.dt_el_element, 2);
    }
  }
}

// A step that collapsed below a millionth of the run's first step (an
// element crushed flat) ends the run, one that fell less far does not.
TEST_F(TimeStepStage, AStepThatCollapsedFarBelowTheFirstStepIsUnusable) {
  struct Case {
    double shrink;  // element 2's size after the first step, share of its first size
    bool usable;
  };
  build(3);
  esize(3) = 2e-3;
  for (const Case c : {Case{1e-5, true}, Case{1e-7, false}}) {
    SCOPED_TRACE(c.shrink);
    reset_time_step_state();
    run_clock.t_end = 1e4;
    run_clock.dt = 1e-20;
    esize(2) = 1e-3;
    step_at(0.0);
    ASSERT_TRUE(time_step_usable());
    const double first = run_clock.dt;
    esize(2) = 1e-3 * c.shrink;
    step_at(1e-3);
    EXPECT_LT(run_clock.dt, 1e-4 * first);
    EXPECT_EQ(time_step_usable(), c.usable) << run_clock.dt << " after " << first;
  }
}

// The step is the smallest scaled critical step of the last kStepWindow
// steps: a larger critical step is taken once the smaller one has left the
// window, and then by at most 10 % a step.
TEST_F(TimeStepStage, StepGrowsByAtMostTenPercent) {
  build(1);
  step_at(0.0);
  EXPECT_NEAR(run_clock.dt, 0.9e-3, 1e-15);
  const double first = run_clock.dt;
  esize(1) = 1.0;  // the element no longer limits anything near
  for (int n = 1; n < kStepWindow; ++n) {
    step_at(n * 1e-6);
    ASSERT_EQ(run_clock.dt, first) << n;
  }
  double expected = first;
  for (int n = 1; n <= 4; ++n) {
    const double before = run_clock.dt;
    step_at(1e-3 + n * 1e-6);
    expected *= 1.1;
    EXPECT_EQ(run_clock.dt_prev, before);
    EXPECT_NEAR(run_clock.dt, expected, 1e-12 * expected) << n;
  }
  // The slowly decaying peak follows the rising step.
  EXPECT_EQ(time_step_state.dt_peak, run_clock.dt);
  // A falling critical step is taken at once.
  esize(1) = 1e-4;
  step_at(1.0e-2);
  EXPECT_NEAR(run_clock.dt, 0.9e-4, 1e-15);
  EXPECT_NEAR(time_step_state.dt_peak, 0.99 * expected, 1e-12);
}

TEST_F(TimeStepStage, MassScalingRaisesTheStepToTheTarget) {
  struct Case {
    double scale_max, factor, step;
  };
  const Case cases[] = {{1e20, 4.0, 2e-3}, {2.0, 2.0, std::sqrt(2.0 / 4.0) * 2e-3}};
  build(2);
  esize(2) = 1.0;  // not scaled
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale_max);
    reset_time_step_state();
    mscale(1, 1) = mscale(1, 2) = 0.0;
    part_real(1, 40) = 0.0;
    mscale(2, 1) = 7.0;
    run_clock.dt = 1e-20;
    run_settings.min_time_step = 2e-3;  // target: twice element 1's step
    run_settings.max_mass_scaling_factor = c.scale_max;
    step_at(0.0);
    EXPECT_DOUBLE_EQ(mscale(1, 1), c.factor);
    EXPECT_EQ(mscale(2, 1), 0.0);
    EXPECT_NEAR(time_step_state.dt_crit, c.step, 1e-15);
    EXPECT_NEAR(run_clock.dt, 0.9 * c.step, 1e-15);
    EXPECT_DOUBLE_EQ(part_real(1, 40), c.factor);
    EXPECT_EQ(part_real(1, 41), 101.0);
    // (factor - 1) x mass, an eighth to each node, on top of the static mass.
    for (int n = 1; n <= 8; ++n) EXPECT_DOUBLE_EQ(addmass(n), 0.5 + (c.factor - 1.0) * 0.125) << n;
    for (int n = 9; n <= 16; ++n) EXPECT_EQ(addmass(n), 0.5) << n;
  }
  // The next step keeps the factor of the earlier step in value 2.
  step_at(1e-3);
  EXPECT_EQ(mscale(1, 2), 2.0);
}

TEST_F(TimeStepStage, NoMinimumStepSwitchesMassScalingOff) {
  build(1);
  mscale(1, 1) = 5.0;
  step_at(0.0);
  EXPECT_EQ(mscale(1, 1), 0.0);
  EXPECT_EQ(addmass(1), 0.5);
  EXPECT_NEAR(run_clock.dt, 0.9e-3, 1e-15);
}

TEST_F(TimeStepStage, SmallStepErodesOnlyAfterTimeZero) {
  build(2);
  esize(1) = 1e-4;
  part_real(1, 6) = 5e-4;  // erosion step of the part
  step_at(0.0);
  EXPECT_TRUE(erosions().empty());
  EXPECT_EQ(time_step_state.dt_el_element, 1);
  EXPECT_NEAR(run_clock.dt, 0.9e-4, 1e-15);
  EXPECT_EQ(smallest_time_steps.count, 2);
  EXPECT_EQ(smallest_time_steps.id[0], 101);

  step_at(1e-4);
  ASSERT_EQ(erosions().size(), 1u);
  EXPECT_EQ(erosions()[0], (std::array<int, 3>{1, ELEMENT_HEXL, 1}));
  // The eroded element enters neither the minima nor the critical step.
  EXPECT_EQ(time_step_state.dt_el_element, 2);
  EXPECT_NEAR(time_step_state.dt_crit, 1e-3, 1e-15);
  EXPECT_EQ(part_real(1, 51), 102.0);
  step_at(2e-4);
  EXPECT_EQ(erosions().size(), 1u);
  // The list is filled at time zero only.
  EXPECT_EQ(smallest_time_steps.count, 2);
}

TEST_F(TimeStepStage, PartMinimaRestartUnlessKept) {
  build(2, {1, 1});
  pid(2) = 2;
  esize(1) = 4e-4;
  esize(2) = 5e-4;
  // The second part keeps its minimum over the run (the rebar stage owns it).
  part_real(2, 53) = 1.0;
  part_real(2, 51) = 7.0;
  part_real(2, 52) = 2e-4;
  step_at(0.0);
  EXPECT_EQ(part_real(1, 51), 101.0);
  EXPECT_NEAR(part_real(1, 52), 4e-4, 1e-15);
  esize(1) = 1e-3;
  esize(2) = 1e-4;
  step_at(1e-4);
  EXPECT_NEAR(part_real(1, 52), 1e-3, 1e-15);  // rose with the element: restarted
  EXPECT_NEAR(part_real(2, 52), 1e-4, 1e-15);
  EXPECT_EQ(part_real(2, 51), 102.0);
  esize(2) = 1e-3;
  step_at(2e-4);
  EXPECT_NEAR(part_real(2, 52), 1e-4, 1e-15);  // kept
}

TEST_F(TimeStepStage, WaveSpeedFollowsEveryElementsStiffnessAndDamping) {
  build(5);
  // element: G, K, xi, bfac -> step
  stiffness(2)[0] = 4.0;                          // q = 1
  stiffness(3)[1] = 20.0;                         // 0.2 K / G = 4: q = 2
  stiffness(5)[2] = 1e-3;                         // damping z = 1 ...
  stiffness(5)[3] = 0.0;
  const double c2[5] = {1.333333 + 1.0, 4 * 1.333333 + 1.0, 1.333333 + 40.0, 1.333333 + 1.0, 1.333333 + 1.0};
  step_at(0.0);
  ASSERT_EQ(smallest_time_steps.count, 5);
  std::vector<std::pair<double, int>> expected;
  for (int e = 1; e <= 5; ++e) {
    double d = 1e-3 / std::sqrt(c2[e - 1] / kUnitSpeedDensity);
    if (e == 5) d *= std::sqrt(2.0) - 1.0;
    expected.push_back({d, 100 + e});
  }
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(smallest_time_steps.step[k], expected[k].first, 1e-12 * expected[k].first) << k;
    EXPECT_EQ(smallest_time_steps.id[k], expected[k].second) << k;
  }
}

TEST_F(TimeStepStage, ContactStepIsSmoothedUpwardsOnly) {
  struct Case {
    double c, p, expected;
  };
  const Case cases[] = {
      {1e-4, 1e-3, 1e-4},              // falls at once
      {1e-3, 1e-4, 1.09e-4},           // rises by 1 % of the gap
      {2e-4, 0.0, 2e-6},               // from a previous step of 0
      {1e20, 0.0, 1e20},               // no contact
      {5e-4, 1e20, 5e-4},              // contact that starts later enters at once
      {1e20, 3e-4, 1e20},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(smoothed_contact_step(c.c, c.p), c.expected, 1e-12 * c.expected) << c.c << " " << c.p;
}

TEST_F(TimeStepStage, ContactStepFromTheInterfaceRecords) {
  build(1);
  extend("ip_cont_rdata", 100, "r");  // two legacy interfaces
  pool_r[ip_cont_rdata + 6] = 1e-4;
  pool_r[ip_cont_rdata + 50 + 6] = 3e-4;
  model_counts.legacy_contact_count = 2;
  // A fresh run takes the interfaces' step at once; at time 0 it is joined
  // with the element step (w^2 of the two add), which the force stage could
  // not see yet.
  step_at(0.0);
  const double te = time_step_state.dt_el;
  ASSERT_GT(te, 2e-4);
  ASSERT_LT(te, 1.0);
  const double first = 1.0 / std::sqrt(1.0 / (1e-4 * 1e-4) + 1.0 / (te * te));
  EXPECT_NEAR(time_step_state.dt_contact, first, 1e-12 * first);
  EXPECT_NEAR(time_step_state.dt_crit, first, 1e-12 * first);
  // Later the interfaces' step alone, approached by 1 % of the gap a step.
  step_at(1e-6);
  EXPECT_NEAR(time_step_state.dt_contact, 0.99 * first + 0.01e-4, 1e-18);
  // The contact step never goes below the minimum step.
  run_settings.min_time_step = 0.5 * te;
  step_at(2e-6);
  EXPECT_NEAR(time_step_state.dt_crit, 0.5 * te, 1e-12 * te);
}

TEST_F(TimeStepStage, InitialSurfaceContactStepCountsAtTimeZeroOnly) {
  build(1);
  extend("ip_csup_rdat", 100, "r");
  pool_r[ip_csup_rdat + 2] = 1e20;
  pool_r[ip_csup_rdat + 33] = 5e-5;
  model_counts.contact_count = 1;
  time_step_state.dt_contact = 1e20;
  step_at(0.0);
  const double te = time_step_state.dt_el;
  ASSERT_LT(te, 1.0);
  const double first = 1.0 / std::sqrt(1.0 / (5e-5 * 5e-5) + 1.0 / (te * te));
  EXPECT_NEAR(time_step_state.dt_contact, first, 1e-12 * first);
  step_at(1e-5);
  EXPECT_EQ(time_step_state.dt_contact, 1e20);
}

TEST_F(TimeStepStage, RigidElementLimitsOnlyThroughHeatAndNeverBelowTheTarget) {
  struct Case {
    int heat;
    double dt_spring, expected_crit;
  };
  // Element 1 is rigid with a thermal step of 1e-7; the mass-scaling target
  // is 1e-5. A lower limit of another source stays in force.
  const Case cases[] = {{1, 1e20, 1e-5}, {1, 1e-6, 1e-6}, {0, 1e20, 1e-3}};
  build(2, {4, 1});
  pid(2) = 2;
  tstiff(1) = 1e-7 / (0.3 * 1e-6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt_spring);
    reset_time_step_state();
    reset_smallest_time_steps();
    time_step_state.heat_conduction = c.heat;
    time_step_state.dt_spring = c.dt_spring;
    run_settings.min_time_step = 1e-5;
    run_clock.dt = 1e-20;
    step_at(0.0);
    EXPECT_NEAR(time_step_state.dt_crit, c.expected_crit, 1e-12 * c.expected_crit);
    EXPECT_EQ(smallest_time_steps.count, 1);  // the rigid element is never listed
    EXPECT_EQ(mscale(1, 1), 0.0);
    if (c.heat != 0) {
      EXPECT_NEAR(time_step_state.dt_thermal, 1e-7, 1e-18);
      EXPECT_EQ(time_step_state.dt_el_element, 1);
    } else {
      EXPECT_EQ(time_step_state.dt_thermal, 1e20);
      EXPECT_EQ(time_step_state.dt_el_element, 2);
    }
  }
}

TEST_F(TimeStepStage, SelectiveMassScalingRaisesTheMatrixInsteadOfNodalMass) {
  struct Call {
    int e, type;
    double s, new_factor, old_factor;
  };
  static std::vector<Call> calls;
  static int uploads = 0;
  calls.clear();
  uploads = 0;
  build(1);
  extend("ip_hexl_sms", 2, "s");
  extend("ip_sms_val", 4, "s");
  model_flags.sms_active = 1;
  time_step_hooks.sms_element_matrix = [](int e, int type, double s, double c, double d, std::int32_t* nodes,
                                          float*) {
    calls.push_back({e, type, s, c, d});
    nodes[0] = 1;
  };
  time_step_hooks.sms_assemble_element = [](int, const std::int32_t*, const float*) {};
  time_step_hooks.gpu_cg_set_matrix_values = [](const float*) { ++uploads; };
  run_settings.min_time_step = 2e-3;
  step_at(0.0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].e, 1);
  EXPECT_DOUBLE_EQ(calls[0].new_factor, 4.4);
  EXPECT_EQ(calls[0].old_factor, 0.0);
  EXPECT_DOUBLE_EQ(mscale(1, 1), 4.4);
  EXPECT_DOUBLE_EQ(mscale(1, 2), 4.4);
  EXPECT_EQ(addmass(1), 0.5);
  EXPECT_EQ(time_step_state.sms_changed, 1);
  EXPECT_EQ(uploads, 1);
  // Same factor again: below the 10 % margin, no matrix change.
  step_at(1e-4);
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(time_step_state.sms_changed, 0);
  EXPECT_EQ(uploads, 1);
  model_flags.sms_active = 0;
}

TEST_F(TimeStepStage, ThermalLimitComesAfterTheListAndUsesTheStageMinimum) {
  // Element 1: thermal step 4e-4; element 2: its own thermal step 2e-3, but
  // the stage's smallest thermal step so far (4e-4) limits it too. The list
  // of smallest steps holds both elements' steps before the thermal limit.
  // Element 2 is alone in part 2, whose minimum shows its limited step.
  build(2, {1, 1});
  pid(2) = 2;
  tstiff(1) = 4e-4 / (0.3 * 1e-6);
  tstiff(2) = 2e-3 / (0.3 * 1e-6);
  step_at(0.0);
  const TimeStepState& st = time_step_state;
  EXPECT_NEAR(st.dt_thermal, 4e-4, 1e-15);
  ASSERT_EQ(smallest_time_steps.count, 2);
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(smallest_time_steps.step[k], 1e-3, 1e-15) << k;
    EXPECT_EQ(smallest_time_steps.id[k], 101 + k) << k;
  }
  EXPECT_NEAR(st.dt_el, 4e-4, 1e-15);
  EXPECT_EQ(st.dt_el_element, 1);  // the first of two equal steps
  EXPECT_NEAR(part_real(1, 52), 4e-4, 1e-15);
  EXPECT_EQ(part_real(1, 51), 101.0);
  EXPECT_NEAR(part_real(2, 52), 4e-4, 1e-15);
  EXPECT_EQ(part_real(2, 51), 102.0);
  EXPECT_NEAR(st.dt_crit, 4e-4, 1e-15);
  EXPECT_NEAR(run_clock.dt, 0.9 * 4e-4, 1e-15);
}

TEST_F(TimeStepStage, ErosionBySmallStepTakesTheScaledMassOutOfTheMatrixFirst) {
  struct Call {
    double s, new_factor, old_factor;
  };
  static std::vector<Call> calls;
  struct Case {
    float s;
    double mscale1;
    std::size_t matrix_calls;
  };
  // Only an element with a selective-scaling value and a factor in the
  // matrix has a share to remove.
  const Case cases[] = {{0.5f, 3.0, 1}, {0.0f, 3.0, 0}, {0.5f, 0.0, 0}};
  build(1);
  extend("ip_hexl_sms", 2, "s");
  model_flags.sms_active = 1;
  part_real(1, 6) = 1.0;  // every step is below the erosion step
  time_step_hooks.sms_element_matrix = [](int, int, double s, double c, double d, std::int32_t*, float*) {
    calls.push_back({s, c, d});
  };
  time_step_hooks.sms_assemble_element = [](int, const std::int32_t*, const float*) {};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.s << " " << c.mscale1);
    calls.clear();
    erosions().clear();
    fail(1) = 0;
    pool_s[ip_hexl_sms] = c.s;
    mscale(1, 1) = c.mscale1;
    mscale(1, 2) = c.mscale1;
    step_at(1e-4);
    ASSERT_EQ(calls.size(), c.matrix_calls);
    if (c.matrix_calls == 1) {
      EXPECT_DOUBLE_EQ(calls[0].s, 0.5);
      EXPECT_EQ(calls[0].new_factor, 0.0);
      EXPECT_EQ(calls[0].old_factor, c.mscale1);
    }
    EXPECT_EQ(time_step_state.sms_changed, c.matrix_calls != 0 ? 1 : 0);
    EXPECT_EQ(erosions(), (std::vector<std::array<int, 3>>{{1, ELEMENT_HEXL, 1}}));
    EXPECT_EQ(time_step_state.dt_el_element, 0);
  }
  model_flags.sms_active = 0;
}

TEST_F(TimeStepStage, LegacyContactMassEntersTheMatrixAboveItsRatchet) {
  struct Increment {
    int node;
    double mass;
  };
  static std::vector<Increment> increments;
  increments.clear();
  build(1);  // nodes 1-8
  model_flags.sms_active = 1;
  model_counts.legacy_contact_count = 2;
  extend("ip_node_cmass", 2 * 8, "r");  // one column of 8 nodes per interface
  extend("ip_cont_mass", 2 * 8, "s");
  time_step_hooks.sms_add_nodal_mass = [](int node, double mass) { increments.push_back({node, mass}); };
  auto cmass = [](int interface, int node) -> double& { return pool_r[ip_node_cmass + 8 * (interface - 1) + node - 1]; };
  auto cont = [](int node, int k) { return pool_s[ip_cont_mass + 2 * (node - 1) + k - 1]; };

  struct Stage {
    int flag;
    double on_node3;  // interface 1 (interface 2 adds 0.5)
    double increment;  // 0: none
    double ratchet;
  };
  const Stage stages[] = {
      {1, 1.5, 1.1 * 2.0, 2.2},  // 2.0 against an empty ratchet
      {1, 1.6, 0.0, 2.2},        // 2.1 is below what the matrix holds
      {0, 3.0, 0.0, 2.2},        // no contact mass added in this step
      {1, 3.0, 1.1 * 1.3, 3.63},
  };
  cmass(2, 3) = 0.5;
  double time = 1e-4;
  for (const Stage& s : stages) {
    SCOPED_TRACE(s.on_node3);
    increments.clear();
    integration_state.contact_mass_flag = s.flag;
    cmass(1, 3) = s.on_node3;
    step_at(time);
    time += 1e-4;
    if (s.increment == 0.0) {
      EXPECT_TRUE(increments.empty());
    } else {
      ASSERT_EQ(increments.size(), 1u);
      EXPECT_EQ(increments[0].node, 3);
      EXPECT_NEAR(increments[0].mass, s.increment, 1e-6);
    }
    EXPECT_EQ(time_step_state.sms_changed, s.increment != 0.0 ? 1 : 0);
    EXPECT_NEAR(cont(3, 2), s.ratchet, 1e-6);
    EXPECT_EQ(cont(1, 2), 0.0f);
  }
  model_flags.sms_active = 0;
}

// A large model's booking, where the team sums up the chunks that need only
// their smallest step, gives what the element-by-element booking of one
// thread gives: chunks with two parts, failed, rigid, scaled and eroded
// elements, and equal smallest steps in two chunks (the first one counts).
TEST_F(TimeStepStage, TeamBookingEqualsElementByElementBooking) {
#if defined(_OPENMP)
  constexpr int kCount = 3000;  // six chunks of the booking
  struct Outcome {
    std::vector<double> values;  // steps, part minima, scaling factors
    std::vector<int> ids;        // elements, part minimum IDs, erosions, flags
  };
  const int saved = omp_get_max_threads();
  set_free_core_probe([] { return 64; });
  auto run = [&](int threads, bool scaling) {
    SetUp();
    omp_set_num_threads(threads);
    reset_team_threads();
    build(kCount, {1, 4});
    for (int e = 700; e <= 710; ++e) pid(e) = 2;  // rigid part inside a chunk
    pid(1500) = 2;
    fail(20) = 1;
    esize(20) = 1e-6;  // failed: never the smallest
    esize(100) = esize(2700) = 6e-4;  // equal smallest steps in two chunks
    if (scaling) {
      for (int e = 1200; e <= 1210; ++e) esize(e) = 5e-4;  // below the target: scaled
      esize(2100) = 5e-5;                                   // below the erosion step
      part_real(1, 6) = 1e-4;
      run_settings.min_time_step = 5.5e-4;
    }
    Outcome o;
    for (double t : {0.0, 1e-4, 2e-4}) {
      run_clock.dt = 1e-20;
      step_at(t);
      const TimeStepState& st = time_step_state;
      o.values.insert(o.values.end(), {st.dt_el, st.dt_crit, run_clock.dt, part_real(1, 52), part_real(2, 52)});
      o.ids.insert(o.ids.end(), {st.dt_el_element, st.dt_el_type, static_cast<int>(part_real(1, 51))});
      for (int e = 1; e <= kCount; ++e) o.values.push_back(mscale(e, 1));
    }
    for (const auto& r : erosions()) o.ids.insert(o.ids.end(), r.begin(), r.end());
    for (int e = 1; e <= kCount; ++e) o.ids.push_back(fail(e));
    return o;
  };
  for (const bool scaling : {false, true}) {
    SCOPED_TRACE(scaling ? "scaling and erosion" : "plain");
    const Outcome one = run(1, scaling);
    const Outcome four = run(4, scaling);
    EXPECT_EQ(one.values, four.values);
    EXPECT_EQ(one.ids, four.ids);
    // The cases reach what they are meant to: the first of the equal steps,
    // scaled elements and one erosion.
    EXPECT_EQ(one.ids[3], scaling ? 1200 : 100);
    EXPECT_EQ(one.ids[6], scaling ? 1200 : 100);
    if (scaling) {
      EXPECT_EQ(one.ids[one.ids.size() - kCount - 3], 2100);
    }
  }
  omp_set_num_threads(saved);
  reset_team_threads();
  set_free_core_probe(nullptr);
#else
  GTEST_SKIP() << "built without OpenMP";
#endif
}

TEST(LumpingWeights, EveryTypeSharesTheWholeMass) {
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    double sum = 0.0;
    for (int k = 1; k <= kTypeNodes[type - 1]; ++k) sum += lumping_weight(type, k);
    // The prism tables of higher order fall a few millionths short.
    EXPECT_NEAR(sum, 1.0, type >= ELEMENT_PRIQ ? 2e-5 : 1e-14) << type;
  }
  EXPECT_EQ(lumping_weight(ELEMENT_PRIC, 9), 0.027901785714285712);
  EXPECT_EQ(lumping_weight(ELEMENT_PRIC, 11), 0.022321428571428572);
  EXPECT_EQ(lumping_weight(ELEMENT_HEXL, 9), 0.0);
}

// ------------------------------------------------------------------ dt.out

class TimeStepHistory : public TimeStepStage {
 protected:
  void SetUp() override {
    TimeStepStage::SetUp();
    dir_ = fs::temp_directory_path() / ("quentar_dt_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    reset_report_writers();
    run_flags.log_on = 1;
    ASSERT_TRUE(open_unit(kReportUnit, (dir_ / "quentar.info").string(), {.status = UnitStatus::replace}));
    ASSERT_TRUE(open_unit(kTimeStepHistoryUnit, (dir_ / "dt.out").string(), {.status = UnitStatus::replace}));
  }
  void TearDown() override {
    close_all_units();
    reset_report_writers();
    fs::remove_all(dir_);
    TimeStepStage::TearDown();
  }
  std::string text(const char* name) {
    flush_all_units();
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(TimeStepHistory, RowLayout) {
  build(3);
  run_clock.time = 1.5e-3;
  run_clock.dt = -2.5e-7;  // shows the sign position
  TimeStepState& st = time_step_state;
  st.dt_el = 1.0;
  st.dt_el_element = 3;
  st.dt_el_type = ELEMENT_HEXL;
  st.dt_sph = 1e20;
  st.dt_contact = 1.234567891e-6;
  st.dt_thermal = 9.99999999e-100;
  st.num_dt = 4711;
  timing_table[kStepTimer - 1] = 12.5f;
  std::string row;
  time_step_history_row(row);
  ASSERT_EQ(row.size(), 198u);
  const std::string zero = "  0.0000000E+00";
  EXPECT_EQ(row, "  1.5000000E-03 -2.5000000E-07  1.0000000E+00" + zero + zero + "  1.2345679E-06" + zero +
                     "  1.0000000E-99" + zero + zero + zero + "       103      4711  1.25000E+01");
  timing_table[kStepTimer - 1] = 0.0f;
  // Every "|" of the header stands above the first character of a field.
  const std::string header =
      "#     time     |      dt      |     dt_el    |    dt_sph    |   dt_blast   |  dt_contact  |  dt_spring   |  "
      "dt_thermal  |    dt_rbj    |   dt_rebar   |   dt_damper  |  ID_el  | num dt  | clock time |";
  ASSERT_EQ(header.size(), 199u);
  std::vector<std::size_t> starts;
  for (int k = 1; k <= 11; ++k) starts.push_back(15 * k);
  starts.push_back(175);
  starts.push_back(185);
  std::vector<std::size_t> bars;
  for (std::size_t i = 0; i + 1 < header.size(); ++i)
    if (header[i] == '|') bars.push_back(i);
  EXPECT_EQ(bars, starts);
}

TEST_F(TimeStepHistory, RowsWhenDueAndTheHeadingAtTimeZero) {
  build(1);
  step_at(0.0);  // first row: the step changed from nothing
  step_at(1e-3);  // nothing changed, the output clock has not come round
  run_clock.ascii_output_clock = 1.0;
  step_at(2e-3);  // ASCII output
  run_clock.ascii_output_clock = 0.0;
  time_step_state.dt_sph = 5e-3;
  step_at(3e-3);  // SPH limit appeared (a rise from 0)
  time_step_state.dt_sph = 5.01e-3;
  step_at(4e-3);  // a rise of 0.2 %: no row
  step_at(1.0);   // end time
  const std::string rows = text("dt.out");
  std::vector<std::string> lines;
  std::stringstream s(rows);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u);
  for (const std::string& line : lines) EXPECT_EQ(line.size(), 198u);
  EXPECT_EQ(lines[0].substr(0, 30), "  0.0000000E+00  9.0000000E-04");
  EXPECT_EQ(lines[0].substr(165, 20), "       101         1");
  EXPECT_EQ(lines[1].substr(0, 15), "  2.0000000E-03");
  EXPECT_EQ(lines[2].substr(0, 15), "  3.0000000E-03");
  EXPECT_EQ(lines[2].substr(45, 15), "  5.0000000E-03");
  EXPECT_EQ(lines[3].substr(0, 15), "  1.0000000E+00");
  EXPECT_EQ(lines[3].substr(175, 10), "         6");
  EXPECT_EQ(text("quentar.info"),
            "[ ELEMENTS WITH SMALLEST CRITICAL TIME STEPS ]\n\n  Element ID    Time step size\n"
            "  101         "
            "  0.1000E-02    \n\n[ SIMULATION OUTPUT ]\n\n");
}

TEST_F(TimeStepHistory, NothingWithTheLogOff) {
  build(1);
  run_flags.log_on = 0;
  step_at(0.0);
  EXPECT_EQ(text("dt.out"), "");
  EXPECT_EQ(text("quentar.info"), "");
  EXPECT_EQ(time_step_state.last_dt, run_clock.dt);
}

}  // namespace
