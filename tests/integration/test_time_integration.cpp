// Accelerations, velocity and coordinate update and the boundary conditions
// on small node sets: the stages run together in a hand-written step loop
// (spring forces -> accelerations -> boundary conditions -> velocities and
// coordinates), and each stage's own rules are checked on single nodes.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/threads/team_threads.h"
#include "core/integration/accelerations.h"
#include "core/integration/boundary_conditions.h"
#include "core/integration/integration_state.h"
#include "core/integration/interior_weights.h"
#include "core/integration/velocity_update.h"
#include "core/mesh/element_accessors.h"
#include "integration_fixture.h"

namespace {

class StepLoop : public IntegrationPools {
 protected:
  // A chain of nodes along x joined by linear springs of stiffness k.
  void make_chain(int n, double spacing, double mass) {
    make_nodes(n);
    for (int i = 1; i <= n; ++i) {
      x(i)[0] = (i - 1) * spacing;
      pool_r[ip_node_ini_coord + 3 * (i - 1)] = x(i)[0];
      m(i) = mass;
    }
    rest_ = spacing;
  }
  void spring_forces(double k) {
    const int n = model_counts.node_count;
    for (int i = 1; i <= n; ++i) f(i)[0] = f(i)[1] = f(i)[2] = 0.0;
    for (int i = 1; i < n; ++i) {
      const double stretch = (x(i + 1)[0] - x(i)[0]) - rest_;
      f(i)[0] += k * stretch;
      f(i + 1)[0] -= k * stretch;
    }
  }
  void step(double k, double dt) {
    IntegrationState& st = integration_state;
    st.dt_old = st.dt;
    st.dt = dt;
    spring_forces(k);
    apply_boundary_conditions(1);
    compute_accelerations();
    apply_boundary_conditions(2);
    update_velocities();
    st.time += dt;
  }
  double kinetic_energy() const {
    double e = 0.0;
    for (int i = 1; i <= model_counts.node_count; ++i) {
      const double* vi = v(i);
      e += 0.5 * m(i) * (vi[0] * vi[0] + vi[1] * vi[1] + vi[2] * vi[2]);
    }
    return e;
  }
  double rest_ = 1.0;
};

TEST_F(StepLoop, FreeBarTranslatesWithConstantKineticEnergy) {
  make_chain(5, 0.1, 2.0);
  for (int i = 1; i <= 5; ++i) {
    v(i)[0] = 3.0;
    v(i)[1] = -1.0;
  }
  const double e0 = kinetic_energy();
  const double dt = 1e-4;
  for (int s = 0; s < 50; ++s) step(1e6, dt);
  EXPECT_DOUBLE_EQ(kinetic_energy(), e0);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_NEAR(x(i)[0], (i - 1) * 0.1 + 3.0 * 50 * dt, 1e-12);
    EXPECT_NEAR(x(i)[1], -1.0 * 50 * dt, 1e-12);
    EXPECT_NEAR(pool_r[ip_node_vabs + i - 1], std::sqrt(10.0), 1e-9);
  }
}

TEST_F(StepLoop, SpringOscillatorFollowsTheCentralDifferencePath) {
  // Node 1 held by its *NODE code, node 2 released from a stretch A: the
  // free node swings as A cos(w t); a quarter period brings it to rest length.
  make_chain(2, 1.0, 1.0);
  bc(1) = 7;
  const double k = 400.0, amplitude = 0.01;
  x(2)[0] += amplitude;
  const double w = std::sqrt(k / 1.0), period = 2.0 * std::acos(-1.0) / w;
  const int steps = 2000;
  const double dt = 0.25 * period / steps;
  for (int s = 0; s < steps; ++s) step(k, dt);
  EXPECT_EQ(x(1)[0], 0.0);
  EXPECT_EQ(v(1)[0], 0.0);
  EXPECT_NEAR(x(2)[0] - 1.0, 0.0, 1e-5 * amplitude * steps / 100);
  // Velocity (half a step earlier) is close to the peak speed A w.
  EXPECT_NEAR(v(2)[0], -amplitude * w, 1e-3 * amplitude * w);
}

// ------------------------------------------------------------ constraint codes

TEST(ConstraintCodes, FlagsFactorsAndInverseAgree) {
  for (int code = 0; code < 8; ++code) {
    const int* fl = constraint_flags_of_code(code);
    EXPECT_EQ(constraint_code_of_flags(fl[0], fl[1], fl[2]), code);
    for (int d = 0; d < 3; ++d) EXPECT_EQ(constraint_factors(code)[d], fl[d] != 0 ? 0.0 : 1.0);
  }
  // Code 5 (YZ) keeps x only, 6 (ZX) keeps y only, 4 (XY) keeps z only.
  EXPECT_EQ(constraint_factors(5)[0], 1.0);
  EXPECT_EQ(constraint_factors(6)[1], 1.0);
  EXPECT_EQ(constraint_factors(4)[2], 1.0);
  EXPECT_EQ(constraint_factors(99)[0], 1.0);  // out of range: unconstrained
}

