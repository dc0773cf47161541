// What the reference pages tell a first user, through the executable: the
// directions each *NODE constraint code holds, the value a curve reaches
// when a load uses it past its last point (and the attention log that names
// it), a division by zero in an expression, and the note on GPU
// acceleration that a short contact run does not get.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::read_history;
using quentar_test::RunResult;

// A 10 mm steel cube of nodes 1 to 8; `codes` holds the constraint code of
// each node (8 entries) or is empty.
std::string cube(const std::vector<int>& codes = {}) {
  static const char* kCorners[8] = {"0.0, 0.0, 0.0",    "0.01, 0.0, 0.0",   "0.01, 0.01, 0.0", "0.0, 0.01, 0.0",
                                    "0.0, 0.0, 0.01",   "0.01, 0.0, 0.01",  "0.01, 0.01, 0.01",
                                    "0.0, 0.01, 0.01"};
  std::string text = "*UNIT_SYSTEM\nSI\n*NODE\n";
  for (int n = 0; n < 8; ++n) {
    text += std::to_string(n + 1) + ", " + kCorners[n];
    if (!codes.empty()) text += ", " + std::to_string(codes[n]);
    text += "\n";
  }
  return text +
         "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n*PART\n\"cube\"\n1, 1\n"
         "*MAT_ELASTIC\n\"steel\"\n1, 7850, 2.1e11, 0.3\n";
}

class ReferencePageDecks : public quentar_test::RunFolder {
 protected:
  RunResult run_text(const std::string& text, const std::string& options = "") {
    std::ofstream(folder_ / "deck.k") << text;
    return quentar_test::run_quentar("i=deck.k " + options, folder_);
  }
};

TEST_F(ReferencePageDecks, EachConstraintCodeHoldsTheDirectionsItNames) {
  // Node n carries the code n - 1; the cube flies off at (1, 2, 3) m/s and
  // deforms, so a free direction of a node moves and a held one never does.
  const RunResult r = run_text(cube({0, 1, 2, 3, 4, 5, 6, 7}) +
                               "*INITIAL_VELOCITY\n6, 1, 1.0, 2.0, 3.0\n*OUTPUT_NODE\n1, 1\n*SET_NODE\n\"all\"\n1\n"
                               "1, 2, 3, 4, 5, 6, 7, 8\n*OUTPUT\n1e-5, 1e-6\n*TIME\n1e-5\n*END\n");
  ASSERT_EQ(r.status, 0) << r.output;
  const History h = read_history(folder_ / "node.out");
  ASSERT_TRUE(h.problems.empty()) << h.problems;
  // Held x, y, z per code: 0 none, 1 x, 2 y, 3 z, 4 xy, 5 yz, 6 zx, 7 xyz.
  const bool held[8][3] = {{false, false, false}, {true, false, false}, {false, true, false},
                           {false, false, true},  {true, true, false},  {false, true, true},
                           {true, false, true},   {true, true, true}};
  const int v[3] = {h.column("X-velocity"), h.column("Y-velocity"), h.column("Z-velocity")};
  for (int code = 0; code < 8; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
    const auto rows = h.rows_of("Node id", code + 1);
    ASSERT_GE(rows.size(), 5u);
    for (int d = 0; d < 3; ++d) {
      if (held[code][d]) {
        EXPECT_EQ(rows.back()[v[d]], 0.0) << "direction " << d + 1;
      } else {
        EXPECT_GT(std::fabs(rows.back()[v[d]]), 0.01) << "direction " << d + 1;
      }
    }
  }
}

