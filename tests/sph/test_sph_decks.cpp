// SPH set-up decks run through the executable: the particles each generator
// lays, their report, the removal inside the structure, initial velocities,
// the state file read back by "*INCLUDE_BINARY", the restart, and the inputs
// that end the run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "tests/sph/sph_state_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::RunResult;
using sph_test::StateFile;

class SphDecks : public quentar_test::RunFolder {
 protected:
  // Runs a deck of tests/decks/sph and reads the state file it wrote.
  StateFile run_sph(const std::string& deck, const std::string& options = "") {
    const RunResult r = run_deck("sph", deck, options);
    EXPECT_EQ(r.status, 0) << r.output;
    const StateFile s = sph_test::read_state_file(folder_ / "quentar_state_sph1.bin");
    EXPECT_TRUE(s.ok);
    return s;
  }

  // The deck text of tests/decks/sph/<deck>.
  static std::string deck_text(const std::string& deck) {
    std::ifstream in(quentar_test::deck_path("sph", deck));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  RunResult run_text(const std::string& text, const std::string& name = "deck.k") {
    std::ofstream(folder_ / name) << text;
    return quentar_test::run_quentar("i=" + name, folder_);
  }

  // Every row of energy.out keeps its balance at 0: no work is done and no
  // energy appears at set-up.
  void expect_flat_energy_balance() {
    const auto energy = quentar_test::read_history(folder_ / "energy.out");
    ASSERT_EQ(energy.problems, "");
    ASSERT_FALSE(energy.rows.empty());
    const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
    for (const auto& row : energy.rows) EXPECT_EQ(row[balance], 0.0);
  }
};

TEST_F(SphDecks, WaterBoxGivesTheLatticeMassAndReport) {
  const StateFile s = run_sph("box_fluid.k");
  ASSERT_EQ(s.count, 1000);
  EXPECT_EQ(s.dimension, 3);
  // A model of fluids alone: h = 1.3 spacings, also in the default formulation.
  EXPECT_DOUBLE_EQ(s.smoothing_factor, 1.3);
  std::set<float> xs;
  for (int i = 0; i < s.count; ++i) {
    xs.insert(s.x(i));
    EXPECT_FLOAT_EQ(s.h(i), 0.13f);
    EXPECT_FLOAT_EQ(s.mass(i), 1.0f);
    EXPECT_EQ(s.part[i], 1);
  }
  ASSERT_EQ(xs.size(), 10u);
  EXPECT_FLOAT_EQ(*xs.begin(), 0.05f);
  EXPECT_FLOAT_EQ(*xs.rbegin(), 0.95f);
  // Lattice order: z fastest, then y, then x.
  EXPECT_FLOAT_EQ(s.z(1), 0.15f);
  EXPECT_FLOAT_EQ(s.y(10), 0.15f);
  EXPECT_FLOAT_EQ(s.x(100), 0.15f);
  // 0.3 h / (c (1 + 1.2 alpha)) with c = sqrt(2.2e9 / 1000) and alpha 0.5.
  EXPECT_NEAR(s.critical_time_step, 0.3 * 0.13 / (std::sqrt(2.2e6) * 1.6), 1e-9);
  const std::string info = file("quentar.info");
  for (const char* line : {"[ SMOOTHED PARTICLE HYDRODYNAMICS (SPH) ]\n\n number of particles created  1000\n",
                           " number of ghosts particles   0\n", " maximum smoothing length     0.13\n",
                           " total mass                   1000.\n", " initial critical time step   0.00001643\n",
                           " velocity in x-direction      0.\n"}) {
    EXPECT_NE(info.find(line), std::string::npos) << line;
  }
  // The launcher file counts the SPH particles.
  EXPECT_NE(file("quentar.launcher").find(" blast  = 0         \n sph    = 1000      \n"), std::string::npos)
      << file("quentar.launcher");
  expect_flat_energy_balance();
  // The same particles with 4 threads.
  const std::string one = file("quentar_state_sph1.bin");
  const RunResult r = quentar_test::run_quentar(
      "i='" + quentar_test::deck_path("sph", "box_fluid.k") + "'", folder_, "OMP_NUM_THREADS=4");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(file("quentar_state_sph1.bin"), one);
}

// The attention note on a fluid's sound speed gives sqrt(K / rho), the
// speed its particles carry: 31.32 m/s for the tank's water of K = 9.81e5 Pa
// (it read sqrt(K / 3 rho) = 18.08 m/s).
TEST_F(SphDecks, FluidSoundSpeedNoteIsTheBulkSpeed) {
  std::string text = deck_text("tank.k");
  text.replace(text.find("*TIME\n1.0\n"), 10, "*TIME\n0.0\n");
  const RunResult r = run_text(text);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string att = file("quentar.att");
  EXPECT_NE(att.find("Unusual speed-of-sound in material with id 1"), std::string::npos) << att;
  EXPECT_NE(att.find("  c = 3.1321E+01"), std::string::npos) << att;
}

TEST_F(SphDecks, GeneratorsGiveTheirCountsAndTheMassOfTheirVolume) {
  const StateFile s = run_sph("geometries.k");
  ASSERT_EQ(s.count, 552 + 416 + 960 + 100 + 10);
  struct Line {
    int part;
    int count;
    double volume;     // of the geometry, m^3
    double tolerance;  // share of rho V the lattice may miss or add
  };
  const double pi = std::numbers::pi;
  const Line lines[] = {
      {1, 552, 4.0 / 3.0 * pi * 0.125, 0.08},            // sphere: within one layer at the surface
      {2, 416, 4.0 / 3.0 * pi * (0.125 - 0.027), 0.05},  // hollow sphere
      {3, 960, pi * 0.04, 1e-6},                          // pipe of rings: exact
      {4, 100, 0.1, 1e-6},                                // one layer: exact
      {5, 10, 0.01, 1e-6},                                // line: exact
  };
  for (const Line& line : lines) {
    SCOPED_TRACE(line.part);
    int count = 0;
    double mass = 0.0;
    for (int i = 0; i < s.count; ++i) {
      if (s.part[i] != line.part) continue;
      ++count;
      mass += s.mass(i);
    }
    EXPECT_EQ(count, line.count);
    EXPECT_NEAR(mass, 1000.0 * line.volume, line.tolerance * 1000.0 * line.volume);
  }
  for (int i = 0; i < s.count; ++i) {
    const double dx = s.x(i) - (s.part[i] == 1 ? 5.0 : 10.0), r = std::hypot(dx, s.y(i), s.z(i));
    switch (s.part[i]) {
      case 1: EXPECT_LT(r, 0.5 * 1.000001); break;
      case 2: EXPECT_GE(r, 0.3 * 0.999999); break;
      case 3: EXPECT_LE(std::hypot(s.x(i) - 15.0, s.y(i)), 0.2 * (1 + 1e-5)); break;
      case 4: EXPECT_FLOAT_EQ(s.z(i), 0.05f); break;  // the mid-plane of the flat box
      default: EXPECT_FLOAT_EQ(s.h(i), 0.2f); break;  // twice the spacing on a line
    }
  }
  // The last line's lattice sets the dimension and the factor.
  EXPECT_EQ(s.dimension, 1);
  EXPECT_DOUBLE_EQ(s.smoothing_factor, 2.0);
}

// Boxes one spacing deep or thinner (spacing 0.1, water): across z the
// two-dimensional lattice lays one layer on the mid-plane with the mass of
// the box; along x or y the three-dimensional lattice, of even counts,
// would get no cell, and a flat box particles without volume: both are
// input errors at the field that makes them. Corners given the other way
// round give the same box.
TEST_F(SphDecks, ThinBoxesGiveOneLayerOrAnInputError) {
  const std::string corners = "0.0, 0.0, 0.0, 1.0, 1.0, 1.0\n";
  struct Case {
    const char* name;
    const char* box;      // the corners of the water box
    int count;            // particles created; 0: an input error
    int dimension;
    double mass;          // total, kg
    float z;              // z of the first particle
    const char* message;  // the error, for count 0
  };
  const Case cases[] = {
      {"one spacing deep in z", "0.0, 0.0, 0.0, 1.0, 1.0, 0.1\n", 100, 2, 100.0, 0.05f, nullptr},
      {"thinner than a spacing in z", "0.0, 0.0, 0.0, 1.0, 1.0, 0.04\n", 100, 2, 40.0, 0.02f, nullptr},
      {"one spacing in y and z", "0.0, 0.0, 0.0, 1.0, 0.1, 0.1\n", 10, 1, 10.0, 0.05f, nullptr},
      {"thinner than a spacing on every axis", "0.0, 0.0, 0.0, 0.05, 0.05, 0.05\n", 1, 1, 0.125, 0.025f, nullptr},
      {"corners the other way round", "1.0, 1.0, 1.0, 0.0, 0.0, 0.0\n", 1000, 3, 1000.0, 0.05f, nullptr},
      {"one spacing wide in x", "0.0, 0.0, 0.0, 0.1, 1.0, 1.0\n", 0, 0, 0.0, 0.0f,
       "*SPH at line 18,3 in file variant.k\n Box under two spacings deep on this axis of a 3D lattice (a layer "
       "lies across z); spacings (1)"},
      {"thinner than a spacing in y", "0.0, 0.0, 0.0, 1.0, 0.05, 1.0\n", 0, 0, 0.0, 0.0f,
       "*SPH at line 18,4 in file variant.k\n Box under two spacings deep on this axis of a 3D lattice (a layer "
       "lies across z); spacings (0)"},
      {"no extent in x", "0.5, 0.0, 0.0, 0.5, 1.0, 1.0\n", 0, 0, 0.0, 0.0f,
       "*GEOMETRY_BOX at line 14,4 in file variant.k\n Box has no extent along this axis"},
      {"no extent in z", "0.0, 0.0, 0.5, 1.0, 1.0, 0.5\n", 0, 0, 0.0, 0.0f,
       "*GEOMETRY_BOX at line 14,6 in file variant.k\n Box has no extent along this axis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.count == 0) {
      expect_input_error(deck_text("box_fluid.k"), {{corners, c.box}}, c.message);
      continue;
    }
    std::string text = deck_text("box_fluid.k");
    text.replace(text.find(corners), corners.size(), c.box);
    const RunResult r = run_text(text);
    ASSERT_EQ(r.status, 0) << r.output;
    const StateFile s = sph_test::read_state_file(folder_ / "quentar_state_sph1.bin");
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.count, c.count);
    EXPECT_EQ(s.dimension, c.dimension);
    EXPECT_NEAR(s.total_mass(), c.mass, 1e-5 * c.mass);
    EXPECT_FLOAT_EQ(s.z(0), c.z);
    expect_flat_energy_balance();
  }
}

