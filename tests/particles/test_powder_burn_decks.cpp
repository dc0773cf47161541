// Powder burn through the executable: two grains ignited by a sphere burn
// and release gas particles with the mass they lose and the chemical energy
// of that mass (the energy balance stays flat); one and four threads write
// the same rows; the air's pressure on the grain faces ignites grains
// above the ignition pressure; a run continued from a dump in mid-burn
// appends the rows of the uninterrupted run; a free grain under nodal
// forces moves rigidly (a pure force translates it, a pure torque turns it
// about the torque's axis); elements of other materials never join a grain
// and a grain of a small share still gets a gas particle; mass that cannot
// become gas stays booked with its grain; grains give the mass they
// release to the gas and keep the velocity they start with; bad inputs of
// the powder-burn command are input errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::RunResult;

constexpr double kE0 = 3.5e6;       // chemical energy per kg of the propellant
constexpr double kDensity = 1600.0;

class PowderBurnDecks : public quentar_test::RunFolder {
 protected:
  static std::string deck_text(const std::string& name) {
    std::ifstream in(quentar_test::deck_path("particles", name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  RunResult run_in(const std::string& sub, const std::string& text, const std::string& launcher = "") const {
    std::filesystem::create_directories(folder_ / sub);
    std::ofstream(folder_ / sub / "deck.k") << text;
    return quentar_test::run_quentar("i=deck.k", folder_ / sub, launcher);
  }
  History history(const std::string& sub, const std::string& name) const {
    const History h = quentar_test::read_history(folder_ / sub / name);
    EXPECT_EQ(h.problems, "") << name;
    return h;
  }
  std::string text_of(const std::string& sub, const std::string& name) const {
    std::ifstream in(folder_ / sub / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// The rows of one node (or grain) of a history file with an identifier column.
std::vector<std::vector<double>> rows_of(const History& h, const std::string& id_column, int id) {
  std::vector<std::vector<double>> rows;
  for (const auto& row : h.rows)
    if (std::lround(row[h.column(id_column)]) == id) rows.push_back(row);
  return rows;
}

// Grain 1 (two hexahedra, 0.4 kg) takes trunc(0.4 / 0.6 * 301) = 200 gas
// particles, grain 2 (0.2 kg) the other 101. Both burn: the mass of
// slowburn.out (the mass not yet released as particles) falls, and stays
// within one particle mass above the grain's current mass; the unburned
// energy is e0 times that mass; the particles gain what it loses.
TEST_F(PowderBurnDecks, IgnitedGrainsReleaseTheirLostMassAsGasParticles) {
  const RunResult r = run_in("burn", deck_text("powder_grains.k"));
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string info = text_of("burn", "quentar.info");
  EXPECT_NE(info.find("[ POWDER BURN ]"), std::string::npos);
  EXPECT_NE(info.find("  Number of grains            2\n"), std::string::npos);
  EXPECT_NE(info.find("  Number of particles         301\n"), std::string::npos);

  const History burn = history("burn", "slowburn.out");
  const auto g1 = rows_of(burn, "Grain id", 1), g2 = rows_of(burn, "Grain id", 2);
  ASSERT_GE(g1.size(), 10u);
  ASSERT_EQ(g1.size(), g2.size());
  const int mass = burn.column("Mass");
  EXPECT_NEAR(g1.front()[mass], 0.4, 1e-5);
  EXPECT_NEAR(g2.front()[mass], 0.2, 1e-5);
  for (std::size_t k = 1; k < g1.size(); ++k) {
    EXPECT_LE(g1[k][mass], g1[k - 1][mass]);
    EXPECT_LE(g2[k][mass], g2[k - 1][mass]);
  }
  // About 2 m/s for 1 ms on each face of 5 cm cubes: a fifth of the mass.
  EXPECT_LT(g1.back()[mass], 0.36);
  EXPECT_LT(g2.back()[mass], 0.18);
  // The ignition sphere's temperature is the grain temperature.
  EXPECT_EQ(g2.back()[burn.column("Average temperature")], 2000.0);
  EXPECT_GT(g2.back()[burn.column("Average pressure")], 0.0);

  // Grain 2's current mass from its opposite corners (it stays a cube that
  // the gas barely turns): the released mass is the mass lost, to within
  // one particle mass of 0.2 / 101 kg.
  const History nodes = history("burn", "node.out");
  const auto a = rows_of(nodes, "Node id", 13), b = rows_of(nodes, "Node id", 20);
  ASSERT_FALSE(a.empty());
  double volume = 1.0;
  for (const char* c : {"X-coordinate", "Y-coordinate", "Z-coordinate"})
    volume *= b.back()[nodes.column(c)] - a.back()[nodes.column(c)];
  const double current = kDensity * volume;
  EXPECT_GE(g2.back()[mass], current - 1e-4);
  EXPECT_LT(g2.back()[mass], current + 0.2 / 101.0 + 1e-4);

  // Each released particle takes S e0 out of the unburned energy and into
  // the gas; the balance stays flat.
  const History energy = history("burn", "energy.out");
  const int unburned = energy.column("Discrete particle - unburned chemical energy");
  const int balance = energy.column("Energy balance");
  const auto& first = energy.rows.front();
  const auto& last = energy.rows.back();
  EXPECT_NEAR(first[unburned], kE0 * 0.6, 10.0);
  // energy.out writes its row before the burn of the step that writes the
  // slowburn.out row of the same time: a step releases about two particles.
  EXPECT_NEAR(last[unburned], kE0 * (g1.back()[mass] + g2.back()[mass]), 4.0 * kE0 * 0.2 / 101.0);
  const double released = first[unburned] - last[unburned];
  EXPECT_GT(released, 0.1 * kE0 * 0.6);
  const auto gas = [&](const std::vector<double>& row) {
    return row[energy.column("Discrete particle - internal energy")] +
           row[energy.column("Discrete particle - kinetic energy")];
  };
  EXPECT_NEAR(gas(last) - gas(first), released, 0.01 * released);
  for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], first[balance], 0.005 * released);
}

// Without an ignition sphere a grain ignites when its gas temperature and
// the smoothed pressure of the air hitting its faces reach T0 and p0: with
// T0 = 0 and p0 = 1 kPa the air (100 kPa) ignites both grains; with p0 =
// 1 GPa neither burns and no gas particle is released.
TEST_F(PowderBurnDecks, AirPressureIgnitesGrainsAboveTheIgnitionPressure) {
  for (const double p0 : {1e3, 1e9}) {
    SCOPED_TRACE(p0);
    std::string deck = deck_text("powder_grains.k");
    const std::string sphere = "       0.5       0.5       0.5       0.3    2000.0\n";
    const std::string material = "718, 1.25, 3.5e6, 1e-3, 12, 293, 1e5";
    ASSERT_NE(deck.find(sphere), std::string::npos);
    deck.erase(deck.find(sphere), sphere.size());
    deck.replace(deck.find(material), material.size(), "718, 1.25, 3.5e6, 1e-3, 12, 0, " + std::to_string(p0));
    const std::string sub = p0 < 1e6 ? "low" : "high";
    ASSERT_EQ(run_in(sub, deck).status, 0);
    const History burn = history(sub, "slowburn.out");
    const int mass = burn.column("Mass");
    const auto g1 = rows_of(burn, "Grain id", 1), g2 = rows_of(burn, "Grain id", 2);
    ASSERT_FALSE(g1.empty());
    EXPECT_GT(g1.back()[burn.column("Average pressure")], 1e3);
    if (p0 < 1e6) {
      EXPECT_LT(g1.back()[mass], 0.39);
      EXPECT_LT(g2.back()[mass], 0.195);
    } else {
      EXPECT_NEAR(g1.back()[mass], 0.4, 1e-5);
      EXPECT_NEAR(g2.back()[mass], 0.2, 1e-5);
      const History energy = history(sub, "energy.out");
      const int unburned = energy.column("Discrete particle - unburned chemical energy");
      EXPECT_EQ(energy.rows.back()[unburned], energy.rows.front()[unburned]);
    }
  }
}

TEST_F(PowderBurnDecks, OneAndFourThreadsWriteTheSameRows) {
  const std::string deck = deck_text("powder_grains.k");
  ASSERT_EQ(run_in("one", deck, quentar_test::with_threads(1)).status, 0);
  ASSERT_EQ(run_in("four", deck, quentar_test::with_threads(4)).status, 0);
  for (const char* name : {"slowburn.out", "energy.out", "particle_domain.out", "node.out"}) {
    EXPECT_FALSE(text_of("one", name).empty()) << name;
    EXPECT_EQ(text_of("one", name), text_of("four", name)) << name;
  }
}

// The grain records, the released particles and the unburned energy live in
// the dump: a run continued from the dump at 5e-4 appends exactly the rows
// of the uninterrupted run.
TEST_F(PowderBurnDecks, ContinuedRunAppendsTheRowsOfTheUninterruptedRun) {
  std::string deck = deck_text("powder_grains.k");
  const std::string output = "      2e-4      5e-5\n";
  ASSERT_NE(deck.find(output), std::string::npos);
  deck.replace(deck.find(output), output.size(), "      2e-4      5e-5      5e-4\n");
  ASSERT_EQ(run_in("whole", deck).status, 0);
  const std::string burn = text_of("whole", "slowburn.out"), energy = text_of("whole", "energy.out");
  const RunResult r = quentar_test::run_quentar("d=quentar_database1.bin", folder_ / "whole");
  ASSERT_EQ(r.status, 0) << r.output;
  quentar_test::expect_continued_rows(burn, text_of("whole", "slowburn.out"));
  quentar_test::expect_continued_rows(energy, text_of("whole", "energy.out"));
}

// A free grain of 1.6 kg (0.2 kg per corner node, 10 cm edges) under 1 N at
// each node: with all forces along +x it translates at 5 m/s2, every node at
// the same velocity, and its kinetic energy is the work of the forces; with
// +x on the top face and -x on the bottom face the torque 0.4 N m about y
// turns it at 0.4 / 0.008 = 50 rad/s2 about y only.
TEST_F(PowderBurnDecks, FreeGrainMovesAsARigidBody) {
  const std::string deck = deck_text("powder_rigid.k");
  std::string twisted = deck;
  for (int n = 1; n <= 4; ++n) {
    const std::string from = "0, " + std::to_string(n) + ", 1, 5, 1.0,";
    ASSERT_NE(twisted.find(from), std::string::npos);
    twisted.replace(twisted.find(from), from.size(), "0, " + std::to_string(n) + ", 1, 5, -1.0,");
  }
  // The pure force on the grain as built and raised to a 27-node
  // hexahedron: every node of it (the raised one's generated nodes 9-27
  // too) moves at the same velocity, 5 m/s2 for the whole 1.6 kg.
  struct PushCase {
    const char* name;
    std::string deck;
    int last_node;
  };
  std::string raised = deck;
  raised.insert(raised.find("*PART\n"), "*CHANGE_P-ORDER\n\"raise\"\n6, 1, 2, 0\n");
  for (int n = 8; n <= 27; ++n)
    raised.insert(raised.find("*PARTICLE_DOMAIN\n"), "*OUTPUT_NODE\n0, " + std::to_string(n) + "\n");
  const PushCase pushes[] = {{"push", deck, 7}, {"push quadratic", raised, 27}};
  for (const PushCase& c : pushes) {
    SCOPED_TRACE(c.name);
    const RunResult r = run_in(c.name, c.deck);
    ASSERT_EQ(r.status, 0) << r.output;
    const History h = history(c.name, "node.out");
    const auto a = rows_of(h, "Node id", 1);
    ASSERT_GE(a.size(), 10u);
    for (int n = 7; n <= c.last_node; ++n) {
      const auto b = rows_of(h, "Node id", n);
      ASSERT_EQ(b.size(), a.size()) << n;
      for (std::size_t k = 0; k < a.size(); ++k)
        for (const char* v : {"X-velocity", "Y-velocity", "Z-velocity"})
          EXPECT_EQ(a[k][h.column(v)], b[k][h.column(v)]) << v << " node " << n;
    }
    const double t = a.back()[h.column("Time")];
    EXPECT_NEAR(a.back()[h.column("X-velocity")], 5.0 * t, 0.03 * 5.0 * t);
    EXPECT_EQ(a.back()[h.column("Y-velocity")], 0.0);
    EXPECT_EQ(a.back()[h.column("Z-velocity")], 0.0);
    const History e = history(c.name, "energy.out");
    const double kinetic = e.rows.back()[e.column("Kinetic  - physical energy of deformable bodies")];
    const double work = std::abs(e.rows.back()[e.column("External - mechanical work")]);
    EXPECT_GT(kinetic, 0.0);
    EXPECT_NEAR(kinetic, work, 0.05 * work);
    const int balance = e.column("Energy balance");
    for (const auto& row : e.rows) EXPECT_NEAR(row[balance], e.rows.front()[balance], 0.01 * work) << row[0];
  }
  {
    SCOPED_TRACE("pure torque");
    const RunResult r = run_in("twist", twisted);
    ASSERT_EQ(r.status, 0) << r.output;
    const History h = history("twist", "node.out");
    const auto a = rows_of(h, "Node id", 1), b = rows_of(h, "Node id", 7);
    ASSERT_GE(a.size(), 10u);
    const double t = b.back()[h.column("Time")];
    // Node 7 sits at (+5, +5, +5) cm from the centre: w x r = (w r, 0, -w r).
    const double v = 50.0 * t * 0.05;
    EXPECT_NEAR(b.back()[h.column("X-velocity")], v, 0.03 * v);
    EXPECT_NEAR(b.back()[h.column("Z-velocity")], -v, 0.03 * v);
    EXPECT_NEAR(b.back()[h.column("Y-velocity")], 0.0, 1e-6 * v);
    for (const char* c : {"X-velocity", "Y-velocity", "Z-velocity"})
      EXPECT_NEAR(a.back()[h.column(c)], -b.back()[h.column(c)], 1e-6 * v) << c;
    // The turn keeps pace with the translation of the pure force: at every
    // row the spin of node 7 (50 rad/s2 x 5 cm) is half the push's speed
    // (5 m/s2), both at the same mid-step.
    const auto pushed = rows_of(history("push", "node.out"), "Node id", 1);
    ASSERT_EQ(pushed.size(), b.size());
    for (std::size_t k = 1; k < b.size(); ++k)
      EXPECT_NEAR(b[k][h.column("X-velocity")], 0.5 * pushed[k][h.column("X-velocity")],
                  2e-4 * pushed[k][h.column("X-velocity")]) << k;
  }
}

// The grain of the rigid-motion deck without its loads, ignited and burning
// at 20 m/s into 100 gas particles of 16 g. No face of the grain is in the
// domain's contact, so the only push it gets is the recoil of its gas:
// each particle leaves a face at a tenth of its translational speed,
// 0.1 x sqrt(3 (1.25 - 1) 3.5e6) = 162 m/s, and the grain takes the
// opposite momentum (at most 100 x 0.016 x 162 = 259 Ns). The kinetic
// energy of the recoil comes out of the gas's internal energy: the balance
// stays flat.
TEST_F(PowderBurnDecks, ReleasedGasPushesTheGrainBack) {
  std::string deck = deck_text("powder_rigid.k");
  deck.erase(deck.find("*LOAD_FORCE"), deck.find("*OUTPUT_NODE") - deck.find("*LOAD_FORCE"));
  const std::string rate = "0.0, 1.0\n1.0, 1.0\n*CURVE\n\"one newton\"";
  deck.replace(deck.find(rate), rate.size(), "0.0, 20.0\n1.0, 20.0\n*CURVE\n\"one newton\"");
  const std::string burn = "*POWDER_BURN\n        10\n";
  deck.replace(deck.find(burn), burn.size(), "*POWDER_BURN\n       100\n       0.5       0.5       0.5       0.3    2000.0\n");
  const RunResult r = run_in("recoil", deck);
  ASSERT_EQ(r.status, 0) << r.output;
  const History burned = history("recoil", "slowburn.out");
  ASSERT_FALSE(burned.rows.empty());
  EXPECT_LT(burned.rows.back()[burned.column("Mass")], 0.5 * 1.6);
  const History part = history("recoil", "part.out");
  const auto grain = rows_of(part, "Part id", 1);
  ASSERT_FALSE(grain.empty());
  double p2 = 0.0;
  for (const char* axis : {"X", "Y", "Z"}) {
    const double p = grain.back()[part.column(std::string("Momentum in ") + axis + "-direction")];
    p2 += p * p;
  }
  EXPECT_GT(std::sqrt(p2), 1.0);
  EXPECT_LT(std::sqrt(p2), 259.0);
  // The grain moves as one body: opposite corners share the velocity of
  // its centre up to its slow spin.
  const History nodes = history("recoil", "node.out");
  const auto a = rows_of(nodes, "Node id", 1), b = rows_of(nodes, "Node id", 7);
  ASSERT_FALSE(a.empty());
  const double speed = std::sqrt(p2) / 1.6;
  for (const char* c : {"X-velocity", "Y-velocity", "Z-velocity"})
    EXPECT_NEAR(a.back()[nodes.column(c)], b.back()[nodes.column(c)], 0.05 * speed) << c;
  const History energy = history("recoil", "energy.out");
  const int balance = energy.column("Energy balance");
  const double chemical = energy.rows.front()[energy.column("Discrete particle - unburned chemical energy")];
  EXPECT_GT(chemical, 1e6);
  for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], energy.rows.front()[balance], 1e-4 * chemical);
  EXPECT_GT(energy.rows.back()[energy.column("Kinetic  - physical energy of deformable bodies")], 0.0);
}

// The grains give the mass they release to the gas: the part's mass
// (part.out, the element masses that the kinetic energy adds up) follows
// the mass still to release (slowburn.out) one step behind, so grain and
// gas together keep the 0.6 kg the grains started with.
TEST_F(PowderBurnDecks, BurningGrainsGiveTheirMassToTheGas) {
  const RunResult r = run_in("mass", deck_text("powder_grains.k"));
  ASSERT_EQ(r.status, 0) << r.output;
  const History burn = history("mass", "slowburn.out");
  const auto g1 = rows_of(burn, "Grain id", 1), g2 = rows_of(burn, "Grain id", 2);
  const History part = history("mass", "part.out");
  const auto grains = rows_of(part, "Part id", 1);
  ASSERT_GE(grains.size(), 10u);
  ASSERT_EQ(grains.size(), g1.size());
  ASSERT_EQ(grains.size(), g2.size());
  const int mass = burn.column("Mass"), physical = part.column("Physical mass");
  EXPECT_NEAR(grains.front()[physical], 0.6, 1e-6);
  // A step releases about two particles of 2 g.
  for (std::size_t k = 0; k < grains.size(); ++k) {
    const double unreleased = g1[k][mass] + g2[k][mass];
    EXPECT_GE(grains[k][physical], unreleased - 1e-5) << k;
    EXPECT_LE(grains[k][physical], unreleased + 4.0 * 0.2 / 101.0) << k;
  }
  EXPECT_LT(grains.back()[physical], 0.5);
}

// The grains raised to 27-node and to 64-node hexahedra burn at the rate
// of the linear ones, 2 m/s on every face, to 3.5 ms: all nodes of an
// element recede and move with their grain, so no element turns inside out
// and none is eroded; grain 2 (one element, 5 cm) keeps the mass of a cube
// of 5 cm less 4 mm per ms (within one particle), grain 1 still burns at
// the end. The centre node 65 of the raised grain 2's face x = 0.725 stays
// at the centre of that face's corners 17-20. The nodes give up exactly
// the shares of the mass that the set-up lumped to them: grain and gas
// keep the 0.6 kg (part.out follows the mass still to release as with
// linear grains), every value written is a number, the balance stays flat
// and four threads write the rows of one (of the 27-node grains).
TEST_F(PowderBurnDecks, QuadraticGrainsBurnPastHalfTheirMass) {
  struct Case {
    const char* name;
    int order;
    int centre;  // the face centre node of grain 2's face x = 0.725, 0: none
  };
  const Case cases[] = {{"quadratic", 2, 65}, {"cubic", 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string run = c.name, run4 = run + "4";
    std::string deck = deck_text("powder_grains.k");
    ASSERT_NE(deck.find("*PART\n"), std::string::npos);
    deck.insert(deck.find("*PART\n"), "*CHANGE_P-ORDER\n\"raise\"\n6, 1, " + std::to_string(c.order) + ", 0\n");
    for (const int n : {17, 18, 19, c.centre})
      if (n != 0) deck.insert(deck.find("*PARTICLE_DOMAIN\n"), "*OUTPUT_NODE\n0, " + std::to_string(n) + "\n");
    const std::string end = "*TIME\n      1e-3\n";
    ASSERT_NE(deck.find(end), std::string::npos);
    deck.replace(deck.find(end), end.size(), "*TIME\n    3.5e-3\n");
    const RunResult r = run_in(run, deck, quentar_test::with_threads(1));
    ASSERT_EQ(r.status, 0) << r.output;
    // No element eroded: the list of eroded elements is missing or empty.
    {
      std::istringstream list(text_of(run, "eroded_elements.info"));
      for (std::string line; std::getline(list, line);) EXPECT_TRUE(line.empty() || line[0] == '#') << line;
    }
    const History burn = history(run, "slowburn.out");
    const auto g1 = rows_of(burn, "Grain id", 1), g2 = rows_of(burn, "Grain id", 2);
    const History part = history(run, "part.out");
    const auto grains = rows_of(part, "Part id", 1);
    ASSERT_GE(grains.size(), 60u);
    ASSERT_EQ(grains.size(), g1.size());
    ASSERT_EQ(grains.size(), g2.size());
    const int mass = burn.column("Mass"), physical = part.column("Physical mass"), time = burn.column("Time");
    EXPECT_NEAR(grains.front()[physical], 0.6, 1e-4);
    EXPECT_GT(g2.back()[time], 3.4e-3);
    for (const auto& row : g2) {
      const double edge = 0.05 - 2.0 * 2.0 * row[time];
      EXPECT_NEAR(row[mass], kDensity * edge * edge * edge, 0.2 / 101.0 + 2e-3) << row[time];
    }
    EXPECT_LT(g2.back()[mass], 0.08);
    // Grain 1 still loses mass after 2.8 ms (when its elements once turned
    // inside out).
    std::size_t late = 0;
    while (late < g1.size() && g1[late][time] < 2.8e-3) ++late;
    ASSERT_LT(late + 10, g1.size());
    EXPECT_LT(g1.back()[mass], g1[late][mass] - 0.02);
    for (std::size_t k = 0; k < grains.size(); ++k) {
      const double unreleased = g1[k][mass] + g2[k][mass];
      EXPECT_GE(grains[k][physical], unreleased - 1e-5) << k;
      EXPECT_LE(grains[k][physical], unreleased + 4.0 * 0.2 / 101.0) << k;
    }
    const History energy = history(run, "energy.out");
    const History nodes = history(run, "node.out");
    for (const History* h : {&energy, &nodes, &part})
      for (const auto& row : h->rows)
        for (const double v : row) ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(energy.rows.back()[energy.column("Kinetic  - energy of free nodes and added mass")], 0.0);
    const int balance = energy.column("Energy balance");
    const double chemical = energy.rows.front()[energy.column("Discrete particle - unburned chemical energy")];
    for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], energy.rows.front()[balance], 2e-4 * chemical);

    if (c.centre != 0) {
      // The face centre between its corners at every row, as they recede
      // and the grain moves.
      const auto centre = rows_of(nodes, "Node id", c.centre);
      ASSERT_GE(centre.size(), 60u);
      std::vector<std::vector<std::vector<double>>> corners;
      for (const int n : {17, 18, 19, 20}) corners.push_back(rows_of(nodes, "Node id", n));
      for (const auto& corner : corners) ASSERT_EQ(corner.size(), centre.size());
      for (std::size_t k = 0; k < centre.size(); ++k)
        for (const char* axis : {"X-coordinate", "Y-coordinate", "Z-coordinate"}) {
          double mean = 0.0;
          for (const auto& corner : corners) mean += 0.25 * corner[k][nodes.column(axis)];
          EXPECT_NEAR(centre[k][nodes.column(axis)], mean, 2e-5) << axis << " " << centre[k][0];
        }
      const int y = nodes.column("Y-coordinate");
      EXPECT_LT(corners[3].back()[y] - corners[0].back()[y], 0.04);
    }

    // On four threads the same rows: the grains' three elements and the
    // released gas run the same code for both orders, so the quadratic
    // grains are compared alone.
    if (c.order != 2) continue;
    const RunResult four = run_in(run4, deck, quentar_test::with_threads(4));
    ASSERT_EQ(four.status, 0) << four.output;
    for (const char* name : {"slowburn.out", "energy.out", "node.out", "part.out"})
      EXPECT_EQ(text_of(run, name), text_of(run4, name)) << name;
  }
}

// Both grains start with the rigid motion of their part's initial velocity,
// 200 m/s along x and a spin of 100 rad/s about z through the box centre:
// grain 2 (centre 20 cm to the right) moves at (200, 20, 0) m/s and spins
// at 100 rad/s, so its corner node 13 (2.5 cm below the centre in x, y and
// z) moves at (202.5, 17.5, 0) m/s. The grains keep that motion while they
// burn (the gas barely slows them), and their 12 kJ of kinetic energy stay
// in the balance.
TEST_F(PowderBurnDecks, GrainsKeepTheirInitialVelocityWhileTheyBurn) {
  std::string deck = deck_text("powder_grains.k");
  const std::string domain = "*PARTICLE_DOMAIN\n";
  ASSERT_NE(deck.find(domain), std::string::npos);
  deck.insert(deck.find(domain),
              "*INITIAL_VELOCITY\n6, 1, 200.0, 0.0, 0.0, 0.0, 0.0, 100.0\n0.5, 0.5, 0.5, 0.0, 0.0, 0.0\n");
  const RunResult r = run_in("moving", deck);
  ASSERT_EQ(r.status, 0) << r.output;
  const History nodes = history("moving", "node.out");
  const auto a = rows_of(nodes, "Node id", 13);
  ASSERT_GE(a.size(), 10u);
  const int vx = nodes.column("X-velocity"), vy = nodes.column("Y-velocity");
  for (const std::size_t k : {std::size_t{0}, std::size_t{1}}) {
    EXPECT_NEAR(a[k][vx], 202.5, 0.01) << k;
    EXPECT_NEAR(a[k][vy], 17.5, 0.05) << k;
  }
  EXPECT_GT(a.back()[vx], 190.0);
  EXPECT_GT(a.back()[nodes.column("X-coordinate")], 0.675 + 0.9 * 200.0 * a.back()[nodes.column("Time")]);
  const History burn = history("moving", "slowburn.out");
  const auto g2 = rows_of(burn, "Grain id", 2);
  ASSERT_FALSE(g2.empty());
  EXPECT_LT(g2.back()[burn.column("Mass")], 0.18);
  const History energy = history("moving", "energy.out");
  const double kinetic = energy.rows.front()[energy.column("Kinetic  - physical energy of deformable bodies")];
  // Translation 0.5 x 0.6 kg x (200^2 + 20^2) m2/s2 and spin 5 J.
  EXPECT_NEAR(kinetic, 12125.0, 5.0);
  // The grains lose mass at their velocity: their kinetic energy falls
  // with their mass (part.out).
  const History part = history("moving", "part.out");
  const auto grains = rows_of(part, "Part id", 1);
  ASSERT_EQ(grains.size(), energy.rows.size());
  const double kept = grains.back()[part.column("Physical mass")] / grains.front()[part.column("Physical mass")];
  EXPECT_LT(kept, 0.85);
  EXPECT_NEAR(energy.rows.back()[energy.column("Kinetic  - physical energy of deformable bodies")], kept * kinetic,
              0.03 * kinetic);
  // (Losing the start velocity at the first step took all 12 kJ.)
  const int balance = energy.column("Energy balance");
  for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], energy.rows.front()[balance], 0.02 * kinetic) << row[0];
}

