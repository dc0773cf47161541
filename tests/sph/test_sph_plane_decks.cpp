// The two-dimensional SPH module (formulation field 24), run through the
// executable: a water column collapsing on the symmetry plane y = 0 (its
// ghosts below the floor) against the thin three-dimensional slab, the
// energy and mass files, thread counts, a restart in the middle of the run,
// the plane lattices of the box, ring and pipe, gravity with particles
// leaving the domain geometry, and the input errors of the plane set-up.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sph/sph_deck_folder.h"
#include "core/mesh/material_codes.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::RunResult;

// Flow sensors across the floor at x = 1.5a, 2a and 2.5a (a = 0.2 m), at
// the slab's mid-plane y = 0.02 in three dimensions.
const char* const kSlabSensors =
    "*SPH_SENSOR_FLOW\n1, 0.3, 0.02, 0.0, 1.0, -1.0, 0.0, 0.0\n"
    "*SPH_SENSOR_FLOW\n2, 0.4, 0.02, 0.0, 1.0, -1.0, 0.0, 0.0\n"
    "*SPH_SENSOR_FLOW\n3, 0.5, 0.02, 0.0, 1.0, -1.0, 0.0, 0.0\n*OUTPUT\n";

class SphPlaneDecks : public sph_test::SphDeckFolder {
 protected:
  // Rows of numbers of a file, lines starting with "#" left out.
  std::vector<std::vector<double>> rows(const std::string& name) const {
    std::vector<std::vector<double>> out;
    std::istringstream in(file(name));
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line.find('#') != std::string::npos) continue;
      std::istringstream fields(line);
      std::vector<double> row;
      for (double v; fields >> v;) row.push_back(v);
      out.push_back(row);
    }
    return out;
  }

  // The first time each of the three flow sensors counted mass: the arrival
  // of the surge front at its disc.
  std::vector<double> arrivals() const {
    std::vector<double> first(3, -1.0);
    for (const auto& row : rows("sph_sensor_flow.out")) {
      if (row.size() < 3) continue;
      const int id = static_cast<int>(row[1]);
      if (id >= 1 && id <= 3 && row[2] > 0.0 && first[id - 1] < 0.0) first[id - 1] = row[0];
    }
    return first;
  }

  // The value after a label of the set-up report.
  double report_value(const std::string& label) const {
    const std::string info = file("quentar.info");
    const std::size_t at = info.find(label);
    if (at == std::string::npos) return -1.0;
    return std::stod(info.substr(at + label.size()));
  }

  // Every row of energy.out keeps its balance within `share` of the
  // largest work done on the model.
  void expect_flat_energy_balance(double share) const {
    const auto energy = quentar_test::read_history(folder_ / "energy.out");
    EXPECT_EQ(energy.problems, "");
    ASSERT_GT(energy.rows.size(), 5u);
    const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
    const auto work = static_cast<std::size_t>(energy.column("External - mechanical work"));
    double largest = 0.0;
    for (const auto& row : energy.rows) largest = std::max(largest, std::fabs(row[work]));
    EXPECT_GT(largest, 0.0);
    for (const auto& row : energy.rows) EXPECT_LE(std::fabs(row[balance]), share * largest) << row[0];
  }
};

