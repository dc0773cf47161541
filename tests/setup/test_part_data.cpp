// Part sets, "[ PART DATA ]" and "[ PART SETS ]", the element masses with
// the quality check, and the display titles of the set-up reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/attention.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/model_counts.h"
#include "core/setup/element_masses.h"
#include "core/records/entity_selection.h"
#include "core/records/part_data.h"
#include "core/setup/setup_driver.h"
#include "set_test_support.h"
#include "setup_test_support.h"

namespace {

using set_test::block_node;
using set_test::hex_block;
using setup_test::elastic_material;
using setup_test::part;

class PartData : public setup_test::SetupTest {
 protected:
  void TearDown() override {
    set_point_volumes_ready(false);
    SetupTest::TearDown();
  }

  // Runs the driver, whose initial-state phase computes the point volumes
  // of the initial geometry before the masses; returns the report from
  // "[ PART DATA ]".
  std::string run_with_volumes() {
    setup_model();
    const std::string report = info();
    return report.substr(report.rfind("[ PART DATA ]"));
  }
};

// Part ID 1 (steel, 7850): a 2 x 2 x 2 block from the origin; part ID 2 (1000): one
// unit element from x = 5, with its own nodes.
std::string two_parts(const std::string& extra = "") {
  return hex_block(2, 1) + hex_block(1, 2, 5.0, 101, 51) + part(1, 1, "Front plate") + part(2, 2) +
         elastic_material(1) + "*MAT_ELASTIC\n\"light\"\n2, 1000.0, 1e9, 0.3\n" + extra;
}

TEST_F(PartData, MassIsDensityTimesVolumeWithTheCentreOfGravity) {
  parse(two_parts());
  const std::string report = run_with_volumes();
  EXPECT_NE(report.find("  PART ID                     1\n  TITLE                       Front plate\n"
                        "  Material ID                 1\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("  Mass                        6.2800E+04\n  x-center of gravity         1.\n"
                        "  y-center of gravity         1.\n  z-center of gravity         1.\n"
                        "  Number of elements          8\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("  Mass                        1000.\n  x-center of gravity         5.5\n"
                        "  y-center of gravity         0.5\n  z-center of gravity         0.5\n"
                        "  Number of elements          1\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("  Erosion strain (geometric)  not active\n"), std::string::npos) << report;
  EXPECT_EQ(pool_r[ip_part_rdata + 9], 62800.0);
  // Nodal masses add up to the element masses; a corner node of the block
  // carries an eighth of one element.
  double total = 0.0;
  for (int n = 1; n <= model_counts.node_count; ++n) total += pool_r[ip_node_mass + n - 1];
  EXPECT_NEAR(total, 63800.0, 1e-9);
  EXPECT_DOUBLE_EQ(pool_r[ip_node_mass + pool_i[ip_node_u2i] - 1], 7850.0 / 8.0);
  // The nodal radius of that corner: a sphere of volume 1/8, times 0.7.
  EXPECT_NEAR(pool_r[ip_node_rad + 3 * (pool_i[ip_node_u2i] - 1)], 0.7 * std::cbrt(0.238732414637843 / 8.0), 1e-15);
  EXPECT_EQ(warning_flags[5], 0);
}

TEST_F(PartData, PartSetsFromLinesAndGeometries) {
  parse(two_parts("*SET_PART\n\"both\"\n5\n1, 2\n*SET_PART\n6\n[2], 1\n-1\n"
                  "*SET_PART\n7, 3\n*GEOMETRY_BOX\n3, 0\n4, -1, -1, 7, 2, 2\n\n"
                  "*SET_PART\n8, 4\n*GEOMETRY_SPHERE\n4, 0\n50, 50, 50, 1\n\n"));
  const std::string report = run_with_volumes();
  const std::string sets = report.substr(report.find("[ PART SETS ]"));
  EXPECT_NE(sets.find("  SET ID                      5\n  TITLE                       both\n"
                      "  Mass                        6.3800E+04\n  x-center of gravity         1.07053\n"),
            std::string::npos)
      << sets;
  // Set 6: 2 and 1, then 1 excluded for good; set 7: the part with a corner
  // inside the box; set 8: empty.
  std::vector<std::int32_t> list(4);
  int count = 0;
  for (auto [id, members] : {std::pair{6, std::vector<std::int32_t>{2}}, std::pair{7, std::vector<std::int32_t>{2}},
                             std::pair{5, std::vector<std::int32_t>{1, 2}}, std::pair{8, std::vector<std::int32_t>{}}}) {
    int set_id = id;
    part_set_members(list.data(), count, set_id, 0, 4);
    EXPECT_EQ(std::vector<std::int32_t>(list.begin(), list.begin() + count), members) << id;
  }
  EXPECT_NE(sets.find("  Parts in set:"), std::string::npos) << sets;
  EXPECT_NE(att().find("Empty part set with id 8"), std::string::npos);
  EXPECT_EQ(warning_flags[7], 1);
}

TEST_F(PartData, NeedleElementRaisesTheBadAspectRatioNote) {
  // A needle 1 x 1e-4 x 1e-4 beside a unit cube.
  const double t = 1e-4;
  std::string deck = "*NODE\n";
  const double needle[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, t, 0}, {0, t, 0}, {0, 0, t}, {1, 0, t}, {1, t, t}, {0, t, t}};
  for (int k = 0; k < 8; ++k) deck += fmt::format("{}, {}, {}, {}\n", 201 + k, needle[k][0], needle[k][1], needle[k][2]);
  deck += "*ELEMENT_SOLID\n77, 1, 201, 202, 203, 204, 205, 206, 207, 208\n";
  parse(hex_block(1, 1, 5.0) + deck + part(1, 1) + elastic_material(1));
  run_with_volumes();
  const std::string notes = att();
  EXPECT_NE(notes.find("List of elements with bad aspect ratio or negative volume:\n\n        77\n"),
            std::string::npos)
      << notes;
  EXPECT_EQ(warning_flags[5], 1);
  EXPECT_EQ(std::string(attention_text(5)), " There are elements with bad aspect ratio");
}

TEST_F(PartData, MassFloor) {
  // Node 999 belongs to no element.
  parse(hex_block(2, 1) + "*NODE\n999, 9, 9, 9\n" + part(1, 1) + elastic_material(1));
  setup_model();
  set_point_volumes_ready(true);
  setup_element_masses();
  // The lone node's mass is raised to 1e-20 of the largest.
  double largest = 0.0;
  for (int n = 1; n <= model_counts.node_count; ++n) largest = std::max(largest, pool_r[ip_node_mass + n - 1]);
  EXPECT_EQ(pool_r[ip_node_mass + pool_i[ip_node_u2i + 999 - 1] - 1], 1e-20 * largest);
  EXPECT_EQ(pool_r[ip_node_rad + 3 * (pool_i[ip_node_u2i + 999 - 1] - 1)], 0.0);
  EXPECT_EQ(element_fail_flag(1, ELEMENT_HEXL), 0);
}

using PartDataDeathTest = PartData;

// A Jacobian that is zero or changes sign at one point stops the run as a
// negative total does: the element's strains and step would have no meaning.
TEST_F(PartDataDeathTest, InvalidPointVolumeStopsTheRun) {
  struct Case {
    int element;
    int point;
    double volume;
  };
  for (const Case c : {Case{1, 3, -0.01}, Case{2, 8, 0.0}, Case{3, 1, std::nan("")}}) {
    // Each case sets up its model in the child process of the death test.
    const auto run = [&] {
      parse(hex_block(2, 1) + part(1, 1) + elastic_material(1));
      setup_model();
      set_ip_volume(c.element, ELEMENT_HEXL, c.point, c.volume);
      set_point_volumes_ready(true);
      setup_element_masses();
    };
    EXPECT_CONSOLE_EXIT(run(),
                        fmt::format("Elements with a zero or negative Jacobian at an integration point:\n *{}\n(.*\n)*.*"
                                    "Invalid element geometry of element \\({}\\)",
                                    c.element, c.element));
  }
}

TEST_F(PartDataDeathTest, NonPositiveVolumeStopsInsteadOfNegativeMass) {
  parse(hex_block(2, 1) + part(1, 1) + elastic_material(1));
  setup_model();
  for (int k = 1; k <= 8; ++k) set_ip_volume(3, ELEMENT_HEXL, k, -0.125);
  set_point_volumes_ready(true);
  EXPECT_CONSOLE_EXIT(setup_element_masses(),
                      "Elements with a zero or negative Jacobian at an integration point:\n.*         3\n(.*\n)*.*"
                      "Invalid element geometry of element \\(3\\)");
}

TEST(TitleWithId, DisplayTitles) {
  struct Case {
    const char* title;
    const char* shown;
  };
  for (const Case& c : {Case{"Front plate", "Front plate (12)"}, Case{"", "12"}, Case{"   ", "12"},
                        Case{"-no title-", ""}}) {
    const std::string text = title_with_id(c.title, 12);
    EXPECT_EQ(text.size(), 160u);
    EXPECT_EQ(text.substr(0, text.find_last_not_of(' ') + 1), c.shown) << c.title;
  }
}

}  // namespace
