// Rigid bodies run through the executable: the "[ RIGID BODIES ]" report of
// a block against its nodal mass distribution, a free block that keeps its
// momentum (rigid.out), a spinning block that keeps its angular momentum and
// kinetic energy, a rigid wall driven by *BC_MOTION pushing a bar, the input
// errors of the rigid-body commands, and the node-position files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::read_history;

const std::vector<std::string> kRigidColumns = {
    "Time", "Rigid body (master) part id",
    "Displacement of the rigid body in X-direction", "Displacement of the rigid body in Y-direction",
    "Displacement of the rigid body in Z-direction", "Velocity of the rigid body in X-direction",
    "Velocity of the rigid body in Y-direction", "Velocity of the rigid body in Z-direction",
    "Acceleration of the rigid body in X-direction", "Acceleration of the rigid body in Y-direction",
    "Acceleration of the rigid body in Z-direction", "Rotation of the rigid body about X-axis",
    "Rotation of the rigid body about Y-axis", "Rotation of the rigid body about Z-axis",
    "Spin of the rigid body about X-axis", "Spin of the rigid body about Y-axis", "Spin of the rigid body about Z-axis",
    "Resulting force acting on the rigid body in X-direction", "Resulting force acting on the rigid body in Y-direction",
    "Resulting force acting on the rigid body in Z-direction",
    "Resulting torque about X-axis that is acting on the rigid body",
    "Resulting torque about Y-axis that is acting on the rigid body",
    "Resulting torque about Z-axis that is acting on the rigid body", "External work"};

class RigidBodyRun : public quentar_test::RunFolder {
 protected:
  void run(const std::string& deck) { run_to_end("i='" + quentar_test::deck_path("rigid", deck) + "'"); }

  History history(const std::string& name) const {
    History h = read_history(folder_ / name);
    EXPECT_EQ(h.problems, "") << name;
    EXPECT_FALSE(h.rows.empty()) << name;
    return h;
  }

  // The reals after a report label (values in any of the report forms),
  // searched from the heading of the section on.
  std::vector<double> report_values(const std::string& label, int occurrence = 0,
                                    const std::string& heading = "[ RIGID BODIES ]") const {
    const std::string text = file("quentar.info");
    const std::size_t from = text.find(heading);
    if (from == std::string::npos) {
      ADD_FAILURE() << "no report section " << heading;
      return {};
    }
    std::istringstream lines(text.substr(from));
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind(label, 0) != 0 || occurrence-- > 0) continue;
      std::istringstream fields(line.substr(30));
      std::vector<double> values;
      for (double v; fields >> v;) values.push_back(v);
      return values;
    }
    ADD_FAILURE() << "no report line " << label;
    return {};
  }

  void write_file(const std::string& name, const std::string& text) const { std::ofstream(folder_ / name) << text; }
};

// Block of block.k and spin.k: 200 x 100 x 50 mm of steel, an eighth of its
// mass at each corner.
constexpr double kMass = 7850 * 0.2 * 0.1 * 0.05;
constexpr double kA = 0.2, kB = 0.1, kC = 0.05;

