// The stress-update stage and the material dispatcher: element failure from
// failed points, erosion codes, the stress of failed elements, energy
// bookkeeping, user and Python materials, runs of elements, the state
// initialisation, element elastic energies and the regularisation data.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/database/run_state.h"
#include "core/materials/elastic_energy.h"
#include "core/materials/regularisation.h"
#include "core/mesh/material_codes.h"
#include "stress_test_support.h"

using stress_test::Erosion;
using stress_test::StressTest;

namespace {

constexpr double kE = 2.1e11;
constexpr double kNu = 0.3;
constexpr double kG = kE / (2.0 * (1.0 + kNu));
constexpr double kK = kE / (3.0 * (1.0 - 2.0 * kNu));

class DispatchTest : public StressTest {
 protected:
  // Material 1 elastic with strain damage (failure at an equivalent strain
  // of 1e-3, element erosion), part 1.
  void damaging_elastic() {
    materials(1);
    set_material(1, MAT_ELASTIC, {{80, 5.0}, {81, 1.0}, {82, 1.0e-3}});
    set_elastic(1, kE, kNu);
    parts(1);
    set_part(1, 1);
  }
  // Material m of a stored type with elastic constants in part p (one each).
  void simple_materials(std::initializer_list<int> stored_types) {
    const int n = static_cast<int>(stored_types.size());
    materials(n);
    parts(n);
    int m = 1;
    for (const int t : stored_types) {
      set_material(m, t, {});
      set_elastic(m, kE, kNu);
      set_part(m, m);
      ++m;
    }
  }
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST_F(DispatchTest, QuarterOfThePointsFailedFailsTheElement) {
  struct Case {
    int type;
    int failed_points;
    bool eroded;
  };
  const Case cases[] = {
      {ELEMENT_HEXL, 1, false}, {ELEMENT_HEXL, 2, true}, {ELEMENT_TETL, 1, true},
      {ELEMENT_TETQ, 1, true},  {ELEMENT_HEXC, 15, false}, {ELEMENT_HEXC, 16, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.failed_points));
    SetUp();
    damaging_elastic();
    elements(c.type, {1});
    init_states();
    for (int k = 1; k <= c.failed_points; ++k) strain(c.type, 1, k)[0] = 0.01;
    dispatch(c.type);
    EXPECT_EQ(fail(c.type, 1), c.eroded ? 1 : 0);
    if (c.eroded) {
      EXPECT_EQ(stress_test::erosions, (std::vector<Erosion>{{1, c.type, 4}}));
      for (int k = 1; k <= kTypePoints[c.type - 1]; ++k) EXPECT_EQ(stress(c.type, 1, k)[0], 0.0);
    } else {
      EXPECT_TRUE(stress_test::erosions.empty());
    }
  }
}

TEST_F(DispatchTest, UnusableStrainsAndPendingFlagsErodeWithTheirOwnCodes) {
  simple_materials({MAT_ELASTIC});
  elements(ELEMENT_HEXL, {1, 1, 1, 1});
  init_states();
  for (int e = 1; e <= 4; ++e) {
    for (int k = 1; k <= 8; ++k) set6(stress(ELEMENT_HEXL, e, k), {1.0, 1.0, 1.0, 1.0, 1.0, 1.0});
  }
  deps(ELEMENT_HEXL, 1, 3)[4] = kNaN;  // not a number
  deps(ELEMENT_HEXL, 2, 8)[0] = -1.5;  // larger than 1
  deps(ELEMENT_HEXL, 3, 1)[0] = kNaN;  // pending negative volume as well
  fail(ELEMENT_HEXL, 3) = 5;
  history(ELEMENT_HEXL, 3, 1)[6] = 123.0;
  deps(ELEMENT_HEXL, 4, 1)[0] = 1.0;  // exactly 1 is usable
  dispatch(ELEMENT_HEXL);

  EXPECT_EQ(stress_test::erosions,
            (std::vector<Erosion>{{1, ELEMENT_HEXL, 8}, {2, ELEMENT_HEXL, 8}, {3, ELEMENT_HEXL, 5}}));
  for (int e = 1; e <= 3; ++e) {
    EXPECT_EQ(fail(ELEMENT_HEXL, e), 1);
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(stress(ELEMENT_HEXL, e, k)[3], 0.0) << e << " " << k;
  }
  EXPECT_EQ(history(ELEMENT_HEXL, 3, 1)[6], 123.0);  // no model call for the pending element
  EXPECT_EQ(fail(ELEMENT_HEXL, 4), 0);

  // An eroded element stays at zero stress and is not eroded again.
  stress_test::erosions.clear();
  set6(stress(ELEMENT_HEXL, 1, 1), {5.0, 5.0, 5.0, 5.0, 5.0, 5.0});
  dispatch(ELEMENT_HEXL);
  EXPECT_TRUE(stress_test::erosions.empty());
  EXPECT_EQ(stress(ELEMENT_HEXL, 1, 1)[0], 0.0);
}

// The stress update in one pass per element (clearing, both halves of the
// work and the model together) leaves the same state, bit for bit, as the
// separate passes that a run converting eroded elements to particles takes:
// with intact, damaged, failed and pending elements and unusable increments.
TEST_F(DispatchTest, OnePassAndSeparatePassesLeaveTheSameState) {
  struct State {
    std::vector<double> stress;
    std::vector<float> eint;
    std::vector<std::int32_t> fail;
    double part_energy = 0.0;
    std::vector<Erosion> erosions;
  };
  constexpr int kElements = 70;  // hexl: three chunks of the sums of the work
  // hexl: whole elements fill the chunks of the sums; pril (6 points): not.
  for (const int type : {ELEMENT_HEXL, ELEMENT_PRIL}) {
    const int points = kTypePoints[type - 1];
    State state[2];
    for (int separate = 0; separate < 2; ++separate) {
      SetUp();
      damaging_elastic();
      elements(type, std::vector<int>(kElements, 1));
      init_states();
      part_real(1, 12) = 0.25;
      for (int e = 1; e <= kElements; ++e)
        for (int k = 1; k <= points; ++k) {
          const double x = 1.0e-6 * (e + 0.1 * k);
          set6(stress(type, e, k), {3.0e7 * x, -2.0e7 * x, 1.0e7 * x, 5.0e6 * x, -4.0e6 * x, 2.0e6 * x});
          set6(strain(type, e, k), {x, -0.3 * x, -0.3 * x, 0.2 * x, 0.0, 0.1 * x});
          set6(deps(type, e, k), {0.1 * x, -0.03 * x, 0.02 * x, 0.01 * x, 0.0, -0.01 * x});
          eint(type, e, k) = static_cast<float>(1.0e3 * x);
        }
      for (int k = 1; k <= points; ++k) strain(type, 2, k)[0] = 0.01;  // damaged: eroded with code 4
      fail(type, 3) = 1;                                                 // failed: stress cleared
      fail(type, 4) = 5;                                                 // pending: eroded with its code
      deps(type, 5, 2)[1] = kNaN;                                        // unusable increment: code 8
      deps(type, 6, points)[0] = -3.0e-308;                              // tiny negative increments
      deps(type, 6, 1)[5] = -1.0e-320;
      run_flags.erosion_to_particles = separate;
      dispatch(type);
      run_flags.erosion_to_particles = 0;
      State& s = state[separate];
      s.stress.assign(stress(type, 1, 1), stress(type, 1, 1) + 6 * points * kElements);
      s.eint.assign(&eint(type, 1, 1), &eint(type, 1, 1) + points * kElements);
      s.fail.assign(&fail(type, 1), &fail(type, 1) + kElements);
      s.part_energy = part_real(1, 12);
      s.erosions = stress_test::erosions;
    }
    EXPECT_EQ(state[0].erosions, (std::vector<Erosion>{{5, type, 8}, {2, type, 4}, {4, type, 5}})) << type;
    EXPECT_EQ(state[0].erosions, state[1].erosions) << type;
    EXPECT_EQ(state[0].fail, state[1].fail) << type;
    EXPECT_EQ(std::memcmp(state[0].stress.data(), state[1].stress.data(), state[0].stress.size() * sizeof(double)), 0)
        << type;
    EXPECT_EQ(std::memcmp(state[0].eint.data(), state[1].eint.data(), state[0].eint.size() * sizeof(float)), 0)
        << type;
    EXPECT_EQ(std::memcmp(&state[0].part_energy, &state[1].part_energy, sizeof(double)), 0) << type;
    EXPECT_NE(state[0].part_energy, 0.25) << type;
  }
}

TEST_F(DispatchTest, PartStrainLimits) {
  struct Case {
    double geometric, volumetric;
    double strain[6];
    int code;  // 0: not eroded
  };
  // Equivalent strain of (0.03, 0, 0): sqrt(2/3 (0.02^2 + 2 0.01^2)) = 0.02.
  const Case cases[] = {
      {0.0, 0.0, {0.5, 0.5, 0.5, 0.5, 0, 0}, 0},  // no limits, no checks
      {0.0199, 0.0, {0.03, 0, 0, 0, 0, 0}, 2},
      {0.0201, 0.0, {0.03, 0, 0, 0, 0, 0}, 0},
      {0.0, 1.0, {0.25, 0.25, 0.5, 0, 0, 0}, 0},  // a volumetric strain equal to the limit does not erode
      {0.0, 0.999, {0.25, 0.25, 0.5, 0, 0, 0}, 3},
      {0.1, 0.1, {kNaN, 0, 0, 0, 0, 0}, 5},  // not a number: negative volume
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.geometric + c.volumetric);
    SetUp();
    simple_materials({MAT_ELASTIC});
    part_real(1, 7) = c.geometric;
    part_real(1, 8) = c.volumetric;
    elements(ELEMENT_TETL, {1});
    init_states();
    std::copy(c.strain, c.strain + 6, strain(ELEMENT_TETL, 1, 1));
    dispatch(ELEMENT_TETL);
    if (c.code == 0) {
      EXPECT_TRUE(stress_test::erosions.empty());
    } else {
      EXPECT_EQ(stress_test::erosions, (std::vector<Erosion>{{1, ELEMENT_TETL, c.code}}));
    }
  }
}

