// Particles against the structure through the executable: a piston
// compressing particle gas does work equal to the rise of the gas energy; a
// free plate above a detonated charge gets the impulse that
// particle_contact.out reports as its momentum; the exported pressure deck,
// re-run on the plate alone, gives the same impulse; the rows are the same
// for any thread count; bad "*EXPORT_PRESSURE" commands end the run with an
// input error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/deck_edits.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::RunResult;

double last(const History& h, const std::string& id_column, int id, const std::string& column);

class StructureContactDecks : public quentar_test::RunFolder {
 protected:
  // Runs the command file `text` on 1, 2, 4 and 8 threads (sub-folders t1,
  // t2, t4, t8); `runs` gets the contact, energy, part and export files of
  // each run, in that order.
  void run_on_thread_counts(const std::string& text, std::vector<std::string>& runs) const {
    for (const int threads : {1, 2, 4, 8}) {
      const std::string sub = "t" + std::to_string(threads);
      const RunResult r = run_text(sub, text, quentar_test::with_threads(threads));
      ASSERT_EQ(r.status, 0) << r.output;
      runs.push_back(text_of(folder_ / sub / "particle_contact.out") + text_of(folder_ / sub / "energy.out") +
                     text_of(folder_ / sub / "part.out") + text_of(folder_ / sub / "blast_export.inc"));
    }
  }
  // Runs the command file `text` in the sub-folder `sub` (written there as
  // deck.k).
  RunResult run_text(const std::string& sub, const std::string& text, const std::string& launcher = "") const {
    std::filesystem::create_directories(folder_ / sub);
    std::ofstream(folder_ / sub / "deck.k") << text;
    return quentar_test::run_quentar("i=deck.k", folder_ / sub, launcher);
  }
  History history(const std::string& sub, const std::string& name) const {
    const History h = quentar_test::read_history(folder_ / sub / name);
    EXPECT_EQ(h.problems, "") << name;
    return h;
  }
  std::string text_of(const std::filesystem::path& path) const {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string deck(const std::string& name) const { return text_of(quentar_test::deck_path("particles", name)); }
  // Runs the named command files at once (one thread each); `impulse` gets
  // the plate's (part 1) last total, air and explosive impulse in Z of
  // each. Checks that each run ends with status 0, that part.out gives the
  // plate that impulse as its momentum and that the balance stays flat.
  void plate_impulses(const std::vector<std::pair<std::string, std::string>>& runs,
                      std::map<std::string, std::vector<double>>& impulse) const {
    std::vector<std::future<RunResult>> started;
    for (const auto& [name, text] : runs)
      started.push_back(std::async(std::launch::async, [this, name = name, text = text] {
        return run_text(name, text, quentar_test::with_threads(1));
      }));
    for (std::size_t k = 0; k < runs.size(); ++k) {
      const std::string& name = runs[k].first;
      const RunResult r = started[k].get();
      ASSERT_EQ(r.status, 0) << name << "\n" << r.output;
      const History contact = history(name, "particle_contact.out");
      impulse[name] = {last(contact, "Part id", 1, "Total impulse in Z-direction"),
                       last(contact, "Part id", 1, "Impulse in Z-direction from air"),
                       last(contact, "Part id", 1, "Impulse in Z-direction from HE")};
      EXPECT_NEAR(last(history(name, "part.out"), "Part id", 1, "Momentum in Z-direction"), impulse[name][0],
                  0.01 * std::abs(impulse[name][0]) + 0.01)
          << name;
      const History energy = history(name, "energy.out");
      const std::size_t balance = static_cast<std::size_t>(energy.column("Energy balance"));
      for (const auto& row : energy.rows)
        EXPECT_NEAR(row[balance], energy.rows.front()[balance], 2e-4 * energy.rows.front()[balance]) << name;
    }
  }
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

double last(const History& h, const std::string& id_column, int id, const std::string& column) {
  const auto rows = h.rows_of(id_column, id);
  return rows.empty() ? std::nan("") : rows.back()[h.column(column)];
}

// The soil column of plate_soil.k alone (no charge, no air), the plate
// pressed down into it at 20 m/s from the first step.
std::string pressed_soil(std::string text) {
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"*PARTICLE_HE", "*PARTICLE_SOIL"},
                                 {"*PARTICLE_AIR", "*PARTICLE_SOIL"},
                                 {"*GEOMETRY_SPHERE", "*OUTPUT"}}) {
    const std::size_t a = text.find(from), b = text.find(to);
    EXPECT_NE(a, std::string::npos) << from;
    EXPECT_NE(b, std::string::npos) << to;
    EXPECT_LT(a, b);
    if (a == std::string::npos || b == std::string::npos || a >= b) return text;
    text.erase(a, b - a);
  }
  return replaced(text, "*PARTICLE_DOMAIN\n",
                  "*INITIAL_VELOCITY\n6, 1, 0.0, 0.0, -20.0, 0.0, 0.0, 0.0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n"
                  "*PARTICLE_DOMAIN\n");
}

