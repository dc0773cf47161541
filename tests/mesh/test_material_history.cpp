// Material history accessors through the per-material-type layout, and the
// density accessors.
#include <gtest/gtest.h>

#include <vector>

#include "core/mesh/element_exports.h"
#include "core/mesh/material_history.h"
#include "mesh_fixture.h"

namespace {

constexpr int kHexl = 2;
constexpr int kPoints = 8;

// Two hexl elements, element e in part e with material e; element 1's history
// block starts at entry 1, element 2's right after it.
class MaterialHistory : public MeshPools {
 protected:
  void SetUp() override {
    MeshPools::SetUp();
    allocate_type(kHexl, 2, 0, kPoints * 60);
    allocate_nodes(8);
    extend("ip_part_matid", 2, "i");
    extend("ip_mat_type", 2, "i");
    extend("ip_mat_fcn", 200, "i");
    extend("ip_mat_parm", 200, "r");
    extend("ip_shell_pid", 1, "i");
    extend("ip_shell_node", 4, "i");
    for (int e = 1; e <= 2; ++e) {
      pool_i[element_arrays::pid.base(kHexl) + e - 1] = e;
      set_int(ip_part_matid, e, e);
    }
    set_int(ip_shell_pid, 1, 1);
  }

  // Gives both materials the type code; element 2's block follows element 1's.
  void use_code(int code) {
    for (int m = 1; m <= 2; ++m) set_int(ip_mat_type, m, code);
    const int count = material_history_layout.row[code - 1].hist_count;
    pool_i[element_arrays::lochis.base(kHexl)] = 1;
    pool_i[element_arrays::lochis.base(kHexl) + 1] = 1 + kPoints * count;
  }

  // Entry m (from 1) of the hexl history array.
  static double& history(int m) { return pool_r[element_arrays::history.base(kHexl) + m - 1]; }
};

}  // namespace

TEST_F(MaterialHistory, PointBlocksFollowTheHistoryCountOfTheMaterial) {
  use_code(2);  // MAT_JC: 7 variables, damage at 4
  set_ip_damage(1, kHexl, 2, 0.4);
  EXPECT_EQ(history(1 + 7 + 4 - 1), 0.4);
  EXPECT_EQ(ip_damage(1, kHexl, 2), 0.4);
  // Element 2 starts after element 1's 8 x 7 values.
  set_ip_history(2, kHexl, 1, 1, 9.0);
  EXPECT_EQ(history(1 + 56), 9.0);
  EXPECT_EQ(ip_plastic_strain(2, kHexl, 1), 9.0);
  set_ip_history_var_c(2, kHexl, 8, 3.0);
  EXPECT_EQ(history(57 + 7 * 7 + 6 - 1), 3.0);
  EXPECT_EQ(get_ip_history(2, kHexl, 8, 6), 3.0);

  double range[3] = {-1, -1, -1};
  history(1 + 7 + 2) = 2.0;
  history(1 + 7 + 3) = 3.0;
  get_ip_history_range(1, kHexl, 2, 3, 4, range);
  EXPECT_EQ(range[0], 2.0);
  EXPECT_EQ(range[1], 3.0);
  EXPECT_EQ(range[2], -1.0);
  double none[1] = {-1};
  get_ip_history_range(1, kHexl, 2, 4, 3, none);
  EXPECT_EQ(none[0], -1.0);
}

TEST_F(MaterialHistory, NamedVariablesOfTheLayoutTable) {
  struct Case {
    int code;
    int damage, var_b, plastic;  // expected 1-based positions, 0 = none
  };
  const Case cases[] = {{3, 3, 27, 1}, {9, 0, 7, 0}, {29, 18, 18, 17}, {48, 0, 0, 21}, {34, 8, 3, 10}};
  for (const Case& c : cases) {
    use_code(c.code);
    const int count = material_history_layout.row[c.code - 1].hist_count;
    for (int m = 1; m <= 2 * kPoints * count; ++m) history(m) = 1000 + m;
    // Point 3 of element 1: variable v at 2 * count + v.
    auto at = [&](int v) { return v == 0 ? 0.0 : 1000.0 + 2 * count + v; };
    EXPECT_EQ(ip_damage(1, kHexl, 3), at(c.damage)) << "code " << c.code;
    EXPECT_EQ(ip_history_var_b(1, kHexl, 3), at(c.var_b)) << "code " << c.code;
    EXPECT_EQ(ip_plastic_strain(1, kHexl, 3), at(c.plastic)) << "code " << c.code;
  }
}

