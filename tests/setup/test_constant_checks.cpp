// Constants whose sign or size a run cannot take end the set-up with an input
// error at their field, through the executable: strength constants of the
// material models (a negative yield stress books negative plastic work and
// creates kinetic energy, or turns the stresses into NaN) and the sampling
// interval of the springback phase. The same decks with sound values run to
// their end with a flat energy balance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

// One free 1 mm steel hexahedron with a velocity of 50 m/s on one corner
// node, and the material (ID 1) and extra commands of a case.
std::string cube_deck(const std::string& material, const std::string& extra = "") {
  return "*UNIT_SYSTEM\nSI\n*NODE\n1, 0, 0, 0, 7\n2, 0.001, 0, 0, 0\n3, 0.001, 0.001, 0, 0\n"
         "4, 0, 0.001, 0, 0\n5, 0, 0, 0.001, 0\n6, 0.001, 0, 0.001, 0\n7, 0.001, 0.001, 0.001, 0\n"
         "8, 0, 0.001, 0.001, 0\n*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n*PART\n1, 1\n"
         "*INITIAL_VELOCITY\n6, 1, 50.0, 0.0, 0.0, 0.0, 0.0, 0.0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n" +
         material + extra + "*OUTPUT_ELEMENT\n4, 1\n*OUTPUT\n1e-6, 1e-7\n*TIME\n2e-6\n*END\n";
}

constexpr const char* kJcHead = "*MAT_JC\n1, 8960.0, 124.0e9, 0.34\n";
constexpr const char* kJcThermal = "383.0, 0.9\n";
constexpr const char* kCreepHead = "*MAT_CREEP\n1, 7850, 2.1e11, 0.3\n";

// Line number (from 1) of the first line of `text` equal to `line`.
int line_of(const std::string& text, const std::string& line) {
  int n = 1;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (text.compare(at, end - at, line) == 0) return n;
    at = end + 1;
    ++n;
  }
  return 0;
}

class ConstantCheckDeck : public quentar_test::RunFolder {
 protected:
  quentar_test::RunResult run_text(const std::string& name, const std::string& text) {
    const std::filesystem::path sub = folder_ / name;
    std::filesystem::create_directories(sub);
    std::ofstream(sub / "deck.k") << text;
    return quentar_test::run_quentar("i=deck.k", sub);
  }
};

// Each case: the commands, the card line holding the refused value and its
// field. Every refusal names the command, the line and the field, ends with
// status 1 and writes no time step.
TEST_F(ConstantCheckDeck, ConstantsOutsideTheirRangeAreRefusedAtTheirField) {
  struct Case {
    const char* command;
    std::string material;
    std::string line;
    int field;
    std::string extra;
  };
  const std::string jc_line = "90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0";
  const Case cases[] = {
      {"*MAT_JC", std::string(kJcHead) + "-90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0\n" + kJcThermal,
       "-90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0", 1, ""},
      {"*MAT_JC", std::string(kJcHead) + "90.0e6, 292.0e6, -0.31, 0.025, 1.09, 293.0, 1356.0, 1.0\n" + kJcThermal,
       "90.0e6, 292.0e6, -0.31, 0.025, 1.09, 293.0, 1356.0, 1.0", 3, ""},
      {"*MAT_JC", std::string(kJcHead) + "90.0e6, 292.0e6, 0.31, -0.025, 1.09, 293.0, 1356.0, 1.0\n" + kJcThermal,
       "90.0e6, 292.0e6, 0.31, -0.025, 1.09, 293.0, 1356.0, 1.0", 4, ""},
      {"*MAT_JC", std::string(kJcHead) + "90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, -1.0\n" + kJcThermal,
       "90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, -1.0", 8, ""},
      {"*MAT_JC", std::string(kJcHead) + jc_line + "\n383.0, 1.5\n", "383.0, 1.5", 2, ""},
      {"*MAT_CREEP", std::string(kCreepHead) + "-1e8, 0, 1, 2\n", "-1e8, 0, 1, 2", 1, ""},
      {"*MAT_CREEP", std::string(kCreepHead) + "1e8, 0, -1, 2\n", "1e8, 0, -1, 2", 3, ""},
      {"*SPRINGBACK", std::string(kJcHead) + jc_line + "\n" + kJcThermal, "0.01, -1.0e-9", 2,
       "*SPRINGBACK\n0.01, -1.0e-9\n"},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string text = cube_deck(c.material, c.extra);
    const int line = line_of(text, c.line);
    SCOPED_TRACE(c.line);
    ASSERT_GT(line, 0);
    const auto r = run_text("refused" + std::to_string(++k), text);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(std::string("Error in command ") + c.command + " at line " + std::to_string(line) + "," +
                            std::to_string(c.field)),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find(" Invalid value"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;
  }
}

// A springback interval of 0, written or left blank, samples every step:
// the phase settles and the run ends with finite energies.
TEST_F(ConstantCheckDeck, SpringbackIntervalOfZeroSamplesEveryStep) {
  const std::string material =
      std::string(kJcHead) + "90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0\n" + kJcThermal;
  int k = 0;
  for (const char* springback : {"*SPRINGBACK\n0.01, 0.0\n", "*SPRINGBACK\n0.01\n"}) {
    SCOPED_TRACE(springback);
    const std::string name = "every_step" + std::to_string(++k);
    const auto r = run_text(name, cube_deck(material, springback));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
    const auto energy = quentar_test::read_history(folder_ / name / "energy.out");
    ASSERT_GE(energy.rows.size(), 5u);
    const int kinetic = energy.column("Kinetic  - physical energy of deformable bodies");
    for (const auto& row : energy.rows) EXPECT_TRUE(std::isfinite(row[kinetic])) << row[0];
  }
}

// The sound values of the same cards: the runs end normally, plastic work
// is never negative and the energy balance stays within 1 % of its value
// after the first step (the fixed corner node loses its initial velocity
// in the first step).
TEST_F(ConstantCheckDeck, SoundStrengthConstantsRunWithAFlatBalance) {
  const std::string cases[] = {
      std::string(kJcHead) + "90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0\n" + kJcThermal,
      std::string(kCreepHead) + "1e8, 0, 1, 2\n",
  };
  int k = 0;
  for (const std::string& material : cases) {
    SCOPED_TRACE(material);
    const std::string name = "sound" + std::to_string(++k);
    const auto r = run_text(name, cube_deck(material));
    ASSERT_EQ(r.status, 0) << r.output;
    const auto energy = quentar_test::read_history(folder_ / name / "energy.out");
    ASSERT_GE(energy.rows.size(), 5u);
    const int eb = energy.column("Energy balance");
    const int plastic = energy.column("Internal - plastic and viscous work");
    const double start = energy.rows[1][eb];
    ASSERT_GT(start, 0.0);
    for (std::size_t i = 1; i < energy.rows.size(); ++i) {
      const auto& row = energy.rows[i];
      EXPECT_NEAR(row[eb], start, 0.01 * start) << "t = " << row[0];
      EXPECT_GE(row[plastic], 0.0) << "t = " << row[0];
      EXPECT_TRUE(std::isfinite(row[eb]));
    }
  }
}

}  // namespace