// The soil contact with the structure runs on the team from 4,096 soil
// grains on: a thread-count comparison of a soil deck needs at least that
// many. 4,200 grains under the pressed plate, their first microseconds
// (`end`, the plate pressing on the top grains from the first step, some
// 2 steps a microsecond) with a row every microsecond, give the comparison
// at a fraction of a whole run.
std::string team_soil(const std::string& pressed, const std::string& end) {
  std::string text = replaced(pressed, "*PARTICLE_DOMAIN\n         6         1      8000",
                              "*PARTICLE_DOMAIN\n         6         1      4200");
  text = replaced(text, "*OUTPUT\n      2e-4      1e-5", "*OUTPUT\n      2e-4      1e-6");
  return replaced(text, "*TIME\n      3e-4", "*TIME\n" + end);
}

// A column of 2,000 particles instead of 8,000 (some 1,500 grains of 6 mm
// radius instead of 5,900 of 3.8 mm): the charge drives it into the plate
// as before (the plate's impulse ends near 7.3 Ns against 7.2 Ns), in a
// quarter of the time per step.
std::string coarse_soil(const std::string& text) {
  return replaced(text, "*PARTICLE_DOMAIN\n         6         1      8000", "*PARTICLE_DOMAIN\n         6         1      2000");
}

// The gas work is what the prescribed motion put in less what stays in the
// steel (its kinetic and elastic energy); the gas energy is the particles'
// internal plus kinetic energy. At half the volume the pressure on the
// piston lies between the ideal adiabat (100.8 kPa x 2^1.4 = 266 kPa) and
// the adiabat of the dense particle gas (about 345 kPa).
TEST_F(StructureContactDecks, PistonWorkRaisesTheGasEnergy) {
  const RunResult r = run_text("piston", deck("piston.k"));
  ASSERT_EQ(r.status, 0) << r.output;
  const History e = history("piston", "energy.out");
  ASSERT_GE(e.rows.size(), 20u);
  auto gas = [&](const std::vector<double>& row) {
    return row[e.column("Discrete particle - internal energy")] + row[e.column("Discrete particle - kinetic energy")];
  };
  const auto& first = e.rows.front();
  const auto& end = e.rows.back();
  const double work = end[e.column("External - mechanical work")] -
                      end[e.column("Kinetic  - physical energy of deformable bodies")] -
                      end[e.column("Internal - elastic energy")];
  EXPECT_GT(work, 80.0);
  EXPECT_NEAR(gas(end) - gas(first), work, 0.02 * work);
  double lo = 1e300, hi = -1e300;
  for (const auto& row : e.rows) {
    lo = std::min(lo, row[e.column("Energy balance")]);
    hi = std::max(hi, row[e.column("Energy balance")]);
  }
  EXPECT_LT(hi - lo, 0.02 * end[e.column("External - mechanical work")]);

  const History c = history("piston", "particle_contact.out");
  const auto rows = c.rows_of("Part id", 1);
  ASSERT_GE(rows.size(), 3u);
  const auto& a = rows[rows.size() - 3];
  const auto& b = rows[rows.size() - 2];
  const int z = c.column("Total impulse in Z-direction");
  const double pressure = (b[z] - a[z]) / (b[0] - a[0]) / 0.01;
  EXPECT_GT(pressure, 255e3);
  EXPECT_LT(pressure, 360e3);
  // The total row repeats the one part.
  EXPECT_EQ(c.rows_of("Part id", 0).back()[z], rows.back()[z]);
}

// A light piston drawn up at 50 m/s inside a taller box: the gas below
// expands behind it while the gas above is compressed. The heat of each
// bounce is the energy lost in the piston's frame, so the net work of the
// piston is again the change of the gas energy, and the balance stays flat.
TEST_F(StructureContactDecks, RecedingPistonWorkIsTheGasEnergyChange) {
  std::string text = replaced(deck("piston.k"), "1e-4, -20.0\n1.0, -20.0", "1e-4, 50.0\n1.0, 50.0");
  text = replaced(text, "    7850.0    2.1e11", "      78.5    2.1e11");
  text = replaced(text, "0.1       0.1       0.1\n", "0.1       0.1      0.15\n");
  text = replaced(text, "    2.6e-3", "    4.0e-4");
  text = replaced(text, "      1e-3      1e-4", "      1e-3      2e-5");
  const RunResult r = run_text("receding", text);
  ASSERT_EQ(r.status, 0) << r.output;
  const History e = history("receding", "energy.out");
  ASSERT_GE(e.rows.size(), 20u);
  auto gas = [&](const std::vector<double>& row) {
    return row[e.column("Discrete particle - internal energy")] + row[e.column("Discrete particle - kinetic energy")];
  };
  const auto& end = e.rows.back();
  const double work = end[e.column("External - mechanical work")] -
                      end[e.column("Kinetic  - physical energy of deformable bodies")] -
                      end[e.column("Internal - elastic energy")];
  EXPECT_GT(work, 15.0);
  EXPECT_NEAR(gas(end) - gas(e.rows.front()), work, 0.02 * work);
  double lo = 1e300, hi = -1e300;
  for (const auto& row : e.rows) {
    lo = std::min(lo, row[e.column("Energy balance")]);
    hi = std::max(hi, row[e.column("Energy balance")]);
  }
  EXPECT_LT(hi - lo, 0.02 * end[e.column("External - mechanical work")]);
}

