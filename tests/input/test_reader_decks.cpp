// The quentar executable on the command files of tests/decks/reader: what the
// reader refuses (files that are no command files, endless lines, open
// scopes, values that are not finite) ends the run with status 1, its message
// and one error-file record in the columns of every message record; unit
// conversion blocks and transformed planes give the values the report shows.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <string>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::RunResult;

class ReaderDeck : public quentar_test::RunFolder {
 protected:
  RunResult run(const std::string& deck) const { return run_deck("reader", deck); }
  static std::string path(const std::string& deck) { return quentar_test::deck_path("reader", deck); }
  // Each text stands in quentar.info.
  void expect_in_report(std::initializer_list<const char*> texts) const {
    const std::string info = file("quentar.info");
    for (const char* text : texts) EXPECT_NE(info.find(text), std::string::npos) << text << info;
  }
  // The energy balance of energy.out stays at its first value.
  void expect_steady_energy_balance(double tolerance) const {
    const auto energy = quentar_test::read_history(folder_ / "energy.out");
    ASSERT_GE(energy.rows.size(), 2u);
    const int balance = energy.column("Energy balance");
    for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], energy.rows.front()[balance], tolerance) << row[0];
  }
};

TEST_F(ReaderDeck, RefusedInputEndsTheRunWithItsMessageAndRecord) {
  const struct {
    const char* deck;
    std::string message;  // the printed lines after the header's file name
    std::string record;   // the line of quentar.err
  } cases[] = {
      {"unclosed_scope.k", "\n ~begin_scope block is not closed by ~end_scope\n",
       "#E##" + path("unclosed_scope.k") + "#4#~begin_scope block is not closed by ~end_scope#\n"},
      {"scope_left_open_by_include.k", "\n ~begin_scope block is not closed by ~end_scope\n",
       "#E##" + path("parts/open_scope.k") + "#2#~begin_scope block is not closed by ~end_scope#\n"},
      {"include_device.k", "\n Include file is not a regular file: /dev/zero\n",
       "#E#INCLUDE#" + path("include_device.k") + "#3#Include file is not a regular file: /dev/zero#\n"},
      {"nonfinite_density.k", "\n Invalid expression\n",
       "#E#MAT_ELASTIC#" + path("nonfinite_density.k") + "#9,2#Invalid expression#\n"},
      {"nonfinite_time.k", "\n Invalid expression\n",
       "#E#TIME#" + path("nonfinite_time.k") + "#11,1#Invalid expression#\n"},
      {"nonfinite_part_id.k", "\n Invalid expression\n",
       "#E#PART#" + path("nonfinite_part_id.k") + "#6#Invalid expression#\n"},
      {"nonfinite_repeat_count.k", "\n Invalid expression\n",
       "#E#PARAMETER#" + path("nonfinite_repeat_count.k") + "#2#Invalid expression#\n"},
      {"negative_prony_term.k", "\n Invalid value\n",
       "#E#MAT_MOONEY_RIVLIN#" + path("negative_prony_term.k") + "#10,3#Invalid value#\n"},
      {"trip_without_alpha.k", "\n Value must be larger than 0\n",
       "#E#MAT_TRIP#" + path("trip_without_alpha.k") + "#9,3#Value must be larger than 0#\n"},
      {"trip_at_zero_temperature.k",
       "\n Temperature of the TRIP material is not above 0 (its flow stress divides by it) in element (7)\n",
       "#E#MAT_TRIP#" + path("trip_at_zero_temperature.k") +
           "#24#Temperature of the TRIP material is not above 0 (its flow stress divides by it) in element (7)#\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deck);
    std::filesystem::remove(folder_ / "quentar.err");
    const RunResult r = run(c.deck);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(file("quentar.err"), c.record);
  }
}

TEST_F(ReaderDeck, AFileThatIsNoRegularFileIsNotRead) {
  // Reading /dev/zero as the command file would never end.
  const RunResult r = quentar_test::run_quentar("i=/dev/zero", folder_);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(" Error: input file is not a regular file /dev/zero\n"), std::string::npos) << r.output;
}