TEST_F(MaterialHistory, MissingVariablesLeaveTheHistoryUntouched) {
  use_code(9);  // MAT_ORTHOTROPIC: no damage variable
  for (int m = 1; m <= 2 * kPoints * 19; ++m) history(m) = 1.0;
  set_ip_damage(1, kHexl, 1, 5.0);
  add_ip_damage(1, kHexl, 1, 5.0);
  set_ip_crack_flag(1, kHexl, 1);
  set_ip_history_var_c(1, kHexl, 1, 5.0);
  for (int m = 1; m <= 2 * kPoints * 19; ++m) ASSERT_EQ(history(m), 1.0) << m;
  EXPECT_EQ(ip_damage(1, kHexl, 1), 0.0);
  // Shells and other types: nothing.
  EXPECT_EQ(ip_damage(1, 100, 1), 0.0);
  EXPECT_EQ(get_ip_history(1, 100, 1, 1), 0.0);
}

// A variable the material does not keep reads 0 and takes no write: one
// beyond the count of the type code, and every variable of a row emptied by
// keep_no_history (the neighbouring blocks keep their values).
TEST_F(MaterialHistory, VariablesNotKeptReadZeroAndTakeNoWrite) {
  use_code(2);  // MAT_JC: 7 variables
  for (int m = 1; m <= 2 * kPoints * 7; ++m) history(m) = 1.0;
  EXPECT_EQ(get_ip_history(1, kHexl, 1, 8), 0.0);
  set_ip_history(1, kHexl, 8, 8, 5.0);  // would be element 2's first value
  EXPECT_EQ(history(1 + kPoints * 7), 1.0);

  use_code(1);  // MAT_ELASTIC: temperature 7, damage 8
  for (int m = 1; m <= 2 * kPoints * 10; ++m) history(m) = 2.0;
  EXPECT_EQ(get_ip_history(1, kHexl, 1, 7), 2.0);
  keep_no_history(1);
  EXPECT_EQ(material_history_layout.row[0].hist_count, 0);
  for (int v = 1; v <= 10; ++v) EXPECT_EQ(get_ip_history(1, kHexl, 1, v), 0.0) << v;
  EXPECT_EQ(ip_damage(1, kHexl, 1), 0.0);
  EXPECT_EQ(ip_history_var_b(1, kHexl, 1), 0.0);
  EXPECT_EQ(ip_history_var_b_position(1, kHexl, 1), 0);
  set_ip_damage(1, kHexl, 1, 5.0);
  add_ip_damage(1, kHexl, 1, 5.0);
  set_ip_history(1, kHexl, 1, 7, 5.0);
  set_ip_history_var_b(1, kHexl, 1, 5.0);
  for (int m = 1; m <= 2 * kPoints * 10; ++m) ASSERT_EQ(history(m), 2.0) << m;
  init_material_history_layout();
  EXPECT_EQ(material_history_layout.row[0].hist_count, 10);
}

TEST_F(MaterialHistory, DamageIncrementGoesToInitialDamageWhenPresent) {
  use_code(31);  // damage 6, initial damage 3
  add_ip_damage(1, kHexl, 1, 0.25);
  EXPECT_EQ(history(3), 0.25);
  EXPECT_EQ(history(6), 0.0);
  use_code(2);  // no initial damage: to the damage itself
  add_ip_damage(1, kHexl, 1, 0.5);
  EXPECT_EQ(history(4), 0.5);
}