// A steel block in still air, 20,000 particles of 60 mg (one bounce gives
// about 0.06 Ns): the faces meet single particles, so the net impulse is the
// noise of a few bounces, well below the impulse of the air pressure on one
// face (100.8 kPa x 0.04 m2 x 0.1 ms = 0.4 Ns); the block's momentum in
// part.out is the impulse particle_contact.out reports.
TEST_F(StructureContactDecks, BlockInStillAirStaysBalanced) {
  const RunResult r = run_text("block", replaced(deck("air_block.k"), "*TIME\n       0.0", "*TIME\n      1e-4"));
  ASSERT_EQ(r.status, 0) << r.output;
  const History contact = history("block", "particle_contact.out");
  const History part = history("block", "part.out");
  const double one_face = 100.8e3 * 0.04 * 1e-4;
  for (const char* axis : {"X", "Y", "Z"}) {
    const std::string impulse = std::string("Total impulse in ") + axis + "-direction";
    const std::string momentum = std::string("Momentum in ") + axis + "-direction";
    EXPECT_LT(std::abs(last(contact, "Part id", 1, impulse)), 2.0 * one_face) << axis;
    EXPECT_NEAR(last(part, "Part id", 1, momentum), last(contact, "Part id", 1, impulse), 1e-3 * one_face) << axis;
  }
  EXPECT_GT(contact.rows_of("Part id", 1).size(), 3u);
  EXPECT_NE(last(contact, "Part id", 1, "Impulse in X-direction from air"), 0.0);
}

// A shell face has two sides for the gas: still air gives the plate of
// shell_plate_charge.k no net impulse, and the charge below pushes it up by
// the same impulse whatever the order of its nodes (they used to give
// -1.08 and +1.03 N s in still air, +5.0 and +18.2 N s over the charge).
TEST_F(StructureContactDecks, ShellFacesMeetTheGasOnBothSides) {
  const std::string charge = replaced(replaced(deck("shell_plate_charge.k"), "      8000       0.0", "      3000       0.0"),
                                      "*TIME\n      3e-4", "*TIME\n      2e-4");
  std::string still = charge;
  still.erase(still.find("*PARTICLE_HE"), still.find("*OUTPUT") - still.find("*PARTICLE_HE"));
  still = replaced(still, "*TIME\n      2e-4", "*TIME\n      4e-4");
  // The same shells with their nodes in the other order (normals down).
  const auto flipped = quentar_test::flip_shell_nodes;
  std::map<std::string, double> impulse;
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"still", still}, {"still_flipped", flipped(still)}, {"charge", charge}, {"charge_flipped", flipped(charge)}}) {
    const RunResult r = run_text(name, text, quentar_test::with_threads(1));
    ASSERT_EQ(r.status, 0) << name << "\n" << r.output;
    impulse[name] = last(history(name, "particle_contact.out"), "Part id", 1, "Total impulse in Z-direction");
    const History energy = history(name, "energy.out");
    const std::size_t balance = static_cast<std::size_t>(energy.column("Energy balance"));
    for (const auto& row : energy.rows)
      EXPECT_NEAR(row[balance], energy.rows.front()[balance], 1e-6 * energy.rows.front()[balance]) << name;
  }
  // One face of the plate takes 101 kPa x 0.04 m^2 x 0.4 ms = 1.6 N s.
  EXPECT_LT(std::abs(impulse["still"]), 0.25);
  EXPECT_LT(std::abs(impulse["still_flipped"]), 0.25);
  EXPECT_GT(impulse["charge"], 8.0);
  EXPECT_NEAR(impulse["charge_flipped"], impulse["charge"], 0.15 * impulse["charge"]);
}