TEST_F(DispatchTest, PartEnergyGainsTheTrapezoidalWork) {
  simple_materials({MAT_ELASTIC, MAT_RIGID});
  elements(ELEMENT_TETL, {1, 2});
  init_states();
  pool_r[element_arrays::volume.base(ELEMENT_TETL)] = 2.0;
  set6(stress(ELEMENT_TETL, 1, 1), {1.0e6, 0, 0, 0, 0, 0});
  load_element(ELEMENT_TETL, 1, {1.0e-4, 0, 0, 0, 0, 0});
  load_element(ELEMENT_TETL, 2, {kNaN, 0, 0, 0, 0, 0});
  set6(stress(ELEMENT_TETL, 2, 1), {1.0e6, 0, 0, 0, 0, 0});
  dispatch(ELEMENT_TETL);
  const double s_new = (kK + 4.0 * kG / 3.0) * 1.0e-4;
  const double work = 0.5 * (1.0e6 + s_new) * 1.0e-4 * 2.0;
  EXPECT_NEAR(part_real(1, 12), work, 1.0e-9 * work);
  EXPECT_FLOAT_EQ(eint(ELEMENT_TETL, 1, 1), static_cast<float>(work));
  // The rigid part: no strain-increment check, no energy, no model.
  EXPECT_EQ(part_real(2, 12), 0.0);
  EXPECT_EQ(fail(ELEMENT_TETL, 2), 0);
  EXPECT_EQ(stress(ELEMENT_TETL, 2, 1)[0], 1.0e6);
}

