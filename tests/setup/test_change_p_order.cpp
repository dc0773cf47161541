// "*CHANGE_P-ORDER": the target types it records, the element store that
// stores the elements under them, its report block and its input errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/setup/change_p_order.h"
#include "core/setup/setup_driver.h"
#include "setup_test_support.h"

namespace {

using setup_test::cube_nodes;
using setup_test::elastic_material;
using setup_test::ints_at;
using setup_test::part;

using ChangePOrder = setup_test::SetupTest;

// Nodes 10 and 11 belong to no hexahedron here; they give the element set test enough extra nodes
// for its ten-node tetrahedron.
const std::string kHexDeck = "*NODE\n" + cube_nodes() + "10, 0.5, 0.5, 0.5\n11, 0.5, 0.0, 0.5\n" +
                             "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n" + part(1, 1) + elastic_material(1);

TEST_F(ChangePOrder, LinearHexahedronBecomesQuadratic) {
  // The card reads entity type, entity ID, polynomial order and geometry ID, so this one raises
  // part 1 to order 2, as the report block below echoes.
  parse(kHexDeck + "*CHANGE_P-ORDER\n6, 1, 2, 0\n");
  setup_model();
  // The element type codes count from 1 and the count array from 0, hence the - 1.
  EXPECT_EQ(model_counts.element_type_counts[ELEMENT_HEXL - 1], 0);
  EXPECT_EQ(model_counts.element_type_counts[ELEMENT_HEXQ - 1], 1);
  std::vector<std::int32_t> nodes = ints_at(ip_hexq_node, 27);
  EXPECT_EQ(std::vector<std::int32_t>(nodes.begin(), nodes.begin() + 8),
            (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // A quadratic hexahedron has 27 node slots. Conversion fills only the 8 corners, so the other 27
  // - 8 = 19 must still read 0 after the set-up.
  EXPECT_EQ(std::vector<std::int32_t>(nodes.begin() + 8, nodes.end()), std::vector<std::int32_t>(19, 0));
  // Both type words of the u2i entry carry the new type, while the u2k entry checked next still
  // holds the linear type given in the deck.
  EXPECT_EQ(ints_at(ip_element_u2i, 3), (std::vector<std::int32_t>{1, ELEMENT_HEXQ, ELEMENT_HEXQ}));
  EXPECT_EQ(ints_at(ip_element_u2k, 2), (std::vector<std::int32_t>{1, ELEMENT_HEXL}));
  EXPECT_NE(info().find("[ CHANGE POLYNOMIAL ORDER ]\n"
                        "\n"
                        "  TITLE                       -no title-\n"
                        "  Entity type                 Part\n"
                        "  Entity ID                   1\n"
                        "  Polynomial order            2\n"
                        "  Geometry ID                 0\n"
                        "  Converted elements          1\n"
                        "\n"),
            std::string::npos)
      << info();
}

TEST_F(ChangePOrder, AllPartsToCubicKeepsTheCornersAndReportsEntityAll) {
  // The quoted line is an optional title; without it the report prints "-no title-". Entity type
  // 100 selects all parts and is used here with ID 0.
  parse(kHexDeck + "*CHANGE_P-ORDER\n\"to cubic\"\n100, 0, 3, 0\n");
  setup_model();
  EXPECT_EQ(model_counts.element_type_counts[ELEMENT_HEXC - 1], 1);
  // Reading nine slots covers the eight corners and the first slot after them, which must be 0.
  EXPECT_EQ(ints_at(ip_hexc_node, 9), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 0}));
  const std::string report = info();
  EXPECT_NE(report.find("  TITLE                       to cubic\n"
                        "  Entity type                 ALL\n"
                        "  Entity ID                   0\n"),
            std::string::npos)
      << report;
}

TEST_F(ChangePOrder, ElementSetLowersQuadraticTetrahedraAndCountsEveryMember) {
  // Element set 7: the hexahedron (already linear) and a quadratic
  // tetrahedron, which keeps its four corners.
  parse(kHexDeck +
        "*ELEMENT_QTET\n2, 1\n1, 2, 4, 5, 10, 11, 6, 7, 8, 3\n"
        "*SET_ELEMENT\n7\n1, 2\n"
        "*CHANGE_P-ORDER\n5, 7, 1, 0\n");
  setup_model();
  EXPECT_EQ(model_counts.element_type_counts[ELEMENT_TETQ - 1], 0);
  EXPECT_EQ(model_counts.element_type_counts[ELEMENT_TETL - 1], 1);
  EXPECT_EQ(model_counts.element_type_counts[ELEMENT_HEXL - 1], 1);
  // The corners are the first four of the ten nodes on the tetrahedron's card; the remaining six
  // are dropped.
  EXPECT_EQ(ints_at(ip_tetl_node, 4), (std::vector<std::int32_t>{1, 2, 4, 5}));
  // The count covers the members of the set, not the type changes: the hexahedron was linear
  // already, yet the total is 2.
  EXPECT_NE(info().find("  Converted elements          2\n"), std::string::npos) << info();
}

// Each card breaks one rule: order 4 is above cubic, part 9 and element set 9 are not in the deck,
// and 3 is no accepted entity type.
TEST_F(ChangePOrder, RefusedCommandsEndTheRun) {
  const struct {
    const char* command;
    const char* console;
  } cases[] = {
      {"6, 1, 4, 0", "CHANGE_P-ORDER[^\n]*\n Invalid polynomial order"},
      {"6, 9, 2, 0", "CHANGE_P-ORDER[^\n]*\n Invalid part ID"},
      {"5, 9, 2, 0", "CHANGE_P-ORDER[^\n]*\n Invalid element set ID"},
      {"3, 1, 2, 0", "CHANGE_P-ORDER[^\n]*\n Invalid entity type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Parsing and set-up run inside the same exit check, so the test does not depend on which of
    // them refuses the card. The pattern skips the rest of the command's line and expects the
    // message at the start of the next.
    EXPECT_CONSOLE_EXIT(
        {
          parse(kHexDeck + "*CHANGE_P-ORDER\n" + c.command + "\n");
          setup_model();
        },
        c.console);
  }
}

// The mapping needs only a type and an order, so no deck or fixture is set up.
TEST(ChangePOrderTarget, FamilyAndOrderGiveTheTargetType) {
  EXPECT_EQ(p_order_target_type(ELEMENT_TETL, 3), ELEMENT_TETC);
  EXPECT_EQ(p_order_target_type(ELEMENT_HEXQ, 1), ELEMENT_HEXL);
  EXPECT_EQ(p_order_target_type(ELEMENT_PRIL, 2), ELEMENT_PRIQ);
  EXPECT_EQ(p_order_target_type(ELEMENT_PRIQ, 3), ELEMENT_PRIC);
  // Cubic input elements keep their type.
  EXPECT_EQ(p_order_target_type(ELEMENT_TETC, 1), ELEMENT_TETC);
  EXPECT_EQ(p_order_target_type(ELEMENT_HEXC, 2), ELEMENT_HEXC);
}

}  // namespace
