// The energy balance of free elastic bodies through the executable, over
// every solid element type, coarse and fine meshes and smooth initial
// velocity fields that stretch, expand, shear and bend the body. A cube of
// n x n x n cells (4 mm, steel) is cut into the elements of the type (a
// cell is one hexahedron, six tetrahedra or two prisms); it swings by a
// good part of its strain in one step on the coarse meshes, which is where
// a booking of the internal energy that is not the work of the nodal forces
// drifts. The balance of energy.out must keep within 0.1 % of the energy
// over the run, with no warning of the energy watch.
//
// Also the energy watch: a deck whose time step is far above the stable one
// ends with status 1 and the message, its results written.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::RunFolder;
using quentar_test::RunResult;

constexpr double kEdge = 4e-3;           // m
constexpr double kWaveSpeed = 6000.0;    // about the dilatational speed of steel, m/s
constexpr double kRate = 5000.0;         // 1/s: strains of about 1e-3

enum class Shape { lhex, qhex, chex, ltet, qtet, ctet, lprism, qprism, cprism };
enum class Field { stretch, expansion, shear, bending };

const char* shape_name(Shape s) {
  constexpr const char* names[] = {"lhex", "qhex", "chex", "ltet", "qtet", "ctet", "lprism", "qprism", "cprism"};
  return names[static_cast<int>(s)];
}
const char* field_name(Field f) {
  constexpr const char* names[] = {"stretch", "expansion", "shear", "bending"};
  return names[static_cast<int>(f)];
}

// The element command, its node fields (the nodes after the corners
// generated: 0) and how many of them stand on the line of the IDs (the rest
// follow in lines of ten).
struct ShapeFormat {
  const char* command;
  int slots;
  int on_id_line;
};
ShapeFormat shape_format(Shape s) {
  switch (s) {
    case Shape::lhex: return {"*ELEMENT_LHEX", 8, 8};
    case Shape::qhex: return {"*ELEMENT_QHEX", 27, 0};
    case Shape::chex: return {"*ELEMENT_CHEX", 64, 0};
    case Shape::ltet: return {"*ELEMENT_SOLID", 4, 4};
    case Shape::qtet: return {"*ELEMENT_QTET", 10, 0};
    case Shape::ctet: return {"*ELEMENT_CTET", 20, 0};
    case Shape::lprism: return {"*ELEMENT_SOLID", 6, 6};
    case Shape::qprism: return {"*ELEMENT_QPRISM", 18, 8};
    case Shape::cprism: return {"*ELEMENT_CPRISM", 40, 0};
  }
  return {"", 0, 0};
}