TEST_F(RigidBodyRun, BlockReportHoldsItsMassInertiaAndMotionAndKeepsItsMomentum) {
  run("block.k");
  const std::string info = file("quentar.info");
  ASSERT_NE(info.find("[ RIGID BODIES ]"), std::string::npos);
  EXPECT_NE(info.find("  Master part ID              1"), std::string::npos);
  ASSERT_EQ(report_values("  Mass").size(), 1u);
  EXPECT_NEAR(report_values("  Mass")[0], kMass, 1e-9);
  // Corner masses: Ixx = M (b^2 + c^2) / 4, ...; each diagonal entry moves
  // 0.1 % of the way to the largest.
  const double ixx = kMass * (kB * kB + kC * kC) / 4, iyy = kMass * (kA * kA + kC * kC) / 4,
               izz = kMass * (kA * kA + kB * kB) / 4;
  const double expected[3] = {0.999 * ixx + 0.001 * izz, 0.999 * iyy + 0.001 * izz, izz};
  const std::vector<double> rows[3] = {report_values("  Rotational inertia"),
                                       report_values("                              ", 0),
                                       report_values("                              ", 1)};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(rows[i].size(), 3u) << i;
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(rows[i][j], i == j ? expected[i] : 0.0, 1e-4 * izz) << i << j;
  }
  const std::vector<double> centre = report_values("  Center of gravity");
  const std::vector<double> velocity = report_values("  Translational velocity");
  ASSERT_EQ(centre.size(), 3u);
  ASSERT_EQ(velocity.size(), 3u);
  EXPECT_NEAR(centre[0], 0.1, 1e-12);
  EXPECT_NEAR(centre[1], 0.05, 1e-12);
  EXPECT_NEAR(centre[2], 0.025, 1e-12);
  EXPECT_NEAR(velocity[0], 1.0, 1e-12);
  EXPECT_NEAR(velocity[1], 2.0, 1e-12);

  // rigid.out: its title table, its 24 columns, and one free body.
  const std::string text = file("rigid.out");
  EXPECT_NE(text.find("#%block (1)"), std::string::npos) << text;
  const History h = history("rigid.out");
  EXPECT_EQ(h.columns, kRigidColumns);
  ASSERT_GE(h.rows.size(), 10u);
  const int vx = h.column("Velocity of the rigid body in X-direction");
  const int dx = h.column("Displacement of the rigid body in X-direction");
  const int dy = h.column("Displacement of the rigid body in Y-direction");
  const int fx = h.column("Resulting force acting on the rigid body in X-direction");
  for (const auto& r : h.rows) {
    EXPECT_EQ(std::lround(r[1]), 1);
    EXPECT_NEAR(r[vx], 1.0, 1e-9);
    EXPECT_NEAR(r[vx + 1], 2.0, 1e-9);
    EXPECT_NEAR(r[vx + 2], 0.0, 1e-9);
    EXPECT_EQ(r[fx], 0.0);
    // The displacement already holds the motion of the step that starts at t.
    EXPECT_GE(r[dx], r[0] * 1.0 - 1e-9);
    EXPECT_LE(r[dx], r[0] + 1.1e-5);
    EXPECT_NEAR(r[dy], 2.0 * r[dx], 1e-8);
  }
  EXPECT_NEAR(h.rows.back()[0], 1e-3, 1.1e-5);
}

// Angular momentum about the centre and kinetic energy of the eight corner
// nodes of node.out at each output time.
struct SpinState {
  double l[3] = {0, 0, 0};
  double energy = 0;
};

