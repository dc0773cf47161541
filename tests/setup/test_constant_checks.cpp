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
#include <utility>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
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
constexpr const char* kJcEosHead = "*MAT_JC\n1, 8960.0, 124.0e9, 0.34, 0, 0, 1\n";
constexpr const char* kJcDamagedHead = "*MAT_JC\n1, 8960.0, 124.0e9, 0.34, 1\n";
constexpr const char* kCreepHead = "*MAT_CREEP\n1, 7850, 2.1e11, 0.3\n";
// The ceramic of the keyword reference's example: its first card, and its
// cards after the strength constants.
constexpr const char* kJhHead = "*MAT_JH_CERAMIC\n1, 3890.0, 152.0e9\n";
constexpr const char* kJhTail = "0.0, 1.46e9, 1.0, 0.005, 1.0, 130.95e9, 0.0, 0.0\n0, 0.0, 2.79e9\n";
// The ceramic and the concrete of the keyword reference's examples, by cards.
constexpr const char* kCeramicHead = "*MAT_CERAMIC\n1, 3890.0, 152.0e9\n";
constexpr const char* kHjcHead = "*MAT_HJC_CONCRETE\n1, 2440.0, 14.86e9\n";
constexpr const char* kHjcStrength = "0.79, 1.6, 0.61, 0.007, 48.0e6, 4.0e6, 1.0, 0.01\n";
constexpr const char* kHjcCrush = "7.0, 16.0e6, 0.001, 800.0e6, 0.1, 0.04, 1.0, 85.0e9\n";
constexpr const char* kHjcTail = "-171.0e9, 208.0e9\n";
constexpr const char* kOrthotropicHead = "*MAT_ORTHOTROPIC\n1, 1600.0, 140.0e9, 10.0e9, 5.0e9, 0.3, 0.4\n";
constexpr const char* kOrthotropicDirections =
    "*INITIAL_MATERIAL_DIRECTION_VECTOR\n\"fibres along x\"\n0, 6, 1\n1.0, 0.0, 0.0, 0.0, 1.0, 0.0\n";
