// Output a first model is read by, through the executable: the acceleration
// node.out gives a node a constraint code holds, and the centre of gravity
// part.out gives the particles of an SPH part, with the formulation sph.info
// names for a water-only run and the tank quentar.info echoes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::read_history;
using quentar_test::RunResult;

class FirstUseOutput : public quentar_test::RunFolder {
 protected:
  RunResult run_text(const std::string& text) {
    std::ofstream(folder_ / "deck.k") << text;
    return quentar_test::run_quentar("i=deck.k", folder_);
  }
  static std::string text_of(const std::string& deck) {
    std::ifstream in(quentar_test::deck_path("first_use", deck));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Largest |balance| over energy.out against the largest |work| or energy.
  void expect_balanced(double share) const {
    const History e = read_history(folder_ / "energy.out");
    ASSERT_FALSE(e.rows.empty());
    const int b = e.column("Energy balance");
    double worst = 0.0, scale = 0.0;
    for (const auto& r : e.rows) {
      worst = std::max(worst, std::fabs(r[b]));
      for (std::size_t c = 1; c < r.size(); ++c)
        if (static_cast<int>(c) != b) scale = std::max(scale, std::fabs(r[c]));
    }
    EXPECT_LE(worst, share * scale) << worst << " of " << scale;
  }
};

TEST_F(FirstUseOutput, AHeldDirectionHasNoAcceleration) {
  // The cube's face y = 0 is held in y by the constraint code of *NODE;
  // gravity pulls along x and y. The held nodes accelerate along x and z as
  // the cube sways, never along y; the free corner accelerates along y.
  const RunResult r = run_text(text_of("held_cube.k"));
  ASSERT_EQ(r.status, 0) << r.output;
  const History h = read_history(folder_ / "node.out");
  ASSERT_TRUE(h.problems.empty()) << h.problems;
  const int ax = h.column("X-acceleration"), ay = h.column("Y-acceleration");
  const auto held = h.rows_of("Node id", 1), free_corner = h.rows_of("Node id", 7);
  ASSERT_GE(held.size(), 10u);
  ASSERT_EQ(free_corner.size(), held.size());
  double held_x = 0.0, free_y = 0.0;
  for (std::size_t k = 1; k < held.size(); ++k) {
    EXPECT_EQ(held[k][ay], 0.0) << held[k][0];
    held_x = std::max(held_x, std::fabs(held[k][ax]));
    free_y = std::max(free_y, std::fabs(free_corner[k][ay]));
  }
  EXPECT_GT(held_x, 1.0);
  EXPECT_GT(free_y, 0.1);
  expect_balanced(0.05);
}

TEST_F(FirstUseOutput, SphPartHasItsCentreOfGravityAndItsFormulation) {
  // The water column 0.2 x 0.4 x 0.1 m in the tank corner: its centre of
  // gravity starts at (0.1, 0.2, 0.05) and sinks as the column collapses.
  std::string deck = text_of("dam_break.k");
  const std::size_t at = deck.find("*TIME\n0.3\n");
  ASSERT_NE(at, std::string::npos);
  deck.replace(at, 10, "*TIME\n0.03\n");
  const RunResult r = run_text(deck);
  ASSERT_EQ(r.status, 0) << r.output;
  const History p = read_history(folder_ / "part.out");
  ASSERT_TRUE(p.problems.empty()) << p.problems;
  const int cx = p.column("X-center of gravity"), cy = p.column("Y-center of gravity"),
            cz = p.column("Z-center of gravity");
  const auto water = p.rows_of("Part id", 1);
  ASSERT_GE(water.size(), 2u);
  EXPECT_NEAR(water.front()[cx], 0.1, 1e-4);
  EXPECT_NEAR(water.front()[cy], 0.2, 1e-4);
  EXPECT_NEAR(water.front()[cz], 0.05, 1e-4);
  EXPECT_LT(water.back()[cy], water.front()[cy] - 1e-3);
  EXPECT_GT(water.back()[cx], water.front()[cx]);
  EXPECT_NE(file("sph.info").find("[ SPH FORMULATION ]\n\n  Gamma-SPH-ALE formulation (1006) for fluid parts only\n"),
            std::string::npos)
      << file("sph.info");
  // The tank is echoed with its walls.
  EXPECT_NE(file("quentar.info").find(" domain x-max                 0.8\n boundary flag at x-max       1\n"
                                      " domain y-max                 1.\n"),
            std::string::npos)
      << file("quentar.info");
  expect_balanced(0.05);
}

}  // namespace
