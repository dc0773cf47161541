// Mesh input that set-up refuses: bad node and element IDs, duplicated
// element IDs and overlapping elements. Every case ends the run with a
// message and status 1 instead of writing outside the ID maps.
#include <gtest/gtest.h>

#include <string>

#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/setup/element_checks.h"
#include "core/setup/setup_driver.h"
#include "setup_test_support.h"

namespace {

using setup_test::cube_nodes;
using setup_test::elastic_material;
using setup_test::part;

using MeshErrors = setup_test::SetupTest;

std::string hexahedron(int id, int part_id, int first_node) {
  std::string line = std::to_string(id) + ", " + std::to_string(part_id);
  for (int k = 0; k < 8; ++k) line += ", " + std::to_string(first_node + k);
  return line + "\n";
}

const std::string kModelTail = part(1, 1) + elastic_material(1);

struct RefusedDeck {
  const char* name;
  std::string deck;
  const char* console;  // regular expression the console must match
};

TEST_F(MeshErrors, RefusedIdsEndTheRunWithTheirMessage) {
  const RefusedDeck cases[] = {
      {"repeated node ID", "*NODE\n1, 0, 0, 0\n2, 1, 0, 0\n1, 2, 0, 0\n" + kModelTail,
       "Error in command \\*NODE at line 2,1 in file deck.k\n Multiply defined node ID\n"},
      {"node ID 0", "*NODE\n1, 0, 0, 0\n0, 1, 0, 0\n" + kModelTail, "Error in command \\*NODE[^\n]*\n Invalid node ID \\(0\\)"},
      {"unknown corner node", "*NODE\n" + cube_nodes() + "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 99\n" + kModelTail,
       "Error in command \\*ELEMENT_SOLID[^\n]*\n Invalid node ID \\(99\\)"},
      {"unknown prism corner", "*NODE\n" + cube_nodes() + "*ELEMENT_LPRISM\n4, 1, 1, 2, 3, 4, 5, 77\n" + kModelTail,
       "Error in command \\*ELEMENT_LPRISM[^\n]*\n Bad nodal connectivity of element \\(4\\)"},
      {"element ID 0", "*NODE\n" + cube_nodes() + "*ELEMENT_SOLID\n" + hexahedron(0, 1, 1) + kModelTail,
       "Error in command \\*ELEMENT_SOLID[^\n]*\n Invalid element ID \\(0\\)"},
      {"negative element ID", "*NODE\n" + cube_nodes() + "*ELEMENT_SOLID\n" + hexahedron(-5, 1, 1) + kModelTail,
       "Invalid element ID \\(-5\\)"},
      {"negative shell ID", "*NODE\n" + cube_nodes() + "*ELEMENT_SHELL\n-3, 1, 1, 2, 3, 4\n" + kModelTail,
       "Error in command \\*ELEMENT_SHELL[^\n]*\n Invalid element ID \\(-3\\)"},
      {"unknown part", "*NODE\n" + cube_nodes() + "*ELEMENT_SOLID\n" + hexahedron(1, 5, 1) + kModelTail,
       "Error in command \\*ELEMENT_SOLID[^\n]*\n Invalid part ID"},
      {"shell on an elastic part", "*NODE\n" + cube_nodes() + "*ELEMENT_SHELL\n3, 1, 1, 2, 3, 4\n" + kModelTail,
       "Error in command \\*ELEMENT_SHELL[^\n]*\n Shell elements must be rigid"},
      {"shell ID of a solid",
       "*NODE\n" + cube_nodes() + "*ELEMENT_SOLID\n" + hexahedron(1, 1, 1) + "*ELEMENT_SHELL\n1, 1, 1, 2, 3, 4\n" +
           kModelTail,
       "Error in command \\*ELEMENT_SHELL[^\n]*\n Multiply defined element ID's"},
  };
  for (const RefusedDeck& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_CONSOLE_EXIT(
        {
          parse(c.deck);
          setup_model();
        },
        c.console);
  }
}

TEST_F(MeshErrors, DuplicatedElementIdsAreListedInTheReport) {
  // IDs 5, 6, 7 and 12 are given twice, once as tetrahedra and once as
  // hexahedra; the tetrahedra keep them.
  std::string deck = "*NODE\n" + cube_nodes() + "*ELEMENT_LTET\n";
  for (const int id : {5, 6, 7, 12}) deck += std::to_string(id) + ", 1, 1, 2, 3, 5\n";
  deck += "*ELEMENT_SOLID\n";
  for (const int id : {12, 5, 6, 7, 8}) deck += hexahedron(id, 1, 1);
  deck += kModelTail;
  EXPECT_CONSOLE_EXIT(
      {
        parse(deck);
        setup_model();
      },
      "\n\n Error in command \\*ELEMENT_SOLID\n The model contains duplicated element ID's \\(see quentar.info\\)\n\n$");
  // The report the child process wrote.
  const std::string report = info();
  EXPECT_NE(report.find("  Error: The model contains duplicated element ID's\n\n  List of duplicated elements:\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("5..7, 12"), std::string::npos) << report;
}

TEST_F(MeshErrors, OnlyExactCoincidenceInOnePartAndTypeOverlaps) {
  // Element 2 is element 1 moved by 1e-9, element 3 lies on the nodes of
  // element 1 in another part, element 4 is a tetrahedron on its corners.
  std::string deck = "*NODE\n" + cube_nodes() + cube_nodes(9, 1e-9) + "*ELEMENT_SOLID\n";
  deck += hexahedron(1, 1, 1) + hexahedron(2, 1, 9) + hexahedron(3, 2, 1);
  deck += "*ELEMENT_LTET\n4, 1, 1, 2, 4, 5\n5, 1, 1, 2, 4, 5\n";
  deck += part(1, 1) + part(2, 1) + elastic_material(1);
  parse(deck);
  EXPECT_CONSOLE_EXIT(setup_model(),
                      "\n Error: Overlapping elements\n\n Number of overlapping element pairs: +1\n"
                      " First 10 element pairs:\n +5 +4\n$");
}

TEST_F(MeshErrors, ElevenCoincidentPairsListTheFirstTenFoundLastFirst) {
  // Eleven cubes in a row along x, each carrying two elements: IDs c + 1 and
  // c + 101. The pairs are found from the smallest x on; the tenth is printed
  // first, the eleventh is only counted.
  std::string deck = "*NODE\n";
  for (int c = 0; c < 11; ++c) deck += cube_nodes(8 * c + 1, 2.0 * c);
  deck += "*ELEMENT_SOLID\n";
  for (int c = 0; c < 11; ++c) deck += hexahedron(c + 1, 1, 8 * c + 1) + hexahedron(c + 101, 1, 8 * c + 1);
  deck += kModelTail;
  parse(deck);
  EXPECT_CONSOLE_EXIT(setup_model(),
                      "Number of overlapping element pairs: +11\n First 10 element pairs:\n +110 +10\n"
                      "( +[0-9]+ +[0-9]+\n){8} +101 +1\n$");
}

}  // namespace
