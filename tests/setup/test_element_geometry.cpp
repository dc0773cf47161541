// Element shapes as a user gives them: the prism corner order of the three
// prism commands and of "*ELEMENT_SOLID", and the refusal at set-up of an
// element whose Jacobian is zero or changes sign at an integration point,
// for every element command. Small decks run through the executable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace {

// Nodes 101-108: the corners of a 10 mm cube from z = 0.02 to z = 0.03, the
// upper four at 0.02 + 0.01 * top. Node 103 moves at 1 m/s along x.
std::string deck(const std::string& elements, double top = 1.0) {
  std::string text = "*UNIT_SYSTEM\nSI\n*NODE\n";
  const double xy[4][2] = {{0.0, 0.0}, {0.01, 0.0}, {0.01, 0.01}, {0.0, 0.01}};
  for (int k = 0; k < 8; ++k) {
    const double z = k < 4 ? 0.02 : 0.02 + 0.01 * top;
    text += std::to_string(101 + k) + ", " + std::to_string(xy[k % 4][0]) + ", " + std::to_string(xy[k % 4][1]) +
            ", " + std::to_string(z) + "\n";
  }
  return text + elements +
         "\n*MAT_ELASTIC\n1, 7800.0, 210.0e9, 0.3\n*PART\n1, 1\n"
         "*INITIAL_VELOCITY\n0, 103, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n"
         "*OUTPUT\n2.0e-5, 1.0e-7\n*TIME\n2.0e-5\n*END\n";
}

std::string zeros(int count) {
  std::string line;
  for (int k = 0; k < count; ++k) line += k == 0 ? "0" : ", 0";
  return line;
}

class ElementGeometry : public quentar_test::RunFolder {
 protected:
  quentar_test::RunResult run(const std::string& text) const {
    std::ofstream(folder_ / "shape.k") << text;
    return quentar_test::run_quentar("i=shape.k", folder_);
  }
};

// The prism of the triangle 101 102 103 and the nodes 105 106 107 above it
// (volume 0.5e-6 m^3, mass 3.9e-3 kg) in every form a deck may give it.
TEST_F(ElementGeometry, PrismInEveryDocumentedFormHasItsVolumeAndKeepsItsEnergy) {
  const std::string corners = "102, 101, 105, 106, 103, 107";
  struct Case {
    const char* form;
    std::string elements;
  };
  const std::vector<Case> cases = {
      {"linear prism", "*ELEMENT_LPRISM\n1, 1, " + corners + ", 0, 0"},
      {"linear prism, collapsed", "*ELEMENT_LPRISM\n1, 1, 102, 101, 105, 106, 103, 103, 107, 107"},
      {"quadratic prism", "*ELEMENT_QPRISM\n1, 1, " + corners + ", 0, 0\n" + zeros(10)},
      {"cubic prism", "*ELEMENT_CPRISM\n1, 1\n" + corners + ", 0, 0, 0, 0\n" + zeros(10) + "\n" + zeros(10) + "\n" +
                          zeros(10)},
      {"solid, six nodes", "*ELEMENT_SOLID\n1, 1, 101, 102, 103, 105, 106, 107"},
      {"solid, wedge form", "*ELEMENT_SOLID\n1, 1, 101, 102, 103, 103, 105, 106, 107, 107"},
      {"solid, prism corner order", "*ELEMENT_SOLID\n1, 1, 102, 101, 105, 106, 103, 103, 107, 107"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    const quentar_test::RunResult r = run(deck(c.elements));
    ASSERT_EQ(r.status, 0) << r.output;
    // The part's mass (the quadratic and cubic prisms lump 0.999993 and
    // 0.9999866 of it to their nodes).
    const std::string info = file("quentar.info");
    const std::string label = "\n  Mass                        0.";
    const std::size_t at = info.find(label);
    ASSERT_NE(at, std::string::npos) << info;
    EXPECT_NEAR(std::stod(info.substr(at + label.size() - 2, 16)), 3.9e-3, 2e-5 * 3.9e-3) << info.substr(at, 60);
    // A free body: kinetic + internal stays the initial kinetic energy, and
    // the prism deforms.
    EXPECT_GT(quentar_test::expect_free_body_balance(folder_, 1e-3), 0.1);
  }
}

// Two triangles given where the prism commands take the side face and the
// opposite edge: corner 1 is flat, although every integration point may
// see a positive Jacobian, so the volume would be 2/3 of the true one.
TEST_F(ElementGeometry, PrismGivenAsTwoTrianglesIsRefused) {
  const std::string triangles = "101, 102, 103, 105, 106, 107";
  for (const std::string& elements :
       {"*ELEMENT_LPRISM\n1, 1, " + triangles + ", 0, 0", "*ELEMENT_QPRISM\n1, 1, " + triangles + ", 0, 0\n" + zeros(10),
        "*ELEMENT_CPRISM\n1, 1\n" + triangles + ", 0, 0, 0, 0\n" + zeros(10) + "\n" + zeros(10) + "\n" + zeros(10)}) {
    SCOPED_TRACE(elements);
    const quentar_test::RunResult r = run(deck(elements));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Invalid element geometry of element (1)"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Termination"), std::string::npos) << r.output;
  }
}