// The plate impulses of runs "shell" and "shell_flipped" against run
// "solid" (total, air, explosive): about 0.14 of the products' radial
// momentum sqrt(2 x 1 kg x 4.29 MJ) on the solid; the total and the
// explosive's share within 5 %, the air's share, a quarter of the total,
// within 10 %.
void expect_shells_take_the_solid_impulse(std::map<std::string, std::vector<double>>& impulse) {
  EXPECT_GT(impulse["solid"][0], 300.0);
  const double share[3] = {0.05, 0.10, 0.05};
  for (const char* name : {"shell", "shell_flipped"})
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(impulse[name][k], impulse["solid"][k], share[k] * impulse["solid"][k]) << name << ", column " << k;
}

// The products of 1 kg of TNT do not pass a plate 0.30 m above it: a rigid
// shell plate takes the impulse of a rigid solid plate of its size and mass
// (5 mm thick) within 5 %, whatever the order of its nodes, and the balance
// stays flat. (Products used to
// leave the shell: particles put back exactly onto a face rounded to its far
// side, and a particle below a thin plate was put out through the plate's
// upper face; the shell took 259 N s against the solid's 358 N s.)
TEST_F(StructureContactDecks, ShellAndSolidPlatesHoldTheCharge) {
  const std::string shell = deck("charge_shell_plate_h30.k");
  const std::vector<std::pair<std::string, std::string>> runs = {
      {"shell", shell}, {"shell_flipped", quentar_test::flip_shell_nodes(shell)}, {"solid", deck("charge_solid_plate_h30.k")}};
  std::map<std::string, std::vector<double>> impulse;
  ASSERT_NO_FATAL_FAILURE(plate_impulses(runs, impulse));
  expect_shells_take_the_solid_impulse(impulse);
}

// The plate of the shell deck as a 20 mm rigid solid of steel (the solid
// deck with the shells' thickness and density), 20,000 particles to 0.6 ms:
// the shells take its impulse within 5 % in either node order, and in a
// closed box of still air (no charge) each plate takes no net impulse
// beyond the scatter of a few bounces, the same in either node order.
// (Gas particles collided with partners on the far side of a thin plate,
// so the products pushed the air above it through the shells: 338 N s
// against the solid's 360 N s.)
TEST_F(StructureContactDecks, ShellPlateTakesTheImpulseOfTheThickRigidPlate) {
  auto fine = [](std::string text) {
    text = replaced(text, "*PARTICLE_DOMAIN\n         6         1     10000", "*PARTICLE_DOMAIN\n         6         1     20000");
    return replaced(text, "*TIME\n      4e-4", "*TIME\n      6e-4");
  };
  auto still = [](std::string text) {
    text.erase(text.find("*PARTICLE_HE"), text.find("*OUTPUT") - text.find("*PARTICLE_HE"));
    text = replaced(text, "         0         0         0         0         0         0\n",
                    "         1         1         1         1         1         1\n");
    return replaced(text, "*TIME\n      6e-4", "*TIME\n      4e-4");
  };
  const std::string shell = fine(deck("charge_shell_plate_h30.k"));
  const std::string solid =
      fine(replaced(replaced(deck("charge_solid_plate_h30.k"), "t = 0.0025", "t = 0.01"), "1, 31400,", "1, 7850,"));
  const auto flipped = quentar_test::flip_shell_nodes;
  const std::vector<std::pair<std::string, std::string>> runs = {
      {"shell", shell},
      {"shell_flipped", flipped(shell)},
      {"solid", solid},
      {"still_shell", still(shell)},
      {"still_shell_flipped", still(flipped(shell))},
      {"still_solid", still(solid)}};
  std::map<std::string, std::vector<double>> impulse;
  ASSERT_NO_FATAL_FAILURE(plate_impulses(runs, impulse));
  expect_shells_take_the_solid_impulse(impulse);
  // One face of the plate takes 101 kPa x 0.25 m^2 x 0.4 ms = 10 N s; a
  // bounce some 0.1 N s.
  for (const char* name : {"still_shell", "still_shell_flipped", "still_solid"})
    EXPECT_LT(std::abs(impulse[name][0]), 3.0) << name;
  EXPECT_NEAR(impulse["still_shell_flipped"][0], impulse["still_shell"][0], 0.5);
}

