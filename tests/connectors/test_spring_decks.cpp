// Spring connectors run through the executable: two masses on a spring
// oscillate with the period 2 pi sqrt(m_eff / k) (constant stiffness and a
// stiffness curve), a tension-only spring goes slack, a pure damper dissipates
// the relative kinetic energy, a failure force breaks a spring with its report
// lines, a restarted run continues the springs as if never stopped, and the
// input errors of the command end the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::read_history;

constexpr double kPi = 3.14159265358979323846;

class SpringRun : public quentar_test::RunFolder {
 protected:
  void run(const std::string& deck) { run_to_end("i='" + quentar_test::deck_path("connectors", deck) + "'"); }

  History history(const std::string& name) const {
    History h = read_history(folder_ / name);
    EXPECT_EQ(h.problems, "") << name;
    EXPECT_FALSE(h.rows.empty()) << name;
    return h;
  }

  void write_file(const std::string& name, const std::string& text) const { std::ofstream(folder_ / name) << text; }
};

// Times at which a column of the rows changes sign (linear interpolation).
std::vector<double> sign_changes(const std::vector<std::vector<double>>& rows, int column) {
  std::vector<double> times;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const double a = rows[i - 1][column], b = rows[i][column];
    if ((a > 0.0 && b <= 0.0) || (a < 0.0 && b >= 0.0))
      times.push_back(rows[i - 1][0] + (rows[i][0] - rows[i - 1][0]) * a / (a - b));
  }
  return times;
}

TEST_F(SpringRun, SpringPairsOscillateGoSlackAndDamp) {
  run("spring_pairs.k");
  const History h = history("spring.out");
  const int e = h.column("Elongation"), f = h.column("Total force"), fd = h.column("Damping force");

  // Springs 7 (constant) and 8 (force curve): 2 pi sqrt(0.5 / 100).
  const double period = 2.0 * kPi * std::sqrt(0.5 / 100.0);
  for (int id : {7, 8}) {
    SCOPED_TRACE(id);
    const std::vector<double> zeros = sign_changes(h.rows_of("Spring id", id), e);
    ASSERT_GE(zeros.size(), 2u);
    EXPECT_NEAR(2.0 * (zeros[1] - zeros[0]), period, 0.01 * period);
  }

  // Spring 9, tension only: stretched for half a period up to the amplitude
  // v / omega (force k times that), then slack: never a compressive force.
  const auto tension = h.rows_of("Spring id", 9);
  double largest = 0.0;
  for (const auto& r : tension) {
    EXPECT_GE(r[e], 0.0) << r[0];
    EXPECT_GE(r[f], 0.0) << r[0];
    largest = std::max(largest, r[f]);
    if (r[0] > 0.5 * period + 0.005) {
      EXPECT_EQ(r[f], 0.0) << r[0];
    }
  }
  EXPECT_NEAR(largest, 100.0 / std::sqrt(200.0), 0.01 * 100.0 / std::sqrt(200.0));

  // Spring 10, a pure damper of 10 N s/m: the separation rate falls as
  // exp(-c t / m_eff); the separation ends at m_eff v0 / c = 5 cm.
  const auto damper = h.rows_of("Spring id", 10);
  for (const auto& r : damper) EXPECT_DOUBLE_EQ(r[f], r[fd]) << r[0];
  const auto at = std::find_if(damper.begin(), damper.end(), [](const auto& r) { return r[0] >= 0.1 - 1e-9; });
  ASSERT_NE(at, damper.end());
  EXPECT_NEAR((*at)[fd], 10.0 * std::exp(-2.0), 0.02 * 10.0 * std::exp(-2.0));
  EXPECT_NEAR(damper.back()[e], 0.05, 0.02 * 0.05);

  // Spring energies: elastic, kinetic and damping work keep the 4 x 0.5 J
  // the nodes started with, from the row of time 0 on (written to five
  // digits). The damper's work, the only dissipation, is the relative kinetic
  // energy it took out, 1/2 m_eff v0^2 (1 - exp(-40 t)), to the error of the
  // motion's steps (0.4 %), and all of it, 0.25 J, at the end: booked one
  // step ahead it started at c v0^2 dt = 0.01 J at time 0 and ended 0.0075 J
  // high.
  const History energy = history("energy.out");
  const int balance = energy.column("Energy balance");
  const int dissipated = energy.column("Internal - plastic and viscous work");
  for (const auto& r : energy.rows) {
    EXPECT_NEAR(r[balance], 2.0, 1e-4) << "t = " << r[0];
    EXPECT_NEAR(r[dissipated], 0.25 * (1.0 - std::exp(-40.0 * r[0])), 1e-3) << "t = " << r[0];
  }
  EXPECT_EQ(energy.rows.front()[dissipated], 0.0);
  EXPECT_NEAR(energy.rows.back()[dissipated], 0.25, 1e-4);

  // The stable step of the springs: sqrt(m_s / k) = 0.1 s.
  const History dt = history("dt.out");
  EXPECT_NEAR(dt.rows.back()[dt.column("Spring time step size")], 0.1, 1e-6);

  const std::string info = file("quentar.info");
  for (const char* line : {"[ SPRING CONNECTORS ]", "  SPRING ID                   8\n", "  Stiffness function ID       5\n",
                           "  Damping function ID         6\n", "  Failure force               1.0000E+20\n",
                           "  Force direction flag        1\n"})
    EXPECT_NE(info.find(line), std::string::npos) << line;
}

