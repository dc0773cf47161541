// Rigid-body joints run through the executable: a hinge between a fixed and a
// free rigid body lets the free one swing as a physical pendulum, the report
// block and the history file carry the joint, a restarted run continues the
// joint as if never stopped, and the input errors of the command end the run.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::read_history;

constexpr double kPi = 3.14159265358979323846;

class JointRun : public quentar_test::RunFolder {
 protected:
  History history(const std::string& name) const {
    History h = read_history(folder_ / name);
    EXPECT_EQ(h.problems, "") << name;
    EXPECT_FALSE(h.rows.empty()) << name;
    return h;
  }
  void write_file(const std::string& name, const std::string& text) const { std::ofstream(folder_ / name) << text; }
};

std::string deck_text(const std::string& deck) {
  std::ifstream in(quentar_test::deck_path("connectors", deck));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Times at which a column changes sign (linear interpolation).
std::vector<double> sign_changes(const std::vector<std::vector<double>>& rows, int column) {
  std::vector<double> times;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const double a = rows[i - 1][column], b = rows[i][column];
    if ((a > 0.0 && b <= 0.0) || (a < 0.0 && b >= 0.0))
      times.push_back(rows[i - 1][0] + (rows[i][0] - rows[i - 1][0]) * a / (a - b));
  }
  return times;
}

TEST_F(JointRun, HingeSwingsAsAPhysicalPendulum) {
  run_to_end("i='" + quentar_test::deck_path("connectors", "hinge_pendulum.k") + "'");
  const History h = history("rigid_body_joint.out");
  const auto rows = h.rows_of("Joint id", 7);
  ASSERT_GT(rows.size(), 300u);
  const int rx = h.column("Rotation about X-axis");

  // Period 2 pi sqrt(I / (m g d)) with I = 1.645 kg m^2 about the hinge.
  const double period = 2.0 * kPi * std::sqrt(1.645 / 18.0);
  const std::vector<double> zeros = sign_changes(rows, rx);
  ASSERT_GE(zeros.size(), 3u);
  for (std::size_t i = 1; i < zeros.size(); ++i) EXPECT_NEAR(2.0 * (zeros[i] - zeros[i - 1]), period, 0.01 * period);

  // Amplitude w0 / omega; the hinge holds the point and the two other axes.
  double amplitude = 0.0;
  for (const auto& r : rows) {
    amplitude = std::max(amplitude, std::fabs(r[rx]));
    for (const char* held : {"Displacement in X-direction", "Displacement in Y-direction",
                             "Displacement in Z-direction"})
      EXPECT_LT(std::fabs(r[h.column(held)]), 1e-3) << held << " " << r[0];
    EXPECT_LT(std::fabs(r[h.column("Rotation about Y-axis")]), 1e-4) << r[0];
    EXPECT_LT(std::fabs(r[h.column("Rotation about Z-axis")]), 1e-4) << r[0];
  }
  EXPECT_NEAR(amplitude, 0.1 * period / (2.0 * kPi), 0.01 * amplitude);

  // The report block and the title table of the history file.
  const std::string info = file("quentar.info");
  const std::string block =
      "[ RIGID BODY JOINTS ]\n"
      "\n"
      "  JOINT ID                    7\n"
      "  TITLE                       hinge\n"
      "  First part                  1\n"
      "  Second part                 2\n"
      "  Translational constraints   XYZ\n"
      "  Rotational constraints      YZ\n"
      "  First coordinate system     1\n"
      "  Second coordinate system    0\n"
      "  Max rotation x-negative    -1.0000E+20\n"
      "  Max rotation x-positive     1.0000E+20\n"
      "  Max rotation y-negative     0.\n"
      "  Max rotation y-positive     0.\n"
      "  Max rotation z-negative     0.\n"
      "  Max rotation z-positive     0.\n"
      "  Joint clearance             0.\n"
      "  Damping                     0.01\n"
      "  Stiffness                   0.\n"
      "  Torque curve ID x-axis      0\n"
      "  Torque curve ID y-axis      0\n"
      "  Torque curve ID z-axis      0\n"
      "  Frictional torque x-axis    0.\n"
      "  Frictional torque y-axis    0.\n"
      "  Frictional torque z-axis    0.\n"
      "  Stiffness curve x-direction 0\n"
      "  Stiffness curve y-direction 0\n"
      "  Stiffness curve z-direction 0\n"
      "\n";
  EXPECT_NE(info.find(block), std::string::npos) << info;
  const std::string out = file("rigid_body_joint.out");
  const std::string rule = "#----------------------------------------------------------------------------------|--------|\n";
  const std::string table = rule + "#                                      title                                       |   id   |\n" +
                            rule + "#%hinge (7)" + std::string(71, ' ') + "         7\n";
  EXPECT_EQ(out.compare(0, table.size(), table), 0) << out.substr(0, 600);
  // Joints count in the energy balance: the penalty springs that carry the
  // weight (20 N) store energy, well below 20 N over 1 mm.
  const History energy = history("energy.out");
  const int elastic = energy.column("Joint and damper - elastic energy");
  double largest = 0.0;
  for (const auto& r : energy.rows) largest = std::max(largest, std::fabs(r[elastic]));
  EXPECT_GT(largest, 0.0);
  EXPECT_LT(largest, 0.02);
}