TEST_F(ReaderDeck, AnEndlessLineStopsAtTheLengthLimit) {
  // A file of one line without end (a note after a "#" included) ends the
  // run when the line grows past its limit, whatever the rest holds.
  {
    std::ofstream deck(folder_ / "endless.k");
    deck << "*NODE\n1, 0, 0, 0 # " << std::string(3'000'000, 'x');
  }
  const RunResult r = quentar_test::run_quentar("i=endless.k", folder_);
  EXPECT_EQ(r.status, 1) << r.output.substr(0, 2000);
  EXPECT_NE(r.output.find(" Error in command file at line 2 in file endless.k\n Line longer than 100000 characters\n"),
            std::string::npos)
      << r.output.substr(0, 2000);
  EXPECT_EQ(file("quentar.err"), "#E##endless.k#2#Line longer than 100000 characters#\n");
}

TEST_F(ReaderDeck, ConversionBlockNamesCountOnlyTheirOwnCharacters) {
  // SI steel converted into MMTONS, and MMTONS steel in a block without a
  // name (not converted from the SI of the block around it): both report
  // the same values.
  for (const char* deck : {"convert_trailing_text.k", "convert_without_name.k"}) {
    SCOPED_TRACE(deck);
    const RunResult r = run(deck);
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string info = file("quentar.info");
    EXPECT_NE(info.find("  Density                     7.8500E-09\n  Young's modulus             2.1000E+05\n"),
              std::string::npos)
        << info;
  }
}

TEST_F(ReaderDeck, ParameterRangeCommandsAreCommandsOfTheirOwn) {
  // Their data lines are no parameter definitions, and the parameter block
  // after them is read again: the cube has the density and the speed that
  // the two blocks give.
  const RunResult r = run("parameter_ranges.k");
  ASSERT_EQ(r.status, 0) << r.output;
  expect_in_report({"  PARAMETER                   VALUE       DESCRIPTION\n"
                    "  rho                         7800        \n"
                    "  speed                       2           \n\n"});
  const auto energy = quentar_test::read_history(folder_ / "energy.out");
  ASSERT_FALSE(energy.rows.empty());
  const int kinetic = energy.column("Kinetic  - physical energy of deformable bodies");
  EXPECT_NEAR(energy.rows.front()[kinetic], 0.5 * 7.8e-3 * 2.0 * 2.0, 1e-8);
  // The energy of the free cube stays what it starts with.
  expect_steady_energy_balance(1e-12);
}

TEST_F(ReaderDeck, TransformOffsetsShiftTheIdsOfMaterialRecordsOnly) {
  // Inside blocks with a material offset of 100 and an other offset of 10:
  // the material IDs move, the moduli, ratios and cut-off of the same
  // records do not, and the initial stress finds its function under 15;
  // the curves and thermal properties of a block move, and so do the
  // references of the materials in the same block.
  const struct {
    const char* deck;
    std::initializer_list<const char*> lines;
    const char* file;  // a file of the run named by a shifted ID
  } cases[] = {
      {"transform_material_fields.k",
       {"  MATERIAL ID                 101\n", "  pr12                        0.3\n  pr23                        0.4\n",
        "  MATERIAL ID                 102\n", "  Pressure cut-off           -1.0000E+05\n",
        "  MATERIAL ID                 103\n", "  Ec                          9.0000E+09\n  nuba                        0.02\n"},
       "function_000015.out"},
      {"transform_material_references.k",
       {"  lcid                        22\n  T0", "  Thermal property ID1        103\n  Thermal property ID2        104\n",
        "  idlc                        22\n", "  Burgers vector (curve ID)   22\n", "  lcid                        22\n  eta"},
       "quentar.info"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deck);
    const RunResult r = run(c.deck);
    ASSERT_EQ(r.status, 0) << r.output;
    expect_in_report(c.lines);
    EXPECT_TRUE(std::filesystem::exists(folder_ / c.file));
    // The balance starts near 0 (the energy the prestress gives is that of
    // the released state), so its rows print the drift of a few 1e-12 J of
    // the motion's 3e-6 J that an offset balance hid in its last digit.
    expect_steady_energy_balance(1e-11);
  }
}

