// The energy balance of energy.out through the executable: kinetic energy,
// internal energy and the work of loads and prescribed motion at one time
// level, so that a free elastic body keeps its energy row by row, the work
// of a prescribed motion is the energy the body gains, a motion in a
// direction that the node's constraint code fixes books no work (and is
// warned about), and part.out's part energies add up to the same balance.
// The decks are in tests/decks/energy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/history_file.h"
#include "tests/support/prestressed_block.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::RunFolder;
using quentar_test::RunResult;

constexpr const char* kBalance = "Energy balance";
constexpr const char* kWork = "External - mechanical work";
constexpr const char* kKinetic = "Kinetic  - physical energy of deformable bodies";
constexpr const char* kScalingKinetic = "Kinetic  - non-physical energy of deformable bodies";
constexpr const char* kElastic = "Internal - elastic energy";
constexpr const char* kPlastic = "Internal - plastic and viscous work";

class EnergyBalanceDecks : public RunFolder {
 protected:
  // Runs the deck text in a sub-folder and returns its energy.out.
  History run_text(const std::string& sub, const std::string& text, RunResult* result = nullptr) const {
    std::filesystem::create_directories(folder_ / sub);
    std::ofstream(folder_ / sub / "deck.k") << text;
    const RunResult r = quentar_test::run_quentar("i='deck.k'", folder_ / sub);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
    if (result != nullptr) *result = r;
    const History h = quentar_test::read_history(folder_ / sub / "energy.out");
    EXPECT_EQ(h.problems, "");
    return h;
  }
  static std::string deck(const std::string& name, const std::string& folder = "energy") {
    std::ifstream in(quentar_test::deck_path(folder, name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }
};

// Largest distance of the balance from its first value over the rows from
// time `from` on (the first row at or after it).
double balance_spread(const History& h, double from = 0.0) {
  const int b = h.column(kBalance);
  double first = std::nan(""), spread = 0.0;
  for (const auto& row : h.rows) {
    if (row[0] < from) continue;
    if (std::isnan(first)) first = row[b];
    spread = std::max(spread, std::fabs(row[b] - first));
  }
  return spread;
}

// Free vibrations keep their energy within 0.1 % at every row (and a
// damped bar its balance): the
// stretched block, coarse and fine (the fine mesh has steps half as long),
// and two cubes colliding through a contact, whose energy goes into the
// contact's elastic and damping columns while they touch (its time step
// changes step by step after they part, which moves the balance by a few
// tenths of a percent).
TEST_F(EnergyBalanceDecks, FreeBodiesKeepTheirEnergy) {
  struct Case {
    const char* name;
    std::string text;
    double energy, bound;
  };
  const Case cases[] = {
      {"block_coarse", deck("free_block.k"), 22.89, 1e-3},
      {"block_fine", replaced(deck("free_block.k"), "1, 1, 2, 2, 4", "1, 1, 4, 4, 8"), 20.98, 1e-3},
      {"cubes", deck("head_on_cubes.k"), 0.3925, 1e-2},
      // The damped bar with "*ADD_MASS": the added mass's kinetic energy
      // and the damping work are booked at the rows' time too.
      {"added_mass", deck("block_added_mass.k", "sms"), 0.00942, 1e-3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const History h = run_text(c.name, c.text);
    ASSERT_GE(h.rows.size(), 20u);
    const int b = h.column(kBalance);
    EXPECT_NEAR(h.rows.front()[b], c.energy, 2e-3 * c.energy);
    EXPECT_LE(balance_spread(h), c.bound * c.energy);
    EXPECT_EQ(h.rows.back()[h.column(kWork)], 0.0);
  }
  const History damped = quentar_test::read_history(folder_ / "added_mass" / "energy.out");
  EXPECT_GT(damped.rows.back()[damped.column("External - artificial damping energy")], 1e-4);
  // While the cubes touch, the contact columns carry what the motion lost:
  // the balance stays within 0.1 %.
  const History h = quentar_test::read_history(folder_ / "cubes" / "energy.out");
  const int b = h.column(kBalance), elastic = h.column("Contact  - elastic energy");
  int touching = 0;
  for (const auto& row : h.rows) {
    if (row[elastic] <= 0.0) continue;
    ++touching;
    EXPECT_NEAR(row[b], 0.3925, 1e-3 * 0.3925) << "t = " << row[0];
  }
  EXPECT_GE(touching, 2);
}

// Runs that start with unbalanced forces at rest: a released hydrostatic
// prestress of 50 MPa (below yield) on a free copper cube of one and of
// 3 x 3 x 3 elements, a free steel cube pulled apart at once by constant nodal forces
// and a steel cube held at its base under gravity from time 0. The first
// step's half step of velocity meets the full step of the forces' work and
// internal energy: the balance holds within 0.5 % of the run's largest
// energy from the row of time 0 on (it dropped by 4 to 89 % of it in the
// first step when the row of time 0 booked the kinetic energy of rest),
// and the row of time 0 books no work.
TEST_F(EnergyBalanceDecks, RunsStartingOutOfBalanceHoldFromTheFirstRow) {
  const double stored = 5e7 * 5e7 * quentar_test::kEdge * quentar_test::kEdge * quentar_test::kEdge /
                        (2.0 * quentar_test::kBulk);
  using quentar_test::kHydrostatic;
  using quentar_test::kJohnsonCook;
  using quentar_test::prestressed_block;
  struct Case {
    const char* name;
    std::string text;
    double energy;  // the largest energy of the run, within 3 %
  };
  const Case cases[] = {
      {"prestress_1", prestressed_block(1, kJohnsonCook, 2, kHydrostatic, 2e-5), stored},
      {"prestress_27", prestressed_block(3, kJohnsonCook, 2, kHydrostatic, 2e-5), stored},
      // A force applied at once stretches twice as far as the static one:
      // 4 x (4e8 Pa)^2 V / (2 E).
      {"force", deck("loaded_block.k"), 4.0 * 4e8 * 4e8 * 1e-6 / (2.0 * 2.1e11)},
      {"gravity", deck("weighted_block.k"), 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const History h = run_text(c.name, c.text);
    ASSERT_GE(h.rows.size(), 10u);
    const int w = h.column(kWork), ke = h.column(kKinetic), ie = h.column(kElastic);
    double largest = 0.0, fastest = 0.0;
    for (const auto& row : h.rows) {
      largest = std::max({largest, std::fabs(row[ie]), std::fabs(row[w])});
      fastest = std::max(fastest, row[ke]);
    }
    if (c.energy > 0.0) {
      EXPECT_NEAR(largest, c.energy, 0.03 * c.energy);
    }
    ASSERT_GT(largest, 0.0);
    EXPECT_GT(fastest, 0.05 * largest);
    EXPECT_EQ(h.rows.front()[w], 0.0);
    EXPECT_LE(balance_spread(h), 5e-3 * largest);
  }
}

// The part.out rows of the free block book the same kinetic and elastic
// energy as energy.out, and the part's sum keeps its value.
TEST_F(EnergyBalanceDecks, PartEnergiesFollowTheSameTimeLevel) {
  const History energy = run_text("block", deck("free_block.k"));
  const History part = quentar_test::read_history(folder_ / "block" / "part.out");
  ASSERT_EQ(part.problems, "");
  const auto rows = part.rows_of("Part id", 1);
  ASSERT_EQ(rows.size(), energy.rows.size());
  const int pk = part.column("Physical kinetic energy"), pe = part.column("Elastic energy");
  const int ek = energy.column(kKinetic), ee = energy.column(kElastic);
  const double start = rows.front()[pk] + rows.front()[pe];
  for (std::size_t k = 0; k < rows.size(); ++k) {
    EXPECT_NEAR(rows[k][pk], energy.rows[k][ek], 1e-5 * start) << "t = " << rows[k][0];
    EXPECT_NEAR(rows[k][pe], energy.rows[k][ee], 1e-5 * start) << "t = " << rows[k][0];
    EXPECT_NEAR(rows[k][pk] + rows[k][pe], start, 1e-3 * start) << "t = " << rows[k][0];
  }
}

// A bar held at one end and pulled at the other by a ramped *BC_MOTION: the
// work booked is the elastic and kinetic energy the bar has at every row.
TEST_F(EnergyBalanceDecks, PrescribedMotionBooksTheEnergyItGives) {
  const History h = run_text("pulled", deck("pulled_bar.k"));
  ASSERT_GE(h.rows.size(), 30u);
  const int w = h.column(kWork), b = h.column(kBalance);
  const double done = h.rows.back()[w];
  EXPECT_GT(done, 0.2);
  const int ke = h.column(kKinetic), ie = h.column(kElastic);
  for (const auto& row : h.rows) {
    EXPECT_NEAR(row[b], 0.0, 1e-4 * done) << "t = " << row[0];
    EXPECT_NEAR(row[ke] + row[ie], row[w], 1e-4 * done) << "t = " << row[0];
  }
}

// A prescribed velocity in x on nodes that their constraint code 7 holds:
// nothing moves, no work is booked, and the attention file and the console
// name the command, the node and the direction.
TEST_F(EnergyBalanceDecks, MotionInAFixedDirectionBooksNoWorkAndIsWarned) {
  RunResult r;
  const History h = run_text("fixed", deck("motion_on_fixed_nodes.k"), &r);
  ASSERT_GE(h.rows.size(), 10u);
  for (const auto& row : h.rows) {
    EXPECT_EQ(row[h.column(kWork)], 0.0) << "t = " << row[0];
    EXPECT_EQ(row[h.column(kBalance)], 0.0) << "t = " << row[0];
  }
  const std::string line = "*BC_MOTION 2: node 2 is fixed in X by its *NODE constraint code";
  EXPECT_NE(r.output.find(line), std::string::npos) << r.output;
  std::ifstream in(folder_ / "fixed" / "quentar.att");
  std::stringstream att;
  att << in.rdbuf();
  for (const char* node : {"node 2 ", "node 4 ", "node 6 ", "node 8 "})
    EXPECT_NE(att.str().find(std::string("*BC_MOTION 2: ") + node + "is fixed in X"), std::string::npos) << node;
}

// The Taylor impact with selective mass scaling: the mass-scaling matrices'
// kinetic energy is booked, the balance holds after the first step (the
// wall stops the impact face there) and the plastic work stays below the
// initial kinetic energy.
TEST_F(EnergyBalanceDecks, SelectiveMassScalingBooksItsKineticEnergy) {
  const std::string text = replaced(deck("taylor_sms.k"), "../../../examples/taylor_mesh.k",
                                    (std::filesystem::path(QUENTAR_SOURCE_DIR) / "examples" / "taylor_mesh.k").string());
  const History h = run_text("taylor", text);
  ASSERT_GE(h.rows.size(), 100u);
  const double initial = h.rows.front()[h.column(kKinetic)];
  EXPECT_NEAR(initial, 46.06, 0.01);
  EXPECT_LE(balance_spread(h, 1e-6), 1e-3 * initial);
  EXPECT_LT(h.rows.back()[h.column(kPlastic)], initial);
  double scaling = 0.0;
  for (const auto& row : h.rows) scaling = std::max(scaling, row[h.column(kScalingKinetic)]);
  EXPECT_GT(scaling, 0.01 * initial);
}

}  // namespace
