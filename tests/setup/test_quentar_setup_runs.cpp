// The quentar executable on the command files of tests/decks/setup: model
// set-up with its progress line and report tables, and the mesh and
// settings errors that end the run with a non-zero status.
#include <gtest/gtest.h>

#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using quentar_test::RunResult;

class QuentarSetupRun : public quentar_test::RunFolder {
 protected:
  RunResult run(const std::string& deck, const std::string& options = "") const {
    return run_deck("setup", deck, options);
  }
};

TEST_F(QuentarSetupRun, CubeRunsThroughSetUpWithProgressAndReports) {
  const RunResult r = run("cube.k");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
  for (const char* label : {"  0% |", "| Element connectivity", "| Faces and edges", "| Element properties",
                            "| Boundary conditions", "| External loads", "| Particle blast", "100% |"}) {
    EXPECT_NE(r.output.find(label), std::string::npos) << label << "\n" << r.output;
  }
  const std::string info = file("quentar.info");
  for (const char* heading : {"[ ANALYSIS TYPE ]", "[ UNITS ]", "[ TIME ]", "[ OUTPUT ]", "[ MATERIAL PROPERTIES ]"}) {
    EXPECT_NE(info.find(heading), std::string::npos) << heading << "\n" << info;
  }
  EXPECT_NE(file("part.out").find("#%cube (1)"), std::string::npos);
}

TEST_F(QuentarSetupRun, ChangeOfPolynomialOrderIsReported) {
  const RunResult r = run("change_p_order.k");
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string info = file("quentar.info");
  EXPECT_NE(info.find("[ CHANGE POLYNOMIAL ORDER ]\n\n  TITLE                       raise\n"), std::string::npos) << info;
  EXPECT_NE(info.find("  Converted elements          1\n"), std::string::npos) << info;
}

TEST_F(QuentarSetupRun, SettingsWithoutTimeAndWithTwoVelocityCaps) {
  run("settings_notes.k");
  const std::string info = file("quentar.info");
  EXPECT_NE(info.find("[ VELOCITY CAP ]\n\n  Nodes                       0.\n  Discrete particles          0.\n"),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("  Termination time            0.\n"), std::string::npos) << info;
}