// The deck of an n x n x n cube of the shape with the velocity field,
// running to time `end`.
std::string cube_deck(Shape shape, int n, Field field, double end, double nu) {
  std::ostringstream d;
  d.precision(12);
  d << "*UNIT_SYSTEM\nSI\n*NODE\n";
  const auto node = [n](int i, int j, int k) { return 1 + i + (n + 1) * (j + (n + 1) * k); };
  const double h = kEdge / n;
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) d << node(i, j, k) << ", " << i * h << ", " << j * h << ", " << k * h << "\n";
  const ShapeFormat format = shape_format(shape);
  d << format.command << "\n";
  int id = 0;
  const auto element = [&](const std::vector<int>& corners) {
    std::vector<int> fields = corners;
    fields.resize(static_cast<std::size_t>(format.slots), 0);
    d << ++id << ", 1";
    for (int f = 0; f < format.slots; ++f) {
      const int after = f - format.on_id_line;
      d << (after >= 0 && after % 10 == 0 ? "\n" : ", ") << fields[static_cast<std::size_t>(f)];
    }
    d << "\n";
  };
  const bool tetrahedra = shape == Shape::ltet || shape == Shape::qtet || shape == Shape::ctet;
  const bool prisms = shape == Shape::lprism || shape == Shape::qprism || shape == Shape::cprism;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        // Cell corners: 0-3 counter-clockwise at the bottom, 4-7 above them.
        const std::array<int, 8> c = {node(i, j, k),         node(i + 1, j, k),         node(i + 1, j + 1, k),
                                      node(i, j + 1, k),     node(i, j, k + 1),         node(i + 1, j, k + 1),
                                      node(i + 1, j + 1, k + 1), node(i, j + 1, k + 1)};
        if (tetrahedra) {
          // Six tetrahedra around the diagonal 0-6, each a path 0 -> 6 along
          // three edges; the odd paths are mirrored, so every one is turned
          // to a positive volume.
          const int paths[6][2] = {{1, 2}, {1, 5}, {3, 2}, {3, 7}, {4, 5}, {4, 7}};
          for (int p = 0; p < 6; ++p) {
            const bool odd = p == 1 || p == 2 || p == 5;
            const int a = c[paths[p][0]], b = c[paths[p][1]];
            element(odd ? std::vector<int>{c[0], b, a, c[6]} : std::vector<int>{c[0], a, b, c[6]});
          }
        } else if (prisms) {
          // Two prisms over the bottom triangles 0 1 2 and 0 2 3.
          const int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
          for (const auto& t : tri) {
            const int a = c[t[0]], b = c[t[1]], e = c[t[2]], a1 = c[t[0] + 4], b1 = c[t[1] + 4], e1 = c[t[2] + 4];
            if (shape == Shape::lprism) {
              element({a, b, e, a1, b1, e1});  // triangle, then the nodes above
            } else {
              element({a, e, e1, a1, b, b1});  // side face a e e' a', then b and b'
            }
          }
        } else {
          element({c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]});
        }
      }
  d << "*PART\n1, 1\n*MAT_ELASTIC\n1, 7800.0, 2.1e11, " << nu << "\n";
  const double m = 0.5 * kEdge;
  const auto about = [m](const char* x) { return std::string("(") + x + "-" + std::to_string(m) + ")"; };
  std::string vx = "0", vy = "0", vz = "0";
  const std::string rate = std::to_string(kRate);
  switch (field) {
    case Field::stretch:
      vx = rate + "*" + about("X");
      vy = "-0.3*" + rate + "*" + about("Y");
      vz = "-0.3*" + rate + "*" + about("Z");
      break;
    case Field::expansion:
      vx = rate + "*" + about("X");
      vy = rate + "*" + about("Y");
      vz = rate + "*" + about("Z");
      break;
    case Field::shear:
      vx = rate + "*" + about("Y");
      break;
    case Field::bending:
      vz = rate + "*" + about("X") + "*" + about("X") + "/" + std::to_string(m);
      vx = "-2.0*" + rate + "*" + about("X") + "*" + about("Z") + "/" + std::to_string(m);
      break;
  }
  d << "*FUNCTION\n\"vx\"\n11\n" << vx << "\n*FUNCTION\n\"vy\"\n12\n" << vy << "\n*FUNCTION\n\"vz\"\n13\n" << vz
    << "\n";
  d << "*INITIAL_VELOCITY\n6, 1, fcn(11), fcn(12), fcn(13), 0, 0, 0\n0, 0, 0, 0, 0, 0\n";
  d << "*OUTPUT\n" << end << ", " << end / 400.0 << "\n*TIME\n" << end << ", 0.0\n*END\n";
  return d.str();
}

struct Case {
  Shape shape;
  int n;
  Field field;
  int steps;  // about this many steps (at the step of the element size)
  double nu = 0.3;  // Poisson's ratio
};

std::string case_text(const Case& c) {
  return std::string(shape_name(c.shape)) + "_" + std::to_string(c.n) + "_" + field_name(c.field) +
         (c.nu != 0.3 ? "_nearly_incompressible" : "");
}
std::string case_name(const ::testing::TestParamInfo<Case>& info) { return case_text(info.param); }
void PrintTo(const Case& c, std::ostream* os) { *os << case_text(c) << ", " << c.steps << " steps"; }