TEST_F(SphDecks, PartGeometriesTurnSolidsAndClosedShellsIntoParticles) {
  {
    const StateFile s = run_sph("part_solid.k");
    ASSERT_EQ(s.count, 8);
    for (int i = 0; i < s.count; ++i) {
      EXPECT_FLOAT_EQ(s.mass(i), 125.0f);
      EXPECT_FLOAT_EQ(s.h(i), 0.65f);  // water alone: 1.3 spacings
      for (float c : {s.x(i), s.y(i), s.z(i)}) EXPECT_TRUE(c == 0.25f || c == 0.75f) << c;
    }
  }
  {
    const StateFile s = run_sph("shell_fill.k");
    ASSERT_EQ(s.count, 1000);
    EXPECT_NEAR(s.total_mass(), 1000.0, 1e-3);  // rho V of the closed box
    for (int i = 0; i < s.count; ++i)
      for (float c : {s.x(i), s.y(i), s.z(i)}) {
        EXPECT_GE(c, 0.0f);
        EXPECT_LE(c, 1.0f);
      }
  }
}

TEST_F(SphDecks, ParticlesInsideTheContactStructureAreRemovedInOrder) {
  const StateFile s = run_sph("removal.k");
  ASSERT_EQ(s.count, 7000);
  // The report says how many went.
  const std::string info = file("quentar.info");
  EXPECT_NE(info.find(" particles removed in solids  1000\n particles kept               7000\n"), std::string::npos)
      << info;
  auto inside = [](float c) { return c > 0.5f && c < 1.5f; };
  for (int i = 0; i < s.count; ++i) EXPECT_FALSE(inside(s.x(i)) && inside(s.y(i)) && inside(s.z(i))) << i;
  // The kept particles keep the lattice order (x, then y, then z ascending).
  for (int i = 1; i < s.count; ++i) {
    const bool ordered = s.x(i - 1) < s.x(i) || (s.x(i - 1) == s.x(i) && s.y(i - 1) < s.y(i)) ||
                         (s.x(i - 1) == s.x(i) && s.y(i - 1) == s.y(i) && s.z(i - 1) < s.z(i));
    ASSERT_TRUE(ordered) << i;
  }
  EXPECT_NEAR(s.total_mass(), 7000.0, 1e-3);
  // The random damage drawn before the removal moved with its particles:
  // columns 3 and 6 agree for every kept particle and none is left empty.
  ASSERT_GE(s.history_count, 6);
  const std::string& column3 = s.records[15 + 2];
  const std::string& column6 = s.records[15 + 5];
  EXPECT_EQ(column3, column6);
  std::vector<float> damage(static_cast<std::size_t>(s.count));
  std::memcpy(damage.data(), column3.data(), 4 * damage.size());
  for (float d : damage) EXPECT_GT(d, 0.9f);
}