// The impulse of the plate's faces is released at once (no temporal
// smoothing), so the plate's momentum in part.out is the impulse of
// particle_contact.out. The exported keyword deck, re-run on the plate
// alone, gives the same impulse within 10 %.
TEST_F(StructureContactDecks, PlateImpulseIsItsMomentumAndTheExportReproducesIt) {
  const std::string text = deck("plate_charge.k");
  const RunResult r = run_text("blast", text);
  ASSERT_EQ(r.status, 0) << r.output;
  const History contact = history("blast", "particle_contact.out");
  const History part = history("blast", "part.out");
  const double impulse = last(contact, "Part id", 1, "Total impulse in Z-direction");
  const double momentum = last(part, "Part id", 1, "Momentum in Z-direction");
  EXPECT_GT(impulse, 5.0);
  EXPECT_NEAR(momentum, impulse, 0.01 * impulse);
  EXPECT_NEAR(last(part, "Part id", 1, "Momentum in X-direction"),
              last(contact, "Part id", 1, "Total impulse in X-direction"), 0.01 * impulse);
  EXPECT_EQ(last(contact, "Part id", 0, "Total impulse in Z-direction"), impulse);
  EXPECT_GT(last(contact, "Part id", 1, "Impulse in Z-direction from HE"), 0.0);
  // Nothing is created or lost: the balance moves within the rounding of
  // the five-digit columns of a 250 kJ particle system.
  const History e = history("blast", "energy.out");
  const int balance = e.column("Energy balance");
  for (const auto& row : e.rows) EXPECT_NEAR(row[balance], e.rows.front()[balance], 2e-4 * e.rows.front()[balance]);

  const std::string exported = text_of(folder_ / "blast" / "blast_export.inc");
  ASSERT_EQ(exported.rfind("*LOAD_PRESSURE\nFS,   1,   1\n*CURVE\n         1\n", 0), 0u) << exported.substr(0, 200);
  EXPECT_NE(exported.find("*SET_FACE\n"), std::string::npos);
  EXPECT_EQ(exported.substr(exported.size() - 5), "*END\n");

  // The plate alone with the exported loads.
  std::string reload = text;
  const std::size_t from = reload.find("*PARTICLE_DOMAIN"), to = reload.find("*OUTPUT");
  reload.replace(from, to - from, "*INCLUDE\nblast_export.inc\n");
  std::filesystem::create_directories(folder_ / "reload");
  std::filesystem::copy_file(folder_ / "blast" / "blast_export.inc", folder_ / "reload" / "blast_export.inc");
  const RunResult again = run_text("reload", reload);
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_NEAR(last(history("reload", "part.out"), "Part id", 1, "Momentum in Z-direction"), impulse, 0.1 * impulse);

  // The card deck: a ruler first and last, groups, loads and functions by
  // class number, no closing keyword. Its layout does not depend on the
  // loads: the deck without the charge (whose small sphere makes the
  // set-up seconds long) over 60 us writes it.
  std::string air = replaced(text, "         1         0       0.0       0.0\n*OUTPUT",
                             "         0         0       0.0       0.0\n*OUTPUT");
  air.erase(air.find("*PARTICLE_HE"), air.find("*EXPORT_PRESSURE") - air.find("*PARTICLE_HE"));
  const RunResult cards = run_text("cards", replaced(air, "*TIME\n      3e-4", "*TIME\n      6e-5"));
  ASSERT_EQ(cards.status, 0) << cards.output;
  const std::string card = text_of(folder_ / "cards" / "blast_export.inc");
  const std::string ruler = "#---5---10----5---20----5---30----5---40----5---50----5---60----5---70----5---80\n";
  ASSERT_EQ(card.rfind(ruler + "GROUP / 'blast_load1    '", 0), 0u) << card.substr(0, 200);
  for (const char* piece : {"\n        ELE        ", "\nPREFA /        1       0     1.0\n", "\nNAMEblast_load1    \n",
                            "\nFUNCT /        1\n", "\n                END\n"})
    EXPECT_NE(card.find(piece), std::string::npos) << piece;
  EXPECT_EQ(card.substr(card.size() - ruler.size()), ruler);
  EXPECT_EQ(card.find("*END"), std::string::npos);
}

// A soil column under a free plate, driven by a charge: the grains push the
// plate, particle_contact.out books a soil impulse and the plate's momentum
// in part.out is the total impulse; the contact damping energy of the
// grains grows and the energy balance stays flat.
TEST_F(StructureContactDecks, SoilColumnPushesThePlate) {
  const RunResult r = run_text("soil", coarse_soil(deck("plate_soil.k")));
  ASSERT_EQ(r.status, 0) << r.output;
  const History contact = history("soil", "particle_contact.out");
  const History part = history("soil", "part.out");
  const double impulse = last(contact, "Part id", 1, "Total impulse in Z-direction");
  EXPECT_GT(last(contact, "Part id", 1, "Impulse in Z-direction from soil"), 1.0);
  EXPECT_GT(impulse, 1.0);
  EXPECT_NEAR(last(part, "Part id", 1, "Momentum in Z-direction"), impulse, 0.01 * impulse);
  const History e = history("soil", "energy.out");
  ASSERT_GE(e.rows.size(), 10u);
  EXPECT_GT(e.rows.back()[e.column("Contact  - damping energy")], 0.0);
  // The balance moves by a small share of the work the soil and the plate
  // took up (the five-digit columns of a 250 kJ particle system).
  const History domain = history("soil", "particle_domain.out");
  const auto& d = domain.rows.back();
  double work = e.rows.back()[e.column("Kinetic  - physical energy of deformable bodies")] +
                e.rows.back()[e.column("Internal - elastic energy")];
  for (const char* c : {"Kinetic energy - soil", "Elastic energy - soil", "Friction energy - soil", "Damping energy - soil"})
    work += d[domain.column(c)];
  EXPECT_GT(work, 100.0);
  const int balance = e.column("Energy balance");
  for (const auto& row : e.rows) EXPECT_NEAR(row[balance], e.rows.front()[balance], 0.03 * work);
}

