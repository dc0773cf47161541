// Material directions of the result database over the two-cube model of the
// output fixture: the reference directions of the history variables mapped
// by the deformation gradient and averaged over the corner points.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/output/material_direction_output.h"
#include "output_model_fixture.h"

namespace {

constexpr int kOrthotropicCode = 9;

class MaterialDirections : public output_test::OutputModel {
 protected:
  void SetUp() override {
    OutputModel::SetUp();
    build_two_cubes();
    // Ten history values per point, the directions at 2..10.
    extend("ip_hexl_history", 3 * 16, "r");
    pool_i[ip_hexl_lochis + 1] = 1 + 10 * 8;
    material_history_layout.row[kOrthotropicCode - 1].hist_count = 10;
    material_history_layout.row[kOrthotropicCode - 1].pos_orientation = 2;
    pool_i[ip_mat_type] = kOrthotropicCode;
    pool_i[ip_part_matid] = 1;
    pool_i[ip_part_matid + 1] = 1;
    pool_r[ip_mat_parm] = 0.0;
    extend("ip_mat_i2u", 1, "i");
    pool_i[ip_mat_i2u] = 42;
    // Element IDs 11 and 12.
    extend("ip_element_u2i", 3 * 12, "i");
    for (int e = 1; e <= 2; ++e) {
      pool_i[ip_element_u2i + 3 * (10 + e - 1)] = e;
      pool_i[ip_element_u2i + 3 * (10 + e - 1) + 2] = ELEMENT_HEXL;
    }
    model_counts.max_element_id = 12;
    model_counts.points_per_element[ELEMENT_HEXL - 1] = 8;
    // Directions x (length 2), z (length 3) and y at every point.
    const double directions[9] = {2, 0, 0, 0, 0, 3, 0, 1, 0};
    for (int p = 0; p < 16; ++p)
      for (int i = 0; i < 9; ++i) pool_r[ip_hexl_history + 10 * p + 1 + i] = directions[i];
    // Initial gradient the identity, current gradient a shear of x along y.
    extend("ip_hexl_fmat", 9 * 16, "r");
    extend("ip_hexl_ini_fmat", 9 * 16, "r");
    const double shear[9] = {1, 0, 0, 1, 1, 0, 0, 0, 1};  // column by column
    const double unit[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int p = 0; p < 16; ++p)
      for (int i = 0; i < 9; ++i) {
        pool_r[ip_hexl_fmat + 9 * p + i] = shear[i];
        pool_r[ip_hexl_ini_fmat + 9 * p + i] = unit[i];
      }
  }

  struct Result {
    std::int32_t elements = 0, vectors = 0, groups = 0;
    std::vector<std::int32_t> per_element, element_offsets, vector_offsets, element_list, ids;
    std::vector<double> v;
  };

  static Result run() {
    Result r;
    material_directions(r.elements, r.vectors, r.groups, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    r.per_element.resize(r.groups);
    r.ids.resize(r.groups);
    r.element_offsets.resize(r.groups + 1);
    r.vector_offsets.resize(r.groups + 1);
    r.element_list.resize(r.elements);
    r.v.resize(3 * r.vectors);
    std::int32_t groups = 0;
    material_directions(r.elements, r.vectors, groups, r.per_element.data(), r.element_offsets.data(),
                        r.vector_offsets.data(), r.element_list.data(), r.v.data(), r.ids.data(), 2);
    EXPECT_EQ(groups, r.groups);
    return r;
  }
};

TEST_F(MaterialDirections, DirectionsFollowTheDeformationGradientOfTheTimeAndSkipFailedElements) {
  run_clock.time = 0.0;
  Result r = run();
  ASSERT_EQ(r.groups, 1);
  EXPECT_EQ(r.elements, 2);
  EXPECT_EQ(r.vectors, 6);
  EXPECT_EQ(r.per_element, (std::vector<std::int32_t>{3}));
  EXPECT_EQ(r.ids, (std::vector<std::int32_t>{42}));
  EXPECT_EQ(r.element_list, (std::vector<std::int32_t>{11, 12}));
  EXPECT_EQ(r.element_offsets, (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(r.vector_offsets, (std::vector<std::int32_t>{1, 7}));
  // At time 0: the reference directions as unit vectors.
  const std::vector<double> initial = {1, 0, 0, 0, 0, 1, 0, 1, 0};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(r.v[i], initial[i], 1e-12) << i;

  // Later: mapped by the sheared gradient, y becomes (1, 1, 0) / sqrt 2;
  // the failed element 12 is left out.
  run_clock.time = 1e-3;
  pool_i[ip_hexl_fail + 1] = 1;
  r = run();
  ASSERT_EQ(r.groups, 1);
  EXPECT_EQ(r.element_list, (std::vector<std::int32_t>{11}));
  EXPECT_EQ(r.vector_offsets, (std::vector<std::int32_t>{1, 4}));
  const double h = 1.0 / std::sqrt(2.0);
  const std::vector<double> sheared = {1, 0, 0, 0, 0, 1, h, h, 0};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(r.v[i], sheared[i], 1e-12) << i;
}

TEST_F(MaterialDirections, DirectionCountsPerMaterialType) {
  struct Case {
    std::int32_t code;
    std::vector<std::pair<int, double>> parameters;
    int directions;
  };
  const Case cases[] = {
      {3, {}, 3},  {6, {}, 3},  {9, {}, 3},  {33, {}, 3}, {2, {}, 0},
      {26, {{15, 2.5}}, 3}, {26, {{15, 0.0}}, 0}, {26, {{15, std::nan("")}}, 0}, {26, {{15, 1e9}}, 85},
      {44, {{19, 1.0}, {21, 2.0}}, 2}, {44, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    pool_i[ip_mat_type] = c.code;
    for (int n = 0; n < 100; ++n) pool_r[ip_mat_parm + n] = 0.0;
    for (const auto& [n, value] : c.parameters) pool_r[ip_mat_parm + n - 1] = value;
    EXPECT_EQ(material_direction_count(1), c.directions);
  }
  // A model without directional materials counts nothing.
  pool_i[ip_mat_type] = 2;
  const Result r = run();
  EXPECT_EQ(r.elements + r.vectors + r.groups, 0);
}

}  // namespace
