// The one-pass forms of the node stages (accelerations, velocity and
// coordinate update of a model whose nodes move alone) give the results of
// the general paths to the last bit, on one thread and on teams of 3 and 4.
// Each case runs two steps as it is and two on the general path: an empty
// list of prescribed end-of-step coordinates and the contact-mass switch
// without contact mass send the stages there without changing what they
// compute. The general path writes the scratch copies of the coordinates and
// forces, the one-pass forms do not (both leave the assembled masses in the
// work area): that shows which path ran.
#include <gtest/gtest.h>
#include <omp.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/integration/accelerations.h"
#include "core/integration/integration_state.h"
#include "core/integration/velocity_update.h"
#include "core/threads/team_threads.h"
#include "integration_fixture.h"

namespace {

struct NodeCase {
  const char* name;
  bool planes;     // a symmetry plane z = 0 that nodes cross
  bool rigid;      // rigid-body nodes and constraint codes
  bool loads;      // external forces on every fifth node (the work sums skip the others)
  bool damping;    // nodal damping forces
  bool cap;        // a velocity cap that some nodes reach
  bool free;       // free nodes (no force, own velocity) and geometry-free flags
  bool coupled;    // one node spreads over two others: the general path always
  bool no_tables;  // no constraint tables (level count 0)
};

void PrintTo(const NodeCase& c, std::ostream* out) { *out << c.name; }

constexpr int kNodes = 6000;  // enough for a team

class OnePassNodes : public IntegrationPools, public ::testing::WithParamInterface<NodeCase> {
 protected:
  void build(const NodeCase& c) {
    TearDown();
    SetUp();
    make_nodes(kNodes);
    extend("ip_node_predir", 3 * std::int64_t{kNodes}, "i");
    extend("ip_node_precoord", 3 * std::int64_t{kNodes}, "r");
    extend("ip_node_rigid", kNodes, "i");
    extend("ip_node_free", kNodes, "i");
    extend("ip_node_geofree", kNodes, "i");
    extend("ip_node_dforce", 3 * std::int64_t{kNodes}, "r");
    if (c.planes) {
      extend("ip_symm_plane_node", kNodes, "i");
      extend("ip_symm_plane_dir", 18, "r");
      extend("ip_symm_plane_coord", 9, "r");
      pool_r[ip_symm_plane_dir + 8] = 1.0;
      integration_state.plane_defined[2] = 1;
    }
    if (c.no_tables) model_counts.constraint_level_count = 0;
    // Node 7's stencil: 0.3 of node 8 and 0.7 of node 9.
    if (c.coupled) spreading_stencils(kNodes, [](int j) { return j == 7; });
    integration_state.damping_on = c.damping ? 1 : 0;
    integration_state.velocity_cap = c.cap ? 40.0 : 0.0;
    for (int j = 1; j <= kNodes; ++j) {
      const int i = j - 1;
      m(j) = j % 97 == 0 ? 0.0 : 1.0 + 0.001 * (j % 13);
      pool_r[ip_node_addmass + i] = j % 3 == 0 ? 0.01 * (j % 5) : 0.0;
      for (int d = 0; d < 3; ++d) {
        x(j)[d] = 0.001 * ((j * (d + 3)) % 101) - (d == 2 ? 0.002 : 0.0);
        pool_r[ip_node_old_coord + 3 * i + d] = x(j)[d] - 1e-5 * ((j + d) % 7);
        v(j)[d] = 10.0 * (((j * 5 + d) % 17) - 8);
        f(j)[d] = std::ldexp(1.0 + 0.37 * ((j + d) % 11), (j * 7 + d) % 30 - 10) * ((j + d) % 2 == 0 ? 1.0 : -1.0);
      }
      if (c.rigid) {
        bc(j) = j % 9 == 0 ? j % 8 : 0;
        pool_i[ip_node_rigid + i] = j % 11 == 0 ? 1 : 0;
      }
      if (c.free) {
        pool_i[ip_node_free + i] = j % 13 == 0 ? 1 : 0;
        pool_i[ip_node_geofree + i] = j % 29 == 0 ? 1 : 0;
      }
      if (c.planes) pool_i[ip_symm_plane_node + i] = j % 10 == 0 ? 3 : 0;
    }
  }

