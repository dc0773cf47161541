// Meshed component commands run through the executable: the counts of the
// generated nodes and elements, the mass of each part against the volume of
// the shape, the report rows, a short free fall that shows the elements
// work, and the input errors that end the run.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "core/mesh_tools/components.h"
#include "../support/history_file.h"
#include "../support/quentar_run.h"
#include "core/mesh/material_codes.h"

namespace {

using ComponentRun = quentar_test::RunFolder;

// The value behind a report label ("  Mass                        24.").
double report_value(const std::string& text, std::size_t from, const std::string& label) {
  const std::size_t at = text.find("\n  " + label, from);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(text.c_str() + at + 3 + label.size(), nullptr);
}

// Mass and element count of the part in "[ PART DATA ]".
struct PartData {
  double mass = std::nan("");
  double elements = std::nan("");
};
PartData part_data(const std::string& info, int id) {
  const std::size_t block = info.find("  PART ID                     " + std::to_string(id) + "\n",
                                      info.find("[ PART DATA ]"));
  if (block == std::string::npos) return {};
  return {report_value(info, block, "Mass"), report_value(info, block, "Number of elements")};
}

double node_count(const std::string& info) {
  const std::size_t at = info.find("[ NUMBER OF NODES ]\n\n");
  return at == std::string::npos ? std::nan("") : std::strtod(info.c_str() + at + 21, nullptr);
}

// The part, material and end of a small command file around one component.
const std::string kDeckHead =
    "*UNIT_SYSTEM\nSI\n*PART\n\"p\"\n1, 1\n*MAT_ELASTIC\n\"m\"\n         1    1000.0     1.0e5       0.3\n";
const std::string kDeckTail = "*TIME\n1e-9\n*END\n";

struct PartCase {
  int id;
  int elements;
  double volume;        // of the shape, m^3 (density 1000 kg/m^3)
  double lowest_ratio;  // mass of the coarse mesh over the shape's mass
};

struct DeckCase {
  const char* deck;
  int nodes, hexahedra, prisms;
  std::vector<PartCase> parts;
  std::vector<const char*> report;  // report texts that must appear
};

// Volume of the bolt template pieces for shank diameter d: a twelve-sided
// shank of radius d/2, a head with a hexagon 1.5 d across the flats and
// 6.253 d / 12 high, the nut with the head's hexagon, height and a hole of
// the shank's size, all 1.0001 times wider, washers of twelve sides at radii 6.33 d / 12 and 11.28 d
// / 12.
double twelve_gon(double r) { return 3.0 * r * r; }
double hexagon(double across_flats) { return std::sqrt(3.0) / 2.0 * across_flats * across_flats; }

TEST_F(ComponentRun, GeneratedMeshesHaveTheirCountsMassesAndFallFreely) {
  const double pi = std::numbers::pi;
  const double d = 0.012, bolt_length = 0.040, washer = 0.002;
  const double head_height = 6.253 * d / 12.0;
  const double bolt = twelve_gon(d / 2) * bolt_length + hexagon(1.5 * d) * head_height;
  const double nut = 1.0001 * 1.0001 * (hexagon(1.5 * d) - twelve_gon(d / 2)) * head_height;
  const double ring = (twelve_gon(11.28 * d / 12) - twelve_gon(6.33 * d / 12)) * washer;
  const double ball = 4.0 / 3.0 * pi * 1e-3;
  const std::vector<DeckCase> cases = {
      {"box_fall.k",
       68,
       25,
       0,
       {{1, 24, 0.024, 1.0}, {2, 1, 0.001, 1.0}},
       {"  TITLE                       generated box\n  Component ID                7\n"
        "  Component type              box\n  Part ID                     1\n  Nx                          2\n"
        "  Ny                          3\n  Nz                          4\n  Coordinate system ID        0\n"
        "  x0                          0.\n  y0                          0.\n  z0                          0.\n"
        "  x1                          0.2\n  y1                          0.3\n  z1                          0.4\n\n"}},
      {"irregular_box_fall.k",
       27,
       8,
       0,
       {{1, 8, 1.0, 1.0}},
       {"  Component type              irregular box\n",
        "  x3                          1.5000E+00  1.0000E+00  0.0000E+00\n",
        "  x 9                         5.0000E-01  0.0000E+00  0.0000E+00\n\n"}},
      {"cylinder_fall.k",
       247,
       132,
       0,
       {{1, 96, pi * 0.01 * 0.5, 0.95}, {2, 36, pi * 0.3 / 3.0 * (0.01 + 0.005 + 0.0025) / 4.0, 0.95}},
       {"  N2                          4\n  x0                          1.\n", "  Radius 2                    0.05\n",
       "  TITLE                       -no title-\n  Component ID                1\n  Component type              cylinder\n"
       "  Part ID                     1\n  N1                          2\n  N2                          4\n"
       "  x0                          0.\n  y0                          0.\n  z0                          0.\n"
       "  x1                          0.\n  y1                          0.\n  z1                          0.5\n"
       "  Radius 1                    0.1\n  Radius 2                    0.1\n  Length                      0.5\n"
       "  Coordinate system ID        0\n"
       "\n"}},
      {"pipe_fall.k",
       139,
       52,
       4,
       {{1, 16, 2.0 * (0.01 - 0.0025) * 0.2, 1.0}, {2, 8, 2.0 * 0.01 * 0.2, 1.0},
        {3, 32, pi * (0.01 - 0.0025) / 4.0 * 0.2, 0.98}},
       {"  Component type              pipe\n", "  R0                          0.05\n  R1                          0.1\n",
       "  TITLE                       -no title-\n  Component ID                1\n  Component type              pipe\n"
       "  Part ID                     1\n  N1                          4\n  N2                          4\n"
       "  N3                          1\n  x0                          0.\n  y0                          0.\n"
       "  z0                          0.\n  x1                          0.\n  y1                          0.\n"
       "  z1                          0.2\n  R0                          0.05\n  R1                          0.1\n"
       "  Coordinate system ID        0\n"
       "\n"}},
      {"sphere_fall.k",
       840,
       600,
       24,
       {{1, 448, ball, 0.9}, {2, 96, ball * (1.0 - 0.125), 0.9}, {3, 80, ball / 4.0, 0.85}},
       {"  Component type              sphere\n  Part ID                     3\n  N                           4\n"
        "  Nc                          2\n",
       "  TITLE                       -no title-\n  Component ID                1\n  Component type              sphere\n"
       "  Part ID                     1\n  N                           4\n  Nc                          0\n"
       "  Coordinate system ID        0\n  x0                          0.2\n  y0                          0.3\n"
       "  z0                          0.4\n  R                           0.1\n"
       "\n"}},
      {"bolt_fall.k",
       634,
       252,
       0,
       {{1, 174, 2.0 * bolt, 0.999}, {2, 30, 2.0 * nut, 0.999}, {3, 48, 4.0 * ring, 0.999}},
       {"  Component type              bolt\n  Bolt part ID                1\n  Nut part ID                 2\n"
        "  Washer 1 part ID            3\n  Washer 2 part ID            3\n  Coordinate system ID        0\n"
        "  Table ID                    5\n  Bolt diameter               0.012\n  Bolt length                 0.04\n"
        "  Plate thickness             0.02\n  Washer thickness            0.002\n\n"}},
  };
  for (const DeckCase& c : cases) {
    SCOPED_TRACE(c.deck);
    const quentar_test::RunResult r = run_deck("components", c.deck);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string info = file("quentar.info");
    EXPECT_EQ(node_count(info), c.nodes);
    EXPECT_NE(info.find("  Linear pentahedra           " + std::to_string(c.prisms) + "\n"), std::string::npos);
    EXPECT_NE(info.find("  Linear hexahedra            " + std::to_string(c.hexahedra) + "\n"), std::string::npos);
    for (const PartCase& p : c.parts) {
      SCOPED_TRACE(p.id);
      const PartData data = part_data(info, p.id);
      EXPECT_EQ(data.elements, p.elements);
      const double shape = 1000.0 * p.volume;
      EXPECT_LE(data.mass, shape * (1.0 + 1e-5));
      EXPECT_GE(data.mass, shape * p.lowest_ratio * (1.0 - 1e-5));
    }
    for (const char* text : c.report) EXPECT_NE(info.find(text), std::string::npos) << text << "\n" << info;
    // Free fall under g = 10 m/s^2: every recorded node has fallen 5 t^2.
    const quentar_test::History h = quentar_test::read_history(folder_ / "node.out");
    ASSERT_FALSE(h.rows.empty());
    const int z = h.column("Z-displacement");
    const auto& last = h.rows.back();
    EXPECT_GT(last[0], 0.015);
    EXPECT_NEAR(last[z], -5.0 * last[0] * last[0], 1e-3 * 5.0 * last[0] * last[0]);
  }
}

// Every component deck but the placed one falls freely under gravity: the
// energy balance of energy.out stays within 3 % of the work gravity did. Each
// part's mass in part.out is the density times its volume, and the history
// files are the same, digit for digit, on 1 and 4 threads.
TEST_F(ComponentRun, FallingComponentsKeepTheEnergyBalanceOnAnyThreadCount) {
  struct Case {
    const char* deck;
    int part;
    double volume;  // of that part's mesh, m^3 (0: not checked)
  };
  const Case cases[] = {{"box_fall.k", 1, 0.2 * 0.3 * 0.4},   {"irregular_box_fall.k", 1, 1.0},
                        {"cylinder_fall.k", 1, 0.0},          {"pipe_fall.k", 1, 2.0 * (0.01 - 0.0025) * 0.2},
                        {"sphere_fall.k", 1, 0.0},            {"bolt_fall.k", 1, 0.0},
                        {"placed_components.k", 2, 0.1 * 0.2 * 0.3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deck);
    std::string text[2][3];
    const char* threads[2] = {"1", "4"};
    for (int t = 0; t < 2; ++t) {
      const quentar_test::RunResult r =
          run_deck("components", c.deck, "", std::string("env OMP_NUM_THREADS=") + threads[t] + " OMP_WAIT_POLICY=passive");
      ASSERT_EQ(r.status, 0) << r.output;
      text[t][0] = file("energy.out");
      text[t][1] = file("node.out");
      text[t][2] = file("part.out");
    }
    EXPECT_EQ(text[0][0], text[1][0]);
    EXPECT_EQ(text[0][1], text[1][1]);
    EXPECT_EQ(text[0][2], text[1][2]);

    const quentar_test::History energy = quentar_test::read_history(folder_ / "energy.out");
    ASSERT_TRUE(energy.problems.empty()) << energy.problems;
    ASSERT_GE(energy.rows.size(), 4u);
    const int balance = energy.column("Energy balance");
    const int work = energy.column("External - mechanical work");
    // The placed components rest without loads: nothing is done, and
    // nothing may appear.
    const double done = energy.rows.back()[work];
    const bool rests = std::string(c.deck) == "placed_components.k";
    EXPECT_TRUE(rests ? done == 0.0 : done > 0.0) << done;
    for (const auto& row : energy.rows)
      EXPECT_NEAR(row[balance], energy.rows.front()[balance], rests ? 1e-12 : 0.03 * done) << "t = " << row[0];

    const quentar_test::History part = quentar_test::read_history(folder_ / "part.out");
    ASSERT_FALSE(part.rows.empty());
    const int volume = part.column("Volume"), mass = part.column("Physical mass");
    for (const auto& row : part.rows) EXPECT_NEAR(row[mass], 1000.0 * row[volume], 1e-5 * row[mass]);
    if (c.volume > 0.0) {
      const auto rows = part.rows_of("Part id", c.part);
      ASSERT_FALSE(rows.empty());
      EXPECT_NEAR(rows.front()[volume], c.volume, 1e-6 * c.volume);
    }
  }
}

// The meshed volumes of spheres and cylinders approach the true ones as the
// counts grow: each mesh of twice the count misses about a quarter of what
// the coarser one missed, the finest less than the bound.
TEST_F(ComponentRun, MeshedVolumesConvergeToTheShape) {
  const double pi = std::numbers::pi;
  struct Case {
    const char* name;
    const char* command;  // with # for the count
    std::vector<int> counts;
    double volume;   // of the true shape
    double finest;   // largest relative shortfall of the finest mesh
  };
  const Case cases[] = {
      {"solid sphere", "*COMPONENT_SPHERE\n1, 1, #, 0, 0, 0, 0\n0, 0, 0, 1, 0\n", {2, 4, 8}, 4.0 / 3.0 * pi, 0.02},
      {"hollow sphere", "*COMPONENT_SPHERE\n1, 1, #, 0, 0, 0, 0\n0, 0, 0, 0.5, 1\n", {2, 4, 8},
       4.0 / 3.0 * pi * 0.875, 0.02},
      {"quarter of a solid sphere", "*COMPONENT_SPHERE\n1, 1, #, #, 0, 90, 0\n0, 0, 0, 1, 0\n", {2, 4, 8, 16},
       pi / 3.0, 0.005},
      {"cylinder", "*COMPONENT_CYLINDER\n1, 1, 1, #, 0, 0, 0\n0, 0, 0, 0, 0, 1, 1, 0\n", {2, 4, 8, 16}, pi, 0.002},
      {"quarter cone frustum", "*COMPONENT_CYLINDER\n1, 1, 2, #, 0, 2, 0\n0, 0, 0, 1, 0, 0, 1, 0.5\n",
       {2, 4, 8, 16}, pi / 3.0 * 1.75 / 4.0, 0.002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double previous = 3.0;
    for (const int n : c.counts) {
      SCOPED_TRACE(n);
      std::string command = c.command;
      for (std::size_t at = command.find('#'); at != std::string::npos; at = command.find('#'))
        command.replace(at, 1, std::to_string(n));
      std::ofstream(folder_ / "deck.k") << kDeckHead << command << kDeckTail;
      const quentar_test::RunResult r = quentar_test::run_quentar("i=deck.k", folder_);
      ASSERT_EQ(r.status, 0) << r.output;
      const double shortfall = 1.0 - part_data(file("quentar.info"), 1).mass / 1000.0 / c.volume;
      EXPECT_GT(shortfall, 0.0);  // the faces are chords of the curved surface
      EXPECT_LT(shortfall, 0.35 * previous);  // about a quarter: second order
      previous = shortfall;
    }
    EXPECT_LT(previous, c.finest);
  }
}

TEST_F(ComponentRun, GeneratedIdsFollowTheCommandFile) {
  // The box's nodes follow the cube's IDs 1-8: node 9 lies at the smaller
  // corner and node 68 at the larger one.
  const quentar_test::RunResult r = run_deck("components", "box_fall.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const quentar_test::History h = quentar_test::read_history(folder_ / "node.out");
  const int x = h.column("X-coordinate"), dx = h.column("X-displacement");
  const int z = h.column("Z-coordinate"), dz = h.column("Z-displacement");
  const double expected[2][2] = {{0.0, 0.0}, {0.2, 0.4}};
  const int nodes[2] = {9, 68};
  for (int n = 0; n < 2; ++n) {
    const auto rows = h.rows_of("Node id", nodes[n]);
    ASSERT_FALSE(rows.empty()) << nodes[n];
    EXPECT_NEAR(rows.back()[x] - rows.back()[dx], expected[n][0], 1e-5);
    EXPECT_NEAR(rows.back()[z] - rows.back()[dz], expected[n][1], 1e-5);
  }
}

TEST_F(ComponentRun, PlacementFollowsTheCoordinateSystemOrTheTransformBlock) {
  const quentar_test::RunResult r = run_deck("components", "placed_components.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string info = file("quentar.info");
  struct Centre {
    int part;
    double x, y, z;
  };
  // A bolt's centre lies on its axis, away from the head: 13.3 mm for this
  // bolt (d = 12 mm, length 40 mm).
  const Centre centres[] = {{1, 1.1, 2.15, 3.05},
                            {2, 10.05, 0.1, 0.15},
                            {3, 1.1, 2.15, 3.05},
                            {4, 1.0 - 0.0133186, 2.0, 3.0},
                            {5, 5.0, 0.0133186, 0.0}};
  for (const Centre& c : centres) {
    SCOPED_TRACE(c.part);
    const std::size_t block =
        info.find("  PART ID                     " + std::to_string(c.part) + "\n", info.find("[ PART DATA ]"));
    ASSERT_NE(block, std::string::npos);
    EXPECT_NEAR(report_value(info, block, "x-center of gravity"), c.x, 1e-6);
    EXPECT_NEAR(report_value(info, block, "y-center of gravity"), c.y, 1e-6);
    EXPECT_NEAR(report_value(info, block, "z-center of gravity"), c.z, 1e-6);
  }
}

struct CountCase {
  const char* name;
  std::string command;
  int nodes, hexahedra, prisms;
};


TEST_F(ComponentRun, CountsOfTheVariants) {
  const CountCase cases[] = {
      {"solid sphere N = 1", "*COMPONENT_SPHERE\n1, 1, 1, 0, 0, 0, 0\n0, 0, 0, 1, 0\n", 16, 7, 0},
      {"hollow sphere N = 2, radii in reverse order", "*COMPONENT_SPHERE\n1, 1, 2, 0, 0, 0, 0\n0, 0, 0, 5, 10\n",
       52, 24, 0},
      {"solid sector N = 3 (n = 1)", "*COMPONENT_SPHERE\n1, 1, 3, 1, 0, 90, 0\n0, 0, 0, 1, 0\n", 25, 4, 6},
      {"hollow sector", "*COMPONENT_SPHERE\n1, 1, 2, 1, 0, 90, 0\n0, 0, 0, 5, 10\n", 16, 2, 2},
      {"solid sector of many layers", "*COMPONENT_SPHERE\n1, 1, 4, 30, 0, 120, 0\n0, 0, 0, 1, 0\n",
       6 * 2 + 1 + (10 * 4 - 2) * 31, 10 * 4 * 30 - 6 * 2 * 30, 6 * 2 * 30},
      {"long cylinder", "*COMPONENT_CYLINDER\n1, 1, 40, 5, 0, 0, 0\n0, 0, 0, 0, 0, 4, 1, 0\n",
       41 * (12 * 9 + 4 * 3 + 1), 3 * 36 * 40, 0},
      // n = 2: a core of two blocks (15 nodes a layer) and a ring 2 cells
      // deep around the half circle of 8 cells (18 more).
      {"half cylinder", "*COMPONENT_CYLINDER\n1, 1, 2, 4, 0, 1, 0\n0, 0, 0, 0, 0, 4, 1, 0\n", 3 * 33, 48, 0},
      {"pipe sector of 90 degrees", "*COMPONENT_PIPE\n1, 1, 1, 2, 1, 0, 90\n0, 0, 0, 0, 0, 1, 1, 2\n", 12, 2, 0},
      {"closed pipe of 360 degrees and three columns",
       "*COMPONENT_PIPE\n1, 1, 1, 3, 1, 0, 360\n0, 0, 0, 0, 0, 1, 1, 2\n", 12, 3, 0},
      {"rod of one ring", "*COMPONENT_PIPE\n1, 1, 1, 4, 1, 0, 0\n0, 0, 0, 0, 0, 1, 0, 1\n", 10, 0, 4},
      {"cone-shaped tube", "*COMPONENT_PIPE\n1, 1, 3, 8, 2, 0, 0\n0, 0, 0, 0, 0, 1, 1, 2\n0.5, 3\n", 96, 48, 0},
      {"bolt alone", "*COMPONENT_BOLT\n1, 1, 0, 0, 0, 0, 0\n0.012, 0.04, 0.02, 0, 0, 0\n", 161, 87, 0},
      {"bolts and nuts of a seven-column table",
       "*TABLE\n5, 7\n1, 0, 0, 0, 0, 0, -1\n2, 0.1, 0, 0, 0, 0, -1\n3, 0.2, 0, 0, 0, 0, -1\n"
       "*COMPONENT_BOLT\n1, 1, 1, 0, 0, 0, 5\n0.012, 0.04, 0.02, 0, 0, 0\n",
       3 * (161 + 60), 3 * (87 + 15), 0},
      {"nut alone", "*COMPONENT_BOLT\n1, 0, 1, 0, 0, 0, 0\n0.012, 0.04, 0.02, 0, 0, 0\n", 60, 15, 0},
      {"box of 0 elements along x", "*COMPONENT_BOX\n1, 1, 0, 2, 3, 0, 0\n0, 0, 0, 1, 1, 1\n", 24, 6, 0},
      {"box of 3 x 4 x 5", "*COMPONENT_BOX\n1, 1, 3, 4, 5, 0, 0\n0, 0, 0, 1, 1, 1\n", 4 * 5 * 6, 3 * 4 * 5, 0},
      {"closed tube of 4 x 4 x 1", "*COMPONENT_PIPE\n1, 1, 4, 4, 1, 0, 0\n0, 0, 0, 0, 0, 1, 1, 2\n", 40, 16, 0},
      {"solid rod of two rings", "*COMPONENT_PIPE\n1, 1, 1, 4, 2, 0, 0\n0, 0, 0, 1, 0, 0, 0, 1\n", 18, 4, 4},
      {"full cylinder of one cell per block", "*COMPONENT_CYLINDER\n1, 1, 1, 2, 0, 0, 0\n0, 0, 0, 0, 0, 4, 1, 0\n",
       34, 12, 0},
      // The blocks of a fine cross-section meet without cracks: every node
      // of a shared face exists once. Each block face has 20 cells, more
      // than the 16 that a fixed 400 relaxation sweeps settle (40 cells took
      // five times as long to set up and show no more).
      {"fine cylinder", "*COMPONENT_CYLINDER\n1, 1, 1, 40, 0, 0, 0\n0, 0, 0, 0, 0, 1, 1, 0\n",
       2 * (12 * 20 * 20 + 4 * 20 + 1), 3 * 40 * 40, 0},
      // A sector of a full turn closes its seam in every block.
      {"solid sector of a full turn", "*COMPONENT_SPHERE\n1, 1, 4, 8, 0, 360, 0\n0, 0, 0, 1, 0\n", 13 + 38 * 8,
       28 * 8, 12 * 8},
      {"hollow sector of a full turn", "*COMPONENT_SPHERE\n1, 1, 4, 8, 0, 360, 0\n0, 0, 0, 1, 0.5\n", 4 + 14 * 8,
       6 * 8, 2 * 8},
      {"solid sphere N = 2", "*COMPONENT_SPHERE\n1, 1, 2, 0, 0, 0, 0\n0, 0, 0, 1, 0\n", 79, 56, 0},
      {"bolt, nut and both washers",
       "*COMPONENT_BOLT\n1, 1, 1, 1, 1, 0, 0\n0.012, 0.04, 0.02, 0.002, 0.03, 0.013\n", 317, 126, 0},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder_ / "deck.k") << kDeckHead << c.command << kDeckTail;
    const quentar_test::RunResult r = quentar_test::run_quentar("i=deck.k", folder_);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string info = file("quentar.info");
    EXPECT_EQ(node_count(info), c.nodes);
    EXPECT_NE(info.find("  Linear pentahedra           " + std::to_string(c.prisms) + "\n"), std::string::npos);
    EXPECT_NE(info.find("  Linear hexahedra            " + std::to_string(c.hexahedra) + "\n"), std::string::npos);
  }
}

struct RefusedComponent {
  const char* name;
  std::string command;  // the component command with its data lines
  const char* message;  // console text
};

TEST_F(ComponentRun, InvalidComponentsEndTheRunWithTheirMessage) {
  const RefusedComponent cases[] = {
      {"box count above 1000", "*COMPONENT_BOX\n1, 1, 2, 1001, 2, 0, 0\n0, 0, 0, 1, 1, 1\n",
       "Error in command *COMPONENT_BOX at line 10,4 in file deck.k\n Invalid discretization of component (1001)"},
      {"flat box with a title", "*COMPONENT_BOX\n\"flat\"\n1, 1, 2, 2, 2, 0, 0\n0, 0, 1, 1, 1, 1\n",
       "Error in command *COMPONENT_BOX at line 12 in file deck.k\n Zero volume of component"},
      // A title shifts the data lines the messages name by one.
      {"pipe of equal radii with a title", "*COMPONENT_PIPE\n\"tube\"\n1, 1, 1, 4, 1, 0, 0\n0, 0, 0, 0, 0, 1, 2, 2\n",
       "Error in command *COMPONENT_PIPE at line 12 in file deck.k\n Zero volume of component"},
      {"sphere without elements with a title", "*COMPONENT_SPHERE\n\"ball\"\n1, 1, 0, 0, 0, 0, 0\n0, 0, 0, 1, 0\n",
       "Error in command *COMPONENT_SPHERE at line 11,3 in file deck.k\n Invalid discretization of component"},
      {"bolt without length with a title", "*COMPONENT_BOLT\n\"m12\"\n1, 1, 0, 0, 0, 0, 0\n0.012, 0, 0.02, 0, 0, 0\n",
       "Error in command *COMPONENT_BOLT at line 12,2 in file deck.k\n Zero volume of component"},
      {"cylinder of radius 0 with a title", "*COMPONENT_CYLINDER\n\"rod\"\n1, 1, 1, 4, 0, 0, 0\n0, 0, 0, 0, 0, 1, 0, 0\n",
       "Error in command *COMPONENT_CYLINDER at line 12,7 in file deck.k\n Zero volume of component"},
      {"unknown part", "*COMPONENT_BOX\n1, 9, 2, 2, 2, 0, 0\n0, 0, 0, 1, 1, 1\n", " Invalid part ID (9)"},
      {"irregular box point 21",
       "*COMPONENT_BOX_IRREGULAR\n1, 1, 1, 1, 1, 0, 0\n0,0,0, 1,0,0\n1,1,0, 0,1,0, 0\n0,0,1, 1,0,1\n1,1,1, "
       "0,1,1\n21, 0.5, 0, 0\n",
       "Error in command *COMPONENT_BOX_IRREGULAR at line 15,1 in file deck.k\n Invalid value (21)"},
      {"cylinder without elements along the axis",
       "*COMPONENT_CYLINDER\n1, 1, 0, 4, 0, 0, 0\n0, 0, 0, 0, 0, 1, 1, 0\n",
       "Error in command *COMPONENT_CYLINDER at line 10,3 in file deck.k\n Invalid discretization of component"},
      {"cylinder of radius 0", "*COMPONENT_CYLINDER\n1, 1, 1, 4, 0, 0, 0\n0, 0, 0, 0, 0, 1, 0, 0\n",
       " Zero volume of component"},
      {"closed pipe of three columns", "*COMPONENT_PIPE\n1, 1, 1, 3, 1, 0, 0\n0, 0, 0, 0, 0, 1, 1, 2\n",
       " Minimum number of elements in circumferential direction is 4"},
      {"pipe of equal radii", "*COMPONENT_PIPE\n1, 1, 1, 4, 1, 0, 0\n0, 0, 0, 0, 0, 1, 2, 2\n",
       " Zero volume of component"},
      {"pipe whose inner radius vanishes at one end",
       "*COMPONENT_PIPE\n1, 1, 1, 4, 1, 0, 0\n0, 0, 0, 0, 0, 1, 1, 2\n0, 2\n", " Zero volume of component"},
      {"pipe sector of a negative angle", "*COMPONENT_PIPE\n1, 1, 1, 4, 1, 0, -90\n0, 0, 0, 0, 0, 1, 1, 2\n",
       "Error in command *COMPONENT_PIPE at line 10,7 in file deck.k\n Invalid value"},
      {"sphere sector beyond a full turn", "*COMPONENT_SPHERE\n1, 1, 2, 2, 0, 400, 0\n0, 0, 0, 1, 0\n",
       "Error in command *COMPONENT_SPHERE at line 10,6 in file deck.k\n Invalid value"},
      {"sphere without elements", "*COMPONENT_SPHERE\n1, 1, 0, 0, 0, 0, 0\n0, 0, 0, 1, 0\n",
       " Invalid discretization of component"},
      {"sphere of radius 0", "*COMPONENT_SPHERE\n1, 1, 2, 0, 0, 0, 0\n0, 0, 0, 0, 0\n",
       " Zero volume of component"},
      {"sphere sector without layers", "*COMPONENT_SPHERE\n1, 1, 2, 0, 0, 90, 0\n0, 0, 0, 1, 0\n",
       " Invalid discretization of component"},
      {"washer without thickness", "*COMPONENT_BOLT\n1, 1, 0, 1, 0, 0, 0\n0.012, 0.04, 0.02, 0, 0, 0\n",
       " Washer thickness must be defined"},
      {"bolt of unknown table", "*COMPONENT_BOLT\n1, 1, 0, 0, 0, 0, 4\n0.012, 0.04, 0.02, 0, 0, 0\n",
       " Invalid table ID"},
      {"bolt without length", "*COMPONENT_BOLT\n1, 1, 0, 0, 0, 0, 0\n0.012, 0, 0.02, 0, 0, 0\n",
       " Zero volume of component"},
      {"pipe in a cylindrical system",
       "*COORDINATE_SYSTEM_CYLINDRICAL\n8, 0, 0, 0, 0, 0\n0, 0, 1, 1, 0, 0\n"
       "*COMPONENT_PIPE\n1, 1, 2, 4, 1, 8, 0\n0, 0, 0, 0, 0, 1, 1, 2\n",
       "Error in command *COMPONENT_PIPE at line 13,6 in file deck.k\n Invalid coordinate system type"},
      {"bolt table of five columns",
       "*TABLE\n5, 5\n0, 0, 0, 0, 0\n*COMPONENT_BOLT\n1, 1, 0, 0, 0, 0, 5\n0.012, 0.04, 0.02, 0, 0, 0\n",
       " Invalid number of data columns"},
      {"box count beyond the integers", "*COMPONENT_BOX\n1, 1, 1e30, 2, 2, 0, 0\n0, 0, 0, 1, 1, 1\n",
       " Invalid discretization of component (2147483647)"},
      // A finite length that places the shank's nodes beyond the range of the reals.
      {"bolt longer than the reals reach", "*COMPONENT_BOLT\n1, 1, 0, 0, 0, 0, 0\n0.012, 1e308, 0.02, 0, 0, 0\n",
       "Error in command *COMPONENT_BOLT at line 11,2 in file deck.k\n Invalid value"},
      // Radii, thicknesses and sizes whose sign turns the elements inside out
      // or puts one piece into another.
      {"cylinder of a negative radius", "*COMPONENT_CYLINDER\n1, 1, 1, 4, 0, 0, 0\n0, 0, 0, 0, 0, 1, -1, 0\n",
       "Error in command *COMPONENT_CYLINDER at line 11,7 in file deck.k\n Zero volume of component"},
      {"cone whose far radius is negative", "*COMPONENT_CYLINDER\n1, 1, 1, 4, 0, 0, 0\n0, 0, 0, 0, 0, 1, 1, -0.5\n",
       "Error in command *COMPONENT_CYLINDER at line 11,8 in file deck.k\n Zero volume of component"},
      {"analytic cone of a negative radius", "*COMPONENT_CYLINDER\n1, 1, 0, 0, 0, 0, 0\n0, 0, 0, 0, 0, 1, -1, 0\n",
       "Error in command *COMPONENT_CYLINDER at line 11,7 in file deck.k\n Zero volume of component"},
      {"pipe across the axis", "*COMPONENT_PIPE\n1, 1, 1, 4, 1, 0, 0\n0, 0, 0, 0, 0, 1, -1, 2\n",
       "Error in command *COMPONENT_PIPE at line 11 in file deck.k\n Zero volume of component"},
      {"pipe of negative radii", "*COMPONENT_PIPE\n1, 1, 1, 4, 1, 0, 0\n0, 0, 0, 0, 0, 1, -2, -1\n",
       "Error in command *COMPONENT_PIPE at line 11 in file deck.k\n Zero volume of component"},
      {"pipe whose far inner radius is negative", "*COMPONENT_PIPE\n1, 1, 1, 4, 1, 0, 0\n0, 0, 0, 0, 0, 1, 1, 2\n-1, 2\n",
       "Error in command *COMPONENT_PIPE at line 12,1 in file deck.k\n Zero volume of component"},
      {"washer of negative thickness", "*COMPONENT_BOLT\n1, 1, 0, 1, 0, 0, 0\n0.012, 0.04, 0.02, -0.002, 0, 0\n",
       "Error in command *COMPONENT_BOLT at line 11,4 in file deck.k\n Invalid value"},
      {"bolt placed by a table and a coordinate system",
       "*TABLE\n5, 6\n0, 0, 0, 0, 0, -1\n*COMPONENT_BOLT\n1, 1, 0, 0, 0, 3, 5\n0.012, 0.04, 0.02, 0, 0, 0\n",
       "Error in command *COMPONENT_BOLT at line 13,6 in file deck.k\n Invalid value"},
      {"plates of negative thickness", "*COMPONENT_BOLT\n1, 1, 1, 0, 0, 0, 0\n0.012, 0.04, -0.02, 0, 0, 0\n",
       "Error in command *COMPONENT_BOLT at line 11,3 in file deck.k\n Invalid value"},
      {"washer narrower outside than inside",
       "*COMPONENT_BOLT\n1, 1, 0, 1, 0, 0, 0\n0.012, 0.04, 0.02, 0.002, 0.01, 0\n",
       "Error in command *COMPONENT_BOLT at line 11,5 in file deck.k\n Invalid value"},
      {"washer of a negative inner diameter",
       "*COMPONENT_BOLT\n1, 1, 0, 1, 0, 0, 0\n0.012, 0.04, 0.02, 0.002, 0.03, -0.01\n",
       "Error in command *COMPONENT_BOLT at line 11,6 in file deck.k\n Invalid value"},
      // Corners 1 and 2 swapped: the box is mirrored, its elements inside out.
      {"irregular box turned inside out",
       "*COMPONENT_BOX_IRREGULAR\n1, 1, 2, 2, 2, 0, 0\n1,0,0, 0,0,0\n1,1,0, 0,1,0, 0\n0,0,1, 1,0,1\n1,1,1, 0,1,1\n",
       "Error in command *COMPONENT_BOX_IRREGULAR at line 11 in file deck.k\n Zero volume of component"},
      {"irregular box folded by a mid-edge point",
       "*COMPONENT_BOX_IRREGULAR\n1, 1, 2, 2, 2, 0, 0\n0,0,0, 1,0,0\n1,1,0, 0,1,0, 0\n0,0,1, 1,0,1\n1,1,1, "
       "0,1,1\n9, 0.5, 2.0, 0\n",
       "Error in command *COMPONENT_BOX_IRREGULAR at line 11 in file deck.k\n Zero volume of component"},
      // Counts whose mesh could not be held in memory are refused before any
      // room is taken for it.
      {"box of 1000 x 1000 x 1000", "*COMPONENT_BOX\n1, 1, 1000, 1000, 1000, 0, 0\n0, 0, 0, 1, 1, 1\n",
       "Error in command *COMPONENT_BOX at line 10,3 in file deck.k\n Invalid discretization of component"},
      {"sphere of N = 1000", "*COMPONENT_SPHERE\n1, 1, 1000, 0, 0, 0, 0\n0, 0, 0, 1, 0\n",
       "Error in command *COMPONENT_SPHERE at line 10,3 in file deck.k\n Invalid discretization of component"},
      {"cylinder of N2 = 100000", "*COMPONENT_CYLINDER\n1, 1, 1, 100000, 0, 0, 0\n0, 0, 0, 0, 0, 1, 1, 0\n",
       "Error in command *COMPONENT_CYLINDER at line 10,4 in file deck.k\n Invalid discretization of component"},
      {"cylinder of N2 = 130", "*COMPONENT_CYLINDER\n1, 1, 1, 130, 0, 0, 0\n0, 0, 0, 0, 0, 1, 1, 0\n",
       "Error in command *COMPONENT_CYLINDER at line 10,4 in file deck.k\n Invalid discretization of component"},
      {"cylinder of 10^6 layers", "*COMPONENT_CYLINDER\n1, 1, 1000000, 128, 0, 0, 0\n0, 0, 0, 0, 0, 1, 1, 0\n",
       "Error in command *COMPONENT_CYLINDER at line 10,3 in file deck.k\n Invalid discretization of component"},
      {"sphere sector of 10^8 layers", "*COMPONENT_SPHERE\n1, 1, 2, 1e8, 0, 90, 0\n0, 0, 0, 1, 0\n",
       "Error in command *COMPONENT_SPHERE at line 10,3 in file deck.k\n Invalid discretization of component"},
      // Nodes beyond the 1e30 that node coordinates may reach are refused at
      // the generating command, at the field beyond that range (else at the
      // data line: here the transformation block moved the bolt there).
      {"sphere centred beyond the coordinate range", "*COMPONENT_SPHERE\n1, 1, 2, 0, 0, 0, 0\n2e30, 0, 0, 1, 0\n",
       "Error in command *COMPONENT_SPHERE at line 11,1 in file deck.k\n Invalid value"},
      {"sphere of a radius beyond the coordinate range", "*COMPONENT_SPHERE\n1, 1, 2, 0, 0, 0, 0\n0, 0, 0, 2e30, 0\n",
       "Error in command *COMPONENT_SPHERE at line 11,4 in file deck.k\n Invalid value"},
      {"pipe ending beyond the coordinate range", "*COMPONENT_PIPE\n1, 1, 1, 4, 1, 0, 0\n0, 0, 0, 0, 0, 2e30, 1, 2\n",
       "Error in command *COMPONENT_PIPE at line 11,6 in file deck.k\n Invalid value"},
      {"cylinder ending beyond the coordinate range",
       "*COMPONENT_CYLINDER\n1, 1, 1, 4, 0, 0, 0\n0, 0, 0, 0, 0, 2e30, 1, 0\n",
       "Error in command *COMPONENT_CYLINDER at line 11,6 in file deck.k\n Invalid value"},
      {"bolt longer than the coordinate range", "*COMPONENT_BOLT\n1, 1, 0, 0, 0, 0, 0\n0.012, 2e30, 0.02, 0, 0, 0\n",
       "Error in command *COMPONENT_BOLT at line 11,2 in file deck.k\n Invalid value"},
      {"bolt moved beyond the coordinate range",
       "*TRANSFORM\nfar\n0, 0, 0\n0, 0, 0, 2e30, 0, 0\n*COMPONENT_BOLT\n1, 1, 0, 0, 0, 0, 0\n0.012, 0.04, 0.02, 0, 0, "
       "0\n*TRANSFORM_END\n1\n",
       "Error in command *COMPONENT_BOLT at line 15 in file deck.k\n Invalid value"},
      {"rebar cage of a part without rebar material",
       "*COMPONENT_REBAR\n1, 1, 2, 2, 2, 0, 0, 0\n0, 0, 0, 1, 1, 1, 0.1, 0\n0, 0, 0, 0, 0, 0, 0, 0\n",
       "Error in command *COMPONENT_REBAR at line 10,2 in file deck.k\n Invalid material type"},
  };
  for (const RefusedComponent& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder_ / "deck.k") << kDeckHead << c.command << kDeckTail;
    const quentar_test::RunResult r = quentar_test::run_quentar("i=deck.k", folder_);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
}

// ------------------------------------------------------------ block routines

TEST(ComponentBlocks, CellsWithEqualNodesBecomeCollapsedPrisms) {
  struct Case {
    const char* name;
    std::int32_t in[8];
    int is_prism;
    std::int32_t out[8];
  };
  const Case cases[] = {
      {"distinct nodes", {1, 2, 3, 4, 5, 6, 7, 8}, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
      // Face (1,5,8,4) with 1 = 5 and 8 = 4: the opposite face (2,3,7,6) is
      // the base quadrilateral.
      {"edge 1-5 and 4-8 collapsed", {1, 2, 3, 4, 1, 6, 7, 4}, 1, {2, 6, 7, 3, 1, 1, 4, 4}},
      // Face (1,2,6,5) with 1 = 5 and 2 = 6 (a = d, b = c).
      {"edges 1-5 and 2-6 collapsed", {1, 2, 3, 4, 1, 2, 7, 8}, 1, {3, 7, 8, 4, 2, 2, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t nodes[8];
    std::copy(c.in, c.in + 8, nodes);
    int is_prism = -1;
    degenerate_hex_to_prism(nodes, is_prism);
    EXPECT_EQ(is_prism, c.is_prism);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(nodes[k], c.out[k]) << k;
  }
}

TEST(ComponentBlocks, ProjectedFaceLiesOnTheSphereAndTheOppositeFaceStays) {
  NodeBlock b;
  b.resize(3, 3, 3);
  b.fill_box(-0.3, 0.6, -0.3, 0.6, 0.3, 0.0);  // a flat copy of the cube's top face
  const double sphere[4] = {0.0, 0.0, 0.0, 1.0};
  const double origin[3] = {0.0, 0.0, 0.0};
  project_block_face(b, 6, 0, origin, SURFACE_SPHERE, sphere, 400);
  for (int j = 0; j <= 3; ++j)
    for (int i = 0; i <= 3; ++i) {
      const double* top = b.at(i, j, 3);
      EXPECT_NEAR(std::sqrt(top[0] * top[0] + top[1] * top[1] + top[2] * top[2]), 1.0, 1e-12);
      EXPECT_DOUBLE_EQ(b.at(i, j, 0)[2], 0.3);
      // Halfway through the block, halfway between the cube face and the sphere.
      EXPECT_NEAR(b.at(i, j, 1)[2], 0.3 + (top[2] - 0.3) / 3.0, 1e-12);
    }
  // The relaxation keeps the face symmetric about the cube's axes.
  EXPECT_NEAR(b.at(1, 1, 3)[0], -b.at(2, 1, 3)[0], 1e-12);
}

TEST(ComponentBlocks, OuterBlocksOfAFullSphereMakeTheSameCopiesOfTheirEdge) {
  // The blocks on the -x and -y sides of a full sphere (one cell deep here)
  // relax their faces each on its own, with the 400 repetitions a sphere
  // uses; being mirror images, they make the same copies of their shared
  // edge even where blocks of different shapes would drift apart (n = 40).
  const int n = 40;
  NodeBlock a, b;
  a.resize(1, n, n);
  a.fill_box(-0.3, 0.0, -0.3, 0.6, -0.3, 0.6);
  b.resize(n, 1, n);
  b.fill_box(-0.3, 0.6, -0.3, 0.0, -0.3, 0.6);
  const double sphere[4] = {0.0, 0.0, 0.0, 1.0};
  const double origin[3] = {0.0, 0.0, 0.0};
  project_block_face(a, 1, 0, origin, SURFACE_SPHERE, sphere, 400);
  project_block_face(b, 3, 0, origin, SURFACE_SPHERE, sphere, 400);
  for (int k = 0; k <= n; ++k)
    for (int d = 0; d < 3; ++d) EXPECT_EQ(a.at(0, 0, k)[d], b.at(0, 0, k)[d]) << k;
  // The repetitions that blocks of different shapes need grow with the
  // square of the block's largest count.
  EXPECT_EQ(relaxations_to_settle(a), 1600);
  NodeBlock small;
  small.resize(4, 2, 1);
  EXPECT_EQ(relaxations_to_settle(small), 400);
}

TEST(ComponentBlocks, MergedNodesTakeTheIdOfTheNodeTheyCopy) {
  // Two 1 x 1 x 1 blocks sharing the face x = 1: the second block's four
  // nodes there copy the first block's, which keeps the IDs 2, 4, 6, 8.
  NodeBlock a, b;
  a.resize(1, 1, 1);
  b.resize(1, 1, 1);
  a.fill_box(0.0, 1.0, 0.0, 1.0, 0.0, 1.0);
  b.fill_box(1.0, 1.0, 0.0, 1.0, 0.0, 1.0);
  std::vector<NodeBlock*> blocks = {&a, &b};
  number_blocks_in_order(blocks);
  merge_block_nodes(a, b, 0.001f);
  std::vector<std::int32_t> ids;
  EXPECT_EQ(number_block_nodes(blocks, 100, ids), 12);
  const std::vector<std::int32_t> expected = {101, 102, 103, 104, 105, 106, 107, 108,
                                              102, 109, 104, 110, 106, 111, 108, 112};
  EXPECT_EQ(ids, expected);
  // A pair merged the other way round keeps the node of the first-named
  // block, which comes later in the walk.
  number_blocks_in_order(blocks);
  merge_block_nodes(b, a, 0.001f);
  EXPECT_EQ(number_block_nodes(blocks, 0, ids), 12);
  EXPECT_EQ(ids[1], ids[8]);
  EXPECT_EQ(ids[1], 5);
}

}  // namespace