constexpr const char* kFlatCurve = "*CURVE\n\"yield\"\n17\n0.0, 300e6\n1.0, 300e6\n";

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
      // A working value of the springback phase given on the card.
      {"*SPRINGBACK", std::string(kJcHead) + jc_line + "\n" + kJcThermal, "0.01, 1e-7, 0.5, 3.0", 4,
       "*SPRINGBACK\n0.01, 1e-7, 0.5, 3.0\n"},
      // Flow stresses that start below 0 and exponents of the wrong sign.
      {"*MAT_HSS", "*MAT_HSS\n1, 7850.0, 2.1e11, 0.3\n-1.0e8, 5.0e8, 0.3\n", "-1.0e8, 5.0e8, 0.3", 1, ""},
      {"*MAT_HSS", "*MAT_HSS\n1, 7850.0, 2.1e11, 0.3\n1.0e8, 5.0e8, -0.3\n", "1.0e8, 5.0e8, -0.3", 3, ""},
      {"*MAT_JH_CERAMIC", std::string(kJhHead) + "0.93, 0.31, 0.0, 0.6, -0.6, 1.0, 262.0e6, 0.0\n" + kJhTail,
       "0.93, 0.31, 0.0, 0.6, -0.6, 1.0, 262.0e6, 0.0", 5, ""},
      {"*MAT_JH_CERAMIC", std::string(kJhHead) + "-0.93, 0.31, 0.0, 0.6, 0.6, 1.0, 262.0e6, 0.0\n" + kJhTail,
       "-0.93, 0.31, 0.0, 0.6, 0.6, 1.0, 262.0e6, 0.0", 1, ""},
      {"*MAT_JH_CERAMIC", std::string(kJhHead) + "0.93, 0.31, 0.0, -0.6, 0.6, 1.0, 262.0e6, 0.0\n" + kJhTail,
       "0.93, 0.31, 0.0, -0.6, 0.6, 1.0, 262.0e6, 0.0", 4, ""},
      // A yield curve with negative values.
      {"*MAT_METAL", "*MAT_METAL\n1, 7850.0, 2.1e11, 0.3\n17\n*CURVE\n\"yield\"\n17\n0.0, -300e6\n1.0, -200e6\n", "17",
       1, ""},
      {"*MAT_METAL", "*MAT_METAL\n1, 7850.0, 2.1e11, 0.3\n17\n*CURVE\n\"yield\"\n17\n0.0, 300e6\n1.0, -200e6\n", "17",
       1, ""},
      // Reference temperatures at or above the melting temperature.
      {"*MAT_JC_FIELD", "*MAT_JC_FIELD\n1, 8960.0, 124.0e9, 0.34\n90.0e6, 292.0e6, 0.31, 0.0, 1.0, 1400.0, 1356.0, 1.0\n",
       "90.0e6, 292.0e6, 0.31, 0.0, 1.0, 1400.0, 1356.0, 1.0", 7, ""},
      {"*MAT_VISCO_PLASTIC",
       "*MAT_VISCO_PLASTIC\n1, 7850.0, 2.1e11, 0.3\n3.0e8, 1.0e8, 10.0, 0.0, 0.0, 0, 0, 0\n0.0, 1.0, 1800.0, 1700.0\n",
       "0.0, 1.0, 1800.0, 1700.0", 4, ""},
      {"*MAT_METAL", "*MAT_METAL\n1, 7850.0, 2.1e11, 0.3\n17, 0, 0, 0, 0, 1.0, 1800.0, 1700.0\n" + std::string(kFlatCurve),
       "17, 0, 0, 0, 0, 1.0, 1800.0, 1700.0", 8, ""},
      // Equations of state whose pressure would turn over with the
      // compression: a negative shock slope, a negative JWL exponent.
      {"*EOS", "*EOS_GRUNEISEN\n1, -1.49, 2.02\n" + std::string(kJcEosHead) + jc_line + "\n" + kJcThermal,
       "1, -1.49, 2.02", 2, ""},
      {"*EOS", "*EOS_JWL\n1, 3.7e11, 3.2e9, -4.15, 0.95, 0.3, 7.0e9\n" + std::string(kJcEosHead) + jc_line + "\n" +
                   kJcThermal,
       "1, 3.7e11, 3.2e9, -4.15, 0.95, 0.3, 7.0e9", 4, ""},
      // Damage laws: a Johnson-Cook reference temperature above the melting
      // temperature, a negative critical work of Cockcroft-Latham.
      {"*PROP_DAMAGE_JC",
       "*PROP_DAMAGE_JC\n\"damage\"\n1, 1\n0.54, 4.89, -3.03, 0.014, 1.12, 1.0, 1400.0, 1356.0\n" +
           std::string(kJcDamagedHead) + jc_line + "\n" + kJcThermal,
       "0.54, 4.89, -3.03, 0.014, 1.12, 1.0, 1400.0, 1356.0", 8, ""},
      {"*PROP_DAMAGE_CL", "*PROP_DAMAGE_CL\n1, 1\n-1e8\n" + std::string(kJcDamagedHead) + jc_line + "\n" + kJcThermal,
       "-1e8", 1, ""},
      // Strength constants, exponents and ordered pressures of the ceramic,
      // concrete and explosive models.
      {"*MAT_CERAMIC", std::string(kCeramicHead) + "1.0, -0.5, 0.3, 0.5, 0.1, 300.0e6, 0.0, 0.0\n131.0e9\n",
       "1.0, -0.5, 0.3, 0.5, 0.1, 300.0e6, 0.0, 0.0", 2, ""},
      {"*MAT_CERAMIC", std::string(kCeramicHead) + "1.0, 0.5, 0.3, 0.5, 0.1, -300.0e6, 0.0, 0.0\n131.0e9\n",
       "1.0, 0.5, 0.3, 0.5, 0.1, -300.0e6, 0.0, 0.0", 6, ""},
      {"*MAT_CERAMIC", std::string(kCeramicHead) + "1.0, 0.5, 0.3, 0.5, 0.1, 300.0e6, 0.0, 0.0\n131.0e9, 0, 0, 0, 0, -1e9\n",
       "131.0e9, 0, 0, 0, 0, -1e9", 6, ""},
      {"*MAT_HJC_CONCRETE", std::string(kHjcHead) + "0.79, 1.6, -0.61, 0.007, 48.0e6, 4.0e6, 1.0, 0.01\n" + kHjcCrush +
                                kHjcTail,
       "0.79, 1.6, -0.61, 0.007, 48.0e6, 4.0e6, 1.0, 0.01", 3, ""},
      {"*MAT_HJC_CONCRETE", std::string(kHjcHead) + "-0.79, 1.6, 0.61, 0.007, 48.0e6, 4.0e6, 1.0, 0.01\n" + kHjcCrush +
                                kHjcTail,
       "-0.79, 1.6, 0.61, 0.007, 48.0e6, 4.0e6, 1.0, 0.01", 1, ""},
      {"*MAT_HJC_CONCRETE", std::string(kHjcHead) + kHjcStrength + "7.0, 900.0e6, 0.001, 800.0e6, 0.1, 0.04, 1.0, 85.0e9\n" +
                                kHjcTail,
       "7.0, 900.0e6, 0.001, 800.0e6, 0.1, 0.04, 1.0, 85.0e9", 4, ""},
      {"*MAT_LEE_TARVER",
       "*MAT_LEE_TARVER\n1, 1842.0, 3.5e9\n0.0, 1.0e8, -0.5, 6.9e14, -1.7e10, 14.1, 1.41, 0.8867\n"
       "8.5e11, 1.8e10, 4.6, 1.3, 0.38, 1.02e10, 0.0, 0.0\n0.0, 0.667, 0.667, 0.333, 0.222, 1.0, 4.4e7, 4.0\n"
       "2.0, 2.0, 0.3, 0.5, 0.0, 8.5e-7, 6.6e-6, 0.0\n",
       "0.0, 1.0e8, -0.5, 6.9e14, -1.7e10, 14.1, 1.41, 0.8867", 3, ""},
      {"*MAT_ORTHOTROPIC", std::string(kOrthotropicHead) + "0.0, 0.0, 2.0e9, -1.5e9, 50.0e6, 200.0e6, 1.0, 70.0e6\n",
       "0.0, 0.0, 2.0e9, -1.5e9, 50.0e6, 200.0e6, 1.0, 70.0e6", 4, kOrthotropicDirections},
      {"*MAT_ORTHOTROPIC",
       std::string(kOrthotropicHead) + "0.0, 0.0, 2.0e9, 1.5e9, 50.0e6, 200.0e6, 1.0, 70.0e6\n0, 0, 1e6, -1e-6\n",
       "0, 0, 1e6, -1e-6", 4, kOrthotropicDirections},
      {"*MAT_CERAMIC", std::string(kCeramicHead) + "1.0, 0.5, 0.3, 0.5, 0.1, 300.0e6, 0.0, 0.0\n131.0e9, 0, 0, 1.5\n",
       "131.0e9, 0, 0, 1.5", 4, ""},
      // Thermal softening exponents below 0.
      {"*MAT_METAL", "*MAT_METAL\n1, 7850.0, 2.1e11, 0.3\n17, 0, 0, 0, 0, -1.0, 293.0, 1700.0\n" + std::string(kFlatCurve),
       "17, 0, 0, 0, 0, -1.0, 293.0, 1700.0", 6, ""},
      {"*MAT_VISCO_PLASTIC",
       "*MAT_VISCO_PLASTIC\n1, 7850.0, 2.1e11, 0.3\n3.0e8, 1.0e8, 10.0, 0.0, 0.0, 0, 0, 0\n0.0, -1.0, 293.0, 1700.0\n",
       "0.0, -1.0, 293.0, 1700.0", 2, ""},
      {"*MAT_GLASS", "*MAT_GLASS\n1, 2500.0, 70.0e9, 0.22\n0.0, 0.0, 50.0e6, -0.75e6\n", "0.0, 0.0, 50.0e6, -0.75e6", 4,
       ""},
      // A creep stress tau0 + Q that starts below 0, and flow-stress curves
      // of the foam and the anisotropic forming model that start or fall
      // below 0.
      {"*MAT_BERGSTROM_BOYCE",
       "*MAT_BERGSTROM_BOYCE\n1, 1200.0, 1.0e9\n1.0e6, 3.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0\n0.5e6, -1.0e6, 0.0, 4.0, 1.0e-4\n",
       "0.5e6, -1.0e6, 0.0, 4.0, 1.0e-4", 2, ""},
      {"*MAT_FOAM", "*MAT_FOAM\n1, 100.0, 50.0e6, 0.0\n17, 0.1e6, 0.1\n*CURVE\n\"crush\"\n17\n0.0, -1.0e6\n0.8, 5.0e6\n",
       "17, 0.1e6, 0.1", 1, ""},
      {"*MAT_FORMING_R",
       "*MAT_FORMING_R\n1, 7800.0, 210.0e9, 0.3\n17, 0.0, 1.8, 1.5, 2.0\n*CURVE\n\"flow\"\n17\n0.0, 200e6\n1.0, -400e6\n",
       "17, 0.0, 1.8, 1.5, 2.0", 1, ""},
      // An interface-cracks flag outside 0 and 1.
      {"*PROP_DAMAGE_STRAIN",
       "*PROP_DAMAGE_STRAIN\n1, 3, 2\n0, 0.002\n*MAT_ELASTIC\n1, 7850.0, 2.1e11, 0.3, 1\n", "1, 3, 2", 3, ""},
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