class FreeBodyEnergy : public RunFolder, public ::testing::WithParamInterface<Case> {};

// The balance keeps within 0.1 % of the body's energy at every row.
TEST_P(FreeBodyEnergy, KeepsItsBalance) {
  const Case& c = GetParam();
  // The higher orders take steps shorter by about their node spacing.
  const int order = (c.shape == Shape::qhex || c.shape == Shape::qtet || c.shape == Shape::qprism)   ? 2
                    : (c.shape == Shape::chex || c.shape == Shape::ctet || c.shape == Shape::cprism) ? 3
                                                                                                       : 1;
  const double step = 0.5 * kEdge / c.n / order / kWaveSpeed;
  const double end = c.steps * step;
  std::ofstream(folder_ / "deck.k") << cube_deck(c.shape, c.n, c.field, end, c.nu);
  const RunResult r = quentar_test::run_quentar("i='deck.k'", folder_);
  ASSERT_EQ(r.status, 0) << r.output.substr(std::max<std::size_t>(r.output.size(), 3000) - 3000);
  EXPECT_NE(r.output.find("Termination at time"), std::string::npos);
  EXPECT_EQ(r.output.find("energy balance grew"), std::string::npos);
  const History h = quentar_test::read_history(folder_ / "energy.out");
  ASSERT_EQ(h.problems, "");
  ASSERT_GE(h.rows.size(), 100u);
  const int b = h.column("Energy balance");
  const int kinetic = h.column("Kinetic  - physical energy of deformable bodies");
  const int elastic = h.column("Internal - elastic energy");
  const double energy = h.rows.front()[b];
  ASSERT_GT(energy, 0.0);
  EXPECT_NEAR(h.rows.front()[kinetic], energy, 1e-6 * energy);
  double spread = 0.0, strained = 0.0;
  for (const auto& row : h.rows) {
    spread = std::max(spread, std::fabs(row[b] - energy));
    strained = std::max(strained, row[elastic]);
  }
  EXPECT_LE(spread, 1e-3 * energy) << "largest distance of the balance from its first value";
  // The motion stores a good part of the energy in the body.
  EXPECT_GT(strained, 0.2 * energy);
}