// The same column against the plate with a friction coefficient of 0.3
// between grains and steel: the grains that spread over the plate slide on
// it, so the friction energy grows from row to row; the dampers of the
// grain contacts act on the relative velocity at the middle of each step,
// so they never push a grain out and the damping column grows from row to
// row too; the balance stays flat. Four threads write the rows of one: on
// the plate pressed into 4,200 grains with the same friction (the team
// size of the soil contact needs that many grains; the charge and the air
// add no team work below 16,384 gas particles), whose grains slide on the
// plate from some 20 us on, within the compared 30 us.
TEST_F(StructureContactDecks, SoilSlidingOnThePlateBooksFrictionAndDamping) {
  const std::string text = replaced(deck("plate_soil.k"), "      8000       0.0       0.0",
                                    "      8000       0.3       0.0");
  const RunResult column = run_text("friction", coarse_soil(text));
  ASSERT_EQ(column.status, 0) << column.output;
  std::vector<std::string> runs;
  for (const int threads : {1, 4}) {
    const std::string sub = "team" + std::to_string(threads);
    const RunResult r = run_text(sub, team_soil(pressed_soil(text), "      3e-5"), quentar_test::with_threads(threads));
    ASSERT_EQ(r.status, 0) << r.output;
    runs.push_back(text_of(folder_ / sub / "energy.out") + text_of(folder_ / sub / "particle_contact.out"));
  }
  EXPECT_EQ(runs[0], runs[1]);
  const History team = history("team1", "energy.out");
  ASSERT_GE(team.rows.size(), 10u);
  EXPECT_GT(team.rows.back()[team.column("Contact  - friction energy")], 0.0);
  EXPECT_GT(team.rows.back()[team.column("Contact  - damping energy")], 0.0);

  const History e = history("friction", "energy.out");
  ASSERT_GE(e.rows.size(), 10u);
  const int friction = e.column("Contact  - friction energy"), damping = e.column("Contact  - damping energy");
  for (std::size_t k = 1; k < e.rows.size(); ++k) {
    EXPECT_GE(e.rows[k][friction], e.rows[k - 1][friction]) << k;
    EXPECT_GE(e.rows[k][damping], e.rows[k - 1][damping]) << k;
  }
  EXPECT_GT(e.rows.back()[friction], 1.0);
  const double damped = e.rows.back()[damping];
  EXPECT_GT(damped, 0.0);
  const History domain = history("friction", "particle_domain.out");
  const auto& d = domain.rows.back();
  double work = e.rows.back()[e.column("Kinetic  - physical energy of deformable bodies")] +
                e.rows.back()[e.column("Internal - elastic energy")];
  for (const char* c : {"Kinetic energy - soil", "Elastic energy - soil", "Friction energy - soil", "Damping energy - soil"})
    work += d[domain.column(c)];
  EXPECT_GT(work, 100.0);
  // The grains' friction and damping on the steel are a share of the energy
  // they took up.
  EXPECT_LT(e.rows.back()[friction], work);
  EXPECT_LT(damped, work);
  const int balance = e.column("Energy balance");
  for (const auto& row : e.rows) EXPECT_NEAR(row[balance], e.rows.front()[balance], 0.03 * work);
  const History contact = history("friction", "particle_contact.out");
  const double impulse = last(contact, "Part id", 1, "Total impulse in Z-direction");
  EXPECT_GT(impulse, 1.0);
  EXPECT_NEAR(last(history("friction", "part.out"), "Part id", 1, "Momentum in Z-direction"), impulse, 0.01 * impulse);
}

