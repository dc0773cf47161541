// The quentar executable on decks whose data lines lose or invent no value:
// fixed-column fields that hold several values or run on into the next
// field and required fields left blank are input errors on every reader
// path (nodes, elements and the solid-element block reader, sets,
// materials, curves, tables, outputs), named at their line and field; the
// same values with commas run. Set-up-only mode lists the errors of
// independent commands and ends with status 2, a normal run stops at the
// first with status 1.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::RunResult;

// A steel cube of one element, 10 mm wide, with its node set and output.
// The command under test replaces the line "<TEST>".
const std::string kCube =
    "*UNIT_SYSTEM\nSI\n"
    "*NODE\n1, 0.0, 0.0, 0.0\n2, 0.01, 0.0, 0.0\n3, 0.01, 0.01, 0.0\n4, 0.0, 0.01, 0.0\n"
    "5, 0.0, 0.0, 0.01\n6, 0.01, 0.0, 0.01\n7, 0.01, 0.01, 0.01\n8, 0.0, 0.01, 0.01\n"
    "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n"
    "*PART\n1, 1\n"
    "<TEST>"
    "*OUTPUT\n1e-6, 1e-7\n"
    "*TIME\n1e-6\n";

const std::string kSteel = "*MAT_ELASTIC\n\"steel\"\n1, 7850.0, 2.1e11, 0.3\n";
// Curve 1, five lines.
const std::string kRamp = "*CURVE\n\"ramp\"\n1\n0.0, 0.0\n1.0, 1000.0\n";

class InputCheckDeck : public quentar_test::RunFolder {
 protected:
  // Writes the cube with the command and runs it; the command line is line
  // 16 of the deck.
  RunResult run_cube(const std::string& command, const std::string& options = "",
                     const std::string& time = "") const {
    std::string deck = kCube;
    deck.replace(deck.find("<TEST>"), 6, command);
    if (!time.empty()) deck.replace(deck.find("*OUTPUT\n1e-6, 1e-7\n*TIME\n1e-6\n"), 30, time);
    std::ofstream(folder_ / "deck.k") << deck;
    return quentar_test::run_quentar("i=deck.k " + options, folder_);
  }
  std::vector<std::string> error_records() const {
    std::istringstream in(file("quentar.err"));
    std::vector<std::string> records;
    for (std::string line; std::getline(in, line);) records.push_back(line);
    return records;
  }
};