// The plane column spreads from x = 0 as the slab's column spreads from its
// back wall: the front reaches 1.5a, 2a and 2.5a within 5 % of the slab's
// times, inside the experiments' band widened by 10 %. The ghosts stand
// below the floor, the mass file keeps the 400 particles' 160 kg in every
// row under its unit label, the energy file writes its columns, and the
// energy balance of energy.out stays flat.
TEST_F(SphPlaneDecks, PlaneDamBreakFollowsTheSlabFront) {
  const char* names[2] = {"Energy_levels.out", "Mass.out"};
  std::string files[2];
  {
    const RunResult r = run_text(deck_text("dam_break_plane.k"));
    ASSERT_EQ(r.status, 0) << r.output;
    for (int k = 0; k < 2; ++k) files[k] = file(names[k]);
  }
  EXPECT_EQ(report_value(" number of particles created  "), 520.0);
  EXPECT_EQ(report_value(" number of ghosts particles   "), 120.0);
  EXPECT_NE(file("sph.info").find("QUENTAR SPH 2D module activated"), std::string::npos);

  EXPECT_EQ(files[1].rfind("#! Time [s]\n#! Total Mass [kg]\n", 0), 0u);
  const auto mass = rows("Mass.out");
  ASSERT_GE(mass.size(), 5u);
  for (const auto& row : mass) EXPECT_EQ(row[1], 160.0) << row[0];
  EXPECT_EQ(files[0].rfind("#! Time [s]\n#! Internal [J]\n#! ALE [J]\n#! Gamma [J]\n#! Kinetic [J]\n", 0), 0u);
  const auto levels = rows("Energy_levels.out");
  ASSERT_EQ(levels.size(), mass.size());
  // The column gains kinetic energy as it falls; the total leaves out the
  // gamma column.
  EXPECT_GT(levels.back()[4], 10.0);
  for (const auto& row : levels) EXPECT_NEAR(row[6], row[1] + row[2] + row[4] + row[5], 1e-5 * std::fabs(row[6]));
  expect_flat_energy_balance(0.02);
  expect_flat_energy_balance(5e-4);

  const std::vector<double> plane = arrivals();
  // The slab's front has passed the last sensor (2.5a) by 0.2 s: its run
  // ends at 0.22 s.
  const RunResult r =
      run_text(edited(deck_text("dam_break.k"), {{"*OUTPUT\n", kSlabSensors}, {"*TIME\n0.31", "*TIME\n0.22"}}));
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<double> slab = arrivals();
  const double scale = std::sqrt(2.0 * 9.81 / 0.2);
  const double band[3][2] = {{1.15, 1.24}, {1.66, 1.72}, {2.16, 2.20}};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    ASSERT_GT(plane[k], 0.0);
    ASSERT_GT(slab[k], 0.0);
    EXPECT_NEAR(plane[k], slab[k], 0.05 * slab[k]);
    EXPECT_GE(plane[k] * scale, 0.9 * band[k][0]);
    EXPECT_LE(plane[k] * scale, 1.1 * band[k][1]);
  }
}

// A finer column (8,000 particles and 2,600 ghosts, enough for the thread
// team): one and four threads write the same energy, mass and balance rows.
TEST_F(SphPlaneDecks, ThreadCountsGiveIdenticalResults) {
  const std::string text = edited(deck_text("dam_break_plane.k"),
                                  {{"1, 1, 0.02, 0.0, 0.0, 0.1, 0.0", "1, 1, 0.004, 0.0, 0.0, 0.1, 0.0"},
                                   {"0.05, 0.001, 0.0505", "0.0005, 0.0001, 1.0"},
                                   {"0.26\n", "0.002\n"}});
  const char* names[4] = {"Energy_levels.out", "Mass.out", "energy.out", "sph_sensor_flow.out"};
  std::string files[2][4];
  for (int t = 0; t < 2; ++t) {
    SCOPED_TRACE(t);
    const RunResult r = run_text(text, quentar_test::with_threads(t == 0 ? 1 : 4));
    ASSERT_EQ(r.status, 0) << r.output;
    for (int k = 0; k < 4; ++k) files[t][k] = file(names[k]);
  }
  EXPECT_EQ(report_value(" number of particles created  "), 10600.0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_GT(files[0][k].size(), 100u) << names[k];
    EXPECT_EQ(files[1][k], files[0][k]) << names[k];
  }
}