  // Loads of the step (the coordinate update clears them).
  void loads(const NodeCase& c, int step) {
    for (int j = 1; j <= kNodes; ++j)
      for (int d = 0; d < 3; ++d) {
        const std::int64_t k = 3 * std::int64_t{j - 1} + d;
        pool_r[ip_node_eforce + k] = c.loads && j % 5 == 0 ? 3.0 * (d + 1) + step : 0.0;
        pool_r[ip_node_dforce + k] = c.damping ? -0.1 * v(j)[d] : 0.0;
      }
  }

  // Two steps (the second with a smaller step), the arrays and sums after
  // them, and whether the scratch copies were written.
  std::vector<double> run(const NodeCase& c, bool general, int threads, bool& scratch_written) {
    build(c);
    omp_set_num_threads(threads);
    reset_team_threads();
    double* scratch = pool_r + ip_scratch_2;
    for (int k = 0; k < 6 * kNodes; ++k) scratch[k] = -7.0;
    integration_state.prescribed_coord_flag = general ? 1 : 0;
    for (int step = 0; step < 2; ++step) {
      integration_state.dt_old = step == 0 ? 1e-4 : 2e-4;
      integration_state.dt = step == 0 ? 2e-4 : 1.5e-4;
      // The switch lasts for a step (the contact stages set it).
      integration_state.contact_mass_flag = general ? 1 : 0;
      loads(c, step);
      nodal_accelerations();
      update_velocities();
    }
    // The work forces and the coordinates of the step (the first 3 N
    // values; the one-pass form leaves only the assembled masses there).
    scratch_written = false;
    for (int k = 0; k < 3 * kNodes; ++k) scratch_written = scratch_written || scratch[k] != -7.0;
    for (int k = 4 * kNodes; k < 5 * kNodes; ++k)
      EXPECT_EQ(scratch[k], pool_r[ip_node_mass + k - 4 * kNodes] + pool_r[ip_node_addmass + k - 4 * kNodes]);
    std::vector<double> out;
    for (const std::int64_t base : {ip_node_coord, ip_node_old_coord, ip_node_velo, ip_node_acc, ip_node_force,
                                    ip_node_disp, ip_node_eforce, ip_node_dforce})
      out.insert(out.end(), pool_r + base, pool_r + base + 3 * kNodes);
    out.insert(out.end(), pool_r + ip_node_vabs, pool_r + ip_node_vabs + kNodes);
    const IntegrationState& st = integration_state;
    for (const double s : {st.external_work, st.external_work_ahead, st.external_work_step, st.damping_energy,
                           st.damping_energy_ahead, st.step_change_energy_step})
      out.push_back(s);
    return out;
  }
};

TEST_P(OnePassNodes, SameBitsAsTheGeneralPaths) {
  const NodeCase& c = GetParam();
  const int saved = omp_get_max_threads();
  set_free_core_probe([] { return 0; });
  bool written = false;
  const std::vector<double> general = run(c, true, 1, written);
  EXPECT_TRUE(written);
  const std::size_t sums = general.size() - 6;
  if (c.loads) {
    EXPECT_NE(general[sums], 0.0);
  }
  if (c.damping) {
    EXPECT_NE(general[sums + 3], 0.0);
  }
  EXPECT_NE(general[sums + 5], 0.0);  // the step changed
  for (const int threads : {1, 3, 4}) {
    const std::vector<double> one = run(c, false, threads, written);
    EXPECT_EQ(written, c.coupled) << threads << " threads";
    ASSERT_EQ(one.size(), general.size());
    int differing = 0;
    for (std::size_t k = 0; k < one.size(); ++k)
      if (std::bit_cast<std::uint64_t>(one[k]) != std::bit_cast<std::uint64_t>(general[k]) && ++differing <= 5)
        ADD_FAILURE() << "value " << k << " on " << threads << " threads: " << one[k] << " against " << general[k];
    EXPECT_EQ(differing, 0);
  }
  omp_set_num_threads(saved);
  set_free_core_probe(nullptr);
  reset_team_threads();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OnePassNodes,
    ::testing::Values(NodeCase{"plain", false, false, false, false, false, false, false, false},
                      NodeCase{"planes_rigid_codes", true, true, false, false, false, false, false, false},
                      NodeCase{"loads_damping", false, false, true, true, false, false, false, false},
                      NodeCase{"cap_free_nodes", false, false, true, false, true, true, false, false},
                      NodeCase{"everything", true, true, true, true, true, true, false, false},
                      NodeCase{"no_tables", true, true, true, true, false, false, false, true},
                      NodeCase{"coupled", true, true, true, true, true, true, true, false}),
    [](const ::testing::TestParamInfo<NodeCase>& info) { return std::string(info.param.name); });

}  // namespace
