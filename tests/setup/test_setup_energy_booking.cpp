// What the set-up gives the model at time 0 is what energy.out books there,
// through the executable: an initial velocity on components that the *NODE
// constraint code holds is dropped at set-up with a warning (not booked at
// time 0 and lost in the first step), a released prestress starts the
// balance at the elastic energy it stores, a stress given outside the yield
// surface is reported where it was given, and an initial velocity function
// that is not finite is an input error at its field.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::read_history;

class SetupEnergyBooking : public quentar_test::RunFolder {
 protected:
  quentar_test::RunResult run(const std::string& deck) {
    return quentar_test::run_quentar("i='" + quentar_test::deck_path("initial", deck) + "'", folder_);
  }
};

// Line number (from 1) of the first line of a deck under tests/decks/initial
// that starts with `text`; 0 when none does.
int first_line(const std::string& deck, const std::string& text) {
  std::ifstream in(quentar_test::deck_path("initial", deck));
  std::string line;
  for (int n = 1; std::getline(in, line); ++n)
    if (line.rfind(text, 0) == 0) return n;
  return 0;
}

// Four hexahedra of steel (7850 kg/m^3, 4e-6 m^3, 20 nodes) at 10 m/s, the
// four nodes of the x = 0 face held: the model moves with the 16 free nodes'
// share of the mass from time 0, so the kinetic energy of time 0 is that of
// the free nodes (1/2 m v^2 less the held nodes' eighth) and the balance
// holds from the row of time 0.
TEST_F(SetupEnergyBooking, HeldComponentsCarryNoInitialVelocity) {
  const auto r = run("held_nodes_velocity.k");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(" Warning: *INITIAL_VELOCITY: node 1 is fixed by its *NODE constraint code; its initial "
                          "velocity in the fixed directions is set to 0 (4 such nodes, see quentar.att)"),
            std::string::npos)
      << r.output;
  const std::string att = file("quentar.att");
  for (const int node : {1, 6, 11, 16})
    EXPECT_NE(att.find("*INITIAL_VELOCITY: node " + std::to_string(node) + " is fixed"), std::string::npos) << att;
  EXPECT_EQ(att.find("*INITIAL_VELOCITY: node 2 "), std::string::npos) << att;

  const auto energy = read_history(folder_ / "energy.out");
  ASSERT_GE(energy.rows.size(), 2u);
  const int ke = energy.column("Kinetic  - physical energy of deformable bodies");
  const int eb = energy.column("Energy balance");
  const double mass = 7850.0 * 4e-6;
  const double free_share = 0.5 * mass * 100.0 * (1.0 - 0.125);
  EXPECT_NEAR(energy.rows.front()[ke], free_share, 2e-3 * free_share);
  for (const auto& row : energy.rows) EXPECT_NEAR(row[eb], energy.rows.front()[eb], 1e-3 * free_share) << row[0];
}

// The same bar held in other ways: by a *BC_SYMMETRY plane at x = 0, by a
// *BC_MOTION that fixes the face's nodes (in the global frame, or only the
// x axis of a system turned about z, which takes 0.6 of the velocity off
// along it: 36 % of those nodes' energy), or not in x (a
// *BC_MOTION fixing only y and z, one born after time 0): each holder that
// keeps x still from the first step drops the x velocity at set-up with a
// warning naming it and the nodes, and the kinetic energy of time 0 is the
// free nodes' share; the others keep the whole bar's energy.
TEST_F(SetupEnergyBooking, EveryHolderOfADirectionDropsItsInitialVelocity) {
  std::string base;
  {
    std::ifstream in(quentar_test::deck_path("initial", "held_nodes_velocity.k"));
    base.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (const char* node : {"1, 0, 0, 0, 7\n", "6, 0, 0.01, 0, 7\n", "11, 0, 0, 0.01, 7\n", "16, 0, 0.01, 0.01, 7\n"}) {
    const std::string held = node, free = held.substr(0, held.size() - 4) + "\n";
    ASSERT_NE(base.find(held), std::string::npos) << held;
    base.replace(base.find(held), held.size(), free);
  }
  const std::string face = "*SET_NODE\n9\n1, 6, 11, 16\n";
  const std::string blanks = "\n\n\n\n\n\n";
  struct Case {
    const char* name;
    std::string commands;
    const char* warning;  // empty: no velocity is dropped
    double lost;          // share of the held nodes' kinetic energy dropped
  };
  const Case cases[] = {
      {"symmetry plane", "*BC_SYMMETRY\n1, 0, 0, 0, 0.0\n",
       " Warning: *INITIAL_VELOCITY: node 1 is on a *BC_SYMMETRY plane; its initial velocity in the held "
       "directions is set to 0 (4 such nodes, see quentar.att)", 1.0},
      {"motion fixed", face + "*BC_MOTION\n\"hold\"\n1, 9, 7, 0, 0, 0, 0.0, 0.0\n" + blanks,
       " Warning: *INITIAL_VELOCITY: node 1 is held by *BC_MOTION 1; its initial velocity in the held directions "
       "is set to 0 (4 such nodes, see quentar.att)", 1.0},
      {"motion fixed in a system",
       face + "*COORDINATE_SYSTEM_VECTOR\n5, 0.0, 0.0, 0.0, 0, 0\n0.6, 0.8, 0.0, -0.8, 0.6, 0.0\n"
              "*BC_MOTION\n\"hold\"\n1, 9, 1, 0, 5, 0, 0.0, 0.0\n" + blanks,
       " Warning: *INITIAL_VELOCITY: node 1 is held by *BC_MOTION 1; its initial velocity in the held directions "
       "is set to 0 (4 such nodes, see quentar.att)", 0.36},
      {"motion fixing y and z", face + "*BC_MOTION\n\"hold\"\n1, 9, 5, 0, 0, 0, 0.0, 0.0\n" + blanks, "", 0.0},
      {"motion born later", face + "*BC_MOTION\n\"hold\"\n1, 9, 7, 0, 0, 0, 1.0e-6, 0.0\n" + blanks, "", 0.0},
  };
  const double mass = 7850.0 * 4e-6;
  const double whole = 0.5 * mass * 100.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string deck = base;
    deck.insert(deck.find("*INITIAL_VELOCITY"), c.commands);
    const std::filesystem::path sub = folder_ / std::to_string(&c - cases);
    std::filesystem::create_directories(sub);
    std::ofstream(sub / "deck.k") << deck;
    const auto r = quentar_test::run_quentar("i=deck.k", sub);
    ASSERT_EQ(r.status, 0) << r.output;
    const bool dropped = c.warning[0] != '\0';
    if (dropped) EXPECT_NE(r.output.find(c.warning), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("initial velocity in the") != std::string::npos, dropped) << r.output;
    const auto energy = read_history(sub / "energy.out");
    ASSERT_GE(energy.rows.size(), 2u);
    const int ke = energy.column("Kinetic  - physical energy of deformable bodies");
    const int eb = energy.column("Energy balance");
    const double expected = whole * (1.0 - 0.125 * c.lost);
    EXPECT_NEAR(energy.rows.front()[ke], expected, 2e-3 * expected);
    for (const auto& row : energy.rows) EXPECT_NEAR(row[eb], energy.rows.front()[eb], 1e-3 * whole) << row[0];
  }
}