// A run continued from the dump in its middle re-creates the plane module
// from the restored arrays and writes the same last rows as the whole run,
// appending to the energy and mass files without a new header.
TEST_F(SphPlaneDecks, RestartInTheMiddleEqualsTheWholeRun) {
  RunResult r = run_text(deck_text("dam_break_plane.k"));
  ASSERT_EQ(r.status, 0) << r.output;
  const char* names[4] = {"Energy_levels.out", "Mass.out", "energy.out", "sph_sensor_flow.out"};
  std::string whole[4];
  for (int k = 0; k < 4; ++k) whole[k] = file(names[k]);
  r = quentar_test::run_quentar("d=quentar_database3.bin", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
  const auto tail = [](const std::string& text) {
    const std::size_t at = text.rfind('\n', text.size() - 2);
    return text.substr(at + 1);
  };
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(names[k]);
    const std::string after = file(names[k]);
    ASSERT_GT(after.size(), whole[k].size() / 2);
    EXPECT_EQ(tail(after), tail(whole[k]));
  }
  // The two files of the module carry one header each.
  EXPECT_EQ(file("Mass.out").find("#! Time", 1), std::string::npos);
  EXPECT_EQ(file("Energy_levels.out").find("#! Time", 1), std::string::npos);
}

// The plane lattices: a box 1.0 x 0.5 at spacing 0.1 holds 10 x 5
// particles (500 kg of water), a disc of radius 0.5 the 79 points of its
// corner-started lattice, a ring of radii 0.5 and 0.3 54 of them, and the
// cross-section of a pipe one spacing long the 79 points of its square (157
// points of 5 kg with the spacing 0.05 along y); an initial velocity in the
// plane gives the box 0.5 m v^2; a line that creates no particle leaves the
// set-up step estimate to the others.
TEST_F(SphPlaneDecks, PlaneLatticesHoldTheirParticles) {
  const std::string base =
      "*UNIT_SYSTEM\nSI\n*PART\n\"water\"\n1, 1\n*MAT_FLUID\n\"water\"\n1, 1000, 3.92e5, 0, -100, 0, 0\n0\n"
      "GEOMETRY\n*SPH\n0, 0, 0.0, 0.0, 0.0, 0.0, 24\n1, 1, 0.1, 0.0, 0.0, 0.1, 0.0\nVELOCITY*OUTPUT\n"
      "0.001, 0.0005, 1.0\n*TIME\n0.002\n*END\n";
  const struct {
    const char* name;
    const char* geometry;
    const char* velocity;
    double particles, mass, kinetic;
    const char* line = "1, 1, 0.1, 0.0, 0.0, 0.1, 0.0\n";
  } cases[] = {
      {"box", "*GEOMETRY_BOX\n\"b\"\n1, 0\n0.0, 0.0, 0.0, 1.0, 0.5, 0.0", "", 50, 500.0, 0.0},
      {"box moving", "*GEOMETRY_BOX\n\"b\"\n1, 0\n0.0, 0.0, 0.0, 1.0, 0.5, 0.0",
       "*INITIAL_VELOCITY\n6, 1, 1.0, 0.5, 0.0, 0.0, 0.0, 0.0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0\n", 50, 500.0, 312.5},
      {"box with random damage", "*GEOMETRY_BOX\n\"b\"\n1, 0\n0.0, 0.0, 0.0, 1.0, 0.5, 0.0",
       "*INITIAL_DAMAGE_RANDOM\n6, 1, 1.0e6, 1.0, 1.0, 0.0, 0\n", 50, 500.0, 0.0},
      {"disc", "*GEOMETRY_SPHERE\n\"d\"\n1, 0\n0.0, 0.0, 0.0, 0.5", "", 79, 790.0, 0.0},
      {"ring", "*GEOMETRY_SPHERE\n\"r\"\n1, 0\n0.0, 0.0, 0.0, 0.5, 0.3", "", 54, 540.0, 0.0},
      {"pipe section", "*GEOMETRY_PIPE\n\"p\"\n1, 0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.1, 0.5, 0.0", "", 79, 790.0, 0.0},
      {"pipe section, spacing 0.05 along y", "*GEOMETRY_PIPE\n\"p\"\n1, 0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.1, 0.5, 0.0", "",
       157, 785.0, 0.0, "1, 1, 0.1, 0.05, 0.0, 0.1, 0.0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = run_text(edited(base, {{"GEOMETRY\n", std::string(c.geometry) + "\n"},
                                               {"VELOCITY", c.velocity},
                                               {"1, 1, 0.1, 0.0, 0.0, 0.1, 0.0\n", c.line}}));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(report_value(" number of particles created  "), c.particles);
    EXPECT_EQ(report_value(" number of ghosts particles   "), 0.0);
    EXPECT_NEAR(report_value(" total mass                   "), c.mass, 1e-3 * c.mass);
    const auto mass = rows("Mass.out");
    ASSERT_FALSE(mass.empty());
    EXPECT_NEAR(mass.back()[1], c.mass, 1e-3 * c.mass);
    const auto levels = rows("Energy_levels.out");
    ASSERT_FALSE(levels.empty());
    EXPECT_NEAR(levels.front()[4], c.kinetic, 1e-3 * c.kinetic + 1e-9);
  }
  // A first part line whose ring is empty (inner radius beyond the outer)
  // gives no step estimate: the estimate is the box's 0.3 h / ((1 + 1.2
  // alpha) c), h = 0.16, c = sqrt(K / rho).
  const RunResult r = run_text(edited(
      base, {{"GEOMETRY\n", "*GEOMETRY_SPHERE\n\"e\"\n2, 0\n5.0, 0.0, 0.0, 0.2, 0.5\n"
                             "*GEOMETRY_BOX\n\"b\"\n1, 0\n0.0, 0.0, 0.0, 1.0, 0.5, 0.0\n"},
             {"1, 1, 0.1, 0.0, 0.0, 0.1, 0.0\n", "1, 2, 0.1, 0.0, 0.0, 0.1, 0.0\n1, 1, 0.1, 0.0, 0.0, 0.1, 0.0\n"},
             {"VELOCITY", ""}}));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(report_value(" number of particles created  "), 50.0);
  const double estimate = 0.3 * 0.16 / ((1.0 + 1.2 * 0.1) * std::sqrt(3.92e5 / 1000.0));
  EXPECT_NEAR(report_value(" initial critical time step   "), estimate, 1e-3 * estimate);
}