TEST_F(SphDecks, InitialVelocitiesRotateAboutTheCentreOrFollowAFunction) {
  const StateFile s = run_sph("initial_velocity.k");
  ASSERT_EQ(s.count, 1000);
  for (int i = 0; i < s.count; ++i) {
    const double x = s.x(i), y = s.y(i), z = s.z(i);
    if (x > 0.5) {
      EXPECT_FLOAT_EQ(s.v(i, 0), 1.0f);
      EXPECT_FLOAT_EQ(s.v(i, 1), 0.0f);
      EXPECT_NEAR(s.v(i, 2), 10.0 * z + x, 1e-5);
    } else {
      EXPECT_NEAR(s.v(i, 0), 3.0 - 2.0 * (y - 0.5), 1e-6);
      EXPECT_NEAR(s.v(i, 1), 2.0 * (x - 0.5), 1e-6);
      EXPECT_EQ(s.v(i, 2), 0.0f);
    }
  }
  // The report gives the mass-weighted mean of the velocities read from
  // state files only: generated particles start at rest there.
  EXPECT_NE(file("quentar.info").find(" velocity in x-direction      0.\n"), std::string::npos);
}

// The particles of a state file come back through "*INCLUDE_BINARY": the
// same positions, velocities, masses, densities, history and stress.
TEST_F(SphDecks, StateFileReadsBackAsTheSameParticles) {
  const StateFile first = run_sph("initial_velocity.k");
  ASSERT_EQ(first.count, 1000);
  std::filesystem::rename(folder_ / "quentar_state_sph1.bin", folder_ / "first.bin");
  const std::string model =
      "*UNIT_SYSTEM\nSI\n*MAT_FLUID\n\"water\"\n1, 1000, 2.2e9, 0, 0, 0, 0\n0\n*PART\n\"water\"\n1, 1\n"
      "*GEOMETRY_BOX\n\"water volume\"\n1, 0\n0.0, 0.0, 0.0, 1.0, 1.0, 1.0\n";
  const RunResult r = run_text(model + "*INCLUDE_BINARY\nfirst.bin\n*SPH\n0, 0, 0.0, 0.0, 0.0, 0.0, 0\n1, 1, 0.1\n*END\n");
  ASSERT_EQ(r.status, 0) << r.output;
  const StateFile second = sph_test::read_state_file(folder_ / "quentar_state_sph1.bin");
  ASSERT_TRUE(second.ok);
  ASSERT_EQ(second.count, first.count);
  EXPECT_EQ(second.part, first.part);
  EXPECT_EQ(second.dimension, first.dimension);
  EXPECT_EQ(second.critical_time_step, first.critical_time_step);
  // Records 3 to 15 and the history columns of the first file unchanged; the
  // solid formulation adds its state columns after them.
  for (std::size_t r = 2; r < 15 + static_cast<std::size_t>(first.history_count); ++r) EXPECT_EQ(second.records[r], first.records[r]) << r;
  for (int c = 0; c < 6; ++c)
    EXPECT_EQ(second.records[second.records.size() - 6 + c], first.records[first.records.size() - 6 + c]) << c;
  // The report shows the mean velocity of the included particles.
  EXPECT_NE(file("quentar.info").find(" velocity in x-direction      2.\n"), std::string::npos);
}

