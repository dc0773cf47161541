// "*LOAD_DAMPING": set-up with its report, lists and element data; the
// stiffness-damping stress around the internal forces; mass damping forces;
// and free oscillations of one element that decay at the rate the curve or
// the stiffness parameter gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/database/file_units.h"
#include "core/database/run_paths.h"
#include "core/input/keyword_codes.h"
#include "core/input/report_writers.h"
#include "element_test_support.h"

namespace fs = std::filesystem;
using namespace element_test;

namespace {

// One command as a test writes it; store() splits it into three integers, two reals and an
// 80-character title, in member order. In these tests type 100 with ID 0 covers the whole mesh,
// and type 6 names a part by its user ID.
struct DampingCommand {
  int entity_type, entity_id, curve_id;
  double beta, tau;
  std::string title;
};

// The curve hook reads these three values at each call, so a test may change them after SetUp()
// and even after set_up_damping(). SetUp() restores them, which keeps one test's curve out of the
// next.
double curve_level = 0.0;
double curve_switch_time = 1e20;
double curve_level_after = 0.0;

// Fixture that adds a report file, command records and a stand-alone damping curve to the element
// pools. A test calls install() first, because user_ids() and set_moduli() read the counts it
// sets, then store() and set_up_damping().
class Damping : public ElementPools {
 protected:
  void SetUp() override {
    ElementPools::SetUp();
    // Process ID and test name make the folder unique, so tests running in parallel processes do
    // not share a report. A second SetUp() within one test gets the same folder.
    dir_ = fs::temp_directory_path() / ("quentar_damping_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    set_output_folder(dir_.string());
    reset_report_writers();
    ASSERT_TRUE(open_unit(kReportUnit, (dir_ / "quentar.info").string(), {.status = UnitStatus::replace}));
    keyword_record_counts[kCodeLoadDamping] = 0;
    curve_level = 0.0;
    curve_switch_time = 1e20;
    curve_level_after = 0.0;
    DampingHooks hooks;
    // The index differs from the user ID (3 becomes 30), so a test can tell whether set-up stored
    // the index or the ID.
    hooks.curve_index = [](int id, int) { return 10 * id; };
    // With the default switch time of 1e20 the curve is constant at curve_level; at the switch
    // time itself the later level already applies.
    hooks.curve_value = [](int, double t) { return t < curve_switch_time ? curve_level : curve_level_after; };
    set_damping_hooks(hooks);
  }
  void TearDown() override {
    ElementPools::TearDown();
    // The units are closed before the folder that holds the report is removed.
    close_all_units();
    reset_report_writers();
    set_output_folder("");
    keyword_record_counts[kCodeLoadDamping] = 0;
    fs::remove_all(dir_);
  }

  // Stores the commands as the parser files them and allocates the records
  // model set-up allocates before pass 1.
  static void store(const std::vector<DampingCommand>& commands) {
    for (const DampingCommand& c : commands) {
      const std::int32_t ints[3] = {c.entity_type, c.entity_id, c.curve_id};
      const double reals[2] = {c.beta, c.tau};
      db_resize_i("ip_ikey", kCodeLoadDamping, ints, 3);
      db_resize_r("ip_rkey", kCodeLoadDamping, reals, 2);
      // The title field has a fixed width: shorter titles are padded with blanks, longer ones cut
      // at 80 characters.
      std::string title = c.title;
      title.resize(80, ' ');
      db_resize_c("ip_ckey", kCodeLoadDamping, title.data(), 80);
    }
    const int n = static_cast<int>(commands.size());
    keyword_record_counts[kCodeLoadDamping] = n;
    extend("ip_damp_data", 10 * std::int64_t{n}, "i");
    // One pointer more than commands: the list of command c runs from entry c to just before entry
    // c + 1. Lists of 0 and 27 nodes give the pointers 1, 1, 28.
    extend("ip_damp_ptr", n + 1, "i");
  }

  // Both passes with the allocation of the node list between them.
  static void set_up_damping() {
    setup_damping(1);
    const int n = keyword_record_counts[kCodeLoadDamping];
    // The length comes from the last pointer, so pass 1 has to run before this line, and the list
    // has to exist before pass 2 fills it.
    extend("ip_damp_list", pool_i[ip_damp_ptr + n], "i");
    setup_damping(2);
  }

  // Node user IDs equal to the indices; part user ID 7.
  static void user_ids() {
    const int n = model_counts.node_count;
    extend("ip_node_u2i", n, "i");
    for (int i = 1; i <= n; ++i) pool_i[ip_node_u2i + i - 1] = i;
    model_counts.max_node_id = n;
    extend("ip_part_i2u", 1, "i");
    pool_i[ip_part_i2u] = 7;
  }

  // Writes only the first two of the six stiffness values per element. Damping set-up reads them,
  // so call this before set_up_damping(); the tests find damping results in the third and fourth
  // values.
  static void set_moduli(int type, double shear, double bulk) {
    double* s = pool_r + element_arrays::stiffness.base(type);
    for (int e = 0; e < model_counts.element_type_counts[type - 1]; ++e) {
      s[6 * e] = shear;
      s[6 * e + 1] = bulk;
    }
  }

  // Two floats per element, beta then tau. Only hexl and tetq are told apart: every other type
  // would be given the tetq array.
  static const float* damp_data(int type) {
    return pool_s + (type == ELEMENT_HEXL ? ip_hexl_damp_data : ip_tetq_damp_data);
  }
  // Six floats per integration point, in the component order of the stress array.
  static float* damp_stress(int type) {
    return pool_s + (type == ELEMENT_HEXL ? ip_hexl_damp_stress : ip_tetq_damp_stress);
  }

  // The report unit is still open while a test reads the file, so buffered lines have to be
  // flushed first.
  std::vector<std::string> report_lines() const {
    flush_all_units();
    std::ifstream in(dir_ / "quentar.info");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path dir_;
};

TEST_F(Damping, SetUpReportsTheCommandsAndFillsListsAndElementData) {
  install(ELEMENT_HEXL, make_patch(ELEMENT_HEXL, 2), 1);
  pool_r[ip_mat_parm] = 2.0;  // density
  user_ids();
  set_moduli(ELEMENT_HEXL, 80.0, 160.0);
  // Both commands cover all eight elements, so the test also shows how overlapping commands
  // combine.
  store({{100, 0, 0, 0.5, 0.0, ""}, {6, 7, 3, 0.25, 1e-3, "second"}});
  set_up_damping();

  EXPECT_EQ(damping_state.command_count, 2);
  EXPECT_EQ(damping_state.stiffness_active, 1);
  EXPECT_EQ(pool_i[ip_damp_data], 0);
  EXPECT_EQ(pool_i[ip_damp_data + 10], 30);  // the curve's internal index
  // Command 1 has no curve and an empty list; command 2 lists all 27 nodes.
  EXPECT_EQ(pool_i[ip_damp_ptr], 1);
  EXPECT_EQ(pool_i[ip_damp_ptr + 1], 1);
  EXPECT_EQ(pool_i[ip_damp_ptr + 2], 28);
  for (int k = 0; k < 27; ++k) EXPECT_EQ(pool_i[ip_damp_list + k], k + 1);

  // Young's modulus from shear and bulk modulus, E = 9KG / (3K + G) = 115200 / 560, about 205.7.
  const double young = 9.0 * 80.0 * 160.0 / (80.0 + 3.0 * 160.0);
  // The damping fractions of overlapping commands add up, unlike beta and tau, where the later
  // command wins. Here the sum is 0.75 / sqrt(4 E), about 0.0261.
  const double xi = 0.5 / std::sqrt(2.0 * 2.0 * young) + 0.25 / std::sqrt(2.0 * 2.0 * young);
  for (int e = 0; e < 8; ++e) {
    EXPECT_EQ(damp_data(ELEMENT_HEXL)[2 * e], 0.25f);  // the later command's values
    EXPECT_EQ(damp_data(ELEMENT_HEXL)[2 * e + 1], 1e-3f);
    EXPECT_NEAR(pool_r[element_arrays::stiffness.base(ELEMENT_HEXL) + 6 * e + 2], xi, 1e-15);
  }

  // The comparison is exact, including column positions and blank lines. A blank title prints as
  // "-no title-", a zero real as "0.", and the curve by its user ID 3, not its index 30.
  const std::vector<std::string> expected = {"[ DAMPING ]",
                                             "",
                                             "  DAMPING ID                  1",
                                             "  TITLE                       -no title-",
                                             "  Entity type                 Part set",
                                             "  Entity ID                  -100",
                                             "  Mass damping curve ID       0",
                                             "  Stiffness damping parameter 0.5",
                                             "  Stiffness decay parameter   0.",
                                             "",
                                             "  DAMPING ID                  2",
                                             "  TITLE                       second",
                                             "  Entity type                 Part",
                                             "  Entity ID                   7",
                                             "  Mass damping curve ID       3",
                                             "  Stiffness damping parameter 0.25",
                                             "  Stiffness decay parameter   0.001",
                                             ""};
  EXPECT_EQ(report_lines(), expected);
}

// An element with some nodes outside the entity, or without positive
// moduli, gets no stiffness damping.
TEST_F(Damping, OnlyElementsEntirelyInsideWithPositiveModuliAreCovered) {
  install(ELEMENT_HEXL, make_patch(ELEMENT_HEXL, 2), 1);
  user_ids();
  set_moduli(ELEMENT_HEXL, 80.0, 160.0);
  // The entity holds one node, so no element has all eight of its nodes inside it.
  store({{0, 14, 0, 0.5, 0.0, "one node"}});
  set_up_damping();
  EXPECT_EQ(damping_state.stiffness_active, 0);
  for (int e = 0; e < 8; ++e) EXPECT_EQ(damp_data(ELEMENT_HEXL)[2 * e], 0.0f);

  // Fresh pools, counts and report for the second case; without them install() would extend the
  // arrays of the first mesh. This time set_moduli() is not called.
  SetUp();
  install(ELEMENT_HEXL, make_patch(ELEMENT_HEXL, 1), 1);
  user_ids();
  store({{100, 0, 0, 0.5, 0.0, "no moduli"}});
  set_up_damping();
  EXPECT_EQ(damping_state.stiffness_active, 0);
}

TEST_F(Damping, InvalidEntityEndsTheRun) {
  install(ELEMENT_HEXL, make_patch(ELEMENT_HEXL, 1), 1);
  user_ids();
  store({{6, 99, 0, 0.5, 0.0, "no such part"}});
  // The death test runs the statement in a child process, so the exit does not end the test
  // program.
  EXPECT_EXIT(set_up_damping(), ::testing::ExitedWithCode(1), "");
}

class StiffnessDamping : public Damping {
 protected:
  // One tetq element with stiffness damping (beta, tau) and a given strain
  // increment at every point.
  void prepare(double beta, double tau, int material = 1) {
    // The single cell is split into six tetrahedra. set_up() supplies the point volumes that the
    // energy check multiplies by.
    install(ELEMENT_TETQ, make_patch(ELEMENT_TETQ, 1), material);
    user_ids();
    set_moduli(ELEMENT_TETQ, 80.0, 160.0);
    set_up(ELEMENT_TETQ);
    store({{100, 0, 0, beta, tau, ""}});
    set_up_damping();
  }

  static void set_increments(const double* de) {
    const SolidArrays a = solid_arrays(ELEMENT_TETQ);
    for (std::int64_t k = 0; k < points_of(ELEMENT_TETQ); ++k)
      for (int i = 0; i < 6; ++i) a.deps[6 * k + i] = de[i];
  }

  static constexpr double kRate[6] = {2.0, -1.0, 0.5, 4.0, -2.0, 1.0};  // strain rates (engineering shear)
  static constexpr double kDt = 1e-3;
};

// Checks both stages of one step: stage 1 adds the viscous stress and books its work, stage 2
// takes the stress out again.
TEST_F(StiffnessDamping, WithoutDecayTheViscousStressIsBetaTimesTheStrainRate) {
  const double beta = 3.0;
  prepare(beta, 0.0);
  const SolidArrays a = solid_arrays(ELEMENT_TETQ);
  double de[6];
  for (int i = 0; i < 6; ++i) de[i] = kRate[i] * kDt;
  set_increments(de);
  const double s0[6] = {10, 20, 30, 1, 2, 3};
  for (std::int64_t k = 0; k < points_of(ELEMENT_TETQ); ++k)
    for (int i = 0; i < 6; ++i) a.stress[6 * k + i] = s0[i];
  ElementStepInfo step;
  step.time = 0.5;
  step.dt = kDt;
  stiffness_damping(1, step);
  double energy = 0.0;
  for (std::int64_t k = 0; k < points_of(ELEMENT_TETQ); ++k) {
    double work = 0.0;
    for (int i = 0; i < 6; ++i) {
      // Shear rates are engineering values, twice the tensor component, hence the factor 0.5. With
      // beta = 3 the normal rate 2 gives stress 6, and the shear rate 4 also gives 6.
      const float want = static_cast<float>(i < 3 ? beta * kRate[i] : 0.5 * beta * kRate[i]);
      EXPECT_FLOAT_EQ(damp_stress(ELEMENT_TETQ)[6 * k + i], want) << k << " " << i;
      // The stress must grow by exactly the stored single-precision value, so the expected sum is
      // built from that float and not from the double result.
      EXPECT_DOUBLE_EQ(a.stress[6 * k + i], s0[i] + static_cast<double>(damp_stress(ELEMENT_TETQ)[6 * k + i]));
      // Engineering shear already counts both symmetric shear terms, so a plain sum over six
      // components is the full work: about 0.04725 per unit volume here.
      work += static_cast<double>(damp_stress(ELEMENT_TETQ)[6 * k + i]) * de[i];
    }
    energy += a.volume[k] * work;
  }
  EXPECT_NEAR(damping_state.energy, energy, 1e-15);
  // Adding and subtracting the same value can leave round-off, so the original stress is expected
  // back only to 1e-12.
  stiffness_damping(2, step);
  for (std::int64_t k = 0; k < points_of(ELEMENT_TETQ); ++k)
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(a.stress[6 * k + i], s0[i], 1e-12);
}

TEST_F(StiffnessDamping, WithDecayTheStressApproachesTheViscousValue) {
  const double beta = 3.0, tau = 5e-3;
  prepare(beta, tau);
  double de[6];
  for (int i = 0; i < 6; ++i) de[i] = kRate[i] * kDt;
  set_increments(de);
  ElementStepInfo step;
  step.dt = kDt;
  // With dt / tau = 0.2 the first component should reach about 1.09 after one step and 5.89 after
  // twenty, approaching beta times the rate, 6.
  for (int n = 1; n <= 20; ++n) {
    step.time = n * kDt;
    stiffness_damping(1, step);
    stiffness_damping(2, step);
    stiffness_damping_decay(kDt);
    const double approach = 1.0 - std::exp(-n * kDt / tau);
    EXPECT_NEAR(damp_stress(ELEMENT_TETQ)[0], beta * kRate[0] * approach, 1e-5 * beta * kRate[0]) << n;
  }
  // tau is kept in single precision.
  const double tau_stored = static_cast<double>(static_cast<float>(tau));
  // The fourth stiffness value holds the decay factor of one step, here exp(-0.2), about 0.819.
  EXPECT_NEAR(pool_r[element_arrays::stiffness.base(ELEMENT_TETQ) + 3], std::exp(-kDt / tau_stored), 1e-15);
}

TEST_F(StiffnessDamping, NothingAtTimeZeroAndNothingForRigidOrFailedElements) {
  // Variant 0 steps at time zero, variant 1 uses material type 4, and variant 2 marks every
  // element as failed.
  for (int variant = 0; variant < 3; ++variant) {
    SetUp();
    prepare(3.0, 0.0, variant == 1 ? 4 : 1);
    const SolidArrays a = solid_arrays(ELEMENT_TETQ);
    // The flags are set after damping set-up, so it is the step itself that has to skip failed
    // elements.
    if (variant == 2)
      for (int e = 0; e < a.count; ++e) a.fail[e] = 1;
    set_increments(kRate);
    ElementStepInfo step;
    step.time = variant == 0 ? 0.0 : 1.0;
    step.dt = kDt;
    stiffness_damping(1, step);
    // No stress is written before the step, so the check for zero also relies on newly allocated
    // pools holding zeros.
    for (std::int64_t k = 0; k < 6 * points_of(ELEMENT_TETQ); ++k) {
      EXPECT_EQ(damp_stress(ELEMENT_TETQ)[k], 0.0f) << variant;
      EXPECT_EQ(a.stress[k], 0.0) << variant;
    }
    EXPECT_EQ(damping_state.energy, 0.0);
  }
}

// Mass damping: the node's coupled velocity, its mass and added mass and the
// curve value; nodes of higher-order hexahedra, prisms and cubic
// tetrahedra are left out; nothing at t = 0.
TEST_F(Damping, MassDampingForcesOfTheListedNodes) {
  install(ELEMENT_HEXL, make_patch(ELEMENT_HEXL, 1), 1);
  user_ids();
  store({{100, 0, 1, 0.0, 0.0, ""}});
  set_up_damping();
  const int n = model_counts.node_count;
  extend("ip_node_type2", n, "i");
  for (int i = 0; i < n; ++i) pool_i[ip_node_type2 + i] = i == 5 ? 4 : 1;  // node 6 a hexq corner
  // Node 3 takes the mean velocity of nodes 3 and 4; the others their own.
  extend("ip_icon1", n + 1, "i");
  // Node 3 has two entries and the others one, so n + 1 entries are just enough.
  extend("ip_icon2", n + 1, "i");
  extend("ip_rcon2", n + 1, "r");
  int k = 1;
  for (int i = 1; i <= n; ++i) {
    // Start of this node's entries, counted from 1: nodes 1 to 5 start at 1, 2, 3, 5 and 6.
    pool_i[ip_icon1 + i - 1] = k;
    if (i == 3) {
      pool_i[ip_icon2 + k - 1] = 3;
      pool_r[ip_rcon2 + k - 1] = 0.5;
      ++k;
      pool_i[ip_icon2 + k - 1] = 4;
      pool_r[ip_rcon2 + k - 1] = 0.5;
      ++k;
    } else {
      pool_i[ip_icon2 + k - 1] = i;
      pool_r[ip_rcon2 + k - 1] = 1.0;
      ++k;
    }
  }
  // The closing pointer, 10 for eight nodes, marks the end of the last node's entries.
  pool_i[ip_icon1 + n] = k;
  for (int i = 0; i < n; ++i) {
    pool_r[ip_node_mass + i] = 2.0;
    pool_r[ip_node_addmass + i] = i == 0 ? 1.0 : 0.0;
    // Velocities differ by node and direction, so a mixed-up index changes the result. The coupled
    // value of node 3 in x is 0.5 * 3 + 0.5 * 4 = 3.5.
    for (int d = 0; d < 3; ++d) pool_r[ip_node_velo + 3 * i + d] = (i + 1) * (d + 1);
  }
  curve_level = 0.1;
  mass_damping_forces(0.0);
  for (int i = 0; i < 3 * n; ++i) EXPECT_EQ(pool_r[ip_node_dforce + i], 0.0);
  mass_damping_forces(0.2);
  for (int i = 1; i <= n; ++i)
    for (int d = 0; d < 3; ++d) {
      const double v = i == 3 ? 3.5 * (d + 1) : i * (d + 1);
      const double m = i == 1 ? 3.0 : 2.0;
      // Node 1 gives -(2 + 1) * 0.1 * 1 = -0.3 in x, and node 3 gives -2 * 0.1 * 3.5 = -0.7.
      const double want = i == 6 ? 0.0 : -m * 0.1 * v;
      EXPECT_NEAR(pool_r[ip_node_dforce + 3 * (i - 1) + d], want, 1e-15) << i;
    }
}

// One hexl element of unit size, density 1 and an elastic stress with
// Poisson's ratio 0 (E = 1), its x = 0 face held and its other nodes moving
// along x only: one mode with mass 1/2, stiffness 1, omega = sqrt(2). The
// test runs the element stages of the time step around that stress update.
class Oscillator : public Damping {
 protected:
  // Successive maxima of the free face's displacement.
  std::vector<std::pair<double, double>> run(double duration) {
    // The caller must have stored its commands before run(), since set_up_damping() below reads
    // them.
    install(ELEMENT_HEXL, make_patch(ELEMENT_HEXL, 1), 1);
    user_ids();
    // These moduli serve the damping set-up only; the stress update in the loop has its own
    // constants for the same material, so change both together.
    set_moduli(ELEMENT_HEXL, 0.5, 1.0 / 3.0);  // E = 1, nu = 0
    set_up(ELEMENT_HEXL);
    set_up_damping();
    const int n = model_counts.node_count;
    // The unit mass is shared equally by eight nodes; the four free ones carry the 1/2 of the
    // mode.
    for (int i = 0; i < n; ++i) pool_r[ip_node_mass + i] = 1.0 / 8.0;
    const SolidArrays a = solid_arrays(ELEMENT_HEXL);
    std::vector<bool> held(n);
    for (int i = 0; i < n; ++i) {
      held[i] = pool_r[ip_node_ini_coord + 3 * i] == 0.0;
      // Only the x velocity is ever written, which keeps the motion one-dimensional. At 0.01 the
      // displacement stays near 0.007, small enough for the linear solution to hold.
      pool_r[ip_node_velo + 3 * i] = held[i] ? 0.0 : 0.01;
    }
    const double dt = 0.01;
    double time = 0.0, previous = 0.0, before = 0.0;
    std::vector<std::pair<double, double>> peaks;
    const int free_node = held[1] ? 1 : 2;  // a node of the x = 1 face
    while (time < duration) {
      time += dt;
      // x(n+1) = x(n) + v(n+1/2) dt
      for (int i = 0; i < 3 * n; ++i) pool_r[ip_node_coord + i] += pool_r[ip_node_velo + i] * dt;
      ElementStepInfo step;
      step.time = time;
      step.dt = dt;
      // Kinematics come first because the strain increment is formed from the deformation they
      // compute.
      kinematics_hexl(a, step);
      strain_increment_hexl(a, step);
      for (std::int64_t k = 0; k < 8; ++k)  // sigma = E eps with nu = 0 (shear modulus 1/2)
        for (int i = 0; i < 6; ++i) a.stress[6 * k + i] += (i < 3 ? 1.0 : 0.5) * a.deps[6 * k + i];
      // The viscous stress has to be in place before the internal forces are summed, and out again
      // right after them. Otherwise the next incremental stress update would build on it.
      if (damping_state.stiffness_active != 0) stiffness_damping(1, step);
      // Both force arrays start each step from zero, so no force carries over from the previous
      // step.
      for (int i = 0; i < 3 * n; ++i) pool_r[ip_node_force + i] = pool_r[ip_node_dforce + i] = 0.0;
      internal_forces_hexl(a);
      if (damping_state.stiffness_active != 0) stiffness_damping(2, step);
      mass_damping_forces(time);
      for (int i = 0; i < n; ++i) {
        const double f = pool_r[ip_node_force + 3 * i] + pool_r[ip_node_dforce + 3 * i];
        // Explicit update of the half-step velocity from the forces at the new position; held
        // nodes are reset to rest.
        pool_r[ip_node_velo + 3 * i] = held[i] ? 0.0 : pool_r[ip_node_velo + 3 * i] + f / pool_r[ip_node_mass + i] * dt;
      }
      const double u = pool_r[ip_node_coord + 3 * free_node] - pool_r[ip_node_ini_coord + 3 * free_node];
      // The previous sample is a maximum if it exceeds the one before and is not below the current
      // one. Samples 1, 2, 2, 1 therefore count once, and the time recorded is one step back.
      if (previous > before && previous >= u) peaks.emplace_back(time - dt, previous);
      before = previous;
      previous = u;
    }
    return peaks;
  }
};

TEST_F(Oscillator, MassDampingDecaysAtTheRateOfItsCurve) {
  store({{100, 0, 1, 0.0, 0.0, ""}});
  curve_level = 0.1;
  curve_switch_time = 20.0;
  curve_level_after = 0.3;
  const auto peaks = run(40.0);
  // The undamped period is 2 pi / sqrt(2), about 4.44, so some nine maxima fit into 40 time units.
  // Without this check the loop could pass with nothing compared.
  ASSERT_GE(peaks.size(), 6u);
  // Amplitude ~ exp(-(1/2) integral of c): c = 0.1 up to t = 20, then 0.3.
  auto exponent = [](double t) { return t < 20.0 ? 0.05 * t : 1.0 + 0.15 * (t - 20.0); };
  for (std::size_t i = 1; i < peaks.size(); ++i) {
    // A ratio of neighbouring peaks cancels the initial amplitude. Over one period it is about
    // 0.80 before the switch and 0.51 after it; a pair that spans the switch uses the integral
    // over both parts.
    const double want = std::exp(-(exponent(peaks[i].first) - exponent(peaks[i - 1].first)));
    EXPECT_NEAR(peaks[i].second / peaks[i - 1].second, want, 0.01) << "peak " << i << " at " << peaks[i].first;
  }
}

// For unit length and area the damping coefficient is beta and the mass 1/2, so the amplitude
// decays at beta / (2 * 1/2) = beta.
TEST_F(Oscillator, StiffnessDampingDecaysAtTheRateItsParameterGives) {
  const double beta = 0.05;
  store({{100, 0, 0, beta, 0.0, ""}});
  const auto peaks = run(30.0);
  ASSERT_GE(peaks.size(), 4u);
  // Damping stress beta * strain rate: amplitude ~ exp(-beta t) for this mode.
  for (std::size_t i = 1; i < peaks.size(); ++i) {
    const double want = std::exp(-beta * (peaks[i].first - peaks[i - 1].first));
    EXPECT_NEAR(peaks[i].second / peaks[i - 1].second, want, 0.01) << "peak " << i;
  }
  // The booked damping energy is the mechanical energy lost.
  const double initial = 0.5 * 0.5 * 0.01 * 0.01;
  const double amplitude = peaks.back().second;
  const double remaining = 0.5 * 1.0 * amplitude * amplitude;  // at a maximum: potential energy
  // The booked energy runs to the end of the run, slightly past the last maximum. The tolerance of
  // 5 percent covers that small extra loss.
  EXPECT_NEAR(damping_state.energy, initial - remaining, 0.05 * (initial - remaining));
}

}  // namespace