// ------------------------------------------------------------ accelerations

class Accelerations : public IntegrationPools {};

TEST_F(Accelerations, NonFiniteForceComponentsAreReset) {
  make_nodes(4);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double bad[4][3] = {{nan, 1, 2}, {1, nan, 2}, {1, 2, -inf}, {1, 2, 3}};
  for (int i = 1; i <= 4; ++i) {
    for (int d = 0; d < 3; ++d) f(i)[d] = bad[i - 1][d];
    m(i) = 2.0;
  }
  EXPECT_EQ(check_invalid_forces(), 3);
  nodal_accelerations();
  for (int i = 1; i <= 3; ++i)
    for (int d = 0; d < 3; ++d) EXPECT_EQ(a(i)[d], 0.0) << i;
  EXPECT_DOUBLE_EQ(a(4)[2], 1.5);
}

TEST_F(Accelerations, ElementWithInvalidStressIsErodedOnceWithCode7) {
  make_nodes(8);
  extend("ip_hexl_fail", 2, "i");
  extend("ip_hexl_pid", 2, "i");
  extend("ip_hexl_stress", 2 * 8 * 6, "r");
  model_counts.element_type_counts[ELEMENT_HEXL - 1] = 2;
  // Both elements touch nodes 1 and 2, both of whose forces are NaN; element
  // 2's stress is fine.
  extend("ip_node_ccon1", 9, "i");
  extend("ip_node_ccon2", 2 * 4, "i");
  const int ptr[9] = {1, 3, 5, 5, 5, 5, 5, 5, 5};
  for (int i = 0; i < 9; ++i) pool_i[ip_node_ccon1 + i] = ptr[i];
  const int pairs[8] = {1, ELEMENT_HEXL, 2, ELEMENT_HEXL, 1, ELEMENT_HEXL, 2, ELEMENT_HEXL};
  for (int i = 0; i < 8; ++i) pool_i[ip_node_ccon2 + i] = pairs[i];
  pool_r[ip_hexl_stress + 6 * 3 + 4] = std::numeric_limits<double>::infinity();  // element 1, point 4
  f(1)[0] = f(2)[2] = std::numeric_limits<double>::quiet_NaN();
  static std::vector<std::array<int, 3>> calls;
  calls.clear();
  material_hooks.erode_element = [](int e, int type, int code) {
    calls.push_back({e, type, code});
    set_element_fail_flag(e, type, 1);
  };
  check_invalid_forces();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::array<int, 3>{1, ELEMENT_HEXL, 7}));
  EXPECT_EQ(element_fail_flag(1, ELEMENT_HEXL), 1);  // eroded, not a pending code
  EXPECT_EQ(element_fail_flag(2, ELEMENT_HEXL), 0);
}

TEST_F(Accelerations, ForceSumAndZeroMassNode) {
  make_nodes(2);
  extend("ip_node_dforce", 6, "r");
  m(1) = 4.0;
  pool_r[ip_node_addmass] = 4.0;
  f(1)[0] = 8.0;
  pool_r[ip_node_eforce] = 8.0;
  pool_r[ip_node_dforce] = 16.0;
  integration_state.damping_on = 1;
  a(2)[1] = 5.0;  // stale value of a massless node
  f(2)[1] = 1.0;
  nodal_accelerations();
  EXPECT_DOUBLE_EQ(a(1)[0], 4.0);  // (8 + 8 + 16) / (4 + 4)
  EXPECT_DOUBLE_EQ(f(1)[0], 32.0);
  EXPECT_EQ(a(2)[1], 0.0);
}