TEST_F(SphDecks, RestartKeepsTheParticlesAndSettings) {
  run_sph("initial_velocity.k");
  const std::string before = file("quentar_state_sph1.bin");
  std::filesystem::remove(folder_ / "quentar_state_sph1.bin");
  const RunResult r = quentar_test::run_quentar("d=quentar_database1.bin", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  // The continued run numbers its state files on from the run it continues.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "quentar_state_sph1.bin"));
  EXPECT_EQ(file("quentar_state_sph2.bin"), before);
}

// Particles outside the domain geometry are deactivated and an emitter's
// particles wait inactive: a state file holds the active particles only.
TEST_F(SphDecks, DomainGeometryAndEmitterSetTheParticleStatus) {
  std::string text = deck_text("box_fluid.k");
  const std::string header = "0, 0, 0.0, 0.0, 0.0, 0.0, 0\n";
  text.replace(text.find(header), header.size(), "0, 0, 0.0, 0.0, 2.0, 0.0, 0\n");
  text.replace(text.find("*SPH"), 4,
               "*GEOMETRY_BOX\n\"domain\"\n2, 0\n-1.0, -1.0, -1.0, 0.5, 2.0, 2.0\n*SPH");
  RunResult r = run_text(text);
  ASSERT_EQ(r.status, 0) << r.output;
  StateFile s = sph_test::read_state_file(folder_ / "quentar_state_sph1.bin");
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.count, 500);
  for (int i = 0; i < s.count; ++i) EXPECT_LT(s.x(i), 0.5f);
  EXPECT_NE(file("quentar.info").find(" number of particles created  1000\n"), std::string::npos);

  text = deck_text("box_fluid.k");
  text.replace(text.find("*END"), 4, "*SPH_EMITTER\n1, 1, 2.0\n*END");
  r = run_text(text);
  ASSERT_EQ(r.status, 0) << r.output;
  s = sph_test::read_state_file(folder_ / "quentar_state_sph1.bin");
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.records.size(), 21u + static_cast<std::size_t>(s.history_count));
}