// Which elements form a grain and how the gas particles are shared:
// - a steel casing element sharing a face with grain 2 stays out of it:
//   grain 2 keeps its own mass (0.2 kg) and only the propellant counts as
//   unburned energy;
// - grain 2 grown to a 20 cm cube (12.8 kg) leaves grain 1 (0.4 kg) a share
//   of 20 * 0.4 / 13.2 = 0.6 particles: it still gets one and burns (its
//   mass is booked, the gas pressure on it is measured).
TEST_F(PowderBurnDecks, GrainsHoldOnlyPropellantAndEveryGrainGetsAParticle) {
  using Edits = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    Edits edits;
    double mass1, mass2;  // first slowburn.out masses of the grains
    bool balance;         // the energy balance is checked
  };
  const std::string last_node = "      20          0.7250          0.5250          0.5250\n";
  const std::string last_element = "       3       1      13      17      19      15      14      18      20      16\n";
  const std::string part = "*PART\n\"grains\"\n         1         1\n";
  Edits big;
  for (int n = 13; n <= 20; ++n) {
    const double x = n <= 16 ? 0.675 : 0.725, y = (n - 13) % 4 < 2 ? 0.475 : 0.525, z = n % 2 == 1 ? 0.475 : 0.525;
    char from[64], to[64];
    std::snprintf(from, sizeof from, "%8d%16.4f%16.4f%16.4f", n, x, y, z);
    std::snprintf(to, sizeof to, "%8d%16.4f%16.4f%16.4f", n, x - 0.075 + (x > 0.7 ? 0.15 : 0.0), y < 0.5 ? 0.4 : 0.6,
                  z < 0.5 ? 0.4 : 0.6);
    big.push_back({from, to});
  }
  big.push_back({"\n       301\n", "\n        20\n"});
  const Case cases[] = {
      {"casing",
       {{last_node, last_node + "      21          0.7750          0.4750          0.4750\n"
                                "      22          0.7750          0.4750          0.5250\n"
                                "      23          0.7750          0.5250          0.4750\n"
                                "      24          0.7750          0.5250          0.5250\n"},
        {last_element, last_element + "       4       2      17      21      23      19      18      22      24      20\n"},
        {part, part + "*PART\n\"casing\"\n         2         2\n*MAT_ELASTIC\n\"steel\"\n         2    7800.0    2.1e11"
                      "       0.3\n"}},
       0.4,
       0.2,
       false},
      {"small grain", big, 0.4, kDensity * 0.2 * 0.2 * 0.2, true},
  };
  const std::string deck = deck_text("powder_grains.k");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = deck;
    for (const auto& [from, to] : c.edits) {
      const std::size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      text.replace(at, from.size(), to);
    }
    const std::string sub = c.name[0] == 'c' ? "casing" : "small";
    const RunResult r = run_in(sub, text);
    ASSERT_EQ(r.status, 0) << r.output;
    const History burn = history(sub, "slowburn.out");
    const auto g1 = rows_of(burn, "Grain id", 1), g2 = rows_of(burn, "Grain id", 2);
    ASSERT_GE(g1.size(), 10u);
    ASSERT_EQ(g1.size(), g2.size());
    EXPECT_NEAR(g1.front()[burn.column("Mass")], c.mass1, 1e-5 * c.mass1);
    EXPECT_NEAR(g2.front()[burn.column("Mass")], c.mass2, 1e-5 * c.mass2);
    EXPECT_GT(g1.back()[burn.column("Average pressure")], 0.0);
    EXPECT_GT(g2.back()[burn.column("Average pressure")], 0.0);
    const History energy = history(sub, "energy.out");
    EXPECT_NEAR(energy.rows.front()[energy.column("Discrete particle - unburned chemical energy")],
                kE0 * (c.mass1 + c.mass2), 1e-5 * kE0 * (c.mass1 + c.mass2));
    // The unburned energy falls only by what the released particles carry:
    // the balance stays flat. (The receding faces of grain 2 drag the
    // casing's nodes: the casing's strain from that is not booked work.)
    if (!c.balance) continue;
    const int balance = energy.column("Energy balance");
    const double released = energy.rows.front()[energy.column("Discrete particle - unburned chemical energy")] -
                            energy.rows.back()[energy.column("Discrete particle - unburned chemical energy")];
    EXPECT_GT(released, 0.0);
    for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], energy.rows.front()[balance], 0.005 * released);
  }
}