TEST_F(Accelerations, SpreadingFreeNodesGiveTheSameBitsOnAnyTeam) {
  // 6,000 free nodes on one level (enough for a team): every 7th spreads
  // its force to the next two nodes (0.3 and 0.7); the masters are listed
  // nodes themselves, some of them spreading too (a chain). Forces of very
  // different sizes, so a change of the order of the additions shows.
  constexpr int n = 6000;
  make_nodes(n);
  spreading_stencils(n, [](int j) { return j % 7 == 0; });
  std::vector<double> force(3 * n);
  for (int j = 1; j <= n; ++j) {
    m(j) = 1.0 + 0.001 * (j % 13);
    for (int d = 0; d < 3; ++d) force[3 * (j - 1) + d] = std::ldexp(1.0 + 0.37 * ((j + d) % 11), (j * 7 + d) % 40 - 20);
  }
  const int saved = omp_get_max_threads();
  set_free_core_probe([] { return 0; });
  std::vector<double> first;
  for (const int threads : {1, 4, 3}) {
    omp_set_num_threads(threads);
    reset_team_threads();
    for (int j = 1; j <= n; ++j)
      for (int d = 0; d < 3; ++d) f(j)[d] = force[3 * (j - 1) + d];
    nodal_accelerations();
    std::vector<double> acc(pool_r + ip_node_acc, pool_r + ip_node_acc + 3 * n);
    if (first.empty()) {
      first = acc;
    } else {
      for (int k = 0; k < 3 * n; ++k) ASSERT_EQ(acc[k], first[k]) << "value " << k << " on " << threads << " threads";
    }
  }
  omp_set_num_threads(saved);
  set_free_core_probe(nullptr);
  reset_team_threads();
  // Node 7 keeps nothing of its own force; nodes 8 and 9 get 0.3 and 0.7 of it.
  EXPECT_EQ(first[3 * 6], 0.0);
  EXPECT_DOUBLE_EQ(first[3 * 7] * m(8), force[3 * 7] + 0.3 * force[3 * 6]);
  EXPECT_DOUBLE_EQ(first[3 * 8] * m(9), force[3 * 8] + 0.7 * force[3 * 6]);
}

TEST_F(Accelerations, TiedNodeHandsForceAndMassToItsMasters) {
  // Node 3 tied half-and-half to nodes 1 and 2 (level 2).
  make_nodes(3);
  pool_i[ip_jcon_free + 2] = 0;
  pool_i[ip_jcon_ptr_free + 1] = 3;  // level 1: nodes 1, 2
  db_extend_long("ip_jcon_ptr_node", 1, 1, "i");
  db_extend_long("ip_jcon_ptr_free", 1, 1, "i");
  pool_i[ip_jcon_ptr_free + 2] = 3;
  pool_i[ip_jcon_ptr_node] = 1;
  pool_i[ip_jcon_ptr_node + 1] = 1;
  pool_i[ip_jcon_ptr_node + 2] = 2;
  pool_i[ip_jcon_node] = 3;
  db_extend_long("ip_jcon2", 1, 1, "i");
  db_extend_long("ip_scon2", 1, 3, "r");
  // Node 3's master entries 1, 2; nodes 1, 2 none (start 1 = end 1 for them,
  // entries 1..2 for node 3, end 3 for the sentinel).
  const int starts[4] = {1, 1, 1, 3};
  for (int i = 0; i < 4; ++i) pool_i[ip_jcon1 + 2 * i] = starts[i];
  pool_i[ip_jcon2] = 1;
  pool_i[ip_jcon2 + 1] = 2;
  for (int e = 0; e < 2; ++e) {
    pool_r[ip_scon2 + 3 * e] = pool_r[ip_scon2 + 3 * e + 1] = 0.5;
    pool_r[ip_scon2 + 3 * e + 2] = 0.5;
  }
  model_counts.constraint_level_count = 2;
  m(1) = m(2) = 1.0;
  m(3) = 2.0;
  f(3)[2] = 6.0;
  nodal_accelerations();
  EXPECT_DOUBLE_EQ(a(1)[2], 3.0 / 2.0);
  EXPECT_DOUBLE_EQ(a(2)[2], 3.0 / 2.0);
  EXPECT_EQ(a(3)[2], 0.0);
  // The tied node then moves with its masters.
  v(1)[2] = 2.0;
  v(2)[2] = 4.0;
  integration_state.dt = 0.1;
  update_coordinates();
  EXPECT_DOUBLE_EQ(v(3)[2], 3.0);
  EXPECT_DOUBLE_EQ(x(3)[2], 0.3);
}

TEST(InteriorWeights, ColumnsSumToOneAndMatchTheStoredFractions) {
  const auto& h = hexc_interior_weights();
  for (int c = 0; c < 8; ++c) {
    double sum = 0.0;
    for (int k = 0; k < 64; ++k) sum += h.w[k][c];
    EXPECT_NEAR(sum, 1.0, 1e-6);
  }
  EXPECT_NEAR(h.w[0][0], 0.087790176, 3e-5 * 0.0878);   // corner 1, nearest interior node 57
  EXPECT_NEAR(h.w[0][6], 0.0013717832, 3e-5 * 0.00137);  // farthest
  EXPECT_NEAR(h.w[56][0], 0.026012294, 3e-5 * 0.026);    // interior node on itself
  const auto& fw = face_interior_weights();
  for (int c = 0; c < 4; ++c) {
    double sum = 0.0;
    for (int k = 0; k < 16; ++k) sum += fw.w[k][c];
    EXPECT_NEAR(sum, 1.0, 1e-6);
  }
  EXPECT_NEAR(fw.w[0][0], 0.19752888, 3e-5 * 0.1975);
  EXPECT_NEAR(fw.w[12][0], 0.087791495, 3e-5 * 0.0878);
}

