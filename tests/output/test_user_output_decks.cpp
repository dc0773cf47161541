// Decks run through the executable for the user output files: curve
// histories, user collections (history rows and snapshots) and the damage
// list, and a walk over every history file of a deck that asks for every
// output: the header lines of each file name as many columns as its rows hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace fs = std::filesystem;

namespace {

using quentar_test::History;
using quentar_test::read_history;

class UserOutputDecks : public quentar_test::RunFolder {
 protected:
  // A deck written into the run folder from the text.
  std::string write_deck(const std::string& name, const std::string& text) const {
    std::ofstream(folder_ / name) << text;
    return (folder_ / name).string();
  }
  std::vector<std::string> lines(const std::string& name) const {
    std::ifstream in(folder_ / name);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

TEST_F(UserOutputDecks, EveryHistoryFileOfTheDeckWithEveryOutputHasAsManyColumnsAsItsRows) {
  run_to_end("i='" + quentar_test::deck_path("results", "all_outputs.k") + "'");
  int walked = 0;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    if (entry.path().extension() != ".out") continue;
    SCOPED_TRACE(entry.path().filename().string());
    names.push_back(entry.path().filename().string());
    const History h = read_history(entry.path());
    EXPECT_TRUE(h.problems.empty()) << h.problems;
    EXPECT_FALSE(h.rows.empty());
    EXPECT_GE(h.columns.size(), 2U);
    ++walked;
  }
  // energy, part, dt, node, element, the curve history and the collection,
  // the three sensor files, the section and the J-integral.
  EXPECT_GE(walked, 12);
  for (const char* name : {"sensor.out", "sensor_thickness.out", "sensor_part.out", "section.out", "J_integral.out",
                           "node.out", "element.out", "pulse_12.out", "nodex_5.out"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

  // Curve history: the abscissa is the time, then the ramp (0 to 2 over
  // 10 us) and the function 2 t.
  const History pulse = read_history(folder_ / "pulse_12.out");
  ASSERT_EQ(pulse.columns, (std::vector<std::string>{"Time", "RAMP", "TWICE"}));
  ASSERT_GE(pulse.rows.size(), 5U);
  for (const auto& r : pulse.rows) {
    EXPECT_NEAR(r[1], 2e5 * r[0], 1e-4 * (1.0 + std::abs(r[1])));
    EXPECT_NEAR(r[2], 2.0 * r[0], 1e-9);
  }
  EXPECT_EQ(lines("pulse_12.out")[0], "#.Time {Time}");

  // Collection of the nodes of part 1, history rows of their x coordinate.
  const History nodes = read_history(folder_ / "nodex_5.out");
  ASSERT_EQ(nodes.columns.size(), 9U);
  EXPECT_EQ(nodes.columns[0], "t");
  EXPECT_EQ(nodes.columns[1], "node 101");
  EXPECT_EQ(nodes.columns[8], "node 108");
  EXPECT_EQ(lines("nodex_5.out")[1], "#!node 101          ");
  ASSERT_FALSE(nodes.rows.empty());
  const std::vector<double> x0 = {0, 0.01, 0.01, 0, 0, 0.01, 0.01, 0};
  for (int j = 0; j < 8; ++j) EXPECT_DOUBLE_EQ(nodes.rows[0][j + 1], x0[j]);
  for (const auto& r : nodes.rows)
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(r[j + 1], x0[j], 1e-6);

  // Element snapshots at every global output: the hexahedron alone (the
  // tetrahedron has a node outside part 1), its mean vertical stress.
  const std::vector<std::string> first = lines("elem_6_0001.txt");
  ASSERT_EQ(first.size(), 5U);
  EXPECT_EQ(first[0], "#");
  EXPECT_EQ(first[1], "# Time =  0.000000E+00");
  EXPECT_EQ(first[3], "# Element ID        Value");
  EXPECT_EQ(first[4], "          10  0.00000E+00");
  EXPECT_TRUE(fs::exists(folder_ / "elem_6_0011.txt"));
  EXPECT_FALSE(fs::exists(folder_ / "elem_6_0012.txt"));
  const std::vector<std::string> later = lines("elem_6_0002.txt");
  ASSERT_EQ(later.size(), 5U);
  EXPECT_NE(std::stod(later[4].substr(12)), 0.0);

  // The report block of each collection.
  const std::string info = file("quentar.info");
  for (const char* line : {"[ OUTPUT USER COLLECTION ]\n\n  COMMAND ID                  5\n",
                           "  TITLE                       nodex\n  Entity type                 Part\n"
                           "  Entity ID                   1\n  Data point type             Nodes\n"
                           "  Number of data points       8\n  Function ID                 9\n",
                           "  Data point type             Elements\n  Number of data points       1\n"})
    EXPECT_NE(info.find(line), std::string::npos) << line;

  // Damage list of every global output, in the output folder: an elastic
  // model lists no node.
  const std::vector<std::string> damage = lines("damage_list11.txt");
  ASSERT_EQ(damage.size(), 3U);
  EXPECT_EQ(damage[0].substr(0, 9), "# time = ");
  EXPECT_EQ(damage[0].substr(19), "  damage = 0.000E+00");
  EXPECT_EQ(damage[2], "#  X            Y            Z            D");
}

const char* const kCube =
    "*NODE\n1, 0, 0, 0\n2, 0.01, 0, 0\n3, 0.01, 0.01, 0\n4, 0, 0.01, 0\n"
    "5, 0, 0, 0.01\n6, 0.01, 0, 0.01\n7, 0.01, 0.01, 0.01\n8, 0, 0.01, 0.01\n"
    "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n*PART\n1, 1\n*MAT_ELASTIC\n1, 7850, 210e9, 0.3\n"
    "*TIME\n1e-6\n*OUTPUT\n1e-7, 1e-7\n";

TEST_F(UserOutputDecks, UnknownFunctionsAndCommandsWithoutColumnsAreInputErrors) {
  struct Case {
    const char* what;
    std::string commands;
    const char* message;
  };
  const Case cases[] = {
      {"curve history without a column",
       "*OUTPUT_USER\n\"lonely\"\n         1time                                             0         3\n"
       "*OUTPUT_USER\n\"next\"\n         2time                                             0         3\n"
       "time                                             0         3\n",
       "Missing input"},
      {"unknown column curve",
       "*OUTPUT_USER\n\"pulse\"\n         1time                                             0         3\n"
       "value                                           99         0\n",
       "Invalid curve/function ID"},
      {"unknown abscissa curve",
       "*OUTPUT_USER\n\"pulse\"\n         1x                                               98         3\n"
       "value                                            0         0\n",
       "Invalid curve/function ID"},
      {"collection with an unknown function",
       "*OUTPUT_USER_COLLECTION\n\"c\"\n         1         1         1\n"
       "         6         1         0        77         0         0         0         0\n",
       "Invalid function ID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string deck = write_deck("deck.k", std::string(kCube) + c.commands + "*END\n");
    const quentar_test::RunResult r = quentar_test::run_quentar("i='" + deck + "'", folder_);
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;
  }
}

TEST_F(UserOutputDecks, ElementCollectionsAverageOrIntegrateOverTheElementVolume) {
  // A constant function: the mean is the constant, the integral the
  // constant times the element volume (1e-6).
  const std::string commands =
      "*FUNCTION\n\"three\"\n4\n3.0\n"
      "*OUTPUT_USER_COLLECTION\n\"mean\"\n         1         1         1\n"
      "         6         1         4         4         0         0         0         0\n"
      "*OUTPUT_USER_COLLECTION\n\"integral\"\n         2         1         1\n"
      "         6         1         4         4         1         0         0         0\n"
      "*OUTPUT_USER_COLLECTION\n\"parts\"\n         3         1         1\n"
      "         7      -100         6         4         1         0         0         0\n";
  const std::string deck = write_deck("deck.k", std::string(kCube) + commands + "*END\n");
  run_to_end("i='" + deck + "'");
  const History mean = read_history(folder_ / "mean_1.out");
  const History integral = read_history(folder_ / "integral_2.out");
  const History parts = read_history(folder_ / "parts_3.out");
  ASSERT_FALSE(mean.rows.empty());
  ASSERT_FALSE(integral.rows.empty());
  EXPECT_EQ(mean.columns, (std::vector<std::string>{"t", "element 1"}));
  EXPECT_EQ(parts.columns, (std::vector<std::string>{"t", "part 1"}));
  EXPECT_TRUE(mean.problems.empty() && integral.problems.empty() && parts.problems.empty());
  EXPECT_NEAR(mean.rows[0][1], 3.0, 1e-5);
  EXPECT_NEAR(integral.rows[0][1], 3e-6, 1e-10);
  EXPECT_NEAR(parts.rows.back()[1], 3.0, 1e-5);
}

}  // namespace

namespace {

TEST_F(UserOutputDecks, TheDamageListAveragesTheCornerDamageAndIsWrittenIntoTheOutputFolder) {
  const fs::path out = folder_ / "results";
  fs::create_directories(out);
  run_to_end("i='" + quentar_test::deck_path("results", "damage_list.k") + "' o='" + out.string() + "'");
  EXPECT_FALSE(fs::exists(folder_ / "damage_list1.txt"));
  std::ifstream in(out / "damage_list1.txt");
  std::vector<std::string> list;
  for (std::string line; std::getline(in, line);) list.push_back(line);
  ASSERT_EQ(list.size(), 3U + 9U);
  EXPECT_EQ(list[0], "# time =  0.000E+00  damage = 0.600E+00");
  // The hexahedron's own nodes keep 0.2, the three shared nodes get the
  // mean of 0.2 and 0.6, the tetrahedron's apex 0.6.
  const char* const expected[] = {
      "   0.0000E+00   0.0000E+00   0.0000E+00   0.2000E+00", "   0.1000E-01   0.0000E+00   0.0000E+00   0.2000E+00",
      "   0.1000E-01   0.1000E-01   0.0000E+00   0.2000E+00", "   0.0000E+00   0.1000E-01   0.0000E+00   0.2000E+00",
      "   0.0000E+00   0.0000E+00   0.1000E-01   0.4000E+00", "   0.1000E-01   0.0000E+00   0.1000E-01   0.4000E+00",
      "   0.1000E-01   0.1000E-01   0.1000E-01   0.4000E+00", "   0.0000E+00   0.1000E-01   0.1000E-01   0.2000E+00",
      "   0.5000E-02   0.5000E-02   0.2000E-01   0.6000E+00",
  };
  for (int i = 0; i < 9; ++i) EXPECT_EQ(list[3 + i], expected[i]) << i;
  EXPECT_TRUE(fs::exists(out / "damage_list2.txt"));
}

}  // namespace
