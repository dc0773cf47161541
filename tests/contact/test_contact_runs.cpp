// "*CONTACT" decks run through the executable: the report tables, the title
// table of contact.out, the input errors of the definitions, and faces
// switched on and off by an on-the-fly geometry as the time step at time 0
// shows them, and the first step of faces that touch from the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::RunFolder;
using quentar_test::RunResult;

using ContactRuns = RunFolder;

std::string deck_text(const std::string& name) {
  std::ifstream in(quentar_test::deck_path("contact", name));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The two-block deck with its "*CONTACT" command (from the command line to
// "*TIME") replaced, and further commands before it.
std::string two_blocks_with(const std::string& contacts, const std::string& before = "") {
  std::string deck = deck_text("two_blocks.k");
  const std::size_t from = deck.find("\n*CONTACT") + 1;
  const std::size_t to = deck.find("\n*TIME") + 1;
  return deck.substr(0, from) + before + contacts + deck.substr(to);
}

// The deck's own "*CONTACT" command.
std::string own_contact() {
  const std::string deck = deck_text("two_blocks.k");
  const std::size_t from = deck.find("\n*CONTACT") + 1;
  return deck.substr(from, deck.find("\n*TIME") + 1 - from);
}

// The lines of a text from the first line that starts with `first`, `count`
// lines long.
std::string lines_from(const std::string& text, const std::string& first, int count) {
  std::size_t at = text.find("\n" + first);
  if (at == std::string::npos) return "";
  ++at;
  std::size_t end = at;
  for (int k = 0; k < count && end != std::string::npos; ++k) end = text.find('\n', end + 1);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

// Column c (from 1) of the first data row of dt.out.
double first_dt_row_value(const std::string& dt, int c) {
  std::istringstream lines(dt);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    double value = 0.0;
    for (int k = 1; k <= c; ++k) row >> value;
    return value;
  }
  return -1.0;
}

TEST_F(ContactRuns, ReportTablesAndContactHistoryTitles) {
  const RunResult r = run_deck("contact", "two_blocks.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string info = file("quentar.info");
  EXPECT_EQ(lines_from(info, "[ CONTACT DEFINITIONS ]", 29),
            "[ CONTACT DEFINITIONS ]\n"
            "\n"
            "  CONTACT ID                  12\n"
            "  TITLE                       block contact\n"
            "  Accuracy level              2\n"
            "  Entity type 1               Part\n"
            "  Entity ID 1                 1\n"
            "  Entity type 2               Part\n"
            "  Entity ID 2                 2\n"
            "  Friction coefficient        0.2\n"
            "  Penalty stiffness           0.\n"
            "  Activation time             0.\n"
            "  Deactivation time           1.0000E+20\n"
            "  Merged faces                inactive\n"
            "  Damping coefficient         0.1\n"
            "  Geometry ID (initial)       0\n"
            "  Geometry ID (on-the-fly)    0\n"
            "  Initial penetration offset  0.\n"
            "  Max initial penetration     0.\n"
            "  Max penetration offset      0.\n"
            "  Wear function ID 1          0\n"
            "  Wear function ID 2          0\n"
            "  Thermal function ID         0\n"
            "  Edge angle                  20.\n"
            "  One-way contact             no\n"
            "  Internal contact            yes\n"
            "  Number of contact faces     12\n"
            "\n"
            "[ AUTOMATIC CONTACT STIFFNESS ]\n");
  // Bulk modulus over the element size: 1.75e11 Pa / 0.01 m.
  EXPECT_EQ(lines_from(info, "[ AUTOMATIC CONTACT STIFFNESS ]", 6),
            "[ AUTOMATIC CONTACT STIFFNESS ]\n"
            "\n"
            "  Part ID   Penalty stiffness  \n"
            "        1           0.175E+14\n"
            "        2           0.175E+14\n"
            "\n");
  const std::string history = file("contact.out");
  EXPECT_EQ(history.substr(0, history.find("#. Time")),
            "#--------------------------------------------------------------|--------|\n"
            "#                            title                             |   id   |\n"
            "#--------------------------------------------------------------|--------|\n"
            "#%block contact (12)                                                  12\n"
            "#\n");
}

TEST_F(ContactRuns, AllPartsAndUntitledDefinitions) {
  // Entity type 100 takes every part; the report shows "ALL" and ID 0, the
  // title table the ID alone.
  const std::string contacts = "*CONTACT\n3\n100, 0, 100, 0, 0.0, 2.0e14\n*CONTACT\n4, 1\n6, 1, 6, 2, fcn(9)\n";
  std::ofstream(folder_ / "all.k") << two_blocks_with(contacts, "*FUNCTION\n9\n0.3\n");
  const RunResult r = quentar_test::run_quentar("i=all.k", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string info = file("quentar.info");
  EXPECT_NE(info.find("  Entity type 1               ALL\n  Entity ID 1                 0\n"), std::string::npos);
  EXPECT_NE(info.find("  Friction function ID        9\n"), std::string::npos);
  EXPECT_NE(info.find("  Penalty stiffness           2.0000E+14\n"), std::string::npos);
  EXPECT_NE(info.find("  Accuracy level              1\n"), std::string::npos);
  const std::string history = file("contact.out");
  const auto title_row = [](const std::string& title, const std::string& id) {
    return "#%" + title + std::string(60 - title.size(), ' ') + std::string(10 - id.size(), ' ') + id + "\n";
  };
  EXPECT_NE(history.find(title_row("3", "3") + title_row("4", "4") + "#\n"), std::string::npos)
      << history;
}

TEST_F(ContactRuns, InputErrorsOfTheDefinitions) {
  struct Case {
    std::string contacts, before, message, place;
  };
  const std::string line2 = "6, 1, 6, 2, 0.2\n";
  const Case cases[] = {
      // No unit system with the automatic stiffness.
      {"", "", " Invalid penalty stiffness", "line 32,6"},
      {"*CONTACT\n5\n0, 1, 6, 2\n", "*UNIT_SYSTEM\n1\n", " Missing contact command ID or missing entity type", ""},
      {"*CONTACT\n5\n6, 7, 6, 2\n", "*UNIT_SYSTEM\n1\n", " Invalid part ID", ""},
      {"*CONTACT\n5\n6, 1, 6, 2, fcn(77)\n", "*UNIT_SYSTEM\n1\n", " Invalid curve/function ID", ""},
      {"*CONTACT\n5\n6, 1, 6, 2\n0, 0.0, 0, 8\n", "*UNIT_SYSTEM\n1\n", " Invalid geometry ID", ""},
      {"*CONTACT\n5\n6, 1, 6, 2\n0, 0.0, 0, 0\n0, 0, 0, 0.0, 0, 0\n", "*UNIT_SYSTEM\n1\n", "", ""},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string name = "deck" + std::to_string(++k) + ".k";
    std::string deck = c.contacts.empty() && c.message == " Invalid penalty stiffness"
                           ? deck_text("no_unit_system.k")
                           : two_blocks_with(c.contacts);
    // The two-block deck has its own unit system: take it out first.
    if (!c.before.empty()) deck.replace(deck.find("*UNIT_SYSTEM\nSI\n"), 16, c.before);
    std::ofstream(folder_ / name) << deck;
    const RunResult r = quentar_test::run_quentar("i=" + name, folder_);
    SCOPED_TRACE(name + ": " + c.message);
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0) << r.output;
      continue;
    }
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(c.message + "\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.place), std::string::npos) << r.output;
  }
}

// Values whose sign matters, sides without elements and part sets naming
// parts that do not exist end the run at the command's line; a contact
// switched off before it is switched on is legal but named under
// "Attention:". The contact command starts at line 31 of the deck (title at
// 32, data lines from 33); the part set, when given, at line 31 too.
TEST_F(ContactRuns, RefusedValuesEmptySidesAndUnknownSetMembers) {
  struct Case {
    std::string name, contacts, before, message, place;
  };
  const std::string head = "*CONTACT\n\"blocks\"\n5\n";
  const Case cases[] = {
      {"negative_friction", head + "6, 1, 6, 2, -0.2\n", "", " A negative coefficient of friction is not allowed",
       "line 34,5 in file"},
      {"negative_damping", head + "6, 1, 6, 2\n0, -0.5\n", "", " Invalid value", "line 35,2 in file"},
      {"side_without_elements", head + "6, 1, 6, 3\n", "*PART\n3, 1\n", " Empty part or part set",
       "line 36,4 in file"},
      {"set_of_parts_without_elements", head + "7, 4, 6, 2\n", "*PART\n3, 1\n*SET_PART\n4\n3\n",
       " Empty part or part set", "line 39,2 in file"},
      {"unknown_set_member", head + "7, 4, 6, 2\n", "*SET_PART\n\"lower\"\n4\n1, 9\n", " Invalid part ID",
       "line 34,1 in file"},
      {"switched_off_first", head + "6, 1, 6, 2, 0, 0, 2e-6, 1e-6\n", "",
       " Contact deactivation time before activation time", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder_ / (c.name + ".k")) << two_blocks_with(c.contacts, c.before);
    const RunResult r = quentar_test::run_quentar("i=" + c.name + ".k", folder_);
    EXPECT_NE(r.output.find(c.message + "\n"), std::string::npos) << r.output;
    if (c.place.empty()) {
      EXPECT_EQ(r.status, 0) << r.output;
      EXPECT_NE(r.output.find("Attention:"), std::string::npos) << r.output;
      continue;
    }
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.place + " " + c.name + ".k"), std::string::npos) << r.output;
  }
}

TEST_F(ContactRuns, RepeatedContactIdNamesTheLaterDefinition) {
  // IDs 3, 5, 3: the error names line 1 of the third definition.
  const std::string line2 = "6, 1, 6, 2, 0.2, 1.0\n";
  const std::string deck =
      two_blocks_with("*CONTACT\n3\n" + line2 + "*CONTACT\n5\n" + line2 + "*CONTACT\n\"third\"\n3\n" + line2);
  std::size_t at = 0;
  for (int k = 0; k < 3; ++k) at = deck.find("*CONTACT\n", at + 1);
  const long command_line = std::count(deck.begin(), deck.begin() + static_cast<long>(at), '\n') + 1;
  std::ofstream(folder_ / "repeated.k") << deck;
  const RunResult r = quentar_test::run_quentar("i=repeated.k", folder_);
  EXPECT_NE(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("*CONTACT at line " + std::to_string(command_line + 1) + ",1 in file repeated.k\n"
                          " Multiply defined contact ID\n"),
            std::string::npos)
      << r.output;
}

TEST_F(ContactRuns, OnTheFlyGeometrySwitchesFacesOff) {
  // With a penalty stiffness the active faces limit the step at time 0:
  // 2 sqrt(m / (A k)), m a tenth of the element mass and A half a face,
  // joined with the element step t_e (dt.out column 3) as 1 / sqrt(1 / t^2 +
  // 1 / t_e^2). A geometry that holds no face centroid switches every face
  // off and leaves the step unlimited.
  const double penalty = 2.0 * std::sqrt(0.1 * 7850 * 1e-6 / (0.5e-4 * 1e16));
  const std::string gate = "*GEOMETRY_BOX\n4, 0\n1.0, 1.0, 1.0, 2.0, 2.0, 2.0\n\n";
  const std::string open = "*CONTACT\n12\n6, 1, 6, 2, 0.2, 1.0e16\n";
  const std::string gated = open + "0, 0.0, 0, 4\n";
  std::ofstream(folder_ / "open.k") << two_blocks_with(open, gate);
  std::ofstream(folder_ / "gated.k") << two_blocks_with(gated, gate);
  run_to_end("i=open.k");
  const double te = first_dt_row_value(file("dt.out"), 3);
  ASSERT_GT(te, 0.0);
  const double expected = 1.0 / std::sqrt(1.0 / (penalty * penalty) + 1.0 / (te * te));
  EXPECT_NEAR(first_dt_row_value(file("dt.out"), 6), expected, 1e-6 * expected);
  EXPECT_NE(file("quentar.info").find("  Geometry ID (on-the-fly)    0\n"), std::string::npos);
  run_to_end("i=gated.k");
  EXPECT_EQ(first_dt_row_value(file("dt.out"), 6), 0.0);
  EXPECT_NE(file("quentar.info").find("  Geometry ID (on-the-fly)    4\n"), std::string::npos);
}

// Cubes touching at t = 0 and pressed together at 1 m/s: the first contact
// step is the one of the impact's later steps (the element step joined
// with the contact stiffness), not a fraction of it that takes tens of
// steps to grow; the step follows it at the default factor, the momentum
// goes over to the lower cube and the energy balance stays flat.
TEST_F(ContactRuns, FacesTouchingAtTheStartGetTheirFullContactStep) {
  const RunResult r = run_deck("contact", "touching_cubes.k", "", quentar_test::with_threads(1));
  ASSERT_EQ(r.status, 0) << r.output;
  const quentar_test::History dt = quentar_test::read_history(folder_ / "dt.out");
  ASSERT_GE(dt.rows.size(), 5u);
  const int step = dt.column("Time step size"), element = dt.column("Element time step size");
  const int contact = dt.column("Contact time step size");
  const std::vector<double>& first = dt.rows.front();
  EXPECT_GT(first[contact], 0.5 * first[element]) << first[contact];
  EXPECT_LT(first[contact], first[element]);
  EXPECT_NEAR(first[step], 0.9 * first[contact], 1e-3 * first[contact]);
  // Mid-impact (some 5 us on) the contact step is close to that of the
  // start (more points pressed make it a little smaller).
  const std::vector<double>& later = dt.rows[dt.rows.size() / 4];
  ASSERT_GT(later[0], 2e-6);
  EXPECT_NEAR(later[contact], first[contact], 0.15 * first[contact]) << later[0];

  const quentar_test::History part = quentar_test::read_history(folder_ / "part.out");
  const int vz = part.column("Velocity in Z-direction");
  const auto lower = part.rows_of("Part id", 1), upper = part.rows_of("Part id", 2);
  ASSERT_FALSE(lower.empty());
  ASSERT_FALSE(upper.empty());
  EXPECT_LT(lower.back()[vz], -0.5);
  EXPECT_NEAR(lower.back()[vz] + upper.back()[vz], -1.0, 0.005);
  const quentar_test::History energy = quentar_test::read_history(folder_ / "energy.out");
  const int balance = energy.column("Energy balance");
  const double kinetic = 0.5 * 7850 * 1e-6 * 1.0;
  for (const auto& row : energy.rows)
    EXPECT_NEAR(row[balance], energy.rows.front()[balance], 0.01 * kinetic) << "t = " << row[0];
}

TEST_F(ContactRuns, RestartKeepsTheContactState) {
  // Dumps every 3 us; the restart continues the run to 15 us and appends to
  // contact.out without a second title table.
  std::ofstream(folder_ / "dumps.k") << two_blocks_with(own_contact(), "*OUTPUT\n1e-6, 2.5e-7, 3e-6\n0, 0, 0, 0, 9\n");
  run_to_end("i=dumps.k");
  const RunResult r = quentar_test::run_quentar(
      "d=quentar_database1.bin i='" + quentar_test::deck_path("restart", "longer_time.k") + "'", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Termination at time    1.5000000000000000E-005"), std::string::npos) << r.output;
  const std::string history = file("contact.out");
  EXPECT_EQ(history.find("#%block contact (12)"), history.rfind("#%block contact (12)"));
}

}  // namespace
