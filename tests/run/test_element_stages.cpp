// The element stages of the time step: kinematics, strain increment and
// internal forces over the nine solid types, on the host path and with GPU
// element processing asked for (where the GPU layer does no work here).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/stages/element_stages.h"
#include "core/records/run_settings.h"
#include "tests/elements/element_test_support.h"

namespace {

using element_test::Mat3;
using element_test::PatchMesh;
using element_test::Vec3;

// Fixture for tests that call the stages directly on the global pools. A test installs its meshes,
// deforms them with move, runs the strain stages and then the forces, and reads strain, stress and
// nodal forces back from the pools. Since that state is global, both SetUp and TearDown reset it.
class ElementStages : public element_test::ElementPools {
 protected:
  void SetUp() override {
    ElementPools::SetUp();
    reset_run_state();
    reset_run_settings();
    // Time and step are both 1 ms. The damping tests depend on this step, because their decay
    // factor is exp(-dt / tau) with tau also 1 ms.
    run_clock.time = 1.0e-3;
    run_clock.dt = 1.0e-3;
  }
  void TearDown() override {
    ElementPools::TearDown();
    reset_run_settings();
    reset_run_state();
  }

  // One mesh per type, nodes numbered type after type; then the set-up
  // kinematics of every type.
  void install_types(const std::vector<std::pair<int, PatchMesh>>& meshes) {
    int nodes = 0;
    for (const auto& [type, mesh] : meshes) nodes += static_cast<int>(mesh.x.size());
    // The node pool is sized once for the sum over the meshes, while elements are added type by
    // type. The first mesh goes through allocate and the rest through add_type, so the list must
    // not be empty.
    allocate(meshes[0].first, static_cast<int>(meshes[0].second.nodes.size()), nodes);
    for (std::size_t i = 1; i < meshes.size(); ++i)
      add_type(meshes[i].first, static_cast<int>(meshes[i].second.nodes.size()));
    int offset = 0;
    reference_.clear();
    for (const auto& [type, mesh] : meshes) {
      // The connectivity is read-only through solid_arrays, hence the cast. Mesh node indices
      // start at 0 in each mesh and are shifted by the nodes already placed: after a first mesh of
      // 8 nodes, local node 0 of the second becomes node 8.
      int* node = const_cast<int*>(solid_arrays(type).node);
      const int nn = kTypeNodes[type - 1];
      for (std::size_t e = 0; e < mesh.nodes.size(); ++e)
        for (int i = 0; i < nn; ++i) node[e * nn + i] = mesh.nodes[e][i] + offset;
      reference_.insert(reference_.end(), mesh.x.begin(), mesh.x.end());
      offset += static_cast<int>(mesh.x.size());
    }
    set_coordinates(reference_);
    // The undeformed coordinates go in both as current and as initial positions before set_up
    // runs, so the set-up kinematics see an unstrained mesh. Three values are stored per node.
    for (std::size_t n = 0; n < reference_.size(); ++n)
      for (int d = 0; d < 3; ++d) pool_r[ip_node_ini_coord + 3 * n + d] = reference_[n][d];
    for (const auto& entry : meshes) set_up(entry.first);
  }

  // Current coordinates x = map(X) + shift.
  void move(const Mat3& map, const Vec3& shift = {0, 0, 0}) {
    // The map starts from the reference positions, not the current ones, so a second move replaces
    // the first instead of adding to it.
    std::vector<Vec3> x = reference_;
    for (Vec3& p : x) {
      p = element_test::mat_vec(map, p);
      for (int d = 0; d < 3; ++d) p[d] += shift[d];
    }
    set_coordinates(x);
  }

  // The two stages run as a pair, kinematics first: the strain timer starts in the first and is
  // closed by the second.
  static void strain_stages() {
    element_kinematics_stage();
    strain_increment_stage();
  }

  // Returns a copy, so a later force stage cannot change forces kept for comparison. The braces
  // hold two pointers and therefore pick the range constructor of the vector.
  static std::vector<double> node_forces() {
    return {pool_r + ip_node_force, pool_r + ip_node_force + 3 * model_counts.node_count};
  }

  // Gives each integration point of the type the same six stress components; points lie one after
  // another across the elements.
  static void uniform_stress(int type, const std::array<double, 6>& s) {
    const SolidArrays a = solid_arrays(type);
    for (std::int64_t k = 0; k < points_of(type); ++k) std::copy(s.begin(), s.end(), a.stress + 6 * k);
  }

