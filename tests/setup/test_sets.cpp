// Node, element, face and geometry sets through the set-up driver: their
// report tables, their tables and side-file records, empty-set notes, and
// every set error ending the run with its catalogue text.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/attention.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/setup/sets.h"
#include "core/setup/setup_driver.h"
#include "set_test_support.h"
#include "setup_test_support.h"

namespace {

using set_test::block_node;
using set_test::hex_block;
using setup_test::elastic_material;
using setup_test::ints_at;
using setup_test::part;

using Sets = setup_test::SetupTest;

const std::string kModel = hex_block(2, 1) + part(1, 1, "block") + elastic_material(1);

TEST_F(Sets, SetReportsAndTables) {
  const int a = block_node(2, 0, 0, 0), b = block_node(2, 1, 0, 0), c = block_node(2, 1, 1, 0),
            d = block_node(2, 0, 1, 0);
  parse(kModel +
        "*SET_NODE\n\"corner nodes\"\n7\n5, 0, 9\n"
        "*SET_ELEMENT\n3\n8, 1, 0, 2\n"
        "*SET_FACE\n\"bottom\"\n4\n" +
        fmt::format("{}, {}, {}, {}\n", a, b, c, d) +
        "*GEOMETRY_BOX\n1, 0\n0, 0, 0, 2, 2, 0.5\n\n"
        "*GEOMETRY_SPHERE\n2, 0\n0, 0, 0, 0.5\n\n"
        "*SET_GEOMETRY\n\"pair\"\n11, 0\n1, -2\n");
  setup_model();
  const std::string report = info();
  for (const char* heading : {"[ NODE SETS ]", "[ ELEMENT SETS ]", "[ FACE SETS ]", "[ GEOMETRY SETS ]"})
    EXPECT_NE(report.find(std::string(heading) + "\n\n"), std::string::npos) << heading << "\n" << report;
  EXPECT_NE(report.find("  SET ID                      7\n  TITLE                       corner nodes\n"
                        "  Number of nodes             2\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("  Number of elements          3\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  FACE SET ID                 4\n  TITLE                       bottom\n"
                        "  Number of faces in set      1\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("  Geometries in set:"), std::string::npos) << report;
  // Element set: three (index, type) pairs; elements 1, 2, 8 of the block.
  ASSERT_EQ(element_set_count(), 1);
  EXPECT_EQ(ints_at(ip_element_set_ptr, 2), (std::vector<std::int32_t>{1, 4}));
  for (int m = 0; m < 3; ++m) EXPECT_EQ(pool_i[ip_element_set_list + 2 * m + 1], ELEMENT_HEXL);
  // Face set: the one face with those corners.
  ASSERT_EQ(face_set_count(), 1);
  const int face = pool_i[ip_face_set_list];
  ASSERT_GT(face, 0);
  std::vector<int> corners(pool_i + ip_face_1 + 6 * (face - 1), pool_i + ip_face_1 + 6 * (face - 1) + 4);
  std::sort(corners.begin(), corners.end());
  std::vector<int> expected = {pool_i[ip_node_u2i + a - 1], pool_i[ip_node_u2i + b - 1], pool_i[ip_node_u2i + c - 1],
                               pool_i[ip_node_u2i + d - 1]};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(corners, expected);
  // The node set resolves to the flags of nodes 5 and 9 only.
  std::vector<std::int32_t> flags(model_counts.node_count, 0);
  int set_id = 7;
  mark_set_nodes(set_id, kKeywordSetNode, flags.data());
  EXPECT_EQ(std::count(flags.begin(), flags.end(), 1), 2);
  EXPECT_EQ(flags[pool_i[ip_node_u2i + 9 - 1] - 1], 1);
  // A set ID that is only a member of another set is not a set.
  set_id = 5;
  mark_set_nodes(set_id, kKeywordSetNode, flags.data());
  EXPECT_EQ(set_id, -1);
}

TEST_F(Sets, EmptySetsAreNotesNotErrors) {
  parse(kModel + "*SET_NODE\n3\n0, 0\n*SET_ELEMENT\n4\n0\n");
  setup_model();
  const std::string notes = att();
  EXPECT_NE(notes.find("Empty node set with id 3"), std::string::npos) << notes;
  EXPECT_NE(notes.find("Empty element set with id 4"), std::string::npos) << notes;
  EXPECT_EQ(warning_flags[8], 1);
  EXPECT_EQ(warning_flags[13], 1);
  EXPECT_NE(info().find("  Number of nodes             0\n"), std::string::npos);
}

struct SetError {
  const char* name;
  std::string deck;
  const char* message;
};

void PrintTo(const SetError& error, std::ostream* os) { *os << error.name; }

class SetErrors : public setup_test::SetupTest, public ::testing::WithParamInterface<SetError> {};

TEST_P(SetErrors, EndTheRunWithTheCatalogueText) {
  parse(kModel + GetParam().deck);
  EXPECT_CONSOLE_EXIT(setup_model(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, SetErrors,
    ::testing::Values(
        SetError{"UnknownNode", "*SET_NODE\n3\n1, 1000\n", "Invalid node ID"},
        SetError{"NodeSetWithoutMembers", "*SET_NODE\n3\n", "Empty set"},
        SetError{"NodeSetTwice", "*SET_NODE\n3\n1\n*SET_NODE\n3\n2\n", "Set defined more then once"},
        SetError{"ElementSetTwice", "*SET_ELEMENT\n3\n1\n*SET_ELEMENT\n3\n2\n", "Multiply defined element set ID"},
        SetError{"NinthElementUnknown", "*SET_ELEMENT\n\"t\"\n3\n1, 2, 3, 4, 5, 6, 7, 8\n99\n",
                 "line 48,1 in file deck.k\n.*Invalid element ID"},
        SetError{"FaceOfNoElement", "*SET_FACE\n3\n1, 2, 14, 13\n", "Invalid face with nodes:         1         2"},
        SetError{"FaceWithUnknownNode", "*SET_FACE\n3\n1, 2, 500\n", "Invalid node ID"},
        SetError{"PartSetTwice", "*SET_PART\n3\n1\n*SET_PART\n3\n1\n", "Multiply defined part set ID"},
        SetError{"GeometrySetMember", "*SET_GEOMETRY\n3, 0\n7\n", "Invalid geometry ID"},
        SetError{"GeometrySetTwice", "*SET_GEOMETRY\n3, 0\n0\n*SET_GEOMETRY\n3, 0\n0\n", "Duplicated geometry set ID"}),
    [](const ::testing::TestParamInfo<SetError>& info) { return std::string(info.param.name); });

}  // namespace