// The particle domain ends at 0.2 ms while the grains burn on to 1 ms: the
// mass lost after that cannot become gas particles, so it stays booked
// with the grains (slowburn.out keeps its mass once the domain has ended)
// and as unburned energy (e0 times that mass, within a step's release).
TEST_F(PowderBurnDecks, MassThatCannotBecomeGasStaysWithTheGrain) {
  std::string deck = deck_text("powder_grains.k");
  const std::string line = "         6         1      5000       0.0       0.0       0.0       0.0       0.0\n";
  ASSERT_NE(deck.find(line), std::string::npos);
  deck.replace(deck.find(line), line.size(), "         6         1      5000       0.0       0.0       0.0       0.0      2e-4\n");
  const RunResult r = run_in("ended", deck);
  ASSERT_EQ(r.status, 0) << r.output;
  const History burn = history("ended", "slowburn.out");
  const auto g1 = rows_of(burn, "Grain id", 1), g2 = rows_of(burn, "Grain id", 2);
  ASSERT_GE(g1.size(), 10u);
  ASSERT_EQ(g1.size(), g2.size());
  const int mass = burn.column("Mass"), time = burn.column("Time");
  std::size_t ended = 0;
  while (ended < g1.size() && g1[ended][time] <= 2.5e-4) ++ended;
  ASSERT_LT(ended + 2, g1.size());
  // Released before the end, nothing after it.
  EXPECT_LT(g1[ended][mass], 0.4);
  for (std::size_t k = ended + 1; k < g1.size(); ++k) {
    EXPECT_EQ(g1[k][mass], g1[ended][mass]) << g1[k][time];
    EXPECT_EQ(g2[k][mass], g2[ended][mass]) << g2[k][time];
  }
  const History energy = history("ended", "energy.out");
  const double unburned = energy.rows.back()[energy.column("Discrete particle - unburned chemical energy")];
  // (to the 5 digits of the output)
  EXPECT_NEAR(unburned, kE0 * (g1.back()[mass] + g2.back()[mass]), 1e-4 * unburned);
}