// The plate of the soil column pressed down into the soil at 20 m/s (no
// charge, no air), its impulses released over 5 us, alone and with two
// passes of spatial smoothing: the grains' impulse reaches the nodes steps
// later and spread over neighbour faces, and the contact work on the nodes
// is booked where it arrives, so the balance stays within 0.5 % of the
// plate's 628 J while the soil takes up more than half of them; two threads
// write the rows of one. The energies are held on a column of 1,000 grains
// (the plate keeps 39 % of its energy against 28 % with 8,000); the thread
// comparison runs on 4,200 grains, where the soil contact has a team.
TEST_F(StructureContactDecks, SoilImpulsesReleasedLaterBookTheirWorkWhereTheyArrive) {
  const std::string text = pressed_soil(deck("plate_soil.k"));
  const std::string plain = "      8000       0.0       0.0       0.0       0.0       0.0\n";
  const struct {
    const char* sub;
    const char* card;
  } cases[] = {{"tau", "      8000       0.0       0.0      5e-6       0.0       0.0\n"},
               {"spread", "      8000       0.0       0.0      5e-6       2.0       0.0\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sub);
    const std::string smoothed = replaced(text, plain, c.card);
    std::vector<std::string> runs;
    for (const int threads : {1, 2}) {
      const std::string sub = std::string(c.sub) + "_team" + std::to_string(threads);
      const RunResult r = run_text(sub, team_soil(smoothed, "      2e-5"), quentar_test::with_threads(threads));
      ASSERT_EQ(r.status, 0) << r.output;
      runs.push_back(text_of(folder_ / sub / "energy.out") + text_of(folder_ / sub / "particle_contact.out"));
    }
    EXPECT_EQ(runs[0], runs[1]);
    const History team = history(std::string(c.sub) + "_team1", "energy.out");
    ASSERT_GE(team.rows.size(), 10u);
    EXPECT_GT(team.rows.back()[team.column("Contact  - damping energy")], 0.0);

    const RunResult r = run_text(c.sub, replaced(smoothed, "      8000 ", "      1000 "), quentar_test::with_threads(1));
    ASSERT_EQ(r.status, 0) << r.output;
    const History e = history(c.sub, "energy.out");
    ASSERT_GE(e.rows.size(), 10u);
    const int kinetic = e.column("Kinetic  - physical energy of deformable bodies");
    const double plate = e.rows.front()[kinetic];
    EXPECT_NEAR(plate, 0.5 * 3.14 * 20.0 * 20.0, 1.0);
    EXPECT_LT(e.rows.back()[kinetic], 0.5 * plate);
    EXPECT_GT(e.rows.back()[e.column("Contact  - damping energy")], 1.0);
    const int balance = e.column("Energy balance");
    for (const auto& row : e.rows) EXPECT_NEAR(row[balance], e.rows.front()[balance], 0.005 * plate) << row[0];
  }
}

// Soft grains squeezed by a piston into one another: a grain that touches
// more than the 30 partners its contact list holds ends the run after that
// step, with the error on the console and in the error file, status 1.
// Until then the grains pressed between the piston and the box floor gain
// no energy: the balance stays within 1 % of the piston's work, the
// dampers against the piston dissipate at the mid-step velocity they act
// on (the damping column grows), and the contact energy (the work of the
// contact forces less friction and damping) stays a small share of it.
// The box holds 750 grains instead of 2,000: the larger grains fill their
// lists near 0.8 ms instead of 0.6 ms, at a third of the cost.
TEST_F(StructureContactDecks, SqueezedSoilFillsItsContactListAndStops) {
  const RunResult r = run_text("squeezed", replaced(deck("soil_squeezed.k"), "*PARTICLE_DOMAIN\n         6         1      2000",
                                                    "*PARTICLE_DOMAIN\n         6         1       750"));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("touches more than 30 particles: its contact list is full"), std::string::npos) << r.output;
  const std::string error = text_of(folder_ / "squeezed" / "quentar.err");
  EXPECT_NE(error.find("#E#PARTICLE_SOIL#"), std::string::npos) << error;
  EXPECT_NE(error.find("contact list is full"), std::string::npos) << error;
  // The rows up to the stop are written.
  const History e = history("squeezed", "energy.out");
  EXPECT_GE(e.rows.size(), 3u);
  const int balance = e.column("Energy balance"), work = e.column("External - mechanical work");
  const int damping = e.column("Contact  - damping energy"), elastic = e.column("Contact  - elastic energy");
  EXPECT_GT(e.rows.back()[work], 1e4);
  for (std::size_t k = 1; k < e.rows.size(); ++k) {
    EXPECT_NEAR(e.rows[k][balance], e.rows.front()[balance], 0.01 * e.rows[k][work]) << k;
    EXPECT_GT(e.rows[k][damping], e.rows[k - 1][damping]) << k;
    EXPECT_LT(std::abs(e.rows[k][elastic]), 0.1 * e.rows[k][damping]) << k;
  }
}

// Temporal smoothing (2 us) holds back part of each face impulse and
// releases it over the next steps; spatial smoothing shares it with the
// coplanar neighbours: the plate's momentum still ends at the impulse.
TEST_F(StructureContactDecks, SmoothedImpulsesAddUpToTheImpulse) {
  const std::string text = replaced(deck("plate_charge.k"), "     8000       0.0       0.0       0.0       0.0       0.0",
                                    "     8000       0.0       0.0      2e-6       1.0       0.0");
  const RunResult r = run_text("smooth", text);
  ASSERT_EQ(r.status, 0) << r.output;
  const double impulse = last(history("smooth", "particle_contact.out"), "Part id", 1, "Total impulse in Z-direction");
  EXPECT_GT(impulse, 5.0);
  EXPECT_NEAR(last(history("smooth", "part.out"), "Part id", 1, "Momentum in Z-direction"), impulse, 0.01 * impulse);
}