TEST_F(RigidBodyRun, SpinningBlockKeepsAngularMomentumAndEnergyOverFiveRevolutions) {
  run("spin.k");
  const History nodes = history("node.out");
  const int x = nodes.column("X-coordinate"), v = nodes.column("X-velocity");
  std::map<double, std::vector<std::vector<double>>> by_time;
  for (const auto& r : nodes.rows) by_time[r[0]].push_back(r);
  ASSERT_GE(by_time.size(), 100u);
  const double m = kMass / 8;
  std::vector<SpinState> states;
  for (const auto& [t, rows] : by_time) {
    ASSERT_EQ(rows.size(), 8u) << t;
    double c[3] = {0, 0, 0};
    for (const auto& r : rows)
      for (int d = 0; d < 3; ++d) c[d] += r[x + d] / 8;
    SpinState s;
    for (const auto& r : rows) {
      const double p[3] = {r[x] - c[0], r[x + 1] - c[1], r[x + 2] - c[2]};
      const double* w = &r[v];
      s.l[0] += m * (p[1] * w[2] - p[2] * w[1]);
      s.l[1] += m * (p[2] * w[0] - p[0] * w[2]);
      s.l[2] += m * (p[0] * w[1] - p[1] * w[0]);
      s.energy += 0.5 * m * (w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    }
    states.push_back(s);
  }
  const SpinState& s0 = states.front();
  const double l0 = std::sqrt(s0.l[0] * s0.l[0] + s0.l[1] * s0.l[1] + s0.l[2] * s0.l[2]);
  ASSERT_GT(l0, 0.0);
  for (const SpinState& s : states) {
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(s.l[d], s0.l[d], 1e-3 * l0);
    EXPECT_NEAR(s.energy, s0.energy, 1e-3 * s0.energy);
  }
  // The spin precesses: its x and y parts change while the body turns five
  // times about z, and the rigid-body energy of energy.out stays the same.
  const History rigid = history("rigid.out");
  const int wz = rigid.column("Spin of the rigid body about Z-axis");
  const int rz = rigid.column("Rotation of the rigid body about Z-axis");
  EXPECT_NEAR(rigid.rows.back()[rz], 300 * 0.105, 0.01 * 300 * 0.105);
  for (const auto& r : rigid.rows) EXPECT_NEAR(r[wz], 300, 3);
  const History energy = history("energy.out");
  const int k = energy.column("Kinetic  - rigid bodies");
  for (const auto& r : energy.rows) EXPECT_NEAR(r[k], s0.energy, 1e-3 * s0.energy);
}

// A rigid wall driven at 1 m/s pushes the bar exactly as the same wall of
// prescribed nodes does; the wall feels the bar's resistance, which is the
// reaction of its *BC_MOTION command.
TEST_F(RigidBodyRun, WallPrescribedByBcMotionDrivesTheBar) {
  run("wall.k");
  const History rigid = history("rigid.out");
  const History prescribed = history("prescribed.out");
  const History bar = history("node.out");
  std::filesystem::create_directories(folder_ / "reference");
  const quentar_test::RunResult ref =
      quentar_test::run_quentar("i='" + quentar_test::deck_path("rigid", "wall_nodes.k") + "'", folder_ / "reference");
  ASSERT_EQ(ref.status, 0) << ref.output;
  const History reference = read_history(folder_ / "reference" / "node.out");

  EXPECT_EQ(rigid.columns, kRigidColumns);
  const int vx = rigid.column("Velocity of the rigid body in X-direction");
  const int fx = rigid.column("Resulting force acting on the rigid body in X-direction");
  const int rx = prescribed.column("Reaction force in X-direction");
  ASSERT_EQ(rigid.rows.size(), prescribed.rows.size());
  double push = 0;
  for (std::size_t i = 0; i < rigid.rows.size(); ++i) {
    const auto& r = rigid.rows[i];
    EXPECT_NEAR(r[vx], 1.0, 1e-12) << r[0];
    EXPECT_NEAR(r[vx + 1], 0.0, 1e-12);
    EXPECT_NEAR(prescribed.rows[i][rx], r[fx], 1e-9 * std::max(1.0, std::abs(r[fx]))) << r[0];
    push += r[fx];
  }
  EXPECT_LT(push, 0.0);

  ASSERT_EQ(bar.rows.size(), reference.rows.size());
  const int ux = bar.column("X-displacement"), u = bar.column("X-velocity");
  double moved = 0;
  for (std::size_t i = 0; i < bar.rows.size(); ++i) {
    EXPECT_NEAR(bar.rows[i][ux], reference.rows[i][ux], 1e-9) << bar.rows[i][0];
    EXPECT_NEAR(bar.rows[i][u], reference.rows[i][u], 1e-6) << bar.rows[i][0];
    moved = std::max(moved, bar.rows[i][ux]);
  }
  // The far end has moved by the time the wall has moved about 5 um.
  EXPECT_GT(moved, 3e-6);
}

// `where`: the command and the line and field the error names.
struct ErrorCase {
  const char* name;
  std::string deck;
  const char* message;
  const char* where = nullptr;
};

// One rigid block (part 1) and one elastic block (part 2) sharing nothing.
std::string two_blocks(const std::string& commands) {
  std::string text = "*NODE\n";
  for (int b = 0; b < 2; ++b)
    for (int k = 0; k < 8; ++k) {
      const int id = 8 * b + k + 1;
      const double xs = (k == 1 || k == 2 || k == 5 || k == 6) ? 0.01 : 0.0;
      const double ys = (k == 2 || k == 3 || k == 6 || k == 7) ? 0.01 : 0.0;
      const double zs = k >= 4 ? 0.01 : 0.0;
      text += std::to_string(id) + ", " + std::to_string(xs + 0.02 * b) + ", " + std::to_string(ys) + ", " +
              std::to_string(zs) + "\n";
    }
  text += "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n2, 2, 9, 10, 11, 12, 13, 14, 15, 16\n";
  text += "*PART\n1, 1\n*PART\n2, 2\n*MAT_RIGID\n1, 7850, 210e9, 0.3\n*MAT_ELASTIC\n2, 7850, 210e9, 0.3\n";
  return text + commands + "*TIME\n1e-6\n*END\n";
}

TEST_F(RigidBodyRun, RigidBodyCommandErrorsEndTheRun) {
  const ErrorCase cases[] = {
      {"merge_deformable", two_blocks("*SET_PART\n\"both\"\n1\n1, 2\n*RIGID_BODY_MERGE\n\"m\"\n1\n"),
       " Part set contains deformable part"},
      {"merge_no_master", two_blocks("*SET_PART\n\"bad\"\n1\n2, 1\n*RIGID_BODY_MERGE\n\"m\"\n1\n"),
       " Part set contains deformable part"},
      {"damping_deformable", two_blocks("*RIGID_BODY_DAMPING\n1, 2, 10.0, 0, 0\n"), " Part must be rigid"},
      {"damping_unknown", two_blocks("*RIGID_BODY_DAMPING\n7, 1, 10.0, 0, 0\n"), " Invalid part ID"},
      {"inertia_unknown", two_blocks("*RIGID_BODY_INERTIA\n9, 1.0, 0, 0, 0, 0, 0, 0\n0, 0, 0, 0, 0, 0\n"),
       " Invalid part ID (9)"},
      {"inertia_zero_mass", two_blocks("*RIGID_BODY_INERTIA\n1, 0.0, 0, 0, 0, 0, 0, 0\n0, 0, 0, 0, 0, 0\n"),
       " Mass must be positive"},
      {"connector_part", two_blocks("*CONNECTOR_RIGID\n\"c\"\n1, 6, 2, 0, 0, 0, 0\n"), " Invalid entity type"},
      // A negative mass or inertia turns every force against the body.
      {"inertia_negative_mass", two_blocks("*RIGID_BODY_INERTIA\n1, -1.0, 0, 0, 0, 0, 0, 0\n0, 0, 0, 0, 0, 0\n"),
       " Mass must be positive", "*RIGID_BODY_INERTIA at line 30,2"},
      {"inertia_negative_ixx", two_blocks("*RIGID_BODY_INERTIA\n1, 1.0, 0, 0, 0, -1.0, 0, 0\n0, 0, 0, 0, 0, 0\n"),
       " Invalid value", "*RIGID_BODY_INERTIA at line 30,6"},
      {"inertia_product_too_large",
       two_blocks("*RIGID_BODY_INERTIA\n1, 1.0, 0, 0, 0, 1.0, 1.0, 1.0\n2.0, 0, 0, 0, 0, 0\n"), " Invalid value",
       "*RIGID_BODY_INERTIA at line 30,7"},
      {"inertia_negative_izz",
       two_blocks("*RIGID_BODY_INERTIA\n1, 1.0, 0, 0, 0, 1.0, 1.0, -1.0\n0, 0, 0, 0, 0, 0\n"), " Invalid value",
       "*RIGID_BODY_INERTIA at line 30,8"},
      {"add_nodes_unknown_part", two_blocks("*RIGID_BODY_ADD_NODES\n\"\"\n5\n7, 100, 0\n"), " Invalid part ID",
       "*RIGID_BODY_ADD_NODES at line 32,1"},
      {"add_nodes_deformable_part", two_blocks("*RIGID_BODY_ADD_NODES\n\"\"\n5\n2, 100, 0\n"),
       " Part must be rigid", "*RIGID_BODY_ADD_NODES at line 32,1"},
      {"damping_negative", two_blocks("*RIGID_BODY_DAMPING\n1, 1, -10.0, 0, 0\n"), " Invalid value",
       "*RIGID_BODY_DAMPING at line 30,3"},
  };
  for (const ErrorCase& c : cases) {
    const std::string name = std::string(c.name) + ".k";
    write_file(name, c.deck);
    const quentar_test::RunResult r = quentar_test::run_quentar("i='" + name + "'", folder_);
    EXPECT_NE(r.status, 0) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << "\n" << r.output;
    if (c.where != nullptr) {
      EXPECT_NE(r.output.find(std::string("Error in command ") + c.where + " in file " + name), std::string::npos)
          << c.name << "\n" << r.output;
    }
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << c.name;
  }
}

// An inertia command with mass only and the added-nodes report.
TEST_F(RigidBodyRun, InertiaWithMassOnlyAndAddedNodesAreReported) {
  std::string deck = two_blocks(
      "*RIGID_BODY_INERTIA\n1, 20.0, 0, 0, 0, 0, 0, 0\n0, 0, 0, 0, 0, 0\n"
      "*RIGID_BODY_ADD_NODES\n\"\"\n5\n1, 100, 0\n");
  write_file("extras.k", deck);
  const quentar_test::RunResult r = quentar_test::run_quentar("i='extras.k'", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  // Every node joins the body of part 1 (entity type 100): one body whose
  // mass the inertia command sets to 20.
  EXPECT_NEAR(report_values("  Mass")[0], 20.0, 1e-9);
  const std::string info = file("quentar.info");
  EXPECT_NE(info.find("[ RIGID BODY ADD NODES ]"), std::string::npos);
  EXPECT_NE(info.find("  TITLE                       -no title-"), std::string::npos) << info;
  EXPECT_NE(info.find("  Entity ID                   0"), std::string::npos);
  EXPECT_NE(info.find("  Number of added nodes       16"), std::string::npos);
  // The added-node masses are those after the rescaling to 20.
  EXPECT_NEAR(report_values("  Mass of added nodes", 0, "[ RIGID BODY ADD NODES ]")[0], 20.0, 1e-6);
}

TEST_F(RigidBodyRun, NodePositionFilesAreWrittenAndRead) {
  run("positions_write.k");
  std::istringstream lines(file("positions.txt"));
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 8u);
  const History node = history("node.out");
  const std::vector<double>& last = node.rows.back();
  // Node 7 (0.01, 0.01, 0.01) moving at 1 m/s: the file holds the last
  // step's coordinates, before that step's coordinate update.
  EXPECT_EQ(rows[6].substr(0, 8), "       7");
  ASSERT_EQ(rows[6].size(), 56u);
  const double x7 = std::stod(rows[6].substr(8, 16));
  EXPECT_LT(x7, last[2] + 1e-12);
  EXPECT_GT(x7, last[2] - 2e-6);
  EXPECT_NEAR(std::stod(rows[6].substr(24, 16)), 0.01, 1e-9);

  // Mode 1: P1 - P2 = 1 um in x for every node: each node moves by it in the
  // first step and then rests. The first file lists the nodes backwards.
  std::string p1, p2;
  for (const std::string& row : rows) p2 += row + "\n";
  for (int k = 7; k >= 0; --k) {
    const std::string& row = rows[k];
    const double x = std::stod(row.substr(8, 16));
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%s%16.6E%s\n", row.substr(0, 8).c_str(), x + 1e-6,
                  row.substr(24).c_str());
    p1 += buffer;
  }
  // Pair lines by position: the second file in the same backward order.
  p2.clear();
  for (int k = 7; k >= 0; --k) p2 += rows[k] + "\n";
  write_file("p1.txt", p1);
  write_file("p2.txt", p2);
  std::filesystem::remove(folder_ / "node.out");
  run("positions_read.k");
  const History moved = history("node.out");
  const int ux = moved.column("X-displacement"), vx = moved.column("X-velocity");
  ASSERT_GE(moved.rows.size(), 3u);
  // The row at the end of the first step still shows that step's velocity.
  EXPECT_NEAR(moved.rows[1][vx] * moved.rows[1][0], 1e-6, 1e-9);
  for (std::size_t i = 1; i < moved.rows.size(); ++i) {
    EXPECT_NEAR(moved.rows[i][ux], 1e-6, 1e-9) << moved.rows[i][0];
    if (i >= 2) {
      EXPECT_NEAR(moved.rows[i][vx], 0.0, 1e-9) << moved.rows[i][0];
    }
  }

  // An ID of the first file that names no node is an input error.
  write_file("p1.txt", "      99" + p1.substr(8));
  const quentar_test::RunResult bad =
      quentar_test::run_quentar("i='" + quentar_test::deck_path("rigid", "positions_read.k") + "'", folder_);
  EXPECT_NE(bad.status, 0) << bad.output;
  EXPECT_NE(bad.output.find(" Invalid node ID"), std::string::npos) << bad.output;
  // A missing file is an input/output error.
  std::filesystem::remove(folder_ / "p2.txt");
  const quentar_test::RunResult missing =
      quentar_test::run_quentar("i='" + quentar_test::deck_path("rigid", "positions_read.k") + "'", folder_);
  EXPECT_NE(missing.status, 0) << missing.output;
  EXPECT_NE(missing.output.find("input/output error"), std::string::npos) << missing.output;
}