// ------------------------------------------------------------ velocity update

class VelocityUpdate : public IntegrationPools {};

TEST_F(VelocityUpdate, CodesCapAndRigidNodes) {
  make_nodes(3);
  extend("ip_node_rigid", 3, "i");
  for (int i = 1; i <= 3; ++i)
    for (int d = 0; d < 3; ++d) {
      v(i)[d] = 3.0;
      a(i)[d] = 100.0;
    }
  bc(1) = 5;                           // only x free
  pool_i[ip_node_rigid + 1] = 1;       // rigid node: acceleration not used
  integration_state.dt = integration_state.dt_old = 0.01;
  integration_state.velocity_cap = 5.0;
  update_velocities();
  EXPECT_DOUBLE_EQ(v(1)[0], 4.0);
  EXPECT_EQ(v(1)[1], 0.0);
  EXPECT_EQ(v(1)[2], 0.0);
  // Node 2 moves at |(3,3,3)| = 5.196 > 5: capped; node 3 (4,4,4) as well.
  const double s2 = std::sqrt(v(2)[0] * v(2)[0] + v(2)[1] * v(2)[1] + v(2)[2] * v(2)[2]);
  EXPECT_NEAR(s2, 5.0, 1e-12);
  EXPECT_NEAR(v(3)[0], 5.0 / std::sqrt(3.0), 1e-12);
  EXPECT_DOUBLE_EQ(integration_state.mid_step, 0.01);
  // A speed exactly at the cap is not rescaled.
  v(1)[0] = 5.0;
  a(1)[0] = 0.0;
  update_velocities();
  EXPECT_EQ(v(1)[0], 5.0);
}

// The force of a step does work over the half intervals on both sides of
// its time (trapezoid rule): the first step books half of f dx (the other
// half is the next interval's, kept as work ahead); a second step with the
// same force books the rest of the first interval and half of its own.
TEST_F(VelocityUpdate, ExternalWorkAndAccumulatorsWithZeroStep) {
  make_nodes(1);
  v(1)[0] = 2.0;
  pool_r[ip_node_eforce] = 10.0;
  integration_state.dt = 0.5;
  update_coordinates();
  EXPECT_DOUBLE_EQ(integration_state.external_work, 5.0);
  EXPECT_DOUBLE_EQ(integration_state.external_work_ahead, 5.0);
  EXPECT_EQ(pool_r[ip_node_eforce], 0.0);
  pool_r[ip_node_eforce] = 10.0;
  update_coordinates();
  EXPECT_DOUBLE_EQ(integration_state.external_work, 15.0);
  EXPECT_DOUBLE_EQ(integration_state.external_work - integration_state.external_work_ahead, 10.0);
  pool_r[ip_node_eforce] = 10.0;
  integration_state.dt = 0.0;
  update_coordinates();
  EXPECT_DOUBLE_EQ(integration_state.external_work, 15.0);
  EXPECT_EQ(pool_r[ip_node_eforce], 0.0);  // cleared anyway
}

// ------------------------------------------------------------ symmetry planes

class SymmetryPlanes : public IntegrationPools {
 protected:
  void planes() {
    extend("ip_symm_plane_node", model_counts.node_count, "i");
    extend("ip_symm_plane_dir", 18, "r");
    extend("ip_symm_plane_coord", 9, "r");
    // Planes x = 0, y = 0, z = 0; line directions n1 x n2 = z, n2 x n3 = x, n3 x n1 = y.
    const double dirs[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 18; ++i) pool_r[ip_symm_plane_dir + i] = dirs[i];
    for (int k = 0; k < 3; ++k) integration_state.plane_defined[k] = 1;
  }
};

