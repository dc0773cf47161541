// The quentar executable on the command files of tests/decks/first_use: the
// slips of a first model (a value in the wrong field, a line too many or too
// few, a blank line, a mistyped word) end the run with status 1 and a message
// that names the command as written, the line and field, and what the
// command expects; blank lines between records are passed over.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::RunResult;

class FirstUseDeck : public quentar_test::RunFolder {
 protected:
  static std::string path(const std::string& deck) { return quentar_test::deck_path("first_use", deck); }
  static std::string text_of(const std::string& deck) {
    std::ifstream in(path(deck));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs the deck, or the deck with one text replaced, in the test folder.
  RunResult run_text(const std::string& text) {
    std::ofstream(folder_ / "deck.k") << text;
    return quentar_test::run_quentar("i=deck.k", folder_);
  }
  static std::string edited(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }
};

TEST_F(FirstUseDeck, SlipsOfAFirstModelAreInputErrorsWithTheirReason) {
  const struct {
    const char* name;
    const char* deck;
    const char* from;  // replaced in the deck ("" : the deck as it is)
    const char* to;
    std::string header;  // the message header after "Error in command " (or the whole header line)
    std::string text;    // the line after it
  } cases[] = {
      {"acceleration in the added-mass switch", "gravity_field_3.k", "", "",
       "*LOAD_GRAVITY at line 11,3 in file deck.k", "Value must be 0 or 1"},
      {"gravity line with six fields", "gravity_field_3.k", "1, 1, -9.81, 0", "1, 1, -9.81, 0, 1, 0",
       "*LOAD_GRAVITY at line 11,5 in file deck.k", "Too many fields on the data line; fields it takes: (4)"},
      {"box corners on the first line", "geometry_box_one_line.k", "", "", "*GEOMETRY_BOX at line 7 in file deck.k",
       "Missing data line; the record also needs line 2: 8 reals (the corners x1, y1, z1, x2, y2, z2)"},
      {"SPH domain on one line of seven values", "dam_break.k", "0, 0, 0, 0.8, 1.0, 0.1\n1, 1, 1, 1, 1, 1\n",
       "1, 0, 0, 0, 0.8, 1.0, 0.1\n", "*SPH_DOMAIN at line 18,7 in file deck.k",
       "Too many fields on the data line; fields it takes: (6)"},
      {"SPH domain without its wall flags", "dam_break.k", "0, 0, 0, 0.8, 1.0, 0.1\n1, 1, 1, 1, 1, 1\n",
       "0, 0, 0, 0.8, 1.0, 0.1\n", "*SPH_DOMAIN at line 19 in file deck.k",
       "Missing data line; the record also needs line 2: 6 integers (the six boundary flags of the domain's faces)"},
      {"SPH with a blank line only", "sph_blank_line.k", "", "", "*SPH at line 6 in file deck.k",
       "No data lines; the command reads line 1: 2 integers, 4 reals, 1 integer; line 2: 2 integers, 6 reals"},
      {"component without data", "component_box_empty.k", "", "", "*COMPONENT_BOX at line 5 in file deck.k",
       "No data lines; the command reads a name line in double quotes (optional), then line 1: 7 reals, 1 "
       "integer; line 2: 8 reals; line 3: 7 reals, 1 integer; lines 4-11: 8 reals each"},
      {"SPH contact with an unknown part", "sph_unknown_part.k", "", "", "*SPH at line 5,2 in file deck.k",
       "Invalid part ID (1)"},
      {"mistyped command word", "mistyped_command.k", "", "", "",
       "Unknown command; the nearest known command is *TIME"},
      {"mistyped material word", "mistyped_command.k", "*TIEM\n1e-5", "*MAT_ELASTC\n\"s\"\n1, 7850, 2.1e11, 0.3",
       "", "Unknown command; the nearest known command is *MAT_ELASTIC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder_ / "quentar.err");
    const std::string deck = std::string(c.from).empty() ? text_of(c.deck) : edited(text_of(c.deck), c.from, c.to);
    const RunResult r = run_text(deck);
    EXPECT_EQ(r.status, 1) << r.output;
    const std::string header = c.header.empty() ? std::string(" Invalid command at line 4 in file deck.k")
                                                : " Error in command " + c.header;
    EXPECT_NE(r.output.find(header + "\n " + c.text + "\n"), std::string::npos) << r.output;
    // The error file holds the same text.
    EXPECT_NE(file("quentar.err").find("#" + c.text + "#"), std::string::npos) << file("quentar.err");
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos);
  }
}

TEST_F(FirstUseDeck, AWordFarFromEveryCommandGetsNoSuggestion) {
  const RunResult r = run_text(edited(text_of("mistyped_command.k"), "*TIEM", "*XYZZY"));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(" Invalid command at line 4 in file deck.k\n \n"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("nearest"), std::string::npos) << r.output;
}

TEST_F(FirstUseDeck, BlankLinesBetweenRecordsArePassedOver) {
  // After the data of *TIME at the end of a file, and between the points of
  // a curve: the run ends normally and the curve keeps its two points.
  const RunResult r = run_text(text_of("time_blank_line.k"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
}

TEST_F(FirstUseDeck, ALongLineOfSetMembersFillsTheSet) {
  // Nine nodes on one line of "*SET_NODE" (eight fields a line) and a line
  // of three after it: all twelve are members.
  std::ostringstream deck;
  deck << "*UNIT_SYSTEM\nSI\n*NODE\n";
  for (int n = 1; n <= 12; ++n) deck << n << ", " << 0.01 * n << ", 0, 0\n";
  deck << "*SET_NODE\n\"all\"\n1\n1, 2, 3, 4, 5, 6, 7, 8, 9\n10, 11, 12\n*TIME\n1e-6\n*END\n";
  const RunResult r = run_text(deck.str());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(file("quentar.info").find("  SET ID                      1\n  TITLE                       all\n"
                                      "  Number of nodes             12\n"),
            std::string::npos)
      << file("quentar.info");
}

// Values past the last field of a data line are read or refused, never
// dropped: in fixed columns a repeated line of IDs goes on with its next
// repetition as a free line does, any other line, table row or list text
// longer than its field is an input error naming the line and the field.
TEST_F(FirstUseDeck, ValuesPastTheLastFieldAreReadOrRefused) {
  auto fixed = [](std::initializer_list<int> values, int width) {
    std::ostringstream line;
    for (const int v : values) {
      std::string field = std::to_string(v);
      line << std::string(static_cast<std::size_t>(width) - field.size(), ' ') << field;
    }
    return line.str();
  };
  // A free 10 mm steel cube, energies written every 1 us.
  auto deck = [](const std::string& element_line, const std::string& commands) {
    return "*UNIT_SYSTEM\nSI\n*NODE\n1, 0, 0, 0\n2, 0.01, 0, 0\n3, 0.01, 0.01, 0\n4, 0, 0.01, 0\n"
           "5, 0, 0, 0.01\n6, 0.01, 0, 0.01\n7, 0.01, 0.01, 0.01\n8, 0, 0.01, 0.01\n9, 0.02, 0, 0\n"
           "*ELEMENT_SOLID\n" +
           element_line + "\n*PART\n1, 1\n*MAT_ELASTIC\n1, 7850.0, 2.1e11, 0.3\n" + commands +
           "*OUTPUT\n1e-5, 1e-6\n*TIME\n1e-5\n*END\n";
  };
  const std::string element = "1, 1, 1, 2, 3, 4, 5, 6, 7, 8";

  // Nine node IDs in fixed columns of ten: all nine are members.
  RunResult r = run_text(deck(element, "*SET_NODE\n\"nine\"\n1\n" + fixed({1, 2, 3, 4, 5, 6, 7, 8, 9}, 10) + "\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(file("quentar.info").find("  TITLE                       nine\n  Number of nodes             9\n"),
            std::string::npos)
      << file("quentar.info");
  const auto energy = quentar_test::read_history(folder_ / "energy.out");
  ASSERT_FALSE(energy.rows.empty());
  for (const auto& row : energy.rows) EXPECT_LT(std::fabs(row[energy.column("Energy balance")]), 1e-20) << row[0];

  const std::string parts(76, ' ');
  const struct {
    const char* name;
    std::string element_line, commands, where, text;
  } cases[] = {
      {"an eleventh column of eight on a hexahedron", fixed({1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 8), "",
       "*ELEMENT_SOLID at line 14,11", "Too many fields on the data line; fields it takes: (10)"},
      {"an eleventh value on a free hexahedron line", element + ", 9", "", "*ELEMENT_SOLID at line 14,11",
       "Too many fields on the data line; fields it takes: (10)"},
      {"a third value on a free curve row", element, "*CURVE\n\"c\"\n3\n0.0, 1.0, 2.0\n1.0, 1.0\n",
       "*CURVE at line 22,3", "Too many fields on the data line; fields it takes: (2)"},
      {"a third value in fixed columns of a curve row", element,
       "*CURVE\n\"c\"\n3\n                 0.0                 1.0                 2.0\n",
       "*CURVE at line 22,3", "Too many fields on the data line; fields it takes: (2)"},
      {"a ninth value in fixed columns of a table row", element,
       "*TABLE\n\"t\"\n4, 8\n       1.0       2.0       3.0       4.0       5.0       6.0       7.0       8.0"
       "       9.0\n",
       "*TABLE at line 22", "Invalid number of data columns (9)"},
      {"a third value in a row of a two-column table", element, "*TABLE\n\"t\"\n4, 2\n1.0, 2.0, 3.0\n",
       "*TABLE at line 22", "Invalid number of data columns (3)"},
      {"a third value on the first line of a table", element, "*TABLE\n\"t\"\n4, 2, 1\n1.0, 2.0\n",
       "*TABLE at line 21", "Invalid number of data columns (3)"},
      {"a part list longer than its field", element, "*SET_PART\n\"p\"\n5, 0, 0\n" + parts + "1, 1, 1\n",
       "*SET_PART at line 22,1", "Text beyond the end of its field; the field ends at column (80)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    r = run_text(deck(c.element_line, c.commands));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Error in command " + c.where + " in file deck.k\n " + c.text), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;
  }
}

}  // namespace