std::vector<Case> table() {
  std::vector<Case> cases;
  const Field fields[] = {Field::stretch, Field::expansion, Field::shear, Field::bending};
  const Shape linear[] = {Shape::lhex, Shape::ltet, Shape::lprism};
  const Shape higher[] = {Shape::qhex, Shape::chex, Shape::qtet, Shape::ctet, Shape::qprism, Shape::cprism};
  // Linear elements: every field on 1 and 2 cells across over 5e4 steps,
  // 4 and 8 across over fewer.
  // One cell of six linear tetrahedra bent is left out: its highest mode
  // is not stable at the default step (docs/limits.md).
  for (const Shape s : linear)
    for (const Field f : fields) {
      if (!(s == Shape::ltet && f == Field::bending)) cases.push_back({s, 1, f, 50000});
      cases.push_back({s, 2, f, 50000});
    }
  for (const Shape s : linear) {
    cases.push_back({s, 4, Field::stretch, 4000});
    cases.push_back({s, 8, Field::shear, 1500});
  }
  // Nearly incompressible (nu = 0.49): the highest modes swing the element
  // sizes and so the step from step to step.
  cases.push_back({Shape::lhex, 3, Field::stretch, 50000, 0.49});
  cases.push_back({Shape::ltet, 2, Field::shear, 50000, 0.49});
  cases.push_back({Shape::qhex, 1, Field::expansion, 50000, 0.49});
  // Higher orders: one cell over 5e4 steps with stretch and shear, two
  // cells with bending over fewer.
  for (const Shape s : higher) {
    cases.push_back({s, 1, Field::stretch, 50000});
    cases.push_back({s, 1, Field::shear, 50000});
    cases.push_back({s, 2, Field::bending, 5000});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, FreeBodyEnergy, ::testing::ValuesIn(table()), case_name);

// A model that reads F only in the strain stage keeps none per point (the
// kinematics hand each block's gradients to the strains in a buffer of the
// thread); a part set that nothing uses makes set-up keep them per point.
// Both give the same energies to the last digit, for every element type.
void PrintTo(Shape s, std::ostream* os) { *os << shape_name(s); }

class BufferedGradients : public RunFolder, public ::testing::WithParamInterface<Shape> {};

TEST_P(BufferedGradients, GiveTheResultsOfStoredOnes) {
  const Shape shape = GetParam();
  const double end = 300 * 0.5 * kEdge / 2 / 3 / kWaveSpeed;
  const std::string plain = cube_deck(shape, 2, Field::bending, end, 0.3);
  std::string stored = plain;
  stored.insert(stored.rfind("*END"), "*SET_PART\n\"unused\"\n         5\n1\n");
  std::string energies[2];
  for (int run = 0; run < 2; ++run) {
    std::ofstream(folder_ / "deck.k") << (run == 0 ? plain : stored);
    const RunResult r = quentar_test::run_quentar("i='deck.k'", folder_);
    ASSERT_EQ(r.status, 0) << r.output.substr(std::max<std::size_t>(r.output.size(), 3000) - 3000);
    energies[run] = file("energy.out");
  }
  ASSERT_GT(energies[0].size(), 1000u);
  EXPECT_EQ(energies[0], energies[1]);
}

INSTANTIATE_TEST_SUITE_P(Types, BufferedGradients,
                         ::testing::Values(Shape::lhex, Shape::qhex, Shape::chex, Shape::ltet, Shape::qtet,
                                           Shape::ctet, Shape::lprism, Shape::qprism, Shape::cprism),
                         [](const ::testing::TestParamInfo<Shape>& info) { return shape_name(info.param); });

// A block dropped onto another (tests/decks/energy/drop_on_elastic_block.k):
// the contact lowers the step, which climbs back over some ten steps as the
// blocks part; every change of the step books its offset, and the balance
// holds within 0.2 % of the energy over the run.
TEST_F(RunFolder, DropOnElasticBlockKeepsItsBalanceAsTheStepClimbsBack) {
  const RunResult r = run_deck("energy", "drop_on_elastic_block.k");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("energy balance grew"), std::string::npos);
  const History h = quentar_test::read_history(folder_ / "energy.out");
  ASSERT_EQ(h.problems, "");
  ASSERT_GE(h.rows.size(), 1000u);
  const int b = h.column("Energy balance"), damping = h.column("Contact  - damping energy");
  const double energy = h.rows.front()[b];
  double spread = 0.0;
  for (const auto& row : h.rows) spread = std::max(spread, std::fabs(row[b] - energy));
  // The blocks touched: the contact damped part of the motion.
  EXPECT_GT(h.rows.back()[damping], 0.01 * energy);
  EXPECT_LE(spread, 2e-3 * energy);
}

// The energy watch on a block whose material answers with c1 times the
// stiffness it reports (tests/decks/energy/unstable_user_material.k): at
// c1 = 4 the step is twice the stable one and the watch ends the run with
// status 1, the message on the screen and in quentar.att, its results
// written, having warned once at the most; at c1 = 1.5 the step is 1.1
// times the stable one and the motion blows up later, which ends the run
// the same way.
class EnergyWatchDeck : public RunFolder {};

