// Node, element, face and geometry sets through the set-up driver: their
// report tables, their tables and side-file records, empty-set notes, and
// every set error ending the run with its catalogue text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/attention.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/records/sets.h"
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

// Shared start of the decks in this file, so the expected numbers below rest on it: a block of 2 x
// 2 x 2 hexahedra with node IDs 1 to 27 and element IDs 1 to 8. Its line count matters too, since
// some expected errors name a line of the whole deck.
const std::string kModel = hex_block(2, 1) + part(1, 1, "block") + elastic_material(1);

TEST_F(Sets, SetReportsAndTables) {
  const int a = block_node(2, 0, 0, 0), b = block_node(2, 1, 0, 0), c = block_node(2, 1, 1, 0),
            d = block_node(2, 0, 1, 0);
  // The zeros among the members are skipped: "5, 0, 9" counts as 2 nodes and "8, 1, 0, 2" as 3
  // elements in the report.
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
  // The pointers start at 1 and count pairs, not integers: the only set holds pairs 1 to 4 - 1 =
  // 3, and pair m (from 0) sits at offset 2 * m of the list.
  EXPECT_EQ(ints_at(ip_element_set_ptr, 2), (std::vector<std::int32_t>{1, 4}));
  for (int m = 0; m < 3; ++m) EXPECT_EQ(pool_i[ip_element_set_list + 2 * m + 1], ELEMENT_HEXL);
  // Face set: the one face with those corners.
  ASSERT_EQ(face_set_count(), 1);
  const int face = pool_i[ip_face_set_list];
  ASSERT_GT(face, 0);
  // Face indices start at 1 and each face takes 6 integers, the first four being its corner nodes.
  std::vector<int> corners(pool_i + ip_face_1 + 6 * (face - 1), pool_i + ip_face_1 + 6 * (face - 1) + 4);
  // Both corner lists are sorted, so the check holds for whichever corner the stored face starts
  // from and whichever way round it runs.
  std::sort(corners.begin(), corners.end());
  // Faces store internal node indices, so the IDs of the deck go through the ID-to-index table
  // first.
  std::vector<int> expected = {pool_i[ip_node_u2i + a - 1], pool_i[ip_node_u2i + b - 1], pool_i[ip_node_u2i + c - 1],
                               pool_i[ip_node_u2i + d - 1]};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(corners, expected);
  // The node set resolves to the flags of nodes 5 and 9 only.
  std::vector<std::int32_t> flags(model_counts.node_count, 0);
  // A variable, not a literal: mark_set_nodes takes the ID by reference and overwrites it with -1
  // when no such set exists.
  int set_id = 7;
  mark_set_nodes(set_id, kKeywordSetNode, flags.data());
  EXPECT_EQ(std::count(flags.begin(), flags.end(), 1), 2);
  EXPECT_EQ(flags[pool_i[ip_node_u2i + 9 - 1] - 1], 1);
  // A set ID that is only a member of another set is not a set.
  set_id = 5;
  mark_set_nodes(set_id, kKeywordSetNode, flags.data());
  EXPECT_EQ(set_id, -1);
}

// Thousands of node and element sets with scattered IDs: each lookup, in
// any order, finds its own set's members; an ID of no set stays unknown.
TEST_F(Sets, ManySetsAreFoundByTheirIds) {
  constexpr int kSets = 2000;
  // 7919 and 100003 share no factor, so the 2000 IDs are distinct; they lie in 1 to 100003 and do
  // not ascend with s (s = 12 gives 95029, s = 13 gives 2945).
  auto set_id = [](int s) { return static_cast<int>((std::int64_t{s} * 7919) % 100003) + 1; };
  auto node_a = [](int s) { return s % 27 + 1; };
  auto node_b = [](int s) { return (5 * s) % 27 + 1; };
  std::string deck = kModel;
  for (int s = 0; s < kSets; ++s)
    deck += fmt::format("*SET_NODE\n{}\n{}, {}\n*SET_ELEMENT\n{}\n{}\n", set_id(s), node_a(s), node_b(s), set_id(s),
                        s % 8 + 1);
  parse(deck);
  setup_model();
  std::vector<std::int32_t> flags(model_counts.node_count, 0);
  std::vector<std::int32_t> pairs(2);
  for (int s = kSets - 1; s >= 0; --s) {
    // The count below must see this set's nodes alone, so the marks of the previous set are
    // cleared.
    std::fill(flags.begin(), flags.end(), 0);
    int id = set_id(s);
    mark_set_nodes(id, kKeywordSetNode, flags.data());
    ASSERT_EQ(id, set_id(s));
    // Both members are the same node when s is a multiple of 27 (s = 27 gives node 1 twice), which
    // leaves one flag; s = 1 gives nodes 2 and 6.
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 1), node_a(s) == node_b(s) ? 1 : 2) << s;
    EXPECT_EQ(flags[pool_i[ip_node_u2i + node_a(s) - 1] - 1], 1) << s;
    EXPECT_EQ(flags[pool_i[ip_node_u2i + node_b(s) - 1] - 1], 1) << s;
    // The element set carries the same ID as the node set, and the keyword selects between them.
    // For elements the call returns their number and fills (index, type) pairs instead of node
    // flags.
    ASSERT_EQ(mark_set_nodes(id, kKeywordSetElement, pairs.data()), 1);
    EXPECT_EQ(pairs[0], s % 8 + 1) << s;
  }
  for (int unknown : {100005, 0, -3}) {
    mark_set_nodes(unknown, kKeywordSetNode, flags.data());
    EXPECT_EQ(unknown, -1);
  }
}

TEST_F(Sets, EmptySetsAreNotesNotErrors) {
  // Member lines holding only zeros make an empty set, which set-up accepts; a node set with no
  // member line at all is the "Empty set" error of the catalogue below.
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
  std::string message;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the bytes of
// the struct.
void PrintTo(const SetError& error, std::ostream* os) { *os << error.name; }

int model_lines() { return static_cast<int>(std::count(kModel.begin(), kModel.end(), '\n')); }

// `count` commands of a set keyword with IDs 1000 + c, member 1, where
// command `twice` (from 0) repeats the ID of command `first`.
std::string numbered_sets(const char* keyword, int count, int twice, int first) {
  std::string text;
  for (int c = 0; c < count; ++c) text += fmt::format("*{}\n{}\n1\n", keyword, 1000 + (c == twice ? first : c));
  return text;
}

class SetErrors : public setup_test::SetupTest, public ::testing::WithParamInterface<SetError> {};

TEST_P(SetErrors, EndTheRunWithTheCatalogueText) {
  parse(kModel + GetParam().deck);
  // Only setup_model is expected to exit; parse has to accept each deck before it.
  EXPECT_CONSOLE_EXIT(setup_model(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, SetErrors,
    ::testing::Values(
        SetError{"UnknownNode", "*SET_NODE\n3\n1, 1000\n", "Invalid node ID"},
        SetError{"NodeSetWithoutMembers", "*SET_NODE\n3\n", "Empty set"},
        SetError{"NodeSetTwice", "*SET_NODE\n3\n1\n*SET_NODE\n3\n2\n", "Set defined more then once"},
        SetError{"NodeSetTwiceAmongMany", numbered_sets("SET_NODE", 300, 40, 3),
                 fmt::format("line {},1 in file deck.k\n.*Set defined more then once", model_lines() + 3 * 40 + 2)},
        SetError{"ElementSetTwiceAmongMany", numbered_sets("SET_ELEMENT", 300, 250, 7),
                 fmt::format("line {},1 in file deck.k\n.*Multiply defined element set ID", model_lines() + 3 * 250 + 2)},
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
