// Model scans and stress scalars: the largest nodal speed, the largest
// effective stress of a part, the largest damage of an element set, empty
// parts, the normalised Lode parameter, the largest principal direction and
// the print of where a stored line came from.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/input/keyword_store.h"
#include "core/mesh/model_scans.h"
#include "mesh_fixture.h"

namespace {

constexpr int kTetl = 1;
constexpr int kHexl = 2;
constexpr int kJohnsonCook = 2;  // 7 history values per point, damage at 4

// Two hexahedra in parts 1 and 2, a tetrahedron in part 2 and a shell in
// part 3, all of one Johnson-Cook material. Element set 10 holds hexahedron
// 1 and the tetrahedron, set 20 the shell alone.
class ModelScans : public MeshPools {
 protected:
  void SetUp() override {
    MeshPools::SetUp();
    allocate_type(kHexl, 2, 0, 2 * 8 * 7);
    allocate_type(kTetl, 1, 0, 7);
    allocate_nodes(3);
    extend("ip_part_matid", 4, "i");
    extend("ip_mat_type", 1, "i");
    extend("ip_shell_pid", 1, "i");
    model_counts.shell_count = 1;
    for (int p = 1; p <= 4; ++p) set_int(ip_part_matid, p, 1);
    set_int(ip_mat_type, 1, kJohnsonCook);
    set_int(element_arrays::pid.base(kHexl), 1, 1);
    set_int(element_arrays::pid.base(kHexl), 2, 2);
    set_int(element_arrays::pid.base(kTetl), 1, 2);
    set_int(ip_shell_pid, 1, 3);
    set_int(element_arrays::lochis.base(kHexl), 1, 1);
    set_int(element_arrays::lochis.base(kHexl), 2, 1 + 8 * 7);
    set_int(element_arrays::lochis.base(kTetl), 1, 1);

    extend("ip_element_set_id", 2, "i");
    extend("ip_element_set_ptr", 3, "i");
    extend("ip_element_set_list", 6, "i");
    const std::vector<int> ids{10, 20}, ptr{1, 3, 4}, list{1, kHexl, 1, kTetl, 1, 100};
    for (int k = 0; k < 2; ++k) set_int(ip_element_set_id, k + 1, ids[k]);
    for (int k = 0; k < 3; ++k) set_int(ip_element_set_ptr, k + 1, ptr[k]);
    for (int k = 0; k < 6; ++k) set_int(ip_element_set_list, k + 1, list[k]);
  }