// One element of each type on the cube's corners: sound with the upper face
// above the lower one; refused, named by its command and ID, when it lies on
// the lower face (zero Jacobian), below it (negative) or when one upper
// corner passes below (the sign changes between the points).
TEST_F(ElementGeometry, ZeroOrChangingJacobianIsRefusedForEveryElementType) {
  const std::string hex = "101, 102, 103, 104, 105, 106, 107, 108";
  const std::string tet = "101, 102, 104, 105";
  const std::string prism = "101, 102, 103, 104, 105, 108";
  struct Type {
    const char* command;
    std::string elements;
  };
  const std::vector<Type> types = {
      {"*ELEMENT_LTET", "*ELEMENT_LTET\n7, 1, " + tet},
      {"*ELEMENT_LHEX", "*ELEMENT_LHEX\n7, 1, " + hex},
      {"*ELEMENT_QTET", "*ELEMENT_QTET\n7, 1\n" + tet + ", 0, 0, 0, 0, 0, 0"},
      {"*ELEMENT_QHEX", "*ELEMENT_QHEX\n7, 1\n" + hex + ", 0, 0\n" + zeros(10) + "\n" + zeros(7)},
      {"*ELEMENT_CTET", "*ELEMENT_CTET\n7, 1\n" + tet + ", 0, 0, 0, 0, 0, 0\n" + zeros(10)},
      {"*ELEMENT_CHEX", "*ELEMENT_CHEX\n7, 1\n" + hex + ", 0, 0\n" + zeros(10) + "\n" + zeros(10) + "\n" + zeros(10) +
                            "\n" + zeros(10) + "\n" + zeros(10) + "\n" + zeros(4)},
      {"*ELEMENT_LPRISM", "*ELEMENT_LPRISM\n7, 1, " + prism + ", 0, 0"},
      {"*ELEMENT_QPRISM", "*ELEMENT_QPRISM\n7, 1, " + prism + ", 0, 0\n" + zeros(10)},
      {"*ELEMENT_CPRISM", "*ELEMENT_CPRISM\n7, 1\n" + prism + ", 0, 0, 0, 0\n" + zeros(10) + "\n" + zeros(10) + "\n" +
                              zeros(10)},
      {"*ELEMENT_SOLID", "*ELEMENT_SOLID\n7, 1, " + hex},
  };
  for (const Type& t : types) {
    SCOPED_TRACE(t.command);
    const quentar_test::RunResult sound = run(deck(t.elements));
    EXPECT_EQ(sound.status, 0) << sound.output;
    EXPECT_EQ(sound.output.find("Invalid element geometry"), std::string::npos) << sound.output;
    for (const double top : {0.0, -1.0}) {
      const quentar_test::RunResult r = run(deck(t.elements, top));
      EXPECT_EQ(r.status, 1) << "top " << top << "\n" << r.output;
      // Linear hexahedra are records of "*ELEMENT_SOLID" (of the line given).
      const std::string command = t.command == std::string("*ELEMENT_LHEX") ? "*ELEMENT_SOLID" : t.command;
      EXPECT_NE(r.output.find("Error in command " + command), std::string::npos) << "top " << top << "\n" << r.output;
      EXPECT_NE(r.output.find("Invalid element geometry of element (7)"), std::string::npos)
          << "top " << top << "\n" << r.output;
    }
  }
  // A hexahedron whose corner 105 lies below the lower face: the points next
  // to it see a negative Jacobian, the others a positive one.
  std::string folded = deck("*ELEMENT_LHEX\n7, 1, " + hex);
  const std::string upper = "105, 0.000000, 0.000000, 0.030000";
  ASSERT_NE(folded.find(upper), std::string::npos) << folded;
  folded.replace(folded.find(upper), upper.size(), "105, 0.009000, 0.009000, 0.010000");
  const quentar_test::RunResult r = run(folded);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Invalid element geometry of element (7)"), std::string::npos) << r.output;
}

}  // namespace