// The cross-section of a pipe lies in z = 0 with the particles of the other
// lines: a domain geometry 0.02 thick about z = 0 keeps all of it, so the
// section moving at 1 m/s keeps its 0.5 m v^2 = 395 J in every row.
TEST_F(SphPlaneDecks, PipeSectionLiesInThePlaneOfTheOtherLines) {
  const std::string text =
      "*UNIT_SYSTEM\nSI\n*PART\n\"water\"\n1, 1\n*MAT_FLUID\n\"water\"\n1, 1000, 3.92e5, 0, -100, 0, 0\n0\n"
      "*GEOMETRY_PIPE\n\"p\"\n1, 0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.1, 0.5, 0.0\n"
      "*GEOMETRY_BOX\n\"domain\"\n2, 0\n-5.0, -5.0, -0.01, 5.0, 5.0, 0.01\n"
      "*SPH\n0, 0, 0.0, 0.0, 2.0, 0.0, 24\n1, 1, 0.1, 0.0, 0.0, 0.1, 0.0\n"
      "*INITIAL_VELOCITY\n6, 1, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0\n"
      "*OUTPUT\n0.01, 0.002, 1.0\n*TIME\n0.03\n*END\n";
  const RunResult r = run_text(text);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(report_value(" number of particles created  "), 79.0);
  const auto levels = rows("Energy_levels.out");
  ASSERT_GE(levels.size(), 3u);
  for (const auto& row : levels) EXPECT_NEAR(row[4], 395.0, 0.01 * 395.0) << row[0];
  for (const auto& row : rows("Mass.out")) EXPECT_NEAR(row[1], 790.0, 1e-3 * 790.0) << row[0];
}

