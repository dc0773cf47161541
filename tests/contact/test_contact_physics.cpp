// "*CONTACT" physics through the executable: two bars colliding (momentum
// exchange, penetration, contact energy, contact.out rows), Coulomb
// friction of a block bouncing off a plate while it slides, a projectile
// striking eroding ceramic and concrete plates, activation and
// deactivation times, two blocks pressed together, and results equal for
// any thread count and from run to run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/persist/result_db_reader.h"
#include "core/mesh/material_codes.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::read_history;
using quentar_test::RunResult;

class ContactPhysics : public quentar_test::RunFolder {
 protected:
  std::string deck_text(const std::string& name) const {
    std::ifstream in(quentar_test::deck_path("contact", name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Runs a deck text written into the run folder.
  RunResult run_text(const std::string& text) const {
    std::ofstream(folder_ / "deck.k") << text;
    return quentar_test::run_quentar("i='deck.k'", folder_);
  }
  History history(const std::string& name) const { return read_history(folder_ / name); }
};

// The last part.out row of a part.
std::vector<double> last_row(const History& h, int part) {
  const auto rows = h.rows_of("Part id", part);
  return rows.empty() ? std::vector<double>(h.columns.size(), 0.0) : rows.back();
}

// The bar deck with the activation and deactivation times of its contact.
std::string bars_with_times(std::string deck, const std::string& on, const std::string& off) {
  const std::string line = "         6         1         6         2         0         0         0         0";
  const std::size_t at = deck.find(line);
  if (at == std::string::npos) return deck;
  return deck.replace(at, line.size(), "6, 1, 6, 2, 0, 0, " + on + ", " + off);
}

TEST_F(ContactPhysics, CollidingBarsExchangeTheirMomentum) {
  const RunResult r = run_deck("contact", "colliding_bars.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const History part = history("part.out");
  ASSERT_TRUE(part.problems.empty()) << part.problems;
  const int vz = part.column("Velocity in Z-direction");
  const int pz = part.column("Momentum in Z-direction");
  const double p0 = -0.314;  // 3.14e-2 kg at -10 m/s
  for (const auto& row : part.rows_of("Part id", 0)) EXPECT_NEAR(row[pz], p0, 0.005 * std::fabs(p0)) << row[0];
  EXPECT_LT(last_row(part, 1)[vz], -9.5);             // the struck bar leaves at about 10 m/s
  EXPECT_GT(last_row(part, 2)[vz], -0.5);             // the striker stops
  EXPECT_LT(std::fabs(last_row(part, 2)[vz]), 0.5);

  const History contact = history("contact.out");
  ASSERT_TRUE(contact.problems.empty()) << contact.problems;
  const int fz = contact.column("Contact force in Z-direction");
  const int elastic = contact.column("Elastic contact energy");
  const int pene = contact.column("Largest contact penetration");
  double peak_force = 0.0, peak_energy = 0.0, peak_pene = 0.0;
  for (const auto& row : contact.rows) {
    const double t = row[0];
    if (t < 4.9e-5 || t > 7.5e-5) {
      EXPECT_EQ(row[fz], 0.0) << "force outside the impact at t = " << t;
    }
    peak_force = std::max(peak_force, row[fz]);
    peak_energy = std::max(peak_energy, row[elastic]);
    peak_pene = std::max(peak_pene, row[pene]);
  }
  // Elastic wave theory: force rho c A v / 2 = 7850 * 5172 * 1e-4 * 5 = 20.3 kN.
  EXPECT_GT(peak_force, 15e3);
  EXPECT_LT(peak_force, 26e3);
  EXPECT_GT(peak_energy, 0.01);
  EXPECT_EQ(contact.rows.back()[elastic], 0.0);  // released after separation
  EXPECT_GT(peak_pene, 0.0);
  EXPECT_LT(peak_pene, 5e-5);  // a hundredth of an element

  // energy.out carries the contact elastic energy during the impact.
  const History energy = history("energy.out");
  const int ce = energy.column("Contact  - elastic energy");
  double energy_peak = 0.0;
  for (const auto& row : energy.rows) energy_peak = std::max(energy_peak, row[ce]);
  EXPECT_GT(energy_peak, 0.01);
  EXPECT_EQ(energy.rows.back()[ce], 0.0);
}

TEST_F(ContactPhysics, FrictionTakesCoulombShareOfTheNormalImpulse) {
  const RunResult r = run_deck("contact", "sliding_block.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const History part = history("part.out");
  const auto end = last_row(part, 2);
  const double dvx = 5.0 - end[part.column("Velocity in X-direction")];
  const double dvz = end[part.column("Velocity in Z-direction")] + 1.0;
  ASSERT_GT(dvz, 1.5);  // it bounced
  EXPECT_NEAR(dvx / dvz, 0.2, 0.2 * 0.02);
  const History contact = history("contact.out");
  const int friction = contact.column("Friction energy");
  EXPECT_GT(contact.rows.back()[friction], 0.0);
}

// A block sliding at 1 m/s on a held plate under "*LOAD_GRAVITY" of
// 1000 m/s^2: once its weight rests on the plate, friction slows it at
// mu g = 200 m/s^2 and it neither sinks into the plate nor lifts off.
TEST_F(ContactPhysics, FrictionSlowsABlockUnderGravityAtMuG) {
  const RunResult r = run_deck("contact", "gravity_sliding_block.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const History part = history("part.out");
  ASSERT_TRUE(part.problems.empty()) << part.problems;
  const int vx = part.column("Velocity in X-direction");
  const int vz = part.column("Velocity in Z-direction");
  const auto rows = part.rows_of("Part id", 2);
  ASSERT_GE(rows.size(), 90u);
  auto from = std::find_if(rows.begin(), rows.end(), [](const std::vector<double>& row) { return row[0] >= 2e-4; });
  ASSERT_NE(from, rows.end());
  const auto& end = rows.back();
  const double deceleration = ((*from)[vx] - end[vx]) / (end[0] - (*from)[0]);
  EXPECT_NEAR(deceleration, 0.2 * 1000.0, 0.02 * 200.0);
  EXPECT_LT(std::abs(end[vz]), 0.01 * 1000.0 * end[0]);  // it stays on the plate
}

// The same block with a friction function of the sliding speed, of the
// pressure or of the slave triangle's travel (current minus initial x): the
// function sees the pair's values and the block slows at mu g.
TEST_F(ContactPhysics, FrictionFunctionReadsThePairsValues) {
  struct Case {
    const char* function;
    double mu;
  } cases[] = {
      {"min(0.2, vtang*1.0e3)", 0.2},
      {"min(0.3, pres*1.0e-3)", 0.3},
      {"min(0.1, max(0.0, (x-X+0.1)*1.0e3))", 0.1},
  };
  for (const Case& c : cases) {
    std::string deck = deck_text("gravity_sliding_block.k");
    const std::string friction = "         6         1         6         2       0.2\n";
    deck.replace(deck.find(friction), friction.size(), "         6         1         6         2   fcn(9)\n");
    deck.replace(deck.find("*CONTACT\n"), 9, std::string("*FUNCTION\n9\n") + c.function + "\n*CONTACT\n");
    const RunResult r = run_text(deck);
    ASSERT_EQ(r.status, 0) << r.output;
    const double deceleration =
        quentar_test::mean_fall_rate(history("part.out"), 2, "Velocity in X-direction", 2e-4);
    EXPECT_NEAR(deceleration, c.mu * 1000.0, 0.03 * c.mu * 1000.0) << c.function;
  }
}

// Wear functions on both sides: a constant rate of 1 and the sliding speed.
// The wear the end state shows on the block's lower side (internal nodes 9
// to 12, 7.5e-5 m^2 each) grows with the rate, so the sliding-speed wear is
// the constant-rate wear times the mean sliding speed (distance slid over
// time).
TEST_F(ContactPhysics, WearFunctionReadsTheSlidingSpeed) {
  double volume[2] = {0.0, 0.0}, mean_speed = 0.0;
  const char* functions[2] = {"1.0+0*t", "vtang"};
  for (int k = 0; k < 2; ++k) {
    std::string deck = deck_text("gravity_sliding_block.k");
    deck.replace(deck.find("*CONTACT\n"), 9, std::string("*FUNCTION\n9\n") + functions[k] + "\n*CONTACT\n");
    deck.replace(deck.find("0, 1e-9\n"), 8, "0, 1e-9\n9, 9\n");
    const RunResult r = run_text(deck);
    ASSERT_EQ(r.status, 0) << r.output;
    const History part = history("part.out");
    const auto end = last_row(part, 2);
    mean_speed = 0.5 * (1.0 + end[part.column("Velocity in X-direction")]);
    const std::vector<float> wear = result_db::node_field_values(folder_, "quentar_0001.qnt", "Contact wear", 16);
    ASSERT_EQ(wear.size(), 16u);
    for (int node = 9; node <= 12; ++node) volume[k] += wear[node - 1] * 7.5e-5;
  }
  ASSERT_GT(volume[0], 0.0);
  EXPECT_NEAR(volume[1] / volume[0], mean_speed, 0.03 * mean_speed);
}

// A plate driven upward at 1000 m/s^2 presses the block resting on it with
// N = m g (g = 1000 m/s^2, the plate's frame) while the block slides at
// 1 m/s: friction slows it at mu g = 200 m/s^2, the friction work is
// mu N times the distance slid, and the state at the end carries the
// friction fields on the nodes of the block's lower side.
TEST_F(ContactPhysics, FrictionSlowsABlockUnderASteadyNormalForceAtMuG) {
  const RunResult r = run_deck("contact", "accelerated_plate_sliding_block.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const History part = history("part.out");
  ASSERT_TRUE(part.problems.empty()) << part.problems;
  const int vx = part.column("Velocity in X-direction");
  const int vz = part.column("Velocity in Z-direction");
  const auto rows = part.rows_of("Part id", 2);
  ASSERT_GE(rows.size(), 90u);
  // From 0.2 ms on (the normal force has settled) to the end.
  auto from = std::find_if(rows.begin(), rows.end(), [](const std::vector<double>& row) { return row[0] >= 2e-4; });
  ASSERT_NE(from, rows.end());
  const auto& end = rows.back();
  const double deceleration = ((*from)[vx] - end[vx]) / (end[0] - (*from)[0]);
  EXPECT_NEAR(deceleration, 0.2 * 1000.0, 0.02 * 200.0);
  EXPECT_NEAR(end[vz], 1000.0 * end[0], 0.02 * 1000.0 * end[0]);  // the block rides with the plate

  const History contact = history("contact.out");
  ASSERT_TRUE(contact.problems.empty()) << contact.problems;
  const double mass = 7850 * 1e-6;
  const double slid = 0.5 * (1.0 + end[vx]) * end[0];
  const double work = 0.2 * mass * 1000.0 * slid;
  EXPECT_NEAR(contact.rows.back()[contact.column("Friction energy")], work, 0.02 * work);

  // Result state 1 (the end): friction stress, ratio and energy on the
  // nodes of the block's lower side (internal nodes 9 to 12), none on its
  // upper side; no wear field without a wear function.
  using namespace result_db;
  const Database d = read_main(folder_ / "quentar.qnt");
  const Walk state = read_state(folder_ / "quentar_0001.qnt", d.header);
  ASSERT_EQ(state.error, "");
  std::map<std::string, const Record*> fields;
  for (const Record& rec : state.records)
    if (rec.tag() == 1020) fields[field_name(rec)] = &rec;
  EXPECT_EQ(fields.count("Contact wear"), 0u);
  for (const char* name : {"Contact pressure", "Friction stress", "Normalized friction", "Friction energy"})
    ASSERT_EQ(fields.count(name), 1u) << name;
  auto value = [&](const char* name, int node) { return fields[name]->f32_at(52 + 4 * (node - 1)); };
  // Each corner node of the block carries a quarter of its three faces,
  // 7.5e-5 m^2: the friction energy per area times that area sums to the
  // friction work.
  double energy = 0.0;
  for (int node = 9; node <= 12; ++node) {
    EXPECT_NEAR(value("Normalized friction", node), 0.2f, 0.002f) << node;
    EXPECT_NEAR(value("Friction stress", node), 0.2f * value("Contact pressure", node),
                1e-3f * value("Contact pressure", node))
        << node;
    EXPECT_EQ(value("Friction energy", node + 4), 0.0f) << node + 4;
    energy += value("Friction energy", node) * 7.5e-5;
  }
  EXPECT_NEAR(energy, work, 0.02 * work);
}

// A steel projectile strikes a free plate of ceramic and one of concrete
// through a "*CONTACT": the run reaches its termination time, the plate
// under the projectile is eroded (eroded_elements.info, material failure),
// the contact keeps pushing after the first erosion, the energy balance
// stays within 5 % of the initial kinetic energy and the momentum the
// projectile loses is found in the plate (its nodes and its eroded mass).
TEST_F(ContactPhysics, ProjectileStrikingAnErodingPlateHandsItsMomentumOver) {
  struct Case {
    const char* deck;
    double end_time;
    double speed;  // initial speed of the projectile
  } const cases[] = {{"projectile_ceramic_plate.k", 1e-5, 500.0}, {"projectile_concrete_plate.k", 1e-5, 300.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deck);
    const RunResult r = run_deck("contact", c.deck);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;

    const History energy = history("energy.out");
    ASSERT_TRUE(energy.problems.empty()) << energy.problems;
    ASSERT_GE(energy.rows.size(), 20u);
    EXPECT_NEAR(energy.rows.back()[0], c.end_time, 0.02 * c.end_time);
    const int balance = energy.column("Energy balance");
    const double mass = 7850 * 4e-3 * 4e-3 * 8e-3;
    const double kinetic = 0.5 * mass * c.speed * c.speed;
    EXPECT_NEAR(energy.rows.front()[balance], kinetic, 1e-3 * kinetic);
    for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], kinetic, 0.05 * kinetic) << "t = " << row[0];

    // Eroded plate elements (1..576) with the material-failure code.
    const auto eroded = quentar_test::read_eroded_elements(folder_ / "eroded_elements.info");
    double first_erosion = 1.0;
    for (const auto& e : eroded) {
      EXPECT_EQ(e.part, 1) << e.element;
      EXPECT_LE(e.element, 576);
      EXPECT_EQ(e.code, 4) << e.element;
      first_erosion = std::min(first_erosion, e.time);
    }
    EXPECT_GE(eroded.size(), 16u);  // at least the column under the projectile

    // The contact still pushes once the first elements are gone.
    const History contact = history("contact.out");
    ASSERT_TRUE(contact.problems.empty()) << contact.problems;
    const int fz = contact.column("Contact force in Z-direction");
    double later_force = 0.0;
    for (const auto& row : contact.rows)
      if (row[0] > first_erosion) later_force = std::max(later_force, row[fz]);
    EXPECT_GT(later_force, 1e3);

    const History part = history("part.out");
    ASSERT_TRUE(part.problems.empty()) << part.problems;
    const int ke = part.column("Physical kinetic energy");
    const int vz = part.column("Velocity in Z-direction");
    const int pz = part.column("Momentum in Z-direction");
    const int eroded_pz = part.column("Momentum of eroded mass in Z-direction");
    const auto projectile = last_row(part, 2), plate = last_row(part, 1);
    EXPECT_LT(projectile[ke], 0.9 * kinetic);
    EXPECT_GT(projectile[vz], -0.95 * c.speed);
    EXPECT_LT(projectile[vz], 0.0);  // slowed down, not stopped or thrown back
    const double lost = projectile[pz] + mass * c.speed;  // > 0: the projectile moves along -z
    const double taken = -(plate[pz] + plate[eroded_pz]);
    EXPECT_GT(lost, 0.05 * mass * c.speed);
    EXPECT_NEAR(taken, lost, 0.05 * lost);
  }
}

// A sphere striking an eroding plate straight on stays on its axis. The
// faces that erosion uncovers on the side of the crater whose elements come
// first in the mesh are used from their back, and their contact normal must
// be turned with them, or that side pushes the sphere off (it drifted by
// 2.4 m/s). Each four-node face is cut into two contact triangles along one
// diagonal; a cut fixed by the node order runs alike on both sides of a
// mirror plane, and on the twice finer mesh the plate then eroded one step
// apart across it and the sphere drifted by 0.6 m/s. The table: the coarse
// and the twice finer mesh (plate 48 x 48 x 4, sphere 8 across), each as
// generated and turned by 90 degrees (the cut by the node order then runs
// along the other diagonal). A contact point on a diagonal of the plate
// lies equally near to two faces that are mirror images across that
// diagonal; when the first of them in the order of their numbers took it,
// the point's mirror image across an axis took the face that is not its
// mirror image, and on the plate of 36 x 36 x 3 elements the sphere was
// pushed sideways at 4 us, before any element had failed (1.2 mm/s within
// one step, 0.13 m/s later; 0.36 m/s on the plate of 60 x 60 x 5). The
// quick case runs that plate to 15 us and bounds the sideways speed by
// 0.1 mm/s; the full runs of the finer plates are in the long set. The
// plate erodes under the sphere and the energy balance holds.
struct ErodingImpactCase {
  const char* name;
  const char* plate;   // the divisions line of the plate's *COMPONENT_BOX
  const char* sphere;  // the first line of the sphere's *COMPONENT_SPHERE
  bool turned;
  const char* end = nullptr;   // the end time (the deck's 100 us when null)
  double sideways = 0.2;       // bound of the sphere's speed across its path
  std::size_t eroded_least = 40;
};
void PrintTo(const ErodingImpactCase& c, std::ostream* os) { *os << c.name; }

class StraightErodingImpact : public ContactPhysics, public ::testing::WithParamInterface<ErodingImpactCase> {};

TEST_P(StraightErodingImpact, SphereStaysOnItsAxis) {
  const ErodingImpactCase& c = GetParam();
  std::string deck = deck_text("eroding_plate_impact.k");
  const std::string plate_lines = "1, 1, 24, 24, 2\n-0.03, -0.03, -0.005, 0.03, 0.03, 0.0\n";
  const std::string plate = "*COMPONENT_BOX\n\"plate\"\n" + plate_lines;
  const std::string sphere = "*COMPONENT_SPHERE\n\"ball\"\n2, 2, 4\n";
  ASSERT_NE(deck.find(plate), std::string::npos);
  ASSERT_NE(deck.find(sphere), std::string::npos);
  std::string box = plate;
  box.replace(box.find("1, 1, 24, 24, 2"), 15, c.plate);
  if (c.turned)
    box = "*TRANSFORM\n\"turned\"\n0, 0, 0\n0, 0, 0, 0, 0, 0\n0, 1, 0, -1, 0, 0, 0\n" + box + "*TRANSFORM_END\n1\n";
  deck.replace(deck.find(plate), plate.size(), box);
  deck.replace(deck.find(sphere), sphere.size(), "*COMPONENT_SPHERE\n\"ball\"\n" + std::string(c.sphere) + "\n");
  if (c.end != nullptr) {
    const std::string time = "*TIME\n100e-6\n";
    ASSERT_NE(deck.find(time), std::string::npos);
    deck.replace(deck.find(time), time.size(), "*TIME\n" + std::string(c.end) + "\n");
  }
  const RunResult r = run_text(deck);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
  const History part = history("part.out");
  ASSERT_TRUE(part.problems.empty()) << part.problems;
  const int vx = part.column("Velocity in X-direction"), vy = part.column("Velocity in Y-direction");
  const int vz = part.column("Velocity in Z-direction");
  const auto ball = part.rows_of("Part id", 2);
  ASSERT_GT(ball.size(), c.end != nullptr ? 10u : 50u);
  for (const auto& row : ball) {
    EXPECT_LT(std::abs(row[vx]), c.sideways) << "t = " << row[0];
    EXPECT_LT(std::abs(row[vy]), c.sideways) << "t = " << row[0];
  }
  EXPECT_LT(ball.back()[vz], -150.0);  // slowed, not stopped
  EXPECT_GT(ball.back()[vz], -280.0);
  const auto eroded = quentar_test::read_eroded_elements(folder_ / "eroded_elements.info");
  EXPECT_GE(eroded.size(), c.eroded_least);
  const History energy = history("energy.out");
  ASSERT_TRUE(energy.problems.empty()) << energy.problems;
  const int balance = energy.column("Energy balance");
  const double start = energy.rows.front()[balance];
  EXPECT_GT(start, 1000.0);  // 0.5 m v^2 of the sphere
  for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], start, 0.01 * start) << "t = " << row[0];
}

INSTANTIATE_TEST_SUITE_P(Meshes, StraightErodingImpact,
                         ::testing::Values(ErodingImpactCase{"Coarse", "1, 1, 24, 24, 2", "2, 2, 4", false},
                                           ErodingImpactCase{"CoarseTurned", "1, 1, 24, 24, 2", "2, 2, 4", true},
                                           ErodingImpactCase{"Fine", "1, 1, 48, 48, 4", "2, 2, 8", false},
                                           ErodingImpactCase{"FineTurned", "1, 1, 48, 48, 4", "2, 2, 8", true},
                                           ErodingImpactCase{"OddLayersEarly", "1, 1, 36, 36, 3", "2, 2, 4", false,
                                                             "15e-6", 1e-4, 8},
                                           ErodingImpactCase{"OddLayers", "1, 1, 36, 36, 3", "2, 2, 4", false},
                                           ErodingImpactCase{"Finest", "1, 1, 60, 60, 5", "2, 2, 8", false}),
                         [](const ::testing::TestParamInfo<ErodingImpactCase>& info) { return info.param.name; });

// The contact acts only between its activation and deactivation times.
// Two equal steel cubes (edge 10 mm, n x n x n hexahedra, or six
// tetrahedra in each hexahedron), 0.5 mm apart on one axis; the upper one
// (part 2) moves at 10 m/s onto the lower one through a frictionless
// "*CONTACT" with the automatic stiffness, two-way or one-way, with the
// damping coefficient given (0: the default) and the time-step scale factor
// (0: the default).
std::string head_on_cubes(int n, bool tetrahedra, bool one_way, double damping, double scale) {
  std::ostringstream deck;
  deck << "*UNIT_SYSTEM\nSI\n*NODE\n";
  const double h = 0.01 / n;
  const auto id = [n](int cube, int i, int j, int k) { return 1 + cube * (n + 1) * (n + 1) * (n + 1) + i + (n + 1) * (j + (n + 1) * k); };
  for (int cube = 0; cube < 2; ++cube)
    for (int k = 0; k <= n; ++k)
      for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
          deck << id(cube, i, j, k) << ", " << i * h << ", " << j * h << ", " << cube * 0.0105 + k * h << "\n";
  deck << (tetrahedra ? "*ELEMENT_LTET\n" : "*ELEMENT_SOLID\n");
  int element = 0;
  static constexpr int kTets[6][4] = {{0, 1, 2, 6}, {0, 2, 3, 6}, {0, 3, 7, 6}, {0, 7, 4, 6}, {0, 4, 5, 6}, {0, 5, 1, 6}};
  for (int cube = 0; cube < 2; ++cube)
    for (int k = 0; k < n; ++k)
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          const int c[8] = {id(cube, i, j, k),         id(cube, i + 1, j, k),     id(cube, i + 1, j + 1, k),
                            id(cube, i, j + 1, k),     id(cube, i, j, k + 1),     id(cube, i + 1, j, k + 1),
                            id(cube, i + 1, j + 1, k + 1), id(cube, i, j + 1, k + 1)};
          if (tetrahedra) {
            for (const auto& t : kTets)
              deck << ++element << ", " << cube + 1 << ", " << c[t[0]] << ", " << c[t[1]] << ", " << c[t[2]] << ", "
                   << c[t[3]] << "\n";
          } else {
            deck << ++element << ", " << cube + 1;
            for (const int node : c) deck << ", " << node;
            deck << "\n";
          }
        }
  deck << "*PART\n1, 1\n*PART\n2, 1\n*MAT_ELASTIC\n1, 7850, 210e9, 0.3\n"
       << "*INITIAL_VELOCITY\n6, 2, 0, 0, -10.0, 0, 0, 0\n0, 0, 0, 0, 0, 0\n"
       << "*CONTACT\n\"cubes\"\n12\n6, 1, 6, 2\n0, " << damping << "\n0, 0, 0, 0, " << (one_way ? 1 : 0) << "\n"
       << "*OUTPUT\n1.0, 2e-06\n*TIME\n0.00012, " << scale << "\n*END\n";
  return deck.str();
}

// The contact's step bounds what its force law does: the stiffness and
// damping the points put on a face on top of the element under it. So the
// energy balance of the impact stays near the initial kinetic energy
// (0.3925 J) instead of growing, for coarse and fine meshes, hexahedra and
// tetrahedra, two-way and one-way contact and damping up to 1. The balance
// of energy.out swings with the vibrations the impact leaves in the cubes
// (kinetic energy from the velocities half a step back; a free coarse cube
// vibrating alone swings far more), most in the coarse cubes and at the
// full step, and its last row lies wherever that swing is when the run
// ends: hence a bound per case on its swing and on its end. At a third of
// the step the swing is small and the end within 1 %: what the contact
// books as elastic energy and damping work is what the motion lost.
// With the default damping the struck cube leaves at about 9.3 m/s and the
// striker follows at about 0.7 m/s.
struct HeadOnCase {
  const char* name;
  int n;
  bool tetrahedra, one_way;
  double damping, scale, swing, end;
};

// Runs the head-on cubes of a case in the folder and checks their balance,
// momentum and parting velocities.
void expect_head_on_balance(const std::filesystem::path& folder, const HeadOnCase& c) {
  SCOPED_TRACE(c.name);
  std::ofstream(folder / "deck.k") << head_on_cubes(c.n, c.tetrahedra, c.one_way, c.damping, c.scale);
  const RunResult r = quentar_test::run_quentar("i='deck.k'", folder);
  ASSERT_EQ(r.status, 0) << r.output;
  const History energy = read_history(folder / "energy.out");
  ASSERT_TRUE(energy.problems.empty()) << energy.problems;
  const int balance = energy.column("Energy balance");
  const double e0 = energy.rows.front()[balance];
  EXPECT_NEAR(e0, 0.3925, 1e-4);
  double swing = 0.0;
  for (const auto& row : energy.rows) swing = std::max(swing, std::fabs(row[balance] - e0));
  EXPECT_LE(swing, c.swing * e0);
  EXPECT_NEAR(energy.rows.back()[balance], e0, c.end * e0);

  const History part = read_history(folder / "part.out");
  const int vz = part.column("Velocity in Z-direction");
  const double struck = last_row(part, 1)[vz], striker = last_row(part, 2)[vz];
  EXPECT_NEAR(struck + striker, -10.0, 0.05);  // momentum kept
  if (c.damping == 0.0) {
    EXPECT_NEAR(struck, -9.3, 0.4);
    EXPECT_NEAR(striker, -0.7, 0.4);
  } else {
    EXPECT_LT(struck, -5.0);
  }
}

// Cubes of 2 x 2 x 2 elements: every kind of element, contact and damping,
// at the full step and at a third of it.
TEST_F(ContactPhysics, HeadOnCubesKeepTheEnergyBalance) {
  const HeadOnCase cases[] = {
      {"hexahedra_2", 2, false, false, 0.0, 0.0, 0.06, 0.02},
      {"hexahedra_2_one_way", 2, false, true, 0.0, 0.0, 0.06, 0.04},
      {"hexahedra_2_damped", 2, false, false, 1.0, 0.0, 0.15, 0.04},
      {"hexahedra_2_one_way_damped", 2, false, true, 1.0, 0.0, 0.07, 0.03},
      {"tetrahedra_2_damped", 2, true, false, 1.0, 0.0, 0.07, 0.02},
      {"tetrahedra_2_one_way", 2, true, true, 0.0, 0.0, 0.04, 0.01},
      {"hexahedra_2_one_way_third_step", 2, false, true, 0.0, 0.3, 0.02, 0.01},
      {"tetrahedra_2_damped_third_step", 2, true, false, 1.0, 0.3, 0.02, 0.01},
  };
  for (const HeadOnCase& c : cases) expect_head_on_balance(folder_, c);
}

// Cubes of 5 x 5 x 5 hexahedra: the same balance on a fine mesh, which
// takes twice as long as all the coarse cubes.
TEST_F(ContactPhysics, HeadOnFineCubesKeepTheEnergyBalance) {
  const HeadOnCase cases[] = {
      {"hexahedra_5_damped", 5, false, false, 1.0, 0.0, 0.05, 0.02},
      {"hexahedra_5_one_way", 5, false, true, 0.0, 0.0, 0.03, 0.01},
      {"hexahedra_5_damped_third_step", 5, false, false, 1.0, 0.3, 0.02, 0.01},
  };
  for (const HeadOnCase& c : cases) expect_head_on_balance(folder_, c);
}

TEST_F(ContactPhysics, ActivationAndDeactivationTimesSwitchTheContact) {
  struct Case {
    const char* on;
    const char* off;
    bool acts;
  } const cases[] = {{"0", "0", true},            // always on (0 deactivation: never off)
                     {"4e-5", "0", true},         // on before the bars touch at 50 us
                     {"1.0", "0", false},         // switched on after the run
                     {"0", "3e-5", false}};       // switched off before the bars touch
  const std::string deck = deck_text("colliding_bars.k");
  for (const Case& c : cases) {
    const RunResult r = run_text(bars_with_times(deck, c.on, c.off));
    ASSERT_EQ(r.status, 0) << r.output;
    const History part = history("part.out");
    const double struck = last_row(part, 1)[part.column("Velocity in Z-direction")];
    if (c.acts) {
      EXPECT_LT(struck, -9.5) << "on " << c.on << ", off " << c.off;
    } else {
      EXPECT_LT(std::fabs(struck), 1e-6) << "on " << c.on << ", off " << c.off;
    }
  }
}

TEST_F(ContactPhysics, ResultsAreEqualForAnyThreadCount) {
  const char* saved = std::getenv("OMP_NUM_THREADS");
  const std::string keep = saved != nullptr ? saved : "";
  std::string first_part, first_contact;
  for (const char* threads : {"1", "3", "8"}) {
    setenv("OMP_NUM_THREADS", threads, 1);
    const RunResult r = run_deck("contact", "colliding_bars.k");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string part = file("part.out"), contact = file("contact.out");
    if (first_part.empty()) {
      first_part = part;
      first_contact = contact;
      continue;
    }
    EXPECT_TRUE(part == first_part) << threads << " threads: part.out differs";
    EXPECT_TRUE(contact == first_contact) << threads << " threads: contact.out differs";
  }
  if (saved != nullptr) {
    setenv("OMP_NUM_THREADS", keep.c_str(), 1);
  } else {
    unsetenv("OMP_NUM_THREADS");
  }
  EXPECT_GT(first_contact.size(), 1000u);
}

// Two blocks pressed together over their whole joint face, the upper one
// arriving at 2 m/s: the interface moves at 1 m/s, so the contact pushes
// with about rho c (1 m/s) over the 0.01 m^2 face (c the dilatational wave
// speed, 6000 m/s), falling towards the bar value sqrt(E rho) (0.86 of it)
// as the release from the free sides comes in, while the energy balance
// holds the initial kinetic energy.
//
// The mesh cannot carry the step of the impact: the force rises over the
// first element transit (h / c = 2.1 us) and rings about its mean at the
// mesh's cut-off period, the first trough (1.5 transits) and peak (3
// transits) reaching 0.58 and 1.10 of rho c v A at the default step. The
// force row by row is held to its band once that first ringing is through
// (4 transits); before, the mean force of each row interval, the upper
// block's momentum change over it (only the contact acts on it), is held
// to the physical band: at most rho c v A (5 % over for what ringing is
// left in an interval), at least 0.7 of it once the rise is through.
TEST_F(ContactPhysics, PressedBlocksPushWithTheImpactPressure) {
  const RunResult r = run_deck("contact", "pressed_blocks.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const double rho = 7850.0, modulus = 210e9 * 0.7 / (1.3 * 0.4);
  const double push = std::sqrt(modulus * rho) * 1.0 * 0.01;
  const double transit = 0.0125 / std::sqrt(modulus / rho);
  const History contact = history("contact.out");
  ASSERT_TRUE(contact.problems.empty()) << contact.problems;
  ASSERT_GE(contact.rows.size(), 10u);
  const int fz = contact.column("Contact force in Z-direction");
  for (std::size_t i = 1; i < contact.rows.size(); ++i) {
    if (contact.rows[i][0] < 4.0 * transit) continue;
    EXPECT_GT(contact.rows[i][fz], 0.6 * push) << "t = " << contact.rows[i][0];
    EXPECT_LT(contact.rows[i][fz], 1.1 * push) << "t = " << contact.rows[i][0];
  }
  const History part = history("part.out");
  const auto upper = part.rows_of("Part id", 2);
  ASSERT_GE(upper.size(), 10u);
  const int vz = part.column("Velocity in Z-direction");
  const double mass = rho * 0.1 * 0.1 * 0.05;
  for (std::size_t i = 1; i < upper.size(); ++i) {
    const double mean = mass * (upper[i][vz] - upper[i - 1][vz]) / (upper[i][0] - upper[i - 1][0]);
    EXPECT_LT(mean, 1.05 * push) << "t = " << upper[i][0];
    if (upper[i - 1][0] >= transit) {
      EXPECT_GT(mean, 0.7 * push) << "t = " << upper[i][0];
    }
  }
  const History energy = history("energy.out");
  ASSERT_TRUE(energy.problems.empty()) << energy.problems;
  const int balance = energy.column("Energy balance");
  const double kinetic = 0.5 * rho * 0.1 * 0.1 * 0.05 * 2.0 * 2.0;
  EXPECT_NEAR(energy.rows.front()[balance], kinetic, 1e-3 * kinetic);
  for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], kinetic, 0.03 * kinetic) << "t = " << row[0];
  EXPECT_GT(energy.rows.back()[energy.column("Contact  - elastic energy")], 0.1);
}

// The contact stages on a team of threads (the pressed blocks have enough
// contact points for one) and before the stress update of a plate whose
// elements are damaged and eroded (the contact time step reads their
// moduli): the same histories for any number of threads and from run to
// run.
TEST_F(ContactPhysics, HistoriesRepeatForAnyThreadCount) {
  for (const char* deck : {"pressed_blocks.k", "projectile_ceramic_plate.k"}) {
    std::string reference;
    for (const char* threads : {"1", "3"}) {
      const RunResult r = quentar_test::run_quentar("i='" + quentar_test::deck_path("contact", deck) + "'", folder_,
                                                    std::string("OMP_NUM_THREADS=") + threads +
                                                        " OMP_WAIT_POLICY=active");
      ASSERT_EQ(r.status, 0) << r.output;
      const std::string histories = file("part.out") + file("contact.out") + file("energy.out");
      if (reference.empty()) {
        reference = histories;
        EXPECT_GT(reference.size(), 3000u) << deck;
      } else {
        EXPECT_TRUE(histories == reference) << deck << ", " << threads << " threads: the histories differ";
      }
    }
  }
}

}  // namespace