namespace {

int user_calls = 0;
double user_s1 = 0.0;
void user_material(int number, double*, double*, double* stress, double*, double*, std::int32_t* fail, double*,
                   double*, double* s1, double*, double*, std::int32_t* element, std::int32_t*, std::int32_t*,
                   double*, double*) {
  ++user_calls;
  stress[0] = 100.0 * number;
  *s1 = user_s1;
  if (*element == 2) *fail = 1;
}

std::vector<std::int32_t> python_marks;
void python_material(int, double*, double*, double* stress, double*, double*, std::int32_t* fail, double*,
                     double*, double*, int, int elements, int points, int, double, double) {
  for (int e = 0; e < elements; ++e) {
    for (int i = 0; i < 6 * points; ++i) stress[6 * points * e + i] = 7.0;
    if (python_marks[static_cast<std::size_t>(e)] != 0) fail[e] = python_marks[static_cast<std::size_t>(e)];
  }
}

}  // namespace

TEST_F(DispatchTest, UserLibraryMaterialsStoreOnlyNonZeroStiffness) {
  simple_materials({MAT_USER_1 + 1});  // "*MAT_USER_2"
  material_hooks.user_mat = user_material;
  elements(ELEMENT_TETL, {1, 1});
  init_states();
  stiffness(ELEMENT_TETL, 1, 1) = 11.0;
  user_calls = 0;
  user_s1 = 0.0;
  dispatch(ELEMENT_TETL);
  EXPECT_EQ(user_calls, 2);
  EXPECT_EQ(stress(ELEMENT_TETL, 1, 1)[0], 200.0);
  EXPECT_EQ(stiffness(ELEMENT_TETL, 1, 1), 11.0);
  EXPECT_EQ(stress_test::erosions, (std::vector<Erosion>{{2, ELEMENT_TETL, 4}}));
  user_s1 = 33.0;
  dispatch(ELEMENT_TETL);
  EXPECT_EQ(stiffness(ELEMENT_TETL, 1, 1), 33.0);
  EXPECT_EQ(user_calls, 3);  // the eroded element is not called again
}