TEST_F(SpringRun, FailureForceBreaksTheSpringForGood) {
  run("spring_failure.k");
  const History h = history("spring.out");
  const int f = h.column("Total force");
  const auto rows = h.rows_of("Spring id", 11);
  // The row of the breaking step shows the force reached; every later row is 0.
  std::size_t broken = 0;
  while (broken < rows.size() && rows[broken][f] <= 0.5) ++broken;
  ASSERT_LT(broken, rows.size());
  EXPECT_NEAR(rows[broken][0], 0.006, 1e-9);
  for (std::size_t i = broken + 1; i < rows.size(); ++i)
    for (std::size_t c = 2; c < rows[i].size(); ++c) EXPECT_EQ(rows[i][c], 0.0) << rows[i][0];
  // The compressed spring never reaches its (tensile) failure force.
  for (const auto& r : h.rows_of("Spring id", 12)) {
    if (r[0] > 0.0) {
      EXPECT_LT(r[f], 0.0) << r[0];
    }
  }

  // Without the spring the node keeps its velocity.
  const History nodes = history("node.out");
  const int vx = nodes.column("X-velocity");
  const auto node = nodes.rows_of("Node id", 2);
  ASSERT_GT(node.size(), 20u);
  EXPECT_EQ(node[node.size() - 1][vx], node[node.size() - 20][vx]);
  // The broken spring's mass flies on with its nodes and the elastic energy
  // it held (1.8e-3 J) is booked as dissipated: the balance keeps the 1 J
  // the two pairs started with (the springs' kinetic energy centred on the
  // rows' time like the elements': from the velocities of the half step
  // before alone it drifted by 2e-3 J as the compressed pair oscillates).
  const History energy = history("energy.out");
  const int balance = energy.column("Energy balance");
  const int dissipated = energy.column("Internal - plastic and viscous work");
  EXPECT_NEAR(energy.rows.back()[dissipated], 0.5 * 100.0 * 0.006 * 0.006, 2e-4);
  for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], 1.0, 1e-3) << "t = " << row[0];

  const std::string info = file("quentar.info");
  const std::size_t at = info.find(" Spring failure at time   6.0000000000000001E-003\n");
  ASSERT_NE(at, std::string::npos) << info;
  EXPECT_EQ(info.compare(at - 1, 1, "\n"), 0);
  EXPECT_NE(info.find("    ID:             11           1\n", at), std::string::npos);
  EXPECT_NE(info.find("    force:  0.50000000000000000     \n", at), std::string::npos);
  EXPECT_EQ(info.find("Spring failure", at + 2), std::string::npos);
}

// A run continued from its dump (after the break) writes the rows of the
// uninterrupted run: the failed flag and the energy totals come back.
TEST_F(SpringRun, RestartedRunContinuesTheSprings) {
  run("spring_failure.k");
  const std::string spring_before = file("spring.out");
  const std::string energy_before = file("energy.out");
  const quentar_test::RunResult r = quentar_test::run_quentar("d=quentar_database1.bin", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  for (const auto& [name, before] : {std::pair{"spring.out", spring_before}, std::pair{"energy.out", energy_before}}) {
    SCOPED_TRACE(name);
    quentar_test::expect_continued_rows(before, file(name));
  }
}

TEST_F(SpringRun, CommandErrorsEndTheRun) {
  struct ErrorCase {
    const char* name;
    const char* springs;
    const char* message;
  };
  const ErrorCase cases[] = {
      {"zero_id", "0, 1, 2, 2.0, 100.0, 0, 0, 0\n", " Invalid command ID (0)"},
      {"negative_id", "-3, 1, 2, 2.0, 100.0, 0, 0, 0\n", " Invalid command ID (-3)"},
      {"duplicate_id", "7, 1, 2, 2.0, 100.0, 0, 0, 0\n7, 2, 1, 2.0, 100.0, 0, 0, 0\n",
       " Multiply defined spring ID (7)"},
      {"unknown_node", "7, 1, 99, 2.0, 100.0, 0, 0, 0\n", " Invalid node ID"},
      {"unknown_stiffness_function", "7, 1, 2, 2.0, fcn(44), 0, 0, 0\n", " Invalid function ID"},
      {"unknown_damping_function", "7, 1, 2, 2.0, 100.0, fcn(44), 0, 0\n", " Invalid function ID"},
      // Without mass a stiff spring would have a zero stable step.
      {"massless", "7, 1, 2, 0.0, 100.0, 0, 0, 0\n", " Mass must be positive"},
      {"negative_mass", "7, 1, 2, -1.0, 100.0, 0, 0, 0\n", " Mass must be positive"},
  };
  for (const ErrorCase& c : cases) {
    const std::string name = std::string(c.name) + ".k";
    write_file(name, std::string("*UNIT_SYSTEM\nSI\n*NODE\n1, 0, 0, 0\n2, 1, 0, 0\n*CONNECTOR_SPRING\n") + c.springs +
                         "*TIME\n0.01\n*END\n");
    const quentar_test::RunResult r = quentar_test::run_quentar("i='" + name + "'", folder_);
    EXPECT_NE(r.status, 0) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << "\n" << r.output;
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << c.name;
    // The set-up-only check reports the error and ends with an error status.
    const quentar_test::RunResult check = quentar_test::run_quentar("i='" + name + "' m=0", folder_);
    EXPECT_NE(check.status, 0) << c.name << "\n" << check.output;
    EXPECT_NE(check.output.find(c.message), std::string::npos) << c.name << "\n" << check.output;
  }
}

}  // namespace