// Every reader path, in fixed columns and free: the record of quentar.err
// ("#E#command#file#line,field#text#") and the message the run ends with.
TEST_F(InputCheckDeck, FixedColumnFieldsHoldOneValueAndRequiredFieldsAreGiven) {
  const std::string several10 = "Several values in one field of width 10; separate them with commas";
  const struct {
    const char* what;
    std::string command;  // stands at line 16 of the deck
    std::string record;
  } cases[] = {
      {"node line in fixed columns with values apart by blanks", "*NODE\n       9 0.0 0.0 0.0\n" + kSteel,
       "#E#NODE#deck.k#17,2#Several values in one field of width 16; separate them with commas#"},
      {"node coordinate cut at its field's end", "*NODE\n       9 0.000000000000001234\n" + kSteel,
       "#E#NODE#deck.k#17,2#The value of field 2 runs on into field 3 (column 25) without a blank between them; "
       "separate the values with commas#"},
      {"solid-element block line with blanks inside its fields", "*ELEMENT_SOLID\n       2       1 1 2 3 4 5 6 7 8\n" + kSteel,
       "#E#ELEMENT_SOLID#deck.k#17,3#Several values in one field of width 8; separate them with commas#"},
      {"solid-element block line with a node run on into the next",
       "*ELEMENT_SOLID\n       2       1       1       2       3       4       5       6       78\n" + kSteel,
       "#E#ELEMENT_SOLID#deck.k#17,9#The value of field 9 runs on into field 10 (column 73) without a blank between "
       "them; separate the values with commas#"},
      {"solid-element block line with an eleventh value",
       "*ELEMENT_SOLID\n2, 1, 1, 2, 3, 4, 5, 6, 7, 8, 99\n" + kSteel,
       "#E#ELEMENT_SOLID#deck.k#17,11#Too many fields on the data line; fields it takes: (10)#"},
      {"element of the field parser with blanks in a field",
       "*ELEMENT_LHEX\n       2       1       1       2       3       4       5       6 7 8\n" + kSteel,
       "#E#ELEMENT_LHEX#deck.k#17,9#Several values in one field of width 8; separate them with commas#"},
      {"node set with blanks", "*SET_NODE\n         2\n1 2 3 4 5 6 7 8\n" + kSteel,
       "#E#SET_NODE#deck.k#18,1#" + several10 + "#"},
      {"node set with tabs", "*SET_NODE\n         2\n1\t2\t3\t4\t5\t6\t7\t8\n" + kSteel,
       "#E#SET_NODE#deck.k#18,1#" + several10 + "#"},
      {"element set with tabs", "*SET_ELEMENT\n         2\n1\t1\t1\t1\t1\t1\n" + kSteel,
       "#E#SET_ELEMENT#deck.k#18,1#" + several10 + "#"},
      {"face with five corners", "*SET_FACE\n\"five\"\n4\n1, 2, 3, 4, 5\n" + kSteel,
       "#E#SET_FACE#deck.k#19,5#Too many fields on the data line; fields it takes: (4)#"},
      {"material in fixed columns apart by blanks", "*MAT_ELASTIC\n         1 7850.0 2.1e11 0.3\n",
       "#E#MAT_ELASTIC#deck.k#17,2#" + several10 + "#"},
      {"material without Poisson's ratio", "*MAT_ELASTIC\n1, 7850.0, 2.1e11\n",
       "#E#MAT_ELASTIC#deck.k#17,4#Missing value: nu#"},
      {"material without Poisson's ratio in fixed columns", "*MAT_ELASTIC\n         1    7850.0    2.1e11\n",
       "#E#MAT_ELASTIC#deck.k#17,4#Missing value: nu#"},
      {"Johnson-Cook material without Poisson's ratio",
       "*MAT_JC\n1, 7850.0, 2.0e11\n3.0e8, 0.0, 0.0, 0.0, 0.0, 293.0, 0.0, 1.0\n450.0, 0.0\n",
       "#E#MAT_JC#deck.k#17,4#Missing value: nu#"},
      {"curve rows apart by blanks", kSteel + "*CURVE\n5\n0.0 1000.0\n1.0 1000.0\n",
       "#E#CURVE#deck.k#21,1#Several values in one field of width 20; separate them with commas#"},
      {"curve row of one value", kSteel + "*CURVE\n5\n0.0, 1000.0\n2e-7\n",
       "#E#CURVE#deck.k#22,2#Missing value: y#"},
      {"table row apart by blanks", kSteel + "*TABLE\n\"t\"\n5, 3\n1.0 2.0 3.0\n",
       "#E#TABLE#deck.k#22,1#" + several10 + "#"},
      {"output interval run on into the next field", kSteel + "*OUTPUT_NODE\n0, 1\n*OUTPUT\n0.0000012345678\n",
       "#E#OUTPUT#deck.k#22,1#The value of field 1 runs on into field 2 (column 11) without a blank between "
       "them; separate the values with commas#"},
      {"a typo in a number shows the line and a caret", "*MAT_ELASTIC\n1, 7850.0, 21O.0e9, 0.3\n",
       "#E#MAT_ELASTIC#deck.k#17,3#Invalid expression#"},
      {"solid-element block line with tabs", "*ELEMENT_SOLID\n       2\t1\t1\t2\t3\t4\t5\t6\t7\t8\n" + kSteel,
       "#E#ELEMENT_SOLID#deck.k#17,2#Several values in one field of width 8; separate them with commas#"},
      {"solid-element block line without its part",
       "*ELEMENT_SOLID\n       2               1       2       3       4       5       6       7       8\n" + kSteel,
       "#E#ELEMENT_SOLID#deck.k#17,2#Missing value: part#"},
      {"solid-element block line without its fifth node",
       "*ELEMENT_SOLID\n       2       1       1       2       3       4               6       7       8\n" + kSteel,
       "#E#ELEMENT_SOLID#deck.k#17,7#Missing value: nodes#"},
      {"node line with tabs after an ID in its columns", "*NODE\n       90.01\t0.0\t0.0\n" + kSteel,
       "#E#NODE#deck.k#17,2#Several values in one field of width 16; separate them with commas#"},
      {"table row run on into the next field", kSteel + "*TABLE\n\"t\"\n5, 3\n0.000000001.00000000\n",
       "#E#TABLE#deck.k#22,1#The value of field 1 runs on into field 2 (column 11) without a blank between them; "
       "separate the values with commas#"},
      {"table without its number of columns", kSteel + "*TABLE\n\"t\"\n         5\n1.0\n",
       "#E#TABLE#deck.k#21,2#Missing value: columns#"},
      {"part set list with a typo", kSteel + "*SET_PART\n4\n1, x2\n", "#E#SET_PART#deck.k#21,1#Invalid expression#"},
      {"titled pressure", kSteel + kRamp + "*LOAD_PRESSURE\n\"p\"\n3, 2, 89\n0\n",
       "#E#LOAD_PRESSURE#deck.k#26,3#Invalid curve/function ID#"},
      {"titled damping", kSteel + kRamp + "*LOAD_DAMPING\n\"d\"\n6, 1, 91\n",
       "#E#LOAD_DAMPING#deck.k#26,3#Invalid curve/function ID#"},
      {"material direction of an unknown part",
       kSteel + "*INITIAL_MATERIAL_DIRECTION_VECTOR\n\"x\"\n0, 6, 2\n1.0, 0.0, 0.0, 0.0, 1.0, 0.0\n",
       "#E#INITIAL_MATERIAL_DIRECTION_VECTOR#deck.k#21,3#Invalid part ID#"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(folder_ / "quentar.err");
    const RunResult r = run_cube(c.command);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(error_records(), std::vector<std::string>{c.record}) << r.output;
  }
}

TEST_F(InputCheckDeck, TheTypoCaretStandsUnderTheFirstCharacterNoNumberHolds) {
  const RunResult r = run_cube("*MAT_ELASTIC\n1, 7850.0, 21O.0e9, 0.3\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find(" Invalid expression\n\n 1, 7850.0, 21O.0E9, 0.3\n              ^\n"), std::string::npos)
      << r.output;
}

// The same values with commas, or aligned in their columns, run: the end of
// the cube pulled by a curve of 1000 N (a node set, a material in fixed
// columns) gains at least the kinetic energy of the momentum F t of its
// centre of mass, (F t)^2 / (2 m), from the work of the force.
TEST_F(InputCheckDeck, TheSameValuesWithCommasRun) {
  const RunResult r = run_cube("*MAT_ELASTIC\n\"steel in fixed columns\"\n         1    7850.0    2.1e11       0.3\n"
                               "*SET_NODE\n\"end\"\n2\n2, 3, 6, 7\n"
                               "*CURVE\n\"pull\"\n5\n0.0, 1000.0\n1.0, 1000.0\n"
                               "*LOAD_FORCE\n\"end pull\"\n1, 2, 1, 5, 0\n",
                               "", "*OUTPUT\n2e-5, 1e-6\n*TIME\n2e-5\n");
  ASSERT_EQ(r.status, 0) << r.output;
  const auto energy = quentar_test::read_history(folder_ / "energy.out");
  ASSERT_GE(energy.rows.size(), 10u);
  const int kinetic = energy.column("Kinetic  - physical energy of deformable bodies");
  const int work = energy.column("External - mechanical work");
  const double momentum = 1000.0 * energy.rows.back()[0], mass = 7850.0 * 1e-6;
  EXPECT_GT(energy.rows.back()[kinetic], 0.95 * momentum * momentum / (2.0 * mass));
  EXPECT_LT(energy.rows.back()[kinetic], energy.rows.back()[work] * 1.01);
  quentar_test::expect_energy_balance_within_work(folder_, 0.05);
}

// An unknown part on a part line of "*SPH" is named at that line and its
// part field, not at the command.
TEST_F(InputCheckDeck, SphPartLineWithAnUnknownPartNamesItsLineAndField) {
  std::ofstream(folder_ / "sph.k") << "*UNIT_SYSTEM\nSI\n"
                                      "*PART\n\"water\"\n1, 1\n"
                                      "*MAT_FLUID\n\"water\"\n1, 1000, 3.92e5, 0, -100, 0, 0\n0\n"
                                      "*GEOMETRY_BOX\n\"column\"\n1, 0\n0.0, 0.0, 0.0, 0.2, 0.02, 0.4\n"
                                      "*SPH\n0, 0, 0.0, 0.0, 0.0, 0.0, 0\n7, 1, 0.01\n"
                                      "*SPH_DOMAIN\n0.0, 0.0, 0.0, 1.0, 0.02, 0.0\n1, 1, 1, 1, 1, 0\n"
                                      "*OUTPUT\n0.01, 0.001\n*TIME\n0.25\n";
  for (const char* mode : {"", "m=4"}) {
    SCOPED_TRACE(mode);
    const RunResult r = quentar_test::run_quentar(std::string("i=sph.k ") + mode, folder_);
    // Set-up-only mode lists the error and ends with status 2.
    EXPECT_EQ(r.status, *mode == 0 ? 1 : 2) << r.output;
    EXPECT_NE(r.output.find(" Error in command *SPH at line 16,1 in file sph.k\n Invalid part ID (7)\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(error_records(), std::vector<std::string>{"#E#SPH#sph.k#16,1#Invalid part ID (7)#"});
  }
}

// Set-up-only mode goes on after the errors of independent commands and
// lists them in order; a normal run stops at the first.
TEST_F(InputCheckDeck, SetUpOnlyModeListsEveryIndependentError) {
  const std::string motion =
      "*CURVE\n\"ramp\"\n1\n0.0, 0.0\n1.0, 1.0\n"
      "*BC_MOTION\n1\n6, 1, 4, 7, 0, 0, 0.0, 0.0\n1, 3, 9, -1.0, 0\n";
  const std::string bad_output = "*OUTPUT_NODE\n0, 99999\n";
  const struct {
    const char* what;
    std::string command;
    std::vector<std::string> records;  // from the line number on
    std::string time = "";     // the *OUTPUT and *TIME commands, when not the cube's
    std::string include = "";  // the text of more.k
  } cases[] = {
      {"an undefined curve and an undefined node", kSteel + motion + bad_output,
       {"#E#BC_MOTION#deck.k#27,3#Invalid curve/function ID#", "#E#OUTPUT_NODE#deck.k#29,2#Invalid node ID#"}},
      {"a missing value, an undefined curve and an undefined node",
       "*MAT_ELASTIC\n2, 7850.0, 2.1e11\n" + kSteel + motion + bad_output,
       {"#E#MAT_ELASTIC#deck.k#17,4#Missing value: nu#", "#E#BC_MOTION#deck.k#29,3#Invalid curve/function ID#",
        "#E#OUTPUT_NODE#deck.k#31,2#Invalid node ID#"}},
      {"three reader errors of three commands",
       kSteel + "*SET_NODE\n         2\n1 2 3 4\n*CURVE\n5\n0.0, 1000.0\n2e-7\n*CONTCAT\n1\n*OUTPUT_NODE\n0, 1\n",
       {"#E#SET_NODE#deck.k#21,1#Several values in one field of width 10; separate them with commas#",
        "#E#CURVE#deck.k#25,2#Missing value: y#",
        "#E#CONTCAT#deck.k#26#Unknown command; the nearest known command is *CONTACT#"}},
      {"a time-step factor, a load and two output requests",
       kSteel + kRamp + "*LOAD_FORCE\n\"pull\"\n5\n0, 2, 1, 77\n" + bad_output + "*OUTPUT_NODE\n1, 77\n",
       {"#E#TIME#deck.k#35,2#Time step scale factor must not be larger than 1#",
        "#E#LOAD_FORCE#deck.k#27,4#Invalid curve/function ID#", "#E#OUTPUT_NODE#deck.k#29,2#Invalid node ID#",
        "#E#OUTPUT_NODE#deck.k#31,2#Invalid node set ID#"},
       "*OUTPUT\n1e-6, 1e-7\n*TIME\n1e-6, 2.0\n"},
      {"two materials and an initial velocity",
       kSteel +
           "*MAT_JC\n\"copper\"\n2, 8960.0, 124.0e9, 0.34\n"
           "-90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0\n383.0, 0.9\n"
           "*MAT_HSS\n\"hss\"\n3, 7800.0, 210.0e9, 0.3\n800.0e6, 500.0e6, -0.2\n"
           "*INITIAL_VELOCITY\n1, 77, 1.0\n0.0\n",
       {"#E#MAT_JC#deck.k#22,1#Invalid value#", "#E#MAT_HSS#deck.k#27,3#Invalid value#",
        "#E#INITIAL_VELOCITY#deck.k#29,2#Invalid node set ID#"}},
      {"a part set, a node set, gravity and damping",
       kSteel + "*SET_PART\n4\n1, 99\n*SET_NODE\n7\n1, 555\n" + kRamp +
           "*LOAD_GRAVITY\n3, 1, 7\n*LOAD_DAMPING\n\"d\"\n1, 7, 91\n",
       {"#E#SET_PART#deck.k#21,1#Invalid part ID#", "#E#SET_NODE#deck.k#24,2#Invalid node ID (555)#",
        "#E#LOAD_GRAVITY#deck.k#31,3#Value must be 0 or 1#", "#E#LOAD_DAMPING#deck.k#34,3#Invalid curve/function ID#"}},
      {"a face load in the deck, an element output and a pressure in an included file",
       kSteel + kRamp + "*SET_FACE\n\"top\"\n2\n5, 6, 7, 8\n*LOAD_FORCE\n\"pull\"\n5\n0, 2, 1, 88\n*INCLUDE\nmore.k\n",
       {"#E#LOAD_PRESSURE#more.k#3,3#Invalid curve/function ID#", "#E#LOAD_FORCE#deck.k#31,4#Invalid curve/function ID#",
        "#E#OUTPUT_ELEMENT#more.k#6,2#Invalid element set ID#"},
       "", "*LOAD_PRESSURE\n\"p\"\n3, 2, 89\n0\n*OUTPUT_ELEMENT\n5, 77\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* mode : {"m=4", "m=1"}) {
      SCOPED_TRACE(mode);
      std::filesystem::remove(folder_ / "quentar.err");
      std::ofstream(folder_ / "more.k") << c.include;
      const RunResult r = run_cube(c.command, mode, c.time);
      EXPECT_EQ(r.status, 2) << r.output;
      EXPECT_EQ(error_records(), c.records) << r.output;
    }
    std::filesystem::remove(folder_ / "quentar.err");
    const RunResult r = run_cube(c.command, "", c.time);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(error_records(), std::vector<std::string>{c.records.front()}) << r.output;
  }
}

}  // namespace