TEST_F(DispatchTest, UserMaterialWithoutItsLibraryEndsTheRun) {
  simple_materials({MAT_USER_1});
  elements(ELEMENT_TETL, {1});
  init_states();
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        dispatch(ELEMENT_TETL);
      },
      ::testing::ExitedWithCode(1), " Error, couldn't find user material file!");
}

TEST_F(DispatchTest, PythonMaterialFailuresComeWithTheirErosionRecord) {
  simple_materials({MAT_USER_PYTHON_5});
  material_hooks.python_mat = python_material;
  elements(ELEMENT_TETL, {1, 1, 1});
  init_states();
  python_marks = {0, 1, 3};
  dispatch(ELEMENT_TETL);
  EXPECT_EQ(stress(ELEMENT_TETL, 1, 1)[0], 7.0);
  EXPECT_EQ(stress(ELEMENT_TETL, 2, 1)[0], 0.0);
  EXPECT_EQ(stress(ELEMENT_TETL, 3, 1)[0], 0.0);
  EXPECT_EQ(stress_test::erosions, (std::vector<Erosion>{{2, ELEMENT_TETL, 4}, {3, ELEMENT_TETL, 3}}));
  // Already eroded elements are not recorded again.
  python_marks = {0, 0, 0};
  dispatch(ELEMENT_TETL);
  EXPECT_EQ(stress_test::erosions.size(), 2u);
  EXPECT_EQ(stress(ELEMENT_TETL, 2, 1)[0], 0.0);
}

TEST_F(DispatchTest, RunsComeFromTheSolidGroupTable) {
  simple_materials({MAT_ELASTIC, MAT_RIGID});
  elements(ELEMENT_TETL, {1, 1, 2, 2, 2});
  init_states();
  for (int e = 1; e <= 5; ++e) load_element(ELEMENT_TETL, e, {1.0e-4, 0, 0, 0, 0, 0});
  // Without the table the runs follow the part of each element.
  dispatch(ELEMENT_TETL);
  EXPECT_GT(stress(ELEMENT_TETL, 2, 1)[0], 0.0);
  EXPECT_EQ(stress(ELEMENT_TETL, 3, 1)[0], 0.0);
  // With the table: groups 1-2 and 3-5 of type 1, a row of 1 in every column.
  db_extend("ip_solid_group", 1, 30, "i");
  const int table[30] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::copy(table, table + 30, pool_i + ip_solid_group);
  ElementRunCursor cursor(material_type_arrays(ELEMENT_TETL));
  ElementRun run;
  std::vector<std::pair<int, int>> runs;
  while (cursor.next(run)) runs.emplace_back(run.first, run.last);
  EXPECT_EQ(runs, (std::vector<std::pair<int, int>>{{1, 2}, {3, 5}}));
}

TEST_F(DispatchTest, IrregularizationValueOfHexcElements) {
  std::vector<double> strain(64 * 6, 0.0);
  for (int k = 0; k < 8; ++k) strain[6 * k] = 0.02;
  for (int k = 56; k < 64; ++k) strain[6 * k] = 0.01;
  // |A - B| / |A + B| = 0.08 / 0.24.
  EXPECT_DOUBLE_EQ(stress_gradient_hexc(ELEMENT_HEXC, strain.data(), 3.0, 10.0), 0.125 * 3.0 * 0.08 / 0.24);
  EXPECT_DOUBLE_EQ(stress_gradient_hexc(ELEMENT_HEXC, strain.data(), 3.0, 0.01), 0.01);
  EXPECT_EQ(stress_gradient_hexc(ELEMENT_HEXL, strain.data(), 3.0, 10.0), 0.0);
}

namespace {

std::vector<std::string> stage_calls;
void scale_hook(int mode) { stage_calls.push_back("scale " + std::to_string(mode)); }
void crack_hook() { stage_calls.push_back("cracks"); }

}  // namespace