// Without a floor the column falls freely under gravity along -y: its
// kinetic energy after 0.1 s is 0.5 M (g t)^2, the particles leave the
// domain geometry (y above -0.3) and are switched off with the energy they
// carry booked as work, so energy.out stays balanced (gravity's work taken at
// the step's mean velocity) and the plane files end with no kinetic energy
// while the mass stays.
TEST_F(SphPlaneDecks, FallingParticlesLeaveTheDomain) {
  const std::string text = edited(deck_text("dam_break_plane.k"),
                                  {{"*BC_SYMMETRY\n2, 0, 0, 0, 0.0\n", ""},
                                   {"0, 0, 0.0, 0.0, 0.0, 0.0, 24\n", "0, 0, 0.0, 0.0, 2.0, 0.0, 24\n"},
                                   {"*GEOMETRY_BOX\n", "*GEOMETRY_BOX\n\"domain\"\n2, 0\n-1.0, -0.3, -1.0, 1.0, 1.0, 1.0\n*GEOMETRY_BOX\n"},
                                   {"0.26\n", "0.45\n"}});
  const RunResult r = run_text(text);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(report_value(" number of ghosts particles   "), 0.0);
  const auto levels = rows("Energy_levels.out");
  ASSERT_GE(levels.size(), 9u);
  // The velocities of a row are those after the step that starts at its
  // time (steps below 5e-4 s).
  const double t = levels[2][0], g = 9.81, m = 160.0;
  EXPECT_GE(levels[2][4], 0.995 * 0.5 * m * g * g * t * t);
  EXPECT_LE(levels[2][4], 1.005 * 0.5 * m * g * g * (t + 5e-4) * (t + 5e-4));
  EXPECT_EQ(levels.back()[4], 0.0);
  for (const auto& row : rows("Mass.out")) EXPECT_EQ(row[1], 160.0);
  expect_flat_energy_balance(0.02);
  expect_flat_energy_balance(1e-4);
}