TEST_F(QuentarSetupRun, RefusedDecksEndWithStatusOneAndTheirMessage) {
  const struct {
    const char* deck;
    const char* message;
  } cases[] = {
      {"duplicate_node.k", " Multiply defined node ID"},
      {"unknown_node.k", " Invalid node ID (9)"},
      {"duplicate_elements.k", "The model contains duplicated element ID's (see quentar.info)"},
      {"overlapping.k", " Error: Overlapping elements"},
      {"overlapping_hexq.k", " Error: Overlapping elements"},
      {"negative_scale_factor.k", " Negative time step scale factor"},
      {"unknown_part.k", " Invalid part ID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deck);
    const RunResult r = run(c.deck);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
}

// Values that no run could reach or settle with: a negative termination
// time, a negative springback tolerance or sampling interval. Each ends the
// run at set-up naming the command, its line and field and the file.
TEST_F(QuentarSetupRun, UnreachableTimeAndSpringbackValuesAreRefused) {
  const struct {
    const char* line;         // of springback_unsettled.k
    const char* replacement;
    const char* where;
  } cases[] = {
      {"1e-06\n", "-1e-06\n", " Error in command *TIME at line 30,1 in file refused.k\n"},
      {"    0.0    1.0e-9\n", "   -0.01    1.0e-9\n", " Error in command *SPRINGBACK at line 26,1 in file refused.k\n"},
      {"    0.0    1.0e-9\n", "    0.01   -1.0e-9\n", " Error in command *SPRINGBACK at line 26,2 in file refused.k\n"},
      {"    0.0    1.0e-9\n", "    0.0    1.0e-9    1.5\n", " Error in command *SPRINGBACK at line 26,3 in file refused.k\n"},
  };
  std::ifstream in(quentar_test::deck_path("sms", "springback_unsettled.k"));
  const std::string deck((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replacement);
    std::string text = deck;
    text.replace(text.find(c.line), std::string(c.line).size(), c.replacement);
    std::ofstream(folder_ / "refused.k") << text;
    const RunResult r = quentar_test::run_quentar("i=refused.k", folder_);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(std::string(c.where) + " Invalid value\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;
  }
}

// The time-step scale factor of *TIME: up to 1 the step is the factor times
// the element's stable step (0 gives the default 0.9) and a translating
// cube keeps its kinetic energy; above 1 the step would pass the stability
// limit, and like a negative factor that is refused naming *TIME, its line
// and field and the file, before any step.
TEST_F(QuentarSetupRun, TimeStepScaleFactorUpToOneRunsAndAboveOneIsRefused) {
  const struct {
    const char* factor;
    double applied;         // step / element step; 0: refused
    const char* message;    // after the error line, when refused
  } cases[] = {
      {"0.9", 0.9, nullptr},
      {"1.0", 1.0, nullptr},
      {"0.0", 0.9, nullptr},
      {"0.5", 0.5, nullptr},
      {"1.01", 0.0, " Time step scale factor must not be larger than 1\n"},
      {"2.0", 0.0, " Time step scale factor must not be larger than 1\n"},
      {"-0.5", 0.0, " Negative time step scale factor\n"},
  };
  std::ifstream in(quentar_test::deck_path("setup", "time_scale_factor.k"));
  const std::string deck((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string line = "0.005, 0.9\n";
  ASSERT_NE(deck.find(line), std::string::npos);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    std::string text = deck;
    text.replace(text.find(line), line.size(), std::string("0.005, ") + c.factor + "\n");
    fs::remove(folder_ / "dt.out");
    fs::remove(folder_ / "energy.out");
    std::ofstream(folder_ / "scaled.k") << text;
    const RunResult r = quentar_test::run_quentar("i=scaled.k", folder_);
    if (c.applied == 0.0) {
      EXPECT_EQ(r.status, 1) << r.output;
      EXPECT_NE(r.output.find(std::string(" Error in command *TIME at line 27,2 in file scaled.k\n") + c.message),
                std::string::npos)
          << r.output;
      EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;
      EXPECT_FALSE(fs::exists(folder_ / "dt.out"));
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
    const quentar_test::History dt = quentar_test::read_history(folder_ / "dt.out");
    ASSERT_FALSE(dt.rows.empty());
    const double step = dt.rows.front()[dt.column("Time step size")];
    const double element = dt.rows.front()[dt.column("Element time step size")];
    EXPECT_NEAR(step / element, c.applied, 1e-6);
    const quentar_test::History energy = quentar_test::read_history(folder_ / "energy.out");
    ASSERT_GE(energy.rows.size(), 10u);
    const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
    for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], 15700.0, 1e-3) << "t = " << row[0];
  }
}

TEST_F(QuentarSetupRun, PartErrorsOfTitledCommandsNameTheDataLine) {
  const struct {
    const char* deck;
    const char* message;
  } cases[] = {
      {"titled_conflicting_parts.k", " Conflicting part definitions"},
      {"titled_invalid_part.k", " Invalid part ID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deck);
    const RunResult r = run(c.deck);
    EXPECT_EQ(r.status, 1);
    const std::string where = " Error in command *PART at line 10,1 in file ";
    const std::size_t at = r.output.find(where);
    ASSERT_NE(at, std::string::npos) << r.output;
    EXPECT_NE(r.output.find(std::string("\n") + c.message, at), std::string::npos) << r.output;
  }
}

TEST_F(QuentarSetupRun, SetUpOnlyModeStopsWithItsStatus) {
  // m=2: the model is written after the mesh stage and the run ends with 0.
  EXPECT_EQ(run("cube.k", "m=2").status, 0);
  // A part error is recorded in set-up-only mode: the run ends after the
  // mesh stage with status 2.
  const RunResult part_error = run("unknown_part.k", "m=2");
  EXPECT_EQ(part_error.status, 2) << part_error.output;
  EXPECT_NE(part_error.output.find(" Invalid part ID"), std::string::npos) << part_error.output;
  // Errors with the stop flag end the set-up; a set-up-only run that
  // reported errors ends with status 2.
  EXPECT_EQ(run("negative_scale_factor.k", "m=2").status, 2);
  EXPECT_EQ(run("unknown_node.k", "m=6").status, 2);
  EXPECT_EQ(run("negative_scale_factor.k").status, 1);
  // m=6 runs the whole set-up and ends after it.
  EXPECT_EQ(run("cube.k", "m=6").status, 0);
}

// An error in the data of a command whose records may start with a title
// line (and an ID line) names the data line, whichever of them are given: the
// cube deck with one faulty command appended, as written with and without
// its optional lines.
TEST_F(QuentarSetupRun, ErrorsOfTitledRecordsNameTheDataLine) {
  struct Case {
    const char* what;
    const char* command;  // the faulty command's lines before its data line
    const char* data;     // its data line (and the lines after it)
    const char* field;    // ",F" of the expected position
    const char* message;
  };
  const Case cases[] = {
      {"force without title", "*LOAD_FORCE\n", "0, 1, 1, 99, 0\n", ",4", " Invalid curve/function ID"},
      {"force with title", "*LOAD_FORCE\n\"pull\"\n", "0, 1, 1, 99, 0\n", ",4", " Invalid curve/function ID"},
      {"force with title and ID", "*LOAD_FORCE\n\"pull\"\n7\n", "0, 1, 1, 99, 0\n", ",4",
       " Invalid curve/function ID"},
      {"velocity without title", "*INITIAL_VELOCITY\n", "6, 99, 1.0\n0.0\n", ",2", " Invalid part ID"},
      {"velocity with title", "*INITIAL_VELOCITY\n\"moving\"\n", "6, 99, 1.0\n0.0\n", ",2", " Invalid part ID"},
      {"part set with title", "*SET_PART\n5\n1\n*SET_PART\n\"again\"\n", "5\n1\n", ",1",
       " Multiply defined part set ID"},
  };
  const std::string cube = [] {
    std::ifstream in(quentar_test::deck_path("setup", "cube.k"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }();
  const std::size_t end = cube.find("*END");
  ASSERT_NE(end, std::string::npos);
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string head = cube.substr(0, end) + c.command;
    const int data_line = static_cast<int>(std::count(head.begin(), head.end(), '\n')) + 1;
    const std::filesystem::path sub = folder_ / ("titled" + std::to_string(++k));
    std::filesystem::create_directories(sub);
    std::ofstream(sub / "deck.k") << head + c.data + "*END\n";
    const RunResult r = quentar_test::run_quentar("i=deck.k", sub);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(" at line " + std::to_string(data_line) + c.field + " in file deck.k\n" + c.message),
              std::string::npos)
        << r.output;
  }
}

}  // namespace