TEST_F(DispatchTest, TheStageVisitsEveryTypeBetweenTheScalings) {
  simple_materials({MAT_ELASTIC});
  elements(ELEMENT_TETL, {1});
  elements(ELEMENT_PRIC, {1});
  init_states();
  load_element(ELEMENT_TETL, 1, {1.0e-4, 0, 0, 0, 0, 0});
  load_element(ELEMENT_PRIC, 1, {1.0e-4, 0, 0, 0, 0, 0});
  stage_calls.clear();
  material_hooks.scale_activation_stress = scale_hook;
  material_hooks.detect_element_cracks = crack_hook;
  stress_update();
  EXPECT_EQ(stage_calls, (std::vector<std::string>{"scale 2", "cracks", "scale 1"}));
  EXPECT_GT(stress(ELEMENT_TETL, 1, 1)[0], 0.0);
  EXPECT_GT(stress(ELEMENT_PRIC, 1, 28)[0], 0.0);
}

namespace {

int user_inits = 0;
void user_init(int number, double*, double*, double* stiffness1, double*, const double*, int, int, int) {
  ++user_inits;
  *stiffness1 = 1000.0 * number;
}

}  // namespace

TEST_F(DispatchTest, StateInitialisationFillsTheStiffnessRecords) {
  simple_materials({MAT_ELASTIC, MAT_JC, MAT_USER_1, MAT_RIGID});
  mat_parm(1, 9) = 100.0;  // viscosity: xi = c / sqrt(2 rho E)
  material_hooks.user_init_mat = user_init;
  user_inits = 0;
  const std::int32_t slot = 1, length = 4, number = 5;
  mat_user_set_name_(&number, &slot, "unused", &length);
  elements(ELEMENT_TETL, {1, 2, 3, 4});
  fail(ELEMENT_TETL, 4) = 1;
  init_states();
  EXPECT_DOUBLE_EQ(stiffness(ELEMENT_TETL, 1, 1), kG);
  EXPECT_DOUBLE_EQ(stiffness(ELEMENT_TETL, 1, 2), kK);
  EXPECT_DOUBLE_EQ(stiffness(ELEMENT_TETL, 1, 3), 100.0 / std::sqrt(2.0 * 7850.0 * kE));
  EXPECT_DOUBLE_EQ(stiffness(ELEMENT_TETL, 2, 2), kK);
  EXPECT_EQ(stiffness(ELEMENT_TETL, 3, 1), 1000.0);  // the user routine overwrote it
  EXPECT_EQ(user_inits, 1);
  EXPECT_EQ(user_material_in_use[0], 1);
  EXPECT_EQ(stiffness(ELEMENT_TETL, 4, 1), 0.0);  // rigid: nothing
  // Output names of user materials without elements are dropped.
  EXPECT_EQ(user_material_outputs.active[4][0], 0);
}

TEST_F(DispatchTest, ElasticEnergiesByModel) {
  simple_materials({MAT_ELASTIC, MAT_RIGID, MAT_JC});
  elements(ELEMENT_HEXL, {1, 2, 3});
  init_states();
  for (int k = 1; k <= 8; ++k) {
    eint(ELEMENT_HEXL, 1, k) = 2.0f;
    set6(stress(ELEMENT_HEXL, 2, k), {1.0e8, 0, 0, 0, 0, 0});
    set6(stress(ELEMENT_HEXL, 3, k), {3.0e8, 0, 0, 1.0e8, 0, 0});
  }
  EXPECT_DOUBLE_EQ(element_energies(1, ELEMENT_HEXL), 16.0);  // no viscosity: the internal energies
  EXPECT_EQ(element_energies(2, ELEMENT_HEXL), 0.0);
  // Default formula: sum of V (J / 4G + p^2 / 2K).
  const double p = -1.0e8;
  const double j = 2.0e8 * 2.0e8 + 2.0 * 1.0e8 * 1.0e8 + 2.0 * 1.0e8 * 1.0e8;
  const double expected = 8.0 * (j / (4.0 * kG) + p * p / (2.0 * kK));
  EXPECT_NEAR(element_energies(3, ELEMENT_HEXL), expected, 1.0e-12 * expected);
  EXPECT_EQ(element_energies(1, ELEMENT_SHELL), 0.0);
}

namespace {

// Marks nodes 1-8 for entity ID 1 and nodes 1-4 for ID 2.
void mark_nodes(int, int id, std::int32_t* flags) {
  const int last = id == 1 ? 8 : 4;
  for (int n = 1; n <= last; ++n) flags[n - 1] = 1;
}

}  // namespace