// Hardening laws run past the strain where their softening brings the flow
// stress to 0 (a corner node held, the rest at 80 m/s for 4 us): the flow
// stress stays at 0, so the plastic work is never negative nor falls by
// more than the rounding of the energy measure, the kinetic energy never
// rises above the energy the model is given, and the balance holds. Before
// the floor, each of them booked a plastic work of -0.013 to -0.038 J and
// raised the kinetic energy by as much. The ceramic with the keyword
// reference's constants fails at once and carries only what its fractured
// strength and pressure allow.
// The cube deck with the corner node at `speed` for 4 us, with the further
// fields of the *TIME card that `controls` gives.
std::string driven_cube_deck(const std::string& material, const std::string& speed, const std::string& controls = "") {
  std::string text = cube_deck(material);
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"50.0, 0.0, 0.0", speed + ", 0.0, 0.0"},
                                 {"*TIME\n2e-6", "*TIME\n4e-6" + controls}})
    text.replace(text.find(from), from.size(), to);
  return text;
}

// The plastic column of a run never falls (beyond the rounding of the energy
// measure) nor turns negative, no energy column rises above the energy the
// model is given, and the balance holds.
void expect_sound_columns(const quentar_test::History& energy) {
  ASSERT_GE(energy.rows.size(), 20u);
  const int eb = energy.column("Energy balance");
  const int plastic = energy.column("Internal - plastic and viscous work");
  const int elastic = energy.column("Internal - elastic energy");
  const int kinetic = energy.column("Kinetic  - physical energy of deformable bodies");
  const double given = energy.rows.front()[eb];
  ASSERT_GT(given, 0.0);
  const double rounding = 2e-3 * given;
  for (std::size_t i = 0; i < energy.rows.size(); ++i) {
    const auto& row = energy.rows[i];
    EXPECT_GE(row[plastic], -rounding) << "t = " << row[0];
    if (i > 0) EXPECT_GE(row[plastic], energy.rows[i - 1][plastic] - rounding) << "t = " << row[0];
    EXPECT_LE(row[kinetic], given + rounding) << "t = " << row[0];
    EXPECT_LE(row[elastic], given + rounding) << "t = " << row[0];
    EXPECT_NEAR(row[eb], given, 0.005 * given) << "t = " << row[0];
  }
}