// Every command that reads a curve of time and warns when it ends before
// the command does also says in quentar.att what the extended last segment
// reaches at that end; a curve that covers the run gets no warning.
TEST_F(ReferencePageDecks, ACurveUsedPastItsLastPointIsNamedWithTheValueItReaches) {
  const std::string pulse = "*CURVE\n\"pulse\"\n1\n0.0, 1000.0\n2e-7, 0.0\n";
  const std::string rising = "*CURVE\n\"rising\"\n1\n0.0, 0.0\n1e-5, 1.0\n";
  const std::string covering = "*CURVE\n\"covering\"\n1\n0.0, 1000.0\n1.0, 1000.0\n";
  const std::string end = "*OUTPUT\n1e-5, 1e-6\n*TIME\n2e-5\n*END\n";
  const struct {
    const char* name;
    std::string deck;
    std::string command;  // the command the warning names; empty: no warning
    std::string value;    // the line on the extended last segment
  } cases[] = {
      {"force pulse", cube({7, 7, 7, 7, 0, 0, 0, 0}) + pulse + "*LOAD_FORCE\n\"push\"\n0, 7, 3, 1, 1.0\n" + end,
       "*LOAD_FORCE", "  Extrapolated from its last point (x = 2.0000E-07) to -9.9000E+04 at x = 2.0000E-05\n"},
      {"prescribed velocity",
       cube() + rising + "*BC_MOTION\n\"pull\"\n0, 7, 0, 0, 0, 0, 0.0, 0.0\n1, 1, 1, 1.0\n" + end,
       "*BC_MOTION", "  Extrapolated from its last point (x = 1.0000E-05) to 2.0000E+00 at x = 2.0000E-05\n"},
      {"gravity", cube() + rising + "*LOAD_GRAVITY\n\"down\"\n3, 1\n" + end,
       "*LOAD_GRAVITY", "  Extrapolated from its last point (x = 1.0000E-05) to 2.0000E+00 at x = 2.0000E-05\n"},
      {"covering curve", cube({7, 7, 7, 7, 0, 0, 0, 0}) + covering + "*LOAD_FORCE\n\"push\"\n0, 7, 3, 1, 1.0\n" + end,
       "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = run_text(c.deck, "m=4");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string att = file("quentar.att");
    if (c.command.empty()) {
      EXPECT_EQ(att.find("beyond its last data point"), std::string::npos) << att;
      EXPECT_EQ(r.output.find("Curve used beyond its last data point"), std::string::npos) << r.output;
      continue;
    }
    const std::string head = "Curve is being used beyond its last data point in " + c.command + "\n  Curve ID = 1";
    const std::size_t at = att.find(head);
    ASSERT_NE(at, std::string::npos) << att;
    // The value line follows the ID line.
    const std::size_t id_end = att.find('\n', at + head.size());
    ASSERT_NE(id_end, std::string::npos) << att;
    EXPECT_EQ(att.compare(id_end + 1, c.value.size(), c.value), 0) << att;
    EXPECT_NE(r.output.find("Curve used beyond its last data point"), std::string::npos) << r.output;
  }
}

TEST_F(ReferencePageDecks, TheForceOfAPulseGoesOnAlongItsLastSegment) {
  // (0, 1000 N), (2e-7 s, 0): the force is 1000 - 5e9 t, -84 kN at 17.2 us.
  const RunResult r = run_text(cube({7, 7, 7, 7, 0, 0, 0, 0}) +
                               "*CURVE\n\"pulse\"\n1\n0.0, 1000.0\n2e-7, 0.0\n*LOAD_FORCE\n\"push\"\n0, 7, 3, 1, 1.0\n"
                               "*OUTPUT\n1e-5, 1e-6\n*TIME\n2e-5\n*END\n");
  ASSERT_EQ(r.status, 0) << r.output;
  const History h = read_history(folder_ / "load_force.out");
  ASSERT_TRUE(h.problems.empty()) << h.problems;
  ASSERT_GE(h.rows.size(), 10u);
  const int fz = h.column("Z-force");
  for (const auto& row : h.rows) {
    const double t = row[0];
    EXPECT_NEAR(row[fz], 1000.0 - 5.0e9 * t, 1e-3 * (1000.0 + 5.0e9 * t)) << t;
  }
}

TEST_F(ReferencePageDecks, AFunctionDividingByZeroGivesZero) {
  // 1000/(t-t) is 0 at every time, 1/t is 0 at t = 0 and 1/t after it (in a
  // data line the same division is an input error, tested with the other
  // data-line expressions).
  const std::string deck = cube({7, 7, 7, 7, 0, 0, 0, 0});
  const RunResult r = run_text(deck +
                               "*FUNCTION\n\"div\"\n1\n1000/(t-t)+1/t\n*LOAD_FORCE\n\"push\"\n0, 7, 3, 1, 1.0\n"
                               "*OUTPUT\n1e-5, 1e-6\n*TIME\n1e-5\n*END\n");
  ASSERT_EQ(r.status, 0) << r.output;
  const History h = read_history(folder_ / "load_force.out");
  ASSERT_TRUE(h.problems.empty()) << h.problems;
  ASSERT_GE(h.rows.size(), 5u);
  const int fz = h.column("Z-force");
  EXPECT_EQ(h.rows.front()[0], 0.0);
  EXPECT_EQ(h.rows.front()[fz], 0.0);
  for (std::size_t k = 1; k < h.rows.size(); ++k)
    EXPECT_NEAR(h.rows[k][fz], 1.0 / h.rows[k][0], 1e-4 / h.rows[k][0]) << h.rows[k][0];
}

TEST_F(ReferencePageDecks, AShortContactRunGetsNoNoteOnGpuAcceleration) {
  // Two blocks colliding through *CONTACT on the CPU for 50 us: contact
  // takes most of the time of a run far shorter than a long one.
  const RunResult r = quentar_test::run_quentar("i='" + std::string(QUENTAR_SOURCE_DIR) + "/examples/block_contact.k'",
                                                folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("GPU acceleration"), std::string::npos) << r.output;
  EXPECT_EQ(file("quentar.att").find("GPU acceleration"), std::string::npos) << file("quentar.att");
}

}  // namespace