struct BadInput {
  const char* name;
  const char* deck;     // deck of tests/decks/sph
  const char* replace;  // text of the deck replaced ("" appends)
  const char* by;
  const char* message;  // expected on the console
  const char* replace2 = nullptr;  // a second replacement, when given
  const char* by2 = nullptr;
};

TEST_F(SphDecks, BadInputsEndTheRunWithAnErrorRecord) {
  const char* kHeader = "0, 0, 0.0, 0.0, 0.0, 0.0, 0\n";
  const char* kLine = "1, 1, 0.1\n";
  const char* kFluid = "1, 1000, 2.2e9, 0, 0, 0, 0\n";
  const BadInput cases[] = {
      {"zero spacing", "box_fluid.k", kLine, "1, 1, 0.0\n", "Invalid node spacing in geometry with ID"},
      // The reals after dx: a negative spacing is not taken as dx, a negative
      // factor not run; the error names the field of the part line.
      {"negative spacing along y", "box_fluid.k", kLine, "1, 1, 0.1, -0.01\n",
       "Error in command *SPH at line 18,4 in file variant.k\n Invalid value"},
      {"negative spacing along z", "box_fluid.k", kLine, "1, 1, 0.1, 0.0, -0.01\n",
       "Error in command *SPH at line 18,5 in file variant.k\n Invalid value"},
      {"negative linear viscosity", "box_fluid.k", kLine, "1, 1, 0.1, 0.0, 0.0, -0.1\n",
       "Error in command *SPH at line 18,6 in file variant.k\n Invalid value"},
      {"negative quadratic viscosity", "box_fluid.k", kLine, "1, 1, 0.1, 0.0, 0.0, 0.0, -0.1\n",
       "Error in command *SPH at line 18,7 in file variant.k\n Invalid value"},
      {"negative shifting", "box_fluid.k", kLine, "1, 1, 0.1, 0.0, 0.0, 0.0, 0.0, -0.1\n",
       "Error in command *SPH at line 18,8 in file variant.k\n Invalid value"},
      {"unknown formulation", "box_fluid.k", kHeader, "0, 0, 0.0, 0.0, 0.0, 0.0, 1008\n",
       "SPH formulation type not correctly defined"},
      {"two-dimensional module with its particles as the contact structure", "box_fluid.k", kHeader,
       "6, 1, 0.0, 0.0, 0.0, 0.0, 24\n", "no face of the contact structure crosses the plane z = 0"},
      {"material not for SPH", "box_fluid.k", "*MAT_FLUID\n\"water\"\n1, 1000, 2.2e9, 0, 0, 0, 0\n0\n",
       "*MAT_RIGID\n\"water\"\n1, 1000, 2.2e9, 0.3\n", "Invalid material type"},
      {"no bulk modulus", "box_fluid.k", kFluid, "1, 1000, 0.0, 0, 0, 0, 0\n", "Value must be larger than 0"},
      {"two commands", "box_fluid.k", "*END", "*SPH\n0, 0, 0.0, 0.0, 0.0, 0.0, 0\n1, 1, 0.1\n*END",
       "Multiple commands not allowed"},
      {"water entry with SPH", "box_fluid.k", "*END",
       "*SPH_WATER_ENTRY_LAB\n6, 1, 0.0, 0.0, 0.0, 0.0, 0.0\n0, 0, 0, 0, 0, 0\nx, 0.0\n*END",
       "Can not be combined with *SPH (0)"},
      {"water entry alone", "box_fluid.k", "*SPH\n0, 0, 0.0, 0.0, 0.0, 0.0, 0\n1, 1, 0.1\n",
       "*SPH_WATER_ENTRY_LAB\n6, 1, 0.0, 0.0, 0.0, 0.0, 0.0\n0, 0, 0, 0, 0, 0\nx, 0.0\n",
       "*SPH_WATER_ENTRY_LAB is not supported"},
      {"missing state file", "box_fluid.k", "*END", "*INCLUDE_BINARY\nno_such_state.bin\n*END", "Can not find file"},
      {"contact entity", "box_fluid.k", kHeader, "5, 1, 0.0, 0.0, 0.0, 0.0, 0\n", "Invalid entity type"},
      {"sphere below two cells", "geometries.k", "1, 1, 0.1\n", "1, 1, 0.6\n",
       "Invalid node spacing in geometry with ID"},
      {"lattice beyond the particle limit", "box_fluid.k", kLine, "1, 1, 0.0015\n",
       "asks for more than 2*10^8 particles"},
      {"sphere beyond the particle limit", "geometries.k", "1, 1, 0.1\n", "1, 1, 0.0001\n",
       "asks for more than 2*10^8 particles"},
      {"pipe beyond the particle limit", "geometries.k", "3, 3, 0.05\n", "3, 3, 0.0001\n",
       "asks for more than 2*10^8 particles"},
      // Sides 1 to 6 are the faces of the box; another code is refused at
      // its field.
      {"emitter side", "box_fluid.k", "*END", "*SPH_EMITTER\n1, 9, 0.0\n*END",
       "*SPH_EMITTER at line 20,2 in file variant.k\n iemitter side is undefined (1 to 6: +x, +y, +z, -x, -y, -z)"},
      {"negative emitter side", "box_fluid.k", "*END", "*SPH_EMITTER\n1, -1, 2.0\n*END",
       "*SPH_EMITTER at line 20,2 in file variant.k\n iemitter side is undefined"},
      {"solid law without a particle step", "box_fluid.k", "*MAT_FLUID\n\"water\"\n1, 1000, 2.2e9, 0, 0, 0, 0\n0\n",
       "*MAT_GRANULAR_CAP\n\"soil\"\n1, 2000, 1.0e9, 0.3\n0\n",
       "only *MAT_FLUID, *MAT_ELASTIC, *MAT_JC and *MAT_JH_CERAMIC are supported by the particle step", "*END",
       "*TIME\n0.001\n*END"},
      {"emitter without a speed", "box_fluid.k", "*END", "*SPH_EMITTER\n1, 1, 0.0\n*TIME\n0.001\n*END",
       "*SPH_EMITTER at line 20,3 in file variant.k\n Value out of range: speed must be above 0"},
      {"emitter on a pipe", "geometries.k", "*END", "*SPH_EMITTER\n3, 1, 1.0\n*TIME\n0.001\n*END",
       "*SPH_EMITTER on a geometry other than a box in the global axes is not supported by the particle step"},
      {"emitter on a part without particles", "box_fluid.k", "*END", "*SPH_EMITTER\n7, 1, 1.0\n*TIME\n0.001\n*END",
       "*SPH_EMITTER: part 7 has no *SPH part line that creates its particles"},
      {"negative fluid viscosity", "box_fluid.k", "1, 1000, 2.2e9, 0, 0, 0, 0\n", "1, 1000, 2.2e9, -3, 0, 0, 0\n",
       "Error in command *MAT_FLUID at line 10,4", "*END", "*TIME\n0.001\n*END"},
      {"solid material in a fluid formulation that takes steps", "box_fluid.k", "*MAT_FLUID\n\"water\"\n1, 1000, 2.2e9, 0, 0, 0, 0\n0\n",
       "*MAT_ELASTIC\n\"steel\"\n1, 7800, 2.1e11, 0.3\n*TIME\n0.001\n",
       "a solid material needs formulation 1000 or 1006 in the particle step", kHeader,
       "0, 0, 0.0, 0.0, 0.0, 0.0, 1\n"},
      {"motion code on SPH part", "box_fluid.k", "*END",
       "*BC_MOTION\n\"water\"\n2\n6, 1, 8, 0, 0, 0, 0.0, 0.0\n1, 3, 0, 0.0, 0\n0, 0, 0, 0.0, 0\n0, 0, 0, 0.0, 0\n"
       "0, 0, 0, 0.0, 0\n0, 0, 0, 0.0, 0\n0, 0, 0, 0.0, 0\n*END",
       "Invalid translational constraint"},
      {"prescribed motion of SPH particles", "box_fluid.k", "*END",
       "*NODE\n1, 0.5, 0.5, 0.5\n*BC_MOTION\n\"held\"\n1\n9, 1, 7, 0, 0, 0, 0.0, 0.0\n0, 0, 0, 0.0, 0\n"
       "0, 0, 0, 0.0, 0\n0, 0, 0, 0.0, 0\n0, 0, 0, 0.0, 0\n0, 0, 0, 0.0, 0\n*TIME\n0.001\n*END",
       "*BC_MOTION on SPH particles is not supported by the particle step"},
      {"domain wall of type 2", "box_fluid.k", "*END",
       "*SPH_DOMAIN\n0.0, 0.0, 0.0, 1.0, 1.0, 0.0\n1, 1, 2, 1, 1, 0\n*TIME\n0.001\n*END",
       "*SPH_DOMAIN at line 21,3 in file variant.k\n Value out of range: walls must be 0, 1 or 3"},
      {"domain walls the wrong way round", "box_fluid.k", "*END",
       "*SPH_DOMAIN\n1.0, 0.0, 0.0, 0.0, 1.0, 0.0\n1, 1, 1, 1, 1, 0\n*END",
       "*SPH_DOMAIN at line 20 in file variant.k\n *SPH_DOMAIN: the x-min wall (1) is not below the x-max wall (0)"},
      {"particles behind a domain wall", "box_fluid.k", "*END",
       "*SPH_DOMAIN\n0.0, 0.0, 0.2, 1.0, 1.0, 0.0\n1, 1, 1, 1, 1, 0\n*END",
       "*SPH_DOMAIN: 200 SPH particles lie behind the z-min wall at 0.2, the first at (0.05, 0.05, 0.05)"},
      {"no part line", "box_fluid.k", kLine, "", "*SPH at line 17 in file variant.k\n *SPH has no part line"},
      {"activation by part", "box_fluid.k", "*END", "*ACTIVATE_ELEMENT\n\"water\"\n1, 6, 1, 0.0, 1.0, 0.0\n*END",
       "*ACTIVATE_ELEMENTS only G entity type supported for SPH"},
      {"solid material in a fluid formulation", "box_fluid.k", "*MAT_FLUID\n\"water\"\n1, 1000, 2.2e9, 0, 0, 0, 0\n0\n",
       "*MAT_GRANULAR_CAP\n\"soil\"\n1, 2000, 1.0e9, 0.3\n0\n",
       "Error: SPH Solid material only handled by formulation 1000 or 1006", kHeader, "0, 0, 0.0, 0.0, 0.0, 0.0, 1\n"},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> edits = {{c.replace, c.by}};
    if (c.replace2 != nullptr) edits.emplace_back(c.replace2, c.by2);
    expect_input_error(deck_text(c.deck), edits, c.message);
  }
}