TEST_F(DispatchTest, RegularisationMarksAndExtremes) {
  simple_materials({MAT_METAL});
  elements(ELEMENT_HEXL, {1, 1});
  elements(ELEMENT_TETL, {1});
  model_counts.node_count = 12;
  for (int n = 1; n <= 8; ++n) pool_i[element_arrays::node.base(ELEMENT_HEXL) + n - 1] = n;
  for (int n = 1; n <= 8; ++n) pool_i[element_arrays::node.base(ELEMENT_HEXL) + 8 + n - 1] = n + 4;
  for (int n = 1; n <= 4; ++n) pool_i[element_arrays::node.base(ELEMENT_TETL) + n - 1] = n;

  regularize_command_count = 0;
  regularize_history_extremes();  // nothing without commands

  const RegularizeCommand commands[2] = {{6, 1, {1, 2, 3, 4, 5, 6}}, {6, 2, {}}};
  setup_regularize(commands, 2, mark_nodes);
  EXPECT_EQ(pool_r[ip_reg_rdata + 2], 3.0);
  EXPECT_EQ(pool_i[ip_reg_hexl], 1);
  EXPECT_EQ(pool_i[ip_reg_hexl + 1], 0);  // node 12 is not in the entity
  EXPECT_EQ(pool_i[ip_reg_tetl], 2);      // the later command wins

  for (int k = 1; k <= 8; ++k) {
    history(ELEMENT_HEXL, 1, k)[0] = 0.01 * k;  // plastic strain
    history(ELEMENT_HEXL, 1, k)[26] = 0.1 * k;  // larger damage variable
  }
  regularize_history_extremes();
  const double* x = pool_r + ip_reg_eps_hexl;
  EXPECT_DOUBLE_EQ(x[0], 0.01);
  EXPECT_DOUBLE_EQ(x[1], 0.08);
  EXPECT_EQ(x[2], 0.0);  // hexl keeps reals 3 to 5
  EXPECT_EQ(pool_r[ip_reg_eps_hexl + 5], 0.0);  // unmarked element untouched
  EXPECT_EQ(pool_r[ip_reg_eps_tetl], 0.0);      // tetl gets no extremes
}

namespace {
struct FakeDevice {
  bool holds_type = true;
  bool has_model = true;
  bool updates = true;
  int calls = 0;
};
FakeDevice fake_device;
bool fake_type_on_device(int) { return fake_device.holds_type; }
bool fake_material_on_device(int, int, const double*) { return fake_device.has_model; }
bool fake_element_stress(const MaterialTypeArrays&, const MaterialDeviceRun&) {
  ++fake_device.calls;
  return fake_device.updates;
}
}  // namespace

// GPU stress updates: the devices get a run only when they hold the type's
// elements and have a model of the material; any other run is the host's
// and its stresses change. A run the devices then fail to update ends the
// run with status 1 instead of leaving its stresses frozen.
TEST_F(DispatchTest, DeviceRunsAreDecidedBeforeTheRun) {
  const struct {
    bool holds_type, has_model;
    int calls;
    bool host_stress;
  } cases[] = {{false, true, 0, true}, {true, false, 0, true}, {true, true, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.holds_type) + std::to_string(c.has_model));
    SetUp();
    simple_materials({MAT_ELASTIC});
    elements(ELEMENT_TETL, {1});
    init_states();
    load_element(ELEMENT_TETL, 1, {1.0e-4, 0, 0, 0, 0, 0});
    model_flags.gpu_stress = 1;
    material_hooks.gpu_type_on_device = fake_type_on_device;
    material_hooks.gpu_material_on_device = fake_material_on_device;
    material_hooks.gpu_element_stress = fake_element_stress;
    fake_device = FakeDevice{c.holds_type, c.has_model, true, 0};
    dispatch(ELEMENT_TETL);
    EXPECT_EQ(fake_device.calls, c.calls);
    EXPECT_EQ(stress(ELEMENT_TETL, 1, 1)[0] != 0.0, c.host_stress) << stress(ELEMENT_TETL, 1, 1)[0];
  }
  fake_device = FakeDevice{true, true, false, 0};
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        dispatch(ELEMENT_TETL);
      },
      ::testing::ExitedWithCode(1), " Error, the GPU could not update the stresses of elements 1 to 1");
}
