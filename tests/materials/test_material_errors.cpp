// Input errors of the material set-up: each ends the run with status 1 and
// names the command, the line and the field.
#include "material_test_support.h"
#include "core/mesh/material_codes.h"

using material_test::MaterialSetup;

namespace {

struct ErrorCase {
  std::string_view deck;
  std::string_view expected;  // regex of the console text
};

}  // namespace

TEST_F(MaterialSetup, InvalidCardsEndTheRunAtTheirLineAndField) {
  const ErrorCase cases[] = {
      // Elastic constants; a title line puts the data on the command's line 3.
      {"*MAT_ELASTIC\n\"a\"\n1, 0.0, 2.1e11, 0.3", "\\*MAT_ELASTIC at line 3,2 in file deck.k\n Invalid density"},
      {"*MAT_ELASTIC\n\"a\"\n1, 7850.0, 0.0, 0.3",
       "\\*MAT_ELASTIC at line 3,3 in file deck.k\n Invalid Young's modulus"},
      {"*MAT_ELASTIC\n\"a\"\n1, 7850.0, 2.1e11, 0.5",
       "\\*MAT_ELASTIC at line 3,4 in file deck.k\n Invalid Poisson's ratio"},
      {"*MAT_JC\n1, 7850.0, 2.1e11, -0.1", "\\*MAT_JC at line 2,4 in file deck.k\n Invalid Poisson's ratio"},
      // The shear and bulk moduli are checked at their fields: a bulk
      // modulus K1 (field 6 of line 3) of 0 is refused there.
      {"*MAT_JH_CERAMIC\n1, 3900.0, 10.0\n0\n0, 0, 0, 0, 0, 0.0", "\\*MAT_JH_CERAMIC at line 4,6 in file deck.k\n Invalid value"},
      // IDs.
      {"*MAT_RIGID\n7, 1.0\n*MAT_ELASTIC\n\"b\"\n7, 1.0, 1.0, 0.1",
       "\\*MAT_ELASTIC at line 5,1 in file deck.k\n Multiply defined material ID"},
      // The ID repeated after the earliest first command is reported.
      {"*MAT_RIGID\n5, 1.0\n*MAT_RIGID\n7, 1.0\n*MAT_RIGID\n7, 1.0\n*MAT_RIGID\n5, 1.0",
       "\\*MAT_RIGID at line 8,1 in file deck.k\n Multiply defined material ID"},
      {"*MAT_ELASTIC\n0, 1.0, 1.0, 0.1", "\\*MAT_ELASTIC at line 2,1 in file deck.k\n Invalid material ID"},
      {"*MAT_RIGID\n1000000000, 1.0", "\\*MAT_RIGID at line 2,1 in file deck.k\n Invalid material ID"},
      {"*PROP_DAMAGE_JC\n5, 1\n*PROP_DAMAGE_STRAIN\n\"again\"\n5, 1",
       "\\*PROP_DAMAGE_STRAIN at line 5,1 in file deck.k\n Multiply defined damage command ID"},
      {"*PROP_THERMAL\n3, 1.0\n*PROP_THERMAL\n3, 2.0",
       "\\*PROP_THERMAL at line 4,1 in file deck.k\n Multiply defined command ID"},
      // Links.
      {"*MAT_JC\n\"s\"\n1, 7850.0, 2.1e11, 0.3, 5.0",
       "\\*MAT_JC at line 3,5 in file deck.k\n Invalid damage property command ID"},
      {"*MAT_JC\n1, 7850.0, 2.1e11, 0.3, 0.0, 3.0",
       "\\*MAT_JC at line 2,6 in file deck.k\n Invalid thermal property command ID"},
      {"*MAT_JC\n1, 7850.0, 2.1e11, 0.3, 0.0, 0.0, 8.0", "\\*MAT_JC at line 2,7 in file deck.k\n Invalid EOS ID"},
      {"*PROP_DAMAGE_JC\n5, 1\n*MAT_ELASTIC\n1, 7850.0, 2.1e11, 0.3, 5.0",
       "\\*MAT_ELASTIC at line 4,5 in file deck.k\n Invalid damage type"},
      {"*PROP_THERMAL\n3, 1.0, 450.0\n*MAT_JC\n1, 7850.0, 2.1e11, 0.3, 0.0, 3.0\n0.0\n452.0",
       "\\*MAT_JC at line 6,1 in file deck.k\n Different heat capacities in material command and in \\*PROP_THERMAL"},
      {"*PROP_THERMAL\n3, 1.0, 450.0, 0.0, 0.5\n*MAT_JC\n1, 7850.0, 2.1e11, 0.3, 0.0, 3.0\n0.0\n0.0, 0.8",
       "\\*MAT_JC at line 6,2 in file deck.k\n Different heat conversion factors"},
      // Per-type checks.
      {"*MAT_JC\n\"s\"\n1, 7850.0, 2.1e11, 0.3\n0.0, 0.0, 0.0, 0.0, 0.0, 1900.0, 1800.0",
       "\\*MAT_JC at line 4,6 in file deck.k\n Reference temperature \\(T0\\) must not be higher"},
      {"*MAT_METAL\n1, 7850.0, 2.1e11, 0.3\n0.0", "\\*MAT_METAL at line 3,1 in file deck.k\n Invalid curve/function ID"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.deck);
    SetUp();
    parse(c.deck);
    EXPECT_CONSOLE_EXIT(setup(), std::string(c.expected));
  }
}

TEST_F(MaterialSetup, EquationOfStateTypesTheSolverDoesNotComputeAreRefused) {
  parse("*EOS_GRUNEISEN\n8, 1.49\n*MAT_JC\n\"m\"\n1, 7850.0, 2.1e11, 0.3, 0.0, 0.0, 8.0\n");
  pool_i[ip_eos_type] = 6;
  EXPECT_CONSOLE_EXIT(setup(), "\\*MAT_JC at line 5,7 in file deck.k\n Invalid equation-of_state type");
}