TEST_F(ConstantCheckDeck, SofteningLawsStopAtZeroFlowStressWithoutCreatingEnergy) {
  const std::string cases[] = {
      std::string(kJcHead) + "90.0e6, -400.0e6, 0.3, 0.0, 0.0, 293.0, 1356.0, 1.0\n" + kJcThermal,
      "*MAT_JC_FIELD\n1, 8960.0, 124.0e9, 0.34\n90.0e6, -400.0e6, 0.3, 0.0, 0.0, 293.0, 1356.0, 1.0\n",
      "*MAT_VISCO_PLASTIC\n1, 7850.0, 2.1e11, 0.3\n1.0e8, -3.0e8, 50.0, 0.0, 0.0, 0, 0, 0\n",
      std::string(kCreepHead) + "90e6, -400e6, 0.3\n",
      "*MAT_HSS\n1, 7850.0, 2.1e11, 0.3\n90e6, -400e6, 0.3\n",
      "*PROP_THERMAL\n1, 1.7e-5, 383.0, 400.0, 0.9, 293.0\n*MAT_ZA\n1, 8960.0, 124.0e9, 0.34, 0, 1\n"
      "65.0e6, 0.0, 1.0, -400.0e6, 0.3, 0.0, 0.0, 0.0\n",
      std::string(kJhHead) + "0.93, 0.31, 0.0, 0.6, 0.6, 1.0, 262.0e6, 0.0\n" + kJhTail,
  };
  int k = 0;
  for (const std::string& material : cases) {
    SCOPED_TRACE(material);
    const std::string name = "softening" + std::to_string(++k);
    const auto r = run_text(name, driven_cube_deck(material, "80.0"));
    ASSERT_EQ(r.status, 0) << r.output;
    expect_sound_columns(quentar_test::read_history(folder_ / name / "energy.out"));
  }
}