  static double* stress(int type, int e, int point) {
    return pool_r + element_arrays::stress.base(type) + 6 * (std::int64_t{e - 1} * kTypePoints[type - 1] + point - 1);
  }
  static void set_stress(int type, int e, int point, const std::vector<double>& s) {
    std::copy(s.begin(), s.end(), stress(type, e, point));
  }
};

TEST_F(ModelScans, EffectiveStressOfAPartComesFromTheCornerPointsOfItsElements) {
  set_stress(kHexl, 1, 8, {0, 0, 0, 2.0, 0, 0});    // pure shear: sqrt(3) tau
  set_stress(kHexl, 1, 3, {-7, -7, -7, 0, 0, 0});   // hydrostatic: 0
  set_stress(kHexl, 2, 1, {-5, -5, -5, 0, 0, 0});   // hydrostatic: 0
  set_stress(kTetl, 1, 1, {3.0, 0, 0, 0, 0, 0});    // uniaxial: 3, the tetrahedron's one point
  EXPECT_DOUBLE_EQ(max_effective_stress_of_part(1), std::sqrt(3.0) * 2.0);
  EXPECT_DOUBLE_EQ(max_effective_stress_of_part(2), 3.0);
  EXPECT_EQ(max_effective_stress_of_part(3), 0.0);  // shells only
  EXPECT_EQ(max_effective_stress_of_part(4), 0.0);  // no element
}

TEST_F(ModelScans, DamageOfAnElementSetIsTheLargestOverThePointsOfItsSolids) {
  set_ip_damage(1, kHexl, 5, 0.25);
  set_ip_damage(1, kHexl, 2, 0.5);
  set_ip_damage(2, kHexl, 1, 0.9);  // not in a set
  set_ip_damage(1, kTetl, 1, 0.375);
  EXPECT_EQ(element_set_max_damage(10), 0.5);
  EXPECT_EQ(element_set_max_damage(20), 0.0);  // shells count as 0
  EXPECT_EQ(element_set_max_damage(99), 0.0);  // unknown set
}

TEST_F(ModelScans, APartIsEmptyWithoutSolidsAndShells) {
  EXPECT_EQ(part_is_empty(1), 0);
  EXPECT_EQ(part_is_empty(2), 0);
  EXPECT_EQ(part_is_empty(3), 0);  // a shell
  EXPECT_EQ(part_is_empty(4), 1);
}

TEST_F(ModelScans, LargestNodeSpeed) {
  const std::vector<double> v{1, 2, 2, 0, -4, 0, 0, 0, 0};
  std::copy(v.begin(), v.end(), pool_r + ip_node_velo);
  EXPECT_EQ(max_node_speed(), 4.0);
  model_counts.node_count = 0;
  EXPECT_EQ(max_node_speed(), 0.0);
}

TEST_F(ModelScans, PrintInputLineNamesFileAndLineOfAnEntry) {
  register_input_file("main.k");
  register_input_file("parts/include.k");
  extend("ip_scratch_1", 4, "i");
  const std::vector<int> pairs{1, 5, 2, 17};
  for (int k = 0; k < 4; ++k) set_int(ip_scratch_1, k + 1, pairs[k]);
  testing::internal::CaptureStdout();
  print_input_line(named_slot::ip_scratch_1, 2);
  print_input_line(named_slot::ip_scratch_1, 3);  // past the array: nothing
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " Input file:  parts/include.k\n Line number: 17\n");
}

TEST(LodeParameter, PrincipalValuesBecomeDeviatoricAndTheParameterIsNormalised) {
  const double shear = 1.0 - kLodeAngleScale * std::numbers::pi / 2;
  const struct {
    double in[3];
    double deviator[3];
    double lode;
  } cases[] = {
      {{3, 0, 0}, {2, -1, -1}, 1.0},                                         // uniaxial tension
      {{-3, 0, 0}, {-2, 1, 1}, 1.0 - kLodeAngleScale * std::numbers::pi},   // uniaxial compression
      {{1, 0, -1}, {1, 0, -1}, shear},                                       // pure shear
      {{5, 5, 5}, {0, 0, 0}, shear},                                         // hydrostatic
  };
  for (const auto& c : cases) {
    double s[3] = {c.in[0], c.in[1], c.in[2]};
    const double lode = lode_parameter(s);
    EXPECT_NEAR(lode, c.lode, 1e-12) << c.in[0] << " " << c.in[1] << " " << c.in[2];
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(s[i], c.deviator[i], 1e-15);
  }
  double compression[3] = {-3, 0, 0};
  EXPECT_NEAR(lode_parameter(compression), -0.99874, 5e-6);
}

TEST(MaxPrincipalDirection, IsTheEigenvectorOfTheLargestValue) {
  const double r = std::sqrt(0.5);
  const struct {
    double tensor[6];
    double direction[3];
  } cases[] = {
      {{1, 1, 1, 0, 0, 0}, {1, 0, 0}},  // identity: the first eigenvector
      {{1, 3, 2, 0, 0, 0}, {0, 1, 0}},
      {{0, 0, 0, 1, 0, 0}, {r, r, 0}},
      {{0, 0, 0, 0, 0, -1}, {r, 0, -r}},
  };
  for (const auto& c : cases) {
    double d[3];
    max_principal_direction(c.tensor, d);
    // An eigenvector is defined up to its sign.
    const double sign = d[0] * c.direction[0] + d[1] * c.direction[1] + d[2] * c.direction[2] < 0 ? -1.0 : 1.0;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(sign * d[i], c.direction[i], 1e-12) << i;
  }
}

}  // namespace