TEST_F(SymmetryPlanes, PhaseTwoKeepsInPlaneMotion) {
  make_nodes(3);
  planes();
  const int codes[3] = {1, 4, 7};
  for (int i = 1; i <= 3; ++i) {
    pool_i[ip_symm_plane_node + i - 1] = codes[i - 1];
    for (int d = 0; d < 3; ++d) v(i)[d] = a(i)[d] = d + 1.0;
  }
  apply_boundary_conditions(2);
  EXPECT_EQ(v(1)[0], 0.0);
  EXPECT_EQ(v(1)[1], 2.0);
  EXPECT_EQ(a(1)[2], 3.0);
  EXPECT_EQ(v(2)[0], 0.0);  // on planes 1 and 2: along z only
  EXPECT_EQ(v(2)[1], 0.0);
  EXPECT_EQ(v(2)[2], 3.0);
  for (int d = 0; d < 3; ++d) EXPECT_EQ(v(3)[d], 0.0);
}

TEST_F(SymmetryPlanes, NodeCrossingAPlaneIsPutBack) {
  make_nodes(2);
  planes();
  integration_state.plane_defined[1] = integration_state.plane_defined[2] = 0;
  x(1)[0] = 0.01;
  v(1)[0] = -1.0;
  v(1)[1] = 0.5;
  x(2)[0] = 0.01;  // held on plane 1: never corrected
  v(2)[0] = -1.0;
  pool_i[ip_symm_plane_node + 1] = 1;
  integration_state.dt = 0.02;
  update_coordinates();
  EXPECT_NEAR(x(1)[0], 0.0001, 1e-15);  // -0.01 penetration, back to +0.01 * 0.01
  EXPECT_EQ(v(1)[0], 0.0);
  EXPECT_EQ(v(1)[1], 0.5);
  EXPECT_NEAR(x(2)[0], -0.01, 1e-15);
}

// ------------------------------------------------------------ prescribed motion

class PrescribedMotion : public IntegrationPools {
 protected:
  // One command holding direction `j` of every listed node.
  void held_entries(const std::vector<int>& nodes, int j) {
    const int n = model_counts.node_count, count = static_cast<int>(nodes.size());
    extend("ip_node_ptr_pre", 6 * std::int64_t{n + 1}, "i");
    extend("ip_node_ipresc", 10 * std::int64_t{count}, "i");
    extend("ip_node_rpresc", 10 * std::int64_t{count}, "r");
    extend("ip_presc_data", 100, "r");
    extend("ip_presc_id", 1, "i");
    pool_i[ip_presc_id] = 42;
    integration_state.presc_command_count = 1;
    // Pointers: direction j's entries are 1..count, other directions empty.
    int next = 1;
    for (int d = 1; d <= 6; ++d)
      for (int node = 1; node <= n + 1; ++node) {
        int at = next;
        if (d == j) {
          at = 1;
          for (int k = 0; k < count; ++k)
            if (nodes[k] < node) ++at;
        } else if (d > j) {
          at = count + 1;
        }
        pool_i[ip_node_ptr_pre + 6 * (node - 1) + d - 1] = at;
      }
    for (int k = 0; k < count; ++k) {
      pool_i[ip_node_ipresc + 10 * k + 2] = 1;
      pool_i[ip_node_ipresc + 10 * k + 4] = nodes[k];
      pool_r[ip_node_rpresc + 10 * k + 2] = 1e20;
    }
  }
};

TEST_F(PrescribedMotion, HeldDirectionGivesReactionOfTheNodeForce) {
  make_nodes(2);
  held_entries({1}, 1);
  v(1)[0] = 1.0;
  v(1)[1] = 2.0;
  a(1)[0] = 5.0;
  f(1)[0] = -7.0;
  f(1)[1] = 3.0;
  integration_state.dt = 0.1;
  integration_state.time = 1.0;
  apply_boundary_conditions(2);
  EXPECT_EQ(v(1)[0], 0.0);
  EXPECT_EQ(a(1)[0], 0.0);
  EXPECT_EQ(v(1)[1], 2.0);
  const double* rec = pool_r + ip_presc_data;
  EXPECT_DOUBLE_EQ(rec[6], 7.0);  // last step's reaction: -f . e_x
  EXPECT_EQ(rec[0], 0.0);         // current-step triple cleared
  EXPECT_DOUBLE_EQ(pool_r[ip_node_eforce], 7.0);
}

TEST_F(PrescribedMotion, NodeCodesSurviveWithMassScaling) {
  make_nodes(3);
  extend("ip_sms_bc", 9, "i");
  held_entries({2}, 2);
  bc(1) = 3;  // *NODE: z fixed
  bc(2) = 1;  // *NODE: x fixed, plus a held y entry
  integration_state.sms_active = 1;
  for (int step = 0; step < 2; ++step) {
    apply_boundary_conditions(2);
    EXPECT_EQ(bc(1), 3);
    EXPECT_EQ(bc(2), 4);  // XY
    EXPECT_EQ(bc(3), 0);
  }
}

}  // namespace