  // Undeformed node positions of the installed meshes in pool order, the starting point of each
  // move.
  std::vector<Vec3> reference_;
};

// The first element of a one-cell patch of the type.
PatchMesh one_element(int type, double jitter = 0.0) {
  // Cutting the element list to one leaves mesh.x as it was, so nodes used by the dropped elements
  // alone still count in the pool size and in the node offsets.
  PatchMesh mesh = element_test::make_patch(type, 1, jitter, jitter);
  mesh.nodes.resize(1);
  return mesh;
}

std::vector<std::pair<int, PatchMesh>> all_types(double jitter = 0.0) {
  std::vector<std::pair<int, PatchMesh>> meshes;
  for (int type = 1; type <= 9; ++type) meshes.emplace_back(type, one_element(type, jitter));
  return meshes;
}

TEST_F(ElementStages, KinematicsVisitTheTypesInStageOrderOnTheHostOnly) {
  install_types(all_types());
  // The map has determinant -1. Had the host kernels run, they would have recorded erosions, so an
  // empty list in the first half shows that they were skipped.
  const Mat3 mirror = {-1, 0, 0, 0, 1, 0, 0, 0, 1};  // every element turns inside out
  move(mirror);

  run_settings.gpu_element_devices = 1;  // the devices would compute the kinematics
  element_kinematics_stage();
  EXPECT_TRUE(element_test::erosions().empty());

  run_settings.gpu_element_devices = 0;
  element_kinematics_stage();
  // One record is expected per type, for its element 1. Comparing whole vectors checks the
  // visiting order as well, and a type visited twice would fail.
  std::vector<std::array<int, 3>> expected;
  for (int type : {ELEMENT_TETL, ELEMENT_TETQ, ELEMENT_TETC, ELEMENT_HEXL, ELEMENT_HEXQ, ELEMENT_HEXC, ELEMENT_PRIL,
                   ELEMENT_PRIQ, ELEMENT_PRIC})
    expected.push_back({1, type, 5});
  EXPECT_EQ(element_test::erosions(), expected);
}

TEST_F(ElementStages, RigidMotionLeavesTheStrainAndRotatesTheForces) {
  install_types({{ELEMENT_HEXL, one_element(ELEMENT_HEXL, 0.1)}});
  uniform_stress(ELEMENT_HEXL, {1.0, 2.0, 3.0, 0.5, 0.25, 0.75});
  strain_stages();
  internal_forces_stage();
  // Forces of the undeformed element under the given stress. The stress is not touched again, so
  // the later forces differ through the motion alone.
  const std::vector<double> reference = node_forces();

  const Mat3 q = element_test::rotation({1.0, 2.0, 0.5}, 0.7);
  move(q, {3.0, -1.0, 2.0});
  strain_stages();
  internal_forces_stage();
  const SolidArrays a = solid_arrays(ELEMENT_HEXL);
  for (int i = 0; i < 6 * 8; ++i) EXPECT_NEAR(a.strain[i], 0.0, 1e-12) << i;
  const std::vector<double> f = node_forces();
  double scale = 0.0;
  for (double v : reference) scale = std::max(scale, std::fabs(v));
  Vec3 sum{};
  for (int n = 0; n < model_counts.node_count; ++n) {
    // The stress components were not rotated by the test, yet the forces must come out as q times
    // the reference. The stress is thus taken in a frame that turns with the element, and the
    // shift must have no effect.
    const Vec3 want = element_test::mat_vec(q, {reference[3 * n], reference[3 * n + 1], reference[3 * n + 2]});
    for (int d = 0; d < 3; ++d) {
      EXPECT_NEAR(f[3 * n + d], want[d], 1e-12 * scale) << n << " " << d;
      sum[d] += f[3 * n + d];
    }
  }
  for (int d = 0; d < 3; ++d) EXPECT_NEAR(sum[d], 0.0, 1e-12 * scale);
}

TEST_F(ElementStages, ForcesOfAllTypesBalanceAndReplaceThePreviousForces) {
  install_types(all_types(0.05));
  move({1.02, 0.01, -0.03, 0.02, 0.97, 0.01, 0.0, 0.04, 1.01});
  strain_stages();
  element_test::Lcg rng;
  for (int type = 1; type <= 9; ++type) {
    const SolidArrays a = solid_arrays(type);
    // A different random stress at each point makes the balance a test of the gradients and
    // weights, not of a uniform field.
    for (std::int64_t i = 0; i < 6 * points_of(type); ++i) a.stress[i] = rng.symmetric(100.0);
  }
  // A large value left in the force pool would show in the sums if the stage added to the old
  // forces instead of clearing them.
  for (double& v : std::span(pool_r + ip_node_force, 3 * model_counts.node_count)) v = 1.0e6;
  internal_forces_stage();
  const std::vector<double> first = node_forces();
  internal_forces_stage();
  EXPECT_EQ(node_forces(), first);  // cleared before, not added to

  double scale = 0.0;
  Vec3 sum{};
  for (int n = 0; n < model_counts.node_count; ++n)
    for (int d = 0; d < 3; ++d) {
      sum[d] += first[3 * n + d];
      scale = std::max(scale, std::fabs(first[3 * n + d]));
    }
  // Guards the balance check below, which forces of zero would pass trivially.
  EXPECT_GT(scale, 1.0);
  for (int d = 0; d < 3; ++d) EXPECT_NEAR(sum[d], 0.0, 1e-10 * scale) << d;
}

TEST_F(ElementStages, HostStrainIsAccumulatedOncePerStep) {
  install_types({{ELEMENT_HEXL, one_element(ELEMENT_HEXL)}, {ELEMENT_TETQ, one_element(ELEMENT_TETQ)}});
  const Mat3 f = {1.01, 0, 0, 0, 1, 0, 0, 0, 1};
  move(f);
  // The coordinates stay put between the passes, so the strain must still equal one increment
  // after the second. Adding the old increment again would give twice the expected value.
  for (int step = 0; step < 2; ++step) {  // the second step has no increment
    strain_stages();
    for (int type : {ELEMENT_HEXL, ELEMENT_TETQ}) {
      const std::array<double, 6> want = element_test::expected_increment(type, f);
      const SolidArrays a = solid_arrays(type);
      for (std::int64_t k = 0; k < points_of(type); ++k)
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(a.strain[6 * k + i], want[i], 1e-12) << type << " " << k;
    }
  }
}

TEST_F(ElementStages, GpuIncrementsAreAddedOnceAndOnlyForAHostStressUpdate) {
  // The devices leave their increments in deps (here set by hand: the GPU
  // layer has no device). hexl adds them in its own kernel.
  const std::array<double, 6> de = {0, 0, 0, 0.01, -0.02, 0.005};
  for (int gpu_stress : {0, 1}) {
    SCOPED_TRACE(gpu_stress);
    // The framework has already called SetUp and will call TearDown after the body, so both must
    // tolerate being repeated. The fresh pools give each pass a strain that starts at zero.
    SetUp();
    install_types({{ELEMENT_TETL, one_element(ELEMENT_TETL)}, {ELEMENT_HEXL, one_element(ELEMENT_HEXL)}});
    run_settings.gpu_element_devices = 1;
    model_flags.gpu_stress = gpu_stress;
    for (int type : {ELEMENT_TETL, ELEMENT_HEXL}) {
      const SolidArrays a = solid_arrays(type);
      for (std::int64_t k = 0; k < points_of(type); ++k) std::copy(de.begin(), de.end(), a.deps + 6 * k);
    }
    strain_stages();
    for (int type : {ELEMENT_TETL, ELEMENT_HEXL}) {
      const SolidArrays a = solid_arrays(type);
      // With the stress update on the host, component 3 must be 0.01; a type handled by both its
      // own kernel and the general addition would show 0.02. With gpu_stress set the host must
      // leave the strain at 0.
      for (std::int64_t k = 0; k < points_of(type); ++k)
        for (int i = 0; i < 6; ++i)
          EXPECT_DOUBLE_EQ(a.strain[6 * k + i], gpu_stress == 0 ? de[i] : 0.0) << type << " " << k << " " << i;
    }
    TearDown();
  }
}

TEST_F(ElementStages, AccumulateStrainCoversCountTimesSixTimesPoints) {
  install_types({{ELEMENT_HEXQ, element_test::make_patch(ELEMENT_HEXQ, 1)}});
  const std::int64_t n = 6 * points_of(ELEMENT_HEXQ);
  // One extra entry past the n expected ones acts as a guard. 1.0 + 0.5 is exact in binary, so
  // counting values equal to 1.5 is reliable.
  std::vector<double> strain(n + 1, 1.0), increment(n + 1, 0.5);
  accumulate_strain(ELEMENT_HEXQ, strain.data(), increment.data());
  EXPECT_EQ(std::count(strain.begin(), strain.end(), 1.5), n);
  EXPECT_EQ(strain[n], 1.0);
}

// Stiffness damping around the forces: one hexl element with beta and tau.
class StageDamping : public ElementStages {
 protected:
  // The pools are extended after the element exists: two damping parameters, then six viscous
  // stress values at each of 8 points. The strain stages run before the stress is set, so the
  // force stage finds a non-zero increment to damp and a known stress.
  void SetUp() override {
    ElementStages::SetUp();
    install_types({{ELEMENT_HEXL, one_element(ELEMENT_HEXL)}});
    extend("ip_hexl_damp_data", 2, "s");
    extend("ip_hexl_damp_stress", 6 * 8, "s");
    pool_s[ip_hexl_damp_data] = 0.05f;
    pool_s[ip_hexl_damp_data + 1] = 1.0e-3f;
    damping_state.stiffness_active = 1;
    move({1.001, 0, 0, 0, 1, 0, 0.0005, 0, 1});
    strain_stages();
    uniform_stress(ELEMENT_HEXL, kStress);
  }
  static constexpr std::array<double, 6> kStress = {10.0, -5.0, 2.0, 1.0, 0.0, 3.0};
  static double bfac() { return pool_r[element_arrays::stiffness.base(ELEMENT_HEXL) + 3]; }
};

TEST_F(StageDamping, HostForcesCarryTheViscousStressWhichIsRemovedAfterwards) {
  internal_forces_stage();
  const std::vector<double> damped = node_forces();
  const SolidArrays a = solid_arrays(ELEMENT_HEXL);
  // The viscous part is added and subtracted again, which may leave rounding, hence a tolerance
  // instead of equality.
  for (int k = 0; k < 8; ++k)
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(a.stress[6 * k + i], kStress[i], 1e-12) << k << " " << i;
  // tau is stored in single precision, so the expected value widens the same rounded float. With
  // dt equal to tau the factor is about exp(-1) = 0.368.
  EXPECT_DOUBLE_EQ(bfac(), std::exp(-1.0e-3 / static_cast<double>(1.0e-3f)));
  EXPECT_GT(damping_state.energy, 0.0);
  EXPECT_NE(pool_s[ip_hexl_damp_stress], 0.0f);

  // The same forces from the stored stress plus the viscous stress.
  for (int k = 0; k < 8; ++k)
    for (int i = 0; i < 6; ++i) a.stress[6 * k + i] = kStress[i] + pool_s[ip_hexl_damp_stress + 6 * k + i];
  // With damping off, the stage uses the summed stress as it stands; left on, it would add a
  // viscous part a second time.
  damping_state.stiffness_active = 0;
  internal_forces_stage();
  const std::vector<double> expected = node_forces();
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(damped[i], expected[i], 1e-9) << i;
}

TEST_F(StageDamping, OnTheGpuPathOnlyTheDecayRuns) {
  run_settings.gpu_element_devices = 1;
  // A marker value: the stage must neither clear nor assemble the host forces here, so each entry
  // has to remain 7.
  for (double& v : std::span(pool_r + ip_node_force, 3 * model_counts.node_count)) v = 7.0;
  internal_forces_stage();
  const SolidArrays a = solid_arrays(ELEMENT_HEXL);
  for (int k = 0; k < 8; ++k)
    for (int i = 0; i < 6; ++i) EXPECT_EQ(a.stress[6 * k + i], kStress[i]);
  for (int i = 0; i < 6 * 8; ++i) EXPECT_EQ(pool_s[ip_hexl_damp_stress + i], 0.0f);
  EXPECT_EQ(damping_state.energy, 0.0);
  EXPECT_DOUBLE_EQ(bfac(), std::exp(-1.0e-3 / static_cast<double>(1.0e-3f)));
  // The host kernels did not run for the type with elements: the host forces
  // are the devices' business.
  for (double v : node_forces()) EXPECT_EQ(v, 7.0);
}

TEST_F(ElementStages, TimerTwoSpansKinematicsAndStrainTimerFourTheForces) {
  install_types({{ELEMENT_HEXC, one_element(ELEMENT_HEXC)}});
  // The slots must exist before the first stage runs. Timer numbers start at 1, so the table index
  // is the number less one.
  create_timer_slots(timing_table);
  element_kinematics_stage();
  EXPECT_EQ(timing_table[kStrainTimer - 1], 0.0f);  // still running
  strain_increment_stage();
  EXPECT_GT(timing_table[kStrainTimer - 1], 0.0f);
  EXPECT_EQ(timing_table[kInternalForcesTimer - 1], 0.0f);
  internal_forces_stage();
  EXPECT_GT(timing_table[kInternalForcesTimer - 1], 0.0f);
  free_timer_slots();
}

}  // namespace
