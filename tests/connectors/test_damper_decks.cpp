// Dampers run through the executable: a damper whose normal force is a
// constant curve times a rate factor slows a block as c v, the report block
// and the title table of "damper.out" are written, a continued run goes on
// with the damper as if never stopped, and the input errors end the run.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::read_history;

class DamperRun : public quentar_test::RunFolder {
 protected:
  void run() { run_to_end("i='" + quentar_test::deck_path("connectors", "damper_block.k") + "'"); }
  // The temporary stream is destroyed at the end of the statement, so the text is flushed and
  // closed before a run started next opens the file.
  void write_file(const std::string& name, const std::string& text) const { std::ofstream(folder_ / name) << text; }
};

TEST_F(DamperRun, DamperSlowsABlockAsCTimesV) {
  run();
  const History h = read_history(folder_ / "damper.out");
  EXPECT_EQ(h.problems, "");
  const auto rows = h.rows_of("Damper id", 5);
  // Guards the loop below, which would pass without checking anything if no rows were found.
  ASSERT_GT(rows.size(), 25u);
  const int fn = h.column("Normal force"), dc = h.column("Compression");
  for (const auto& r : rows) {
    // v = 0.5 exp(-10 t): F = 10 v, the compression the distance travelled.
    const double v = 0.5 * std::exp(-10.0 * r[0]);
    // The tolerance is 1 % of the expected force, so it shrinks with the decay: 0.05 around 5 at t
    // = 0, about 0.018 around 1.84 at t = 0.1.
    EXPECT_NEAR(r[fn], 10.0 * v, 0.01 * 10.0 * v) << r[0];
    // The distance is the integral of v, 0.5 / 10 (1 - exp(-10 t)), so it levels off at 0.05. It
    // starts from 0, where a relative tolerance would leave no room, hence the absolute one.
    EXPECT_NEAR(r[dc], 0.05 * (1.0 - std::exp(-10.0 * r[0])), 2e-4) << r[0];
  }
  const History rigid = read_history(folder_ / "rigid.out");
  const int vz = rigid.column("Velocity of the rigid body in Z-direction");
  const auto block = rigid.rows_of("Rigid body (master) part id", 2);
  ASSERT_GT(block.size(), 25u);
  // The block moves towards -z, so its velocity is the negative of the closing speed used above.
  // This checks the motion itself, independently of what the damper reports.
  for (const auto& r : block) EXPECT_NEAR(r[vz], -0.5 * std::exp(-10.0 * r[0]), 0.005) << r[0];

  const std::string info = file("quentar.info");
  EXPECT_NE(info.find("[ DAMPERS ]\n"
                      "\n"
                      "  DAMPER ID                   5\n"
                      "  TITLE                       dashpot\n"
                      "  Slave part ID               1\n"
                      "  Master part ID              2\n"
                      "  Coordinate system ID        1\n"
                      "  R                           0.1\n"
                      "  h                           0.25\n"
                      "\n"),
            std::string::npos)
      << info;
  const std::string rule = "#--------------------------------------------------------------|--------|\n";
  // After "#%" the title and number fill 60 columns and the id 10: "dashpot (5)" takes 11, which
  // leaves the 49 blanks.
  const std::string table = rule + "#                            title                             |   id   |\n" + rule +
                            "#%dashpot (5)" + std::string(49, ' ') + "         5\n#\n#. Time";
  const std::string out = file("damper.out");
  // Comparing at offset 0 requires the table to open the file, not merely to occur in it.
  EXPECT_EQ(out.compare(0, table.size(), table), 0) << out.substr(0, 400);
}

TEST_F(DamperRun, RestartedRunContinuesTheDamper) {
  run();
  // Read before the restart, because the continued run writes to the same damper.out in this
  // folder.
  const std::string before = file("damper.out");
  const quentar_test::RunResult r = quentar_test::run_quentar("d=quentar_database1.bin", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  quentar_test::expect_continued_rows(before, file("damper.out"));
}

// Each case swaps the damper's data lines in a working deck for a pair with one line altered, so
// the expected message can be traced to that line.
TEST_F(DamperRun, CommandErrorsEndTheRun) {
  struct ErrorCase {
    const char* name;
    const char* sides;
    const char* curves;
    const char* message;
  };
  // The valid pair of data lines; a case reuses whichever of the two it does not alter.
  const char* sides = "1, 2, 1, 0.1, 0.25, 1e-3, 0, 0, 0\n";
  const char* curves = "1, 0, 0, 4\n";
  const ErrorCase cases[] = {
      {"unknown_part", "1, 9, 1, 0.1, 0.25, 1e-3, 0, 0, 0\n", curves, " Invalid part ID"},
      {"unknown_csys", "1, 2, 3, 0.1, 0.25, 1e-3, 0, 0, 0\n", curves, " Invalid coodinate system ID"},
      {"unknown_curve", sides, "1, 7, 0, 4\n", " Invalid curve/function ID"},
      // The mass sets the stable step: without it the step would be 0.
      {"massless", "1, 2, 1, 0.1, 0.25, 0, 0, 0, 0\n", curves, " Mass must be positive"},
      {"negative_stiffness", "1, 2, 1, 0.1, 0.25, 1e-3, 0, -4, 0\n", curves, " Invalid value"},
      {"no_side", "1, 2, 1, 0.01, 0.05, 1e-3, 0, 0, 0\n", curves,
       " Can not find enough nodes near origin of coordinate system"},
  };
  std::ifstream in(quentar_test::deck_path("connectors", "damper_block.k"));
  std::stringstream text;
  text << in.rdbuf();
  const std::string deck = text.str();
  const std::string head = "*CONNECTOR_DAMPER\n\"dashpot\"\n5\n";
  const std::size_t at = deck.find(head);
  // Without this stop, a changed deck header would give npos, and the damper would be appended to
  // the whole deck instead of replacing the original.
  ASSERT_NE(at, std::string::npos);
  // The search starts at the damper, so a curve defined earlier in the deck is not taken as the
  // end of the replaced stretch.
  const std::size_t end = deck.find("*CURVE", at);
  for (const ErrorCase& c : cases) {
    const std::string name = std::string(c.name) + ".k";
    write_file(name, deck.substr(0, at) + head + c.sides + c.curves + deck.substr(end));
    const quentar_test::RunResult r = quentar_test::run_quentar("i='" + name + "'", folder_);
    EXPECT_NE(r.status, 0) << c.name << "\n" << r.output;
    // A nonzero status could come from any failure; the message ties it to the intended input
    // error.
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << "\n" << r.output;
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << c.name;
  }
}

}  // namespace