// The 20 mm cube of aluminium (E = 70 GPa, nu = 0.33) at -30 MPa stores
// p^2 V / 2K = 0.052457 J: elastic energy and balance both start there, and
// the balance stays there while the cube rings.
TEST_F(SetupEnergyBooking, ReleasedPrestressStartsTheBalanceAtItsStoredEnergy) {
  const auto r = run("released_cube64.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const double bulk = 70.0e9 / (3.0 * (1.0 - 2.0 * 0.33));
  const double stored = 3.0e7 * 3.0e7 * 8.0e-6 / (2.0 * bulk);
  const auto energy = read_history(folder_ / "energy.out");
  ASSERT_GE(energy.rows.size(), 10u);
  const int ie = energy.column("Internal - elastic energy"), eb = energy.column("Energy balance");
  EXPECT_NEAR(energy.rows.front()[ie], stored, 1e-3 * stored);
  for (const auto& row : energy.rows) EXPECT_NEAR(row[eb], stored, 2e-3 * stored) << "t = " << row[0];
}

// 600 MPa uniaxial on a Johnson-Cook block whose yield stress is 350 MPa:
// the warning names *INITIAL_STATE at the line of the first record, the
// element and the value the return leaves.
TEST_F(SetupEnergyBooking, StressGivenOutsideTheYieldSurfaceIsReported) {
  const auto r = run("jc_given_above_yield.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const int line = first_line("jc_given_above_yield.k", "*INITIAL_STATE") + 1;
  ASSERT_GT(line, 1);
  EXPECT_NE(r.output.find("Warning in command *INITIAL_STATE at line " + std::to_string(line)), std::string::npos)
      << r.output;
  const std::size_t at = r.output.find("The given stress lies outside the yield surface of material 4 (Johnson-Cook) "
                                       "and was returned to it: stress XX 6.00000E+08 given to point 1 of element 7 "
                                       "becomes ");
  ASSERT_NE(at, std::string::npos) << r.output;
  const double returned = std::atof(r.output.c_str() + r.output.find("becomes ", at) + 8);
  EXPECT_GT(returned, 3.5e8);
  EXPECT_LT(returned, 6.0e8);
}

// A function of the initial velocity that gives NaN at some nodes
// (sqrt(x - 0.05) on a bar from x = 0 to 0.1 m) is an input error at the
// command's x component; a finite one runs.
TEST_F(SetupEnergyBooking, NonFiniteInitialVelocityFunctionIsAnInputError) {
  const std::string mesh =
      "*UNIT_SYSTEM\nSI\n*NODE\n1, 0, 0, 0\n2, 0.1, 0, 0\n3, 0.1, 0.01, 0\n4, 0, 0.01, 0\n5, 0, 0, 0.01\n"
      "6, 0.1, 0, 0.01\n7, 0.1, 0.01, 0.01\n8, 0, 0.01, 0.01\n*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n"
      "*PART\n1, 1\n*MAT_ELASTIC\n1, 7850.0, 2.1e11, 0.3\n*INITIAL_VELOCITY\n6, 1, fcn(5), 0.0, 0.0, 0.0, 0.0, 0.0\n"
      "0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n*FUNCTION\n\"v\"\n5\n";
  const std::string end = "*OUTPUT\n1e-6, 1e-7\n*TIME\n1e-6\n*END\n";
  std::ofstream(folder_ / "nan.k") << mesh << "sqrt(x - 0.05)\n" << end;
  const auto r = quentar_test::run_quentar("i=nan.k", folder_);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Error in command *INITIAL_VELOCITY at line 19,3"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" Value is not a finite number"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;

  std::ofstream(folder_ / "finite.k") << mesh << "sqrt(x + 0.05)\n" << end;
  const auto ok = quentar_test::run_quentar("i=finite.k", folder_);
  EXPECT_EQ(ok.status, 0) << ok.output;
}

}  // namespace