// Bad inputs of powder burn: each stops the set-up with its message, an
// error record and status 1.
TEST_F(PowderBurnDecks, BadInputsAreInputErrors) {
  using Edits = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    Edits edits;
    const char* message;
  };
  const std::string domain =
      "*PARTICLE_DOMAIN\n         6         1      5000       0.0       0.0       0.0       0.0       0.0\n"
      "       0.0       0.0       0.0       1.0       1.0       1.0\n         1         1         1         1         1"
      "         1\n         0       0.0         0\n*PARTICLE_AIR\n\"air\"\n         1\nAIR                0\n";
  const std::string command = "*POWDER_BURN\n       301\n       0.5       0.5       0.5       0.3    2000.0\n";
  const Case cases[] = {
      {{{"\n       301\n", "\n         0\n"}}, "The number of gas particles (line 1, field 1) must be 1 to 100000000, not 0"},
      {{{"\n       301\n", "\n         1\n"}}, "The number of gas particles (1) is smaller than the number of grains (2)"},
      {{{domain, ""}}, "Powder burn needs a particle domain (*PARTICLE_DOMAIN) to hold its 301 gas particles"},
      {{{command, command + command}}, "Only one *POWDER_BURN command is allowed"},
      {{{command, ""}}, "The 2 powder-burn grains need the *POWDER_BURN command with their number of gas particles"},
      // gamma and the co-volume of the material, refused at their fields of
      // its card (line 39 of the deck).
      {{{"718, 1.25, 3.5e6", "718, 1.0, 3.5e6"}}, "Error in command *MAT_POWDER_BURN at line 39,2 "},
      {{{"718, 1.25, 3.5e6, 1e-3", "718, 1.25, 3.5e6, 0.0"}}, "Error in command *MAT_POWDER_BURN at line 39,4 "},
      {{{"       0.3    2000.0", "      -0.3    2000.0"}}, "Ignition sphere 1: the radius (field 4) must not be negative"},
      {{{"*MAT_POWDER_BURN\n\"propellant\"\n1, 1600, 0, 0, 0, 0, 0\n718, 1.25, 3.5e6, 1e-3, 12, 293, 1e5",
         "*MAT_ELASTIC\n\"propellant\"\n         1    1600.0    2.1e11       0.3"}},
       "No element of a powder-burn material (*MAT_POWDER_BURN) forms a grain to burn"},
  };
  const std::string deck = deck_text("powder_grains.k");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    expect_input_error(deck, c.edits, c.message);
  }
}

}  // namespace