TEST_F(EnergyWatchDeck, GrowingBalanceWarnsAndEndsTheRun) {
  struct WatchCase {
    const char* factor;
  };
  const WatchCase cases[] = {{"4.0"}, {"1.5"}};
  const char* const error = " Error: Automatic termination of simulation: the energy balance grew by ";
  std::ifstream in(quentar_test::deck_path("energy", "unstable_user_material.k"));
  std::stringstream text;
  text << in.rdbuf();
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(c.factor);
    const std::filesystem::path sub = folder_ / c.factor;
    std::filesystem::create_directories(sub);
    std::filesystem::copy_file(quentar_test::deck_path("energy", "stiff_elastic.py"), sub / "stiff_elastic.py");
    std::string deck = text.str();
    const std::size_t at = deck.find("\n4.0\n");
    ASSERT_NE(at, std::string::npos);
    deck.replace(at + 1, 3, c.factor);
    std::ofstream(sub / "deck.k") << deck;
    const RunResult r = quentar_test::run_quentar("i='deck.k'", sub);
    EXPECT_EQ(r.status, 1) << r.output;
    int warnings = 0;
    for (std::size_t at = r.output.find(" Warning: the energy balance grew by "); at != std::string::npos;
         at = r.output.find(" Warning: the energy balance grew by ", at + 1))
      ++warnings;
    EXPECT_LE(warnings, 1) << r.output;
    const std::size_t line = r.output.find(error);
    ASSERT_NE(line, std::string::npos) << r.output;
    // The line names the time of the row and the likely cause.
    const std::string rest = r.output.substr(line, r.output.find('\n', line) - line);
    EXPECT_NE(rest.find("% of the largest energy at time "), std::string::npos) << rest;
    EXPECT_NE(rest.find(", the time step may be unstable"), std::string::npos) << rest;
    std::ifstream att(sub / "quentar.att");
    std::stringstream log;
    log << att.rdbuf();
    EXPECT_NE(log.str().find(rest), std::string::npos) << log.str();
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos);
    // The results reached are written: the energy rows up to the growth and
    // the state of the last step in the result database. The last row
    // stores far more energy than the block was given.
    const History h = quentar_test::read_history(sub / "energy.out");
    EXPECT_EQ(h.problems, "");
    ASSERT_GE(h.rows.size(), 3u);
    const int b = h.column("Energy balance"), elastic = h.column("Internal - elastic energy");
    EXPECT_GT(h.rows.back()[elastic], 3.0 * h.rows.front()[b]);
    EXPECT_TRUE(std::filesystem::exists(sub / "quentar_0001.qnt"));
  }
}

// A motion that blows up with its balance flat
// (tests/decks/energy/unstable_flat_balance.k: one hexahedron at the
// time-step factor 1.0): the kinetic column falls as far below zero as the
// elastic energy rises; the watch sees the energy stored above what the
// model was given and ends the run with status 1 and the message, its
// results written.
TEST_F(EnergyWatchDeck, BlowUpWithAFlatBalanceEndsTheRun) {
  const RunResult r = run_deck("energy", "unstable_flat_balance.k");
  EXPECT_EQ(r.status, 1) << r.output;
  const std::size_t line = r.output.find(" Error: Automatic termination of simulation: the energy balance grew by ");
  ASSERT_NE(line, std::string::npos) << r.output;
  const std::string rest = r.output.substr(line, r.output.find('\n', line) - line);
  EXPECT_NE(rest.find(", the time step may be unstable"), std::string::npos) << rest;
  std::ifstream att(folder_ / "quentar.att");
  std::stringstream log;
  log << att.rdbuf();
  EXPECT_NE(log.str().find(rest), std::string::npos) << log.str();
  const History h = quentar_test::read_history(folder_ / "energy.out");
  EXPECT_EQ(h.problems, "");
  ASSERT_GE(h.rows.size(), 3u);
  const int b = h.column("Energy balance");
  const int kinetic = h.column("Kinetic  - physical energy of deformable bodies");
  const int elastic = h.column("Internal - elastic energy");
  const double energy = h.rows.front()[b];
  ASSERT_GT(energy, 0.0);
  EXPECT_NEAR(h.rows.back()[b], energy, 1e-3 * energy) << "the balance stays flat";
  EXPECT_LT(h.rows.back()[kinetic], -3.0 * energy);
  EXPECT_GT(h.rows.back()[elastic], 4.0 * energy);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "quentar_0001.qnt"));
}

}  // namespace