// Two rigid parts merged into one body: every part keeps the mass of its own
// elements in part.out, the model counts the body's mass once, and its
// kinetic energy is all rigid-body energy (none of it deformable).
TEST_F(RigidBodyRun, MergedPartsCountTheBodyOnce) {
  run("merged.k");
  const double mass = 7850.0 * 0.2 * 0.1 * 0.05;
  const double kinetic = 0.5 * 2.0 * mass * (1.0 + 4.0);
  const History parts = history("part.out");
  const int m = parts.column("Physical mass");
  const int k = parts.column("Physical kinetic energy");
  for (const auto& [part, expected] : std::map<int, double>{{1, mass}, {2, mass}, {0, 2.0 * mass}}) {
    SCOPED_TRACE("part " + std::to_string(part));
    const auto rows = parts.rows_of("Part id", part);
    ASSERT_GE(rows.size(), 5u);
    for (const auto& r : rows) {
      EXPECT_NEAR(r[m], expected, 1e-9 * expected);
      EXPECT_NEAR(r[k], 0.5 * expected * 5.0, 1e-6 * kinetic);
    }
  }
  const History energy = history("energy.out");
  const int rigid = energy.column("Kinetic  - rigid bodies");
  const int deformable = energy.column("Kinetic  - physical energy of deformable bodies");
  for (const auto& r : energy.rows) {
    SCOPED_TRACE("t = " + std::to_string(r[0]));
    EXPECT_NEAR(r[rigid], kinetic, 1e-6 * kinetic);
    EXPECT_NEAR(r[deformable], 0.0, 1e-6 * kinetic);
  }
}

}  // namespace