// Input errors of the plane set-up: each ends the run with status 1, its
// message and a record in the error file.
TEST_F(SphPlaneDecks, PlaneInputErrorsEndTheRun) {
  const std::string deck = deck_text("dam_break_plane.k");
  const std::string jc =
      "*PROP_DAMAGE_QNT_ISO\n\"d\"\n1, 1, 0, 0.0, 0.0\n0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5\n"
      "*MAT_JC\n\"steel\"\n1, 7850.0, 210.0e9, 0.3, 1.0, 0.0, 0.0\n"
      "300.0e6, 500.0e6, 0.3, 0.01, 1.0, 293.0, 1800.0, 1.0\n450.0, 0.9\n";
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
    const char* message;
  } cases[] = {
      {"velocity out of the plane",
       {{"*OUTPUT\n", "*INITIAL_VELOCITY\n6, 1, 1.0, 0.0, 0.5, 0.0, 0.0, 0.0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0\n*OUTPUT\n"}},
       "ERROR 2D cannot allow velocity or rotation in this axis"},
      {"rotation about x",
       {{"*OUTPUT\n", "*INITIAL_VELOCITY\n6, 1, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0\n*OUTPUT\n"}},
       "ERROR 2D cannot allow velocity or rotation in this axis"},
      {"x symmetry plane", {{"*BC_SYMMETRY\n2,", "*BC_SYMMETRY\n1,"}}, "Error only Y symmetry axis to be defined"},
      {"z symmetry plane", {{"*BC_SYMMETRY\n2,", "*BC_SYMMETRY\n3,"}}, "Error only Y symmetry axis to be defined"},
      {"two symmetry planes", {{"*BC_SYMMETRY\n2,", "*BC_SYMMETRY\n5,"}}, "Multiple symmetry plane commands is not supported"},
      {"x symmetry plane with a ring",
       {{"*BC_SYMMETRY\n2,", "*BC_SYMMETRY\n1,"},
        {"*GEOMETRY_BOX\n\"water column\"\n1, 0\n-0.2, 0.0, 0.0, 0.2, 0.4, 0.0",
         "*GEOMETRY_SPHERE\n\"water ring\"\n1, 0\n0.0, 0.3, 0.0, 0.2, 0.1"}},
       "Error only Y symmetry axis to be defined"},
      {"z symmetry plane with a pipe section",
       {{"*BC_SYMMETRY\n2,", "*BC_SYMMETRY\n3,"},
        {"*GEOMETRY_BOX\n\"water column\"\n1, 0\n-0.2, 0.0, 0.0, 0.2, 0.4, 0.0",
         "*GEOMETRY_PIPE\n\"water pipe\"\n1, 0\n0.0, 0.3, 0.0, 0.0, 0.3, 0.02, 0.2, 0.0"}},
       "Error only Y symmetry axis to be defined"},
      {"box below the symmetry plane",
       {{"-0.2, 0.0, 0.0, 0.2, 0.4, 0.0", "-0.2, -0.1, 0.0, 0.2, 0.4, 0.0"}},
       "*SPH part line 1: geometry 1 reaches below the symmetry plane y = 0"},
      {"ring below the symmetry plane",
       {{"*GEOMETRY_BOX\n\"water column\"\n1, 0\n-0.2, 0.0, 0.0, 0.2, 0.4, 0.0",
         "*GEOMETRY_SPHERE\n\"water ring\"\n1, 0\n0.0, 0.1, 0.0, 0.2, 0.1"}},
       "*SPH part line 1: geometry 1 reaches below the symmetry plane y = 0"},
      {"box without extent in x",
       {{"-0.2, 0.0, 0.0, 0.2, 0.4, 0.0", "0.2, 0.0, 0.0, 0.2, 0.4, 0.0"}},
       "*SPH part line 1: box geometry 1 has no extent in x or y"},
      {"pipe two spacings long",
       {{"*GEOMETRY_BOX\n\"water column\"\n1, 0\n-0.2, 0.0, 0.0, 0.2, 0.4, 0.0",
         "*GEOMETRY_PIPE\n\"water pipe\"\n1, 0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.04, 0.2, 0.0"}},
       "the pipe of geometry 1 must be one particle spacing long"},
      {"damage type 3", {{"*MAT_FLUID\n\"water\"\n1, 1000, 3.92e5, 0, -100, 0, 0\n0\n", jc}}, "Only JC and CL supported"},
      {"negative viscosity factor", {{"1, 1, 0.02, 0.0, 0.0, 0.1, 0.0", "1, 1, 0.02, 0.0, 0.0, -0.1, 0.0"}},
       "Error in command *SPH at line 23,6 in file variant.k\n Invalid value"},
      {"negative spacing along y", {{"1, 1, 0.02, 0.0, 0.0, 0.1, 0.0", "1, 1, 0.02, -0.01, 0.0, 0.1, 0.0"}},
       "Error in command *SPH at line 23,4 in file variant.k\n Invalid value"},
      {"zero spacing", {{"1, 1, 0.02, 0.0, 0.0, 0.1, 0.0", "1, 1, 0.0, 0.0, 0.0, 0.1, 0.0"}},
       "Invalid node spacing in geometry with ID"},
      {"negative random damage",
       {{"*OUTPUT\n", "*INITIAL_DAMAGE_RANDOM\n6, 1, -1.0e6, 1.0, 1.0, 0.0, 0\n*OUTPUT\n"}},
       "the parameters of the random damage must not be negative"},
      {"velocity function",
       {{"*OUTPUT\n", "*FUNCTION\n\"f\"\n9\n1.0\n*INITIAL_VELOCITY\n6, 1, fcn(9), 0.0, 0.0, 0.0, 0.0, 0.0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0\n*OUTPUT\n"}},
       "a velocity function is not supported by the two-dimensional SPH module"},
      {"domain walls", {{"*OUTPUT\n", "*SPH_DOMAIN\n0.0, 0.0, 0.0, 1.0, 1.0, 0.0\n1, 1, 0, 1, 1, 0\n*OUTPUT\n"}},
       "*SPH_DOMAIN is not supported by the two-dimensional SPH module"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_input_error(deck, c.edits, c.message);
  }
}

}  // namespace