TEST_F(MaterialHistory, CrackFlagOnlyForItsMaterial) {
  use_code(53);
  set_ip_crack_flag(2, kHexl, 1);
  EXPECT_EQ(history(1 + kPoints * 13 + 12), 1.0);
  use_code(50);
  std::vector<double> before;
  for (int m = 1; m <= 2 * kPoints * 21; ++m) before.push_back(history(m));
  set_ip_crack_flag(1, kHexl, 1);
  for (int m = 1; m <= 2 * kPoints * 21; ++m) ASSERT_EQ(history(m), before[m - 1]) << m;
}

// The host history holds the plastic strain also while the devices update
// the stresses (each device run downloads its histories): no device read.
TEST_F(MaterialHistory, PlasticStrainComesFromTheHostHistoryDuringGpuStressUpdate) {
  use_code(48);
  history(kPoints * 27 + 27 * 3 + 21) = 0.125;  // element 2, point 4, variable 21
  model_flags.gpu_stress = 1;
  EXPECT_EQ(ip_plastic_strain(2, kHexl, 4), 0.125);
  use_code(9);  // no plastic strain
  EXPECT_EQ(ip_plastic_strain(2, kHexl, 4), 0.0);
}

namespace {
double density_of_position(int curve, const double* c) { return curve * 1000.0 + c[0]; }
}  // namespace

TEST_F(MaterialHistory, DensityOfTheHistoryDensityMaterial) {
  use_code(29);
  set_real(ip_mat_parm, 1, 7800.0);
  set_real(ip_mat_parm, 101, 2700.0);
  // Element 1: a unit cube at x = 2..3, nodes 1-8.
  const double x[8][3] = {{2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}, {2, 0, 1}, {3, 0, 1}, {3, 1, 1}, {2, 1, 1}};
  for (int n = 0; n < 8; ++n) set_node(n + 1, x[n][0], x[n][1], x[n][2]);
  set_nodes_of(1, kHexl, {1, 2, 3, 4, 5, 6, 7, 8});
  set_nodes_of(2, kHexl, {1, 2, 3, 4, 5, 6, 7, 8});

  init_element_density(1, kHexl);  // no density function: parameter 1
  for (int k = 0; k < kPoints; ++k) EXPECT_EQ(history(1 + 22 * k), 7800.0);
  EXPECT_EQ(element_density(1, kHexl), 7800.0);

  density_function_fn = density_of_position;
  set_int(ip_mat_fcn, 101, 4);  // material 2 has density function 4
  init_element_density(2, kHexl);
  EXPECT_EQ(element_density(2, kHexl), 4000.0 + 2.5);
  EXPECT_EQ(history(1 + kPoints * 22 + 22 * 7), 4002.5);
  density_function_fn = nullptr;

  // Other codes: parameter 1; shells with code 29 read 0.
  EXPECT_EQ(element_density(1, 100), 0.0);
  set_int(ip_mat_type, 1, 2);
  EXPECT_EQ(element_density(1, kHexl), 7800.0);
  EXPECT_EQ(element_density(1, 100), 7800.0);
  EXPECT_EQ(part_density(2), 2700.0);
  EXPECT_EQ(element_density(1, 200), 0.0);
}

TEST(MaterialHistoryLayoutTable, BuiltInRowsAndUserSlots) {
  init_material_history_layout();
  const MaterialHistoryRow& jc = material_history_layout.row[2 - 1];
  EXPECT_EQ(jc.hist_count, 7);
  EXPECT_EQ(jc.pos_var_c, 6);
  EXPECT_EQ(material_history_layout.row[53 - 1].pos_crack_flag, 13);
  for (int code = 10; code <= 19; ++code) EXPECT_EQ(material_history_layout.row[code - 1].hist_count, 0);
  EXPECT_EQ(material_history_layout.row[35 - 1].hist_count, 0);
  EXPECT_EQ(material_history_layout.row[38 - 1].hist_count, 0);
}