// State files that do not fit the model: too many runs of part ids, a part
// without an "*SPH" part line, another dimension, a damaged file.
TEST_F(SphDecks, StateFilesThatDoNotFitTheModelEndTheRun) {
  const std::string model =
      "*UNIT_SYSTEM\nSI\n*MAT_FLUID\n\"water\"\n1, 1000, 2.2e9, 0, 0, 0, 0\n0\n*PART\n\"water\"\n1, 1\n"
      "*PART\n\"more water\"\n2, 1\n*GEOMETRY_BOX\n\"line\"\n1, 0\n0.0, 0.0, 0.0, 1.0, 0.1, 0.1\n"
      "*INCLUDE_BINARY\nstate.bin\n*SPH\n0, 0, 0.0, 0.0, 0.0, 0.0, 0\n";
  std::vector<std::int32_t> alternating;
  for (int i = 0; i < 101; ++i) alternating.push_back(1 + i % 2);
  struct Case {
    const char* name;
    std::vector<std::int32_t> parts;
    const char* lines;
    bool damaged;
    const char* message;
    float x = 0.0f;  // x of every particle
    float h = 0.1f;  // smoothing length of every particle
  };
  const Case cases[] = {
      {"101 part runs", alternating, "1, 1, 0.1\n2, 1, 0.1\n", false, "more than 100 part runs"},
      {"part without a line", {2, 2}, "1, 1, 0.1\n", false, "missing in the input file for part: 2"},
      {"dimension", {1, 1}, "1, 1, 0.1\n2, 1, 0.1\n", false, "dimension disagrees"},
      {"damaged", {1, 1}, "1, 1, 0.1\n", true, "is damaged or incomplete"},
      {"zero smoothing length", {1, 1}, "1, 1, 0.1\n", false, "is damaged or incomplete", 0.0f, 0.0f},
      {"negative smoothing length", {1, 1}, "1, 1, 0.1\n", false, "is damaged or incomplete", 0.0f, -0.1f},
      {"coordinate not a number", {1, 1}, "1, 1, 0.1\n", false, "is damaged or incomplete", std::nanf(""), 0.1f},
      {"infinite coordinate", {1, 1}, "1, 1, 0.1\n", false, "is damaged or incomplete", HUGE_VALF, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sph_test::write_state_file(folder_ / "state.bin", c.parts, 3, c.x, c.h);
    if (c.damaged) std::filesystem::resize_file(folder_ / "state.bin", 200);
    const RunResult r = run_text(model + c.lines + "*END\n");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
  // Two state files of different dimensions.
  sph_test::write_state_file(folder_ / "state.bin", {1, 1}, 3);
  sph_test::write_state_file(folder_ / "second.bin", {1, 1}, 1);
  const RunResult mixed = run_text(model + "1, 1, 0.1\n*INCLUDE_BINARY\nsecond.bin\n*END\n");
  EXPECT_EQ(mixed.status, 1) << mixed.output;
  EXPECT_NE(mixed.output.find("disagrees with the first state file"), std::string::npos) << mixed.output;
  // A binary include that is neither an SPH state file nor a state file of
  // the model has no reader.
  {
    std::ofstream out(folder_ / "state.bin", std::ios::binary);
    const std::int32_t length = 4, value = 7;
    for (const std::int32_t word : {length, value, length}) out.write(reinterpret_cast<const char*>(&word), 4);
  }
  const RunResult other = run_text(model + "1, 1, 0.1\n*END\n");
  EXPECT_EQ(other.status, 1) << other.output;
  EXPECT_NE(other.output.find("state.bin is not a binary state file"), std::string::npos) << other.output;
  // A file that fits, named by a path longer than 80 characters: its two
  // particles come first, the generated line after.
  const std::string long_name = std::string(100, 's') + ".bin";
  sph_test::write_state_file(folder_ / long_name, {1, 1}, 3);
  const std::string cube =
      "*UNIT_SYSTEM\nSI\n*MAT_FLUID\n\"water\"\n1, 1000, 2.2e9, 0, 0, 0, 0\n0\n*PART\n\"water\"\n1, 1\n"
      "*PART\n\"more water\"\n2, 1\n*GEOMETRY_BOX\n\"cube\"\n1, 0\n0.0, 0.0, 0.0, 1.0, 1.0, 1.0\n"
      "*INCLUDE_BINARY\n" + long_name + "\n*SPH\n0, 0, 0.0, 0.0, 0.0, 0.0, 0\n1, 1, 0.1\n2, 1, 0.5\n*END\n";
  const RunResult r = run_text(cube);
  ASSERT_EQ(r.status, 0) << r.output;
  const StateFile s = sph_test::read_state_file(folder_ / "quentar_state_sph1.bin");
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.count, 2 + 8);
  EXPECT_EQ(s.part[0], 1);
  EXPECT_EQ(s.part[2], 2);
  EXPECT_FLOAT_EQ(s.mass(2), 125.0f);
}

// A run that asks for more memory than the address space it may use ends
// with an out-of-memory error naming what was being allocated, status 1 and
// the report of its set-up on disk: with 4.6 million particles in 400 MB the particle
// arrays of the pools do not fit; with a million in 700 MB the pools fit and
// the particle module's own work arrays do not (a std::bad_alloc used to
// abort the run).
TEST_F(SphDecks, ShortMemoryEndsWithAnOutOfMemoryErrorNamingTheAllocation) {
  const struct {
    const char* spacing;
    const char* kilobytes;
    const char* what;
  } cases[] = {
      {"0.006", "400000", "Error, out of memory while allocating ip_sph_"},
      {"0.01", "700000", "Error, out of memory while allocating the work arrays of the SPH particle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spacing);
    std::string text = deck_text("box_fluid.k");
    text.replace(text.find("1, 1, 0.1\n"), 10, std::string("1, 1, ") + c.spacing + "\n");
    text.replace(text.find("*END"), 4, "*OUTPUT\n0.001, 0.001\n*TIME\n0.001\n*END");
    std::filesystem::remove(folder_ / "quentar.info");
    std::ofstream(folder_ / "deck.k") << text;
    const RunResult r = quentar_test::run_quentar("i=deck.k", folder_,
                                                  std::string("ulimit -v ") + c.kilobytes + " && OMP_NUM_THREADS=1");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.what), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("terminate"), std::string::npos) << r.output;
    EXPECT_NE(file("quentar.info").find("[ PART DATA ]"), std::string::npos);
  }
}

}  // namespace