// With enough gas particles for the team, one, two, four and eight threads
// write the same rows.
TEST_F(StructureContactDecks, ContactRowsDoNotDependOnTheThreadCount) {
  std::string text = replaced(deck("plate_charge.k"), "      8000 ", "     20000 ");
  text = replaced(text, "*TIME\n      3e-4", "*TIME\n      6e-5");
  std::vector<std::string> runs;
  ASSERT_NO_FATAL_FAILURE(run_on_thread_counts(text, runs));
  EXPECT_GT(last(history("t1", "particle_contact.out"), "Part id", 1, "Total impulse in Z-direction"), 0.0);
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_EQ(runs[0], runs[2]);
  EXPECT_EQ(runs[0], runs[3]);
}

// The gas contact on the team in a few seconds: the charge is left out (its
// sphere alone costs the set-up seconds of sampling) and the plate, moving
// down at 200 m/s, takes the pressure of the air it compresses; 16,500 air
// particles (the team starts at 16,384 gas particles) over 30 us, a row
// every microsecond. One, two, four and eight threads write the same rows.
TEST_F(StructureContactDecks, GasTeamContactRowsDoNotDependOnTheThreadCount) {
  std::string text = deck("plate_charge.k");
  text.erase(text.find("*PARTICLE_HE"), text.find("*EXPORT_PRESSURE") - text.find("*PARTICLE_HE"));
  text = replaced(text, "      8000 ", "     16500 ");
  text = replaced(text, "*PARTICLE_DOMAIN\n",
                  "*INITIAL_VELOCITY\n6, 1, 0.0, 0.0, -200.0, 0.0, 0.0, 0.0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n"
                  "*PARTICLE_DOMAIN\n");
  text = replaced(text, "*OUTPUT\n      2e-4      1e-5", "*OUTPUT\n      2e-4      1e-6");
  text = replaced(text, "*TIME\n      3e-4", "*TIME\n      3e-5");
  std::vector<std::string> runs;
  ASSERT_NO_FATAL_FAILURE(run_on_thread_counts(text, runs));
  const History contact = history("t1", "particle_contact.out");
  EXPECT_GE(contact.rows_of("Part id", 1).size(), 20u);
  EXPECT_GT(last(contact, "Part id", 1, "Total impulse in Z-direction"), 0.0);
  EXPECT_FALSE(text_of(folder_ / "t1" / "blast_export.inc").empty());
  for (std::size_t k = 1; k < runs.size(); ++k) EXPECT_EQ(runs[0], runs[k]) << k;
}

// Bad "*EXPORT_PRESSURE" commands; two of them switch the export off with a
// warning. The deck without its charge: the commands are checked after the
// particle set-up, which the small charge sphere makes seconds long.
TEST_F(StructureContactDecks, BadExportCommands) {
  std::string text = deck("plate_charge.k");
  text.erase(text.find("*PARTICLE_HE"), text.find("*EXPORT_PRESSURE") - text.find("*PARTICLE_HE"));
  const std::string line = "         6         1         1         0       0.0       0.0\n";
  struct Case {
    std::string edit, message;
  };
  const std::vector<Case> cases = {
      {"         6        99         1         0       0.0       0.0\n", "EXPORT_PRESSURE"},
      {"         6         1         1        -4       0.0       0.0\n", "number of classes per axis"},
      {"         6         1         1         0     -1e-5       0.0\n", "sampling interval"},
      {"         6         1         1         0       0.0      -0.1\n", "patch radius"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    expect_input_error(text, {{line, c.edit}}, c.message);
  }
  // Without a particle domain nothing could be recorded.
  std::string plain = text;
  plain.replace(plain.find("*PARTICLE_DOMAIN"), plain.find("*EXPORT_PRESSURE") - plain.find("*PARTICLE_DOMAIN"), "");
  expect_input_error(plain, {}, "needs a *PARTICLE_DOMAIN");

  const std::string two = replaced(text, "*OUTPUT\n", "*EXPORT_PRESSURE\n" + line + "*OUTPUT\n");
  const RunResult twice = run_text("twice", replaced(two, "*TIME\n      3e-4", "*TIME\n      6e-5"));
  ASSERT_EQ(twice.status, 0) << twice.output;
  EXPECT_NE(twice.output.find("more than one *EXPORT_PRESSURE"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "twice" / "blast_export.inc"));
}

}  // namespace
