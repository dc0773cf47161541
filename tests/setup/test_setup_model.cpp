// The set-up driver on small command files: the report tables of the global
// settings, the node tables, the element store with its grouping by part
// and element ID, the corner-node connectivity, the history layout, shells.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/setup/setup_driver.h"
#include "setup_test_support.h"

namespace {

using setup_test::cube_nodes;
using setup_test::elastic_material;
using setup_test::ints_at;
using setup_test::part;
using setup_test::reals_at;

using SetupModel = setup_test::SetupTest;

const std::string kCubeDeck = "*NODE\n" + cube_nodes() +
                              "*ELEMENT_SOLID\n"
                              "1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n" +
                              part(1, 1, "cube") + elastic_material(1) +
                              "*TIME\n"
                              "0.001\n";

TEST_F(SetupModel, OneHexahedronRunsThroughTheElementStoreWithItsReports) {
  parse(kCubeDeck + "*UNIT_SYSTEM\n1\n");
  setup_model();
  const std::string report = info();
  for (const char* heading : {"[ ANALYSIS TYPE ]", "[ TIME ]", "[ OUTPUT ]", "[ UNITS ]", "[ MATERIAL PROPERTIES ]"})
    EXPECT_NE(report.find(heading), std::string::npos) << heading << "\n" << report;
  EXPECT_NE(report.find("  Transient explicit\n"), std::string::npos) << report;
  EXPECT_EQ(model_counts.element_type_counts[ELEMENT_HEXL - 1], 1);
  EXPECT_EQ(model_counts.node_count, 8);
  EXPECT_EQ(model_counts.part_count, 1);
  EXPECT_EQ(ints_at(ip_hexl_node, 8), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(pool_i[ip_hexl_pid], 1);
  EXPECT_EQ(model_flags.element_store_built, 1);
  // A plain elastic material keeps no history (its values would stay 0).
  EXPECT_EQ(pool_i[ip_hexl_lochis], 1);
  EXPECT_EQ(model_counts.history_lengths[ELEMENT_HEXL - 1], 0);
  EXPECT_EQ(material_history_layout.row[MAT_ELASTIC - 1].hist_count, 0);
  // Every corner node has the one element as its only incidence.
  EXPECT_EQ(ints_at(ip_node_ccon1, 9), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(pool_i[ip_node_ccon2 + 2 * n], 1);
    EXPECT_EQ(pool_i[ip_node_ccon2 + 2 * n + 1], ELEMENT_HEXL);
  }
  // Time report with the defaults of the unset fields.
  EXPECT_NE(report.find("  Termination time            0.001\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  Time step scale factor      0.9\n"), std::string::npos) << report;
}

// An elastic material with a strain-rate viscosity (field 11) keeps its
// filtered rates: 10 history variables at each of the 8 points.
std::string viscous_elastic_material(int id) {
  return "*MAT_ELASTIC\n\"steel\"\n" + std::to_string(id) + ", 7850.0, 2.1e11, 0.3\n0.0, 0.0, 1.0\n";
}

TEST_F(SetupModel, AnElasticMaterialWithViscosityKeepsItsHistory) {
  parse("*NODE\n" + cube_nodes() + "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n" + part(1, 1, "cube") +
        viscous_elastic_material(1) + "*TIME\n0.001\n");
  setup_model();
  EXPECT_EQ(pool_i[ip_hexl_lochis], 1);
  EXPECT_EQ(model_counts.history_lengths[ELEMENT_HEXL - 1], 80);
  EXPECT_EQ(material_history_layout.row[MAT_ELASTIC - 1].hist_count, 10);
}

TEST_F(SetupModel, NodeIdsInDescendingOrderGetAscendingIndices) {
  parse(
      "*NODE\n"
      "30, 3.0, 0.0, 0.0, 2.5\n"
      "10, 1.0, 0.0, 0.0, 6.49\n"
      "20, 2.0, 0.0, 0.0\n" +
      part(1, 1) + elastic_material(1));
  setup_model();
  EXPECT_EQ(model_counts.max_node_id, 30);
  EXPECT_EQ(ints_at(ip_node_i2u, 3), (std::vector<std::int32_t>{10, 20, 30}));
  EXPECT_EQ(pool_slots[POOL_I][named_slot::ip_node_u2k + 1].first, pool_slots[POOL_I][named_slot::ip_node_u2k].first);
  EXPECT_EQ(pool_i[ip_node_u2i + 30 - 1], 3);
  EXPECT_EQ(pool_i[ip_node_u2i + 15 - 1], 0);
  EXPECT_EQ(reals_at(ip_node_coord, 3), (std::vector<double>{1.0, 0.0, 0.0}));
  EXPECT_EQ(ints_at(ip_node_bc, 3), (std::vector<std::int32_t>{6, 0, 3}));
}

TEST_F(SetupModel, ElementsOfTwoPartsAreGroupedByPartInIdOrder) {
  // Part 1 (A) and part 2 (B); hexahedra 7 (B), 3 (A), 5 (B), 9 (A), all on
  // shifted cubes so that none overlaps another.
  std::string deck = "*NODE\n";
  for (int c = 0; c < 4; ++c) deck += cube_nodes(8 * c + 1, 2.0 * c);
  deck += "*ELEMENT_SOLID\n";
  const int ids[4] = {7, 3, 5, 9};
  const int parts[4] = {2, 1, 2, 1};
  for (int c = 0; c < 4; ++c) {
    deck += std::to_string(ids[c]) + ", " + std::to_string(parts[c]);
    for (int k = 1; k <= 8; ++k) deck += ", " + std::to_string(8 * c + k);
    deck += "\n";
  }
  deck += part(2, 1, "B") + part(1, 1, "A") + viscous_elastic_material(1);
  parse(deck);
  setup_model();
  EXPECT_EQ(ints_at(ip_hexl_i2u, 4), (std::vector<std::int32_t>{3, 9, 5, 7}));
  EXPECT_EQ(ints_at(ip_hexl_pid, 4), (std::vector<std::int32_t>{1, 1, 2, 2}));
  EXPECT_EQ(ints_at(ip_part_i2u, 2), (std::vector<std::int32_t>{1, 2}));
  // The element of ID 3 is index 1; its nodes are those of the second cube.
  EXPECT_EQ(ints_at(ip_element_u2i + 3 * (3 - 1), 3), (std::vector<std::int32_t>{1, ELEMENT_HEXL, ELEMENT_HEXL}));
  // The look-up table of the input lines serves set-up only and is released at its end.
  EXPECT_EQ(pool_slots[POOL_I][named_slot::ip_element_u2k + 1].first, pool_slots[POOL_I][named_slot::ip_element_u2k].first);
  EXPECT_EQ(pool_i[ip_hexl_node], 9);
  // History blocks follow the element order without gaps.
  EXPECT_EQ(ints_at(ip_hexl_lochis, 4), (std::vector<std::int32_t>{1, 81, 161, 241}));
  // Per-part element lists: each part's elements, the highest index first.
  EXPECT_EQ(ints_at(ip_part_eptr, 3), (std::vector<std::int32_t>{1, 3, 5}));
  EXPECT_EQ(ints_at(ip_part_elist, 8), (std::vector<std::int32_t>{2, 2, 1, 2, 4, 2, 3, 2}));
}

TEST_F(SetupModel, CollapsedAndPlainLinearPrismsAreTheSameElement) {
  const std::string nodes =
      "*NODE\n"
      "1, 0, 0, 0\n2, 1, 0, 0\n3, 1, 1, 0\n4, 0, 1, 0\n5, 0.5, 0, 1\n6, 0.5, 1, 1\n";
  for (const char* line : {"1, 1, 1, 2, 3, 4, 5, 6\n", "1, 1, 1, 2, 3, 4, 5, 5, 6, 6\n"}) {
    SCOPED_TRACE(line);
    TearDown();
    SetUp();
    parse(nodes + "*ELEMENT_LPRISM\n" + line + part(1, 1) + elastic_material(1));
    setup_model();
    EXPECT_EQ(ints_at(ip_pril_node, 6), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
    // Six corners, one incidence each.
    EXPECT_EQ(pool_i[ip_node_ccon1 + 6], 7);
  }
}

TEST_F(SetupModel, RigidShellsAreNumberedByIdAndShareTheConnectivity) {
  // A hexahedron and three shells on its bottom face, one a triangle.
  parse("*NODE\n" + cube_nodes() +
        "*ELEMENT_SOLID\n"
        "1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n"
        "*ELEMENT_SHELL\n"
        "30, 2, 1, 2, 3, 4\n"
        "10, 2, 1, 2, 3, 3\n"
        "20, 2, 1, 3, 4, 4\n" +
        part(1, 1) + part(2, 2) + elastic_material(1) + setup_test::rigid_material(2));
  setup_model();
  EXPECT_EQ(model_counts.shell_count, 3);
  EXPECT_EQ(ints_at(ip_shell_i2u, 3), (std::vector<std::int32_t>{10, 20, 30}));
  // The look-up table of the input lines serves set-up only and is released at its end.
  EXPECT_EQ(pool_slots[POOL_I][named_slot::ip_element_u2k + 1].first, pool_slots[POOL_I][named_slot::ip_element_u2k].first);
  EXPECT_EQ(ints_at(ip_element_u2i + 3 * (10 - 1), 3), (std::vector<std::int32_t>{1, ELEMENT_SHELL, ELEMENT_SHELL}));
  EXPECT_EQ(ints_at(ip_shell_node, 4), (std::vector<std::int32_t>{1, 2, 3, 3}));
  EXPECT_EQ(ints_at(ip_shell_pid, 3), (std::vector<std::int32_t>{2, 2, 2}));
  // Node 1: the hexahedron and all three shells; node 2: the hexahedron and
  // shells 10 and 30 (the triangle 20 does not touch it).
  const auto pairs_of = [](int node) {
    std::vector<std::pair<int, int>> pairs;
    for (int e = pool_i[ip_node_ccon1 + node - 1]; e < pool_i[ip_node_ccon1 + node]; ++e)
      pairs.emplace_back(pool_i[ip_node_ccon2 + 2 * (e - 1)], pool_i[ip_node_ccon2 + 2 * (e - 1) + 1]);
    std::sort(pairs.begin(), pairs.end());
    return pairs;
  };
  using Pairs = std::vector<std::pair<int, int>>;
  EXPECT_EQ(pairs_of(1), (Pairs{{1, ELEMENT_HEXL}, {1, ELEMENT_SHELL}, {2, ELEMENT_SHELL}, {3, ELEMENT_SHELL}}));
  EXPECT_EQ(pairs_of(2), (Pairs{{1, ELEMENT_HEXL}, {1, ELEMENT_SHELL}, {3, ELEMENT_SHELL}}));
  EXPECT_EQ(pairs_of(5), (Pairs{{1, ELEMENT_HEXL}}));
}

// Per-point arrays that only some models read are absent from the others:
// ini_fmat (a reference deformation) only with element activation or a
// state remap of deformation gradients, eosdata only with an equation of
// state; psmooth is read by nothing. F (fmat) only where something besides
// the strain stage reads it: any command outside the plain set (meshes,
// materials, functions, loads, motions, node and element output, ...) keeps
// it, used or not.
TEST_F(SetupModel, OptionalPointArraysExistOnlyForTheModelsThatReadThem) {
  const struct {
    const char* label;
    std::string extra;
    bool initial_fmat;
    bool fmat;
  } cases[] = {
      {"plain", "", false, false},
      {"function", "*FUNCTION\n\"unused\"\n11\n2.0*X\n", false, false},
      {"activation", "*ACTIVATE_ELEMENT\n\"on late\"\n7, 6, 1, 5e-7, 0, 0\n", true, true},
      {"remap without deformation", "*REMAP\n\"onto itself\"\n0\n1, 1, 1, 1, 1, 0\n", false, true},
      {"remap of deformation", "*REMAP\n\"onto itself\"\n0\n1, 1, 0, 0, 0, 1\n", true, true},
      {"unused part set", "*SET_PART\n\"both\"\n         5\n1\n", false, true},
  };
  for (const auto& c : cases) {
    SetUp();
    parse(kCubeDeck + c.extra);
    setup_model();
    EXPECT_EQ(!element_arrays::ini_fmat.empty(POOL_R, ELEMENT_HEXL), c.initial_fmat) << c.label;
    EXPECT_FALSE(element_arrays::inifmat_flg.empty(POOL_I, ELEMENT_HEXL)) << c.label;
    EXPECT_TRUE(element_arrays::eosdata.empty(POOL_R, ELEMENT_HEXL)) << c.label;
    EXPECT_TRUE(named_array_empty(POOL_R, named_slot::ip_hexl_psmooth)) << c.label;
    EXPECT_EQ(!element_arrays::fmat.empty(POOL_R, ELEMENT_HEXL), c.fmat) << c.label;
    TearDown();
  }
}

}  // namespace