// A run continued from its first dump writes the rows of the uninterrupted run.
// The pendulum swings for 1.5 s of the deck's 4 s: past the dump at 1 s by a
// quarter of its period.
TEST_F(JointRun, RestartedRunContinuesTheJoint) {
  std::string deck = deck_text("hinge_pendulum.k");
  const std::string time = "*TIME\n4.0, 0.9, 0, 1e-4\n";
  const std::size_t at = deck.find(time);
  ASSERT_NE(at, std::string::npos);
  deck.replace(at, time.size(), "*TIME\n1.5, 0.9, 0, 1e-4\n");
  write_file("hinge.k", deck);
  run_to_end("i=hinge.k");
  const std::string before = file("rigid_body_joint.out");
  const std::string energy_before = file("energy.out");
  const quentar_test::RunResult r = quentar_test::run_quentar("d=quentar_database1.bin", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  quentar_test::expect_continued_rows(before, file("rigid_body_joint.out"));
  quentar_test::expect_continued_rows(energy_before, file("energy.out"));
}

TEST_F(JointRun, CommandErrorsEndTheRun) {
  struct ErrorCase {
    const char* name;
    const char* bodies;   // the second data line
    const char* values;   // the third
    const char* curves;   // the fourth
    const char* message;
  };
  const char* bodies = "6, 1, 6, 2, 7, 5, 1, 0\n";
  const char* values = "0, 0, 0, 0, 0, 0, 0, 0, 0\n";
  const char* curves = "0, 0, 0, 0, 0, 0, 0, 0, 0\n";
  const ErrorCase cases[] = {
      {"unknown_part", "6, 1, 6, 99, 7, 5, 1, 0\n", values, curves, " Invalid part ID"},
      // A rigid connector that does not exist names no body (never body 0).
      {"unknown_connector", "6, 1, 41, 5, 7, 5, 1, 0\n", values, curves, " Invalid entity ID"},
      {"entity_type", "3, 1, 6, 2, 7, 5, 1, 0\n", values, curves, " Invalid entity type"},
      {"no_csys", "6, 1, 6, 2, 7, 5, 0, 0\n", values, curves, " Invalid coodinate system ID"},
      {"unknown_second_csys", "6, 1, 6, 2, 7, 5, 1, 4\n", values, curves, " Invalid coodinate system ID"},
      {"translational_code", "6, 1, 6, 2, 8, 5, 1, 0\n", values, curves, " Invalid translational constraint"},
      {"rotational_code", "6, 1, 6, 2, 7, -1, 1, 0\n", values, curves, " Invalid rotational constraint"},
      {"negative_stiffness", bodies, "0, 0, 0, 0, 0, 0, 0, 0, -5\n", curves, " Invalid penalty stiffness"},
      {"torque_curve", bodies, values, "0, 0, 8, 0, 0, 0, 0, 0, 0\n", " Invalid curve/function ID"},
      {"force_curve", bodies, values, "0, 0, 0, 0, 0, 0, 8, 0, 0\n", " Invalid curve/function ID"},
  };
  const std::string deck = deck_text("hinge_pendulum.k");
  const std::string joint = "*RIGID_BODY_JOINT\n\"hinge\"\n7\n";
  const std::size_t at = deck.find(joint);
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = deck.find("*BC_MOTION", at);
  for (const ErrorCase& c : cases) {
    const std::string name = std::string(c.name) + ".k";
    write_file(name, deck.substr(0, at) + joint + c.bodies + c.values + c.curves + deck.substr(end));
    const quentar_test::RunResult r = quentar_test::run_quentar("i='" + name + "'", folder_);
    EXPECT_NE(r.status, 0) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << "\n" << r.output;
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << c.name;
  }
  // A part of a deformable material cannot be a joint body.
  std::string soft = deck.substr(0, at) + joint + "6, 1, 6, 3, 7, 5, 1, 0\n" + values + curves + deck.substr(end);
  soft.replace(soft.find("*PART\n"), 6, "*PART\n\"soft\"\n3, 2\n*MAT_ELASTIC\n2, 1000, 1e6, 0.3\n*PART\n");
  soft.replace(soft.find("*ELEMENT_SOLID\n"), 15, "*ELEMENT_SOLID\n3, 3, 11, 12, 13, 14, 15, 16, 17, 18\n");
  write_file("soft.k", soft);
  const quentar_test::RunResult r = quentar_test::run_quentar("i='soft.k'", folder_);
  EXPECT_NE(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(" Part must be rigid"), std::string::npos) << r.output;
}

}  // namespace