// Every material family that takes its pressure from an equation of state,
// with both forms that the solid elements compute (the Gruneisen shock law
// and, with S and gamma 0, the logarithmic law), on the cube whose corner is
// driven at 80 and 200 m/s: the stored energy of the pressure is the
// point's equation-of-state energy, so the plastic column holds only the
// deviator's dissipation. Booked from the current pressure instead, the
// cube of 0.025 J swung between plastic works of -0.5 and +0.2 J. The
// largest step is held at 0.1 us (the default factor gives 0.13 to
// 0.14 us): the step that follows the compressed points' stiffness from one
// step to the next shifts the balance measure by up to 4 %, the same with
// either booking.
TEST_F(ConstantCheckDeck, EquationOfStateMaterialsBookNoNegativePlasticWork) {
  const std::string jc = "90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0\n" + std::string(kJcThermal);
  const std::string metal = "*MAT_METAL\n1, 8960.0, 124.0e9, 0.34, 0, 0, 1\n17\n" + std::string(kFlatCurve);
  const std::string za = "*PROP_THERMAL\n1, 1.7e-5, 383.0, 400.0, 0.9, 293.0\n*MAT_ZA\n1, 8960.0, 124.0e9, 0.34, 0, 1, 1\n"
                         "65.0e6, 0.0, 1.0, 0.0, 0.5, 0.0, 890.0e6, 0.0\n0.0028, 0.000115, 0.0, 0.0, 1.0\n";
  const std::string fluid = "*MAT_FLUID\n1, 1000.0, 2.2e9, 1.0e-3, 0, 0, 1\n";
  const std::string shock = "*EOS_GRUNEISEN\n1, 1.49, 2.02, 0.0\n", log_law = "*EOS_GRUNEISEN\n1, 0.0, 0.0, 0.0\n";
  const std::pair<const char*, std::string> cases[] = {
      {"JC shock", shock + kJcEosHead + jc},   {"JC log", log_law + kJcEosHead + jc},
      {"METAL shock", shock + metal},          {"METAL log", log_law + metal},
      {"ZA shock", shock + za},                {"ZA log", log_law + za},
      {"FLUID shock", shock + fluid},          {"FLUID log", log_law + fluid},
  };
  int k = 0;
  for (const auto& [label, material] : cases) {
    SCOPED_TRACE(label);
    for (const char* speed : {"80.0", "200.0"}) {
      SCOPED_TRACE(speed);
      const std::string name = "eos" + std::to_string(++k);
      const auto r = run_text(name, driven_cube_deck(material, speed, ", 0, 0, 1.0e-7"));
      ASSERT_EQ(r.status, 0) << r.output;
      expect_sound_columns(quentar_test::read_history(folder_ / name / "energy.out"));
    }
  }
}

}  // namespace