TEST_F(ReaderDeck, ConversionBlocksConvertEachFieldByItsOwnQuantity) {
  // CMGUS values in an SI model: every field converted as what it holds
  // (spot-weld lengths, mass, stiffness, forces and energies; the
  // detonation point, its time and radius; a part's particle radius, path
  // points, a redistribution centre, the moduli and times of Prony terms,
  // the concrete's viscosity, rate factors, filter time and toughness but
  // not its strains and fractions, the second concrete's strengths but not
  // its normalised limit), integer fields left alone.
  const RunResult r = run("convert_field_quantities.k");
  ASSERT_EQ(r.status, 0) << r.output;
  // The reserve particles' radius, the centre of the redistribution and the
  // glue line along the converted path on the common face (7 points 1 mm
  // apart) too.
  expect_in_report({"  xd                          0.5\n  yd                          0.5\n"
                    "  zd                          0.5\n  td                          0.00001\n"
                    "  R                           0.1\n",
                    "  tol                         0.001\n  R                           0.002\n"
                    "  h                           0.001\n  m                           0.00001\n"
                    "  k                           1.0000E+06\n  Fn                          1000.\n"
                    "  Ft                          1000.\n  Wn                          1.\n"
                    "  Wt                          1.\n",
                    "  Number of particles         8\n  Particle mass", "  Particle radius             0.001\n",
                    "  x_c                         0.005\n  y_c                         0.004\n"
                    "  z_c                         0.003\n",
                    "  Path ID                     1\n  Number of connectors        7\n",
                    "  G1                          1.0000E+05\n  beta1                       0.0001\n"
                    "  G2                          2.0000E+05\n  beta2                       0.001\n",
                    "  r_s                         1.0000E+05\n  r_p                         1.0000E+05\n"
                    "  epsf_t                      0.001\n  epsf_c                      0.01\n"
                    "  c                           1.\n  G_I                         0.00001\n"
                    "  xi                          0.5\n  bfac                        0.\n"
                    "  K_c                         1.0000E+04\n",
                    "  fc                          4.8000E+07\n  T                           4.0000E+06\n",
                    "  sfmax                       7.\n  pc                          1.6000E+07\n"});
  expect_steady_energy_balance(1e-9);
}

TEST_F(ReaderDeck, TransformBlockScalesTheHolesItTrims) {
  // A scale of 2 doubles the diameter and length of the hole: the plate
  // loses pi (1.5 mm)^2 2 mm = 14.1 mm^3 of its 800 mm^3.
  const RunResult r = run("transform_trim_hole.k");
  ASSERT_EQ(r.status, 0) << r.output;
  expect_in_report({"  Hole diameter               0.003\n  Hole length                 0.002\n"});
  const auto parts = quentar_test::read_history(folder_ / "part.out");
  const auto plate = parts.rows_of("Part id", 1);
  ASSERT_FALSE(plate.empty());
  const double removed = 8.0e-7 - plate.front()[static_cast<std::size_t>(parts.column("Volume"))];
  EXPECT_NEAR(removed, 3.14159265 * 1.5e-3 * 1.5e-3 * 2.0e-3, 0.05 * 1.41e-8);
  expect_steady_energy_balance(1e-15);
}

TEST_F(ReaderDeck, PlaneNormalOfAStretchedBlockStaysNormalToThePlane) {
  const RunResult r = run("plane_in_stretched_block.k");
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string info = file("quentar.info");
  // The normal keeps its length, sqrt(2), along (1, 2, 0).
  EXPECT_NE(info.find("  x0                          1.\n  y0                          0.\n  z0                          0.\n"
                      "  xn                          0.632456\n  yn                          1.26491\n"
                      "  zn                          0.\n  Number of nodes             4\n"),
            std::string::npos)
      << info;
}

}  // namespace
