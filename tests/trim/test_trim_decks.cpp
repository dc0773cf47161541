// Trim lines run through the executable on a steel plate of 36 cubic
// hexahedra (6 x 6 x 1 mm, hexahedra raised to cubic order) cut through its
// thickness by a slanted line: the seed side stays with its volume, the cut
// corners lie on the line, the cut leaves no strain, it fires once, and the
// results do not depend on the thread count. Bad "*TRIM" commands end with
// an input error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/error_messages.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::read_history;
using quentar_test::RunFolder;

// The line y = 2.025 mm + 0.325 x through the plate; the seed side below it
// holds 18 of the plate's 36 mm^2.
constexpr double kSeedSideVolume = 18e-9;  // m^3 (18 mm^2 x 1 mm)
double line_distance(double x, double y) {
  const double a = 0.325, c = 0.002025;
  return std::fabs(a * x - y + c) / std::sqrt(1.0 + a * a);
}

// These plates take no external work: the energy balance of energy.out
// stays at its first value (the initial kinetic energy, 0 at rest) within
// `share` of it, or within 1e-12 J for a plate at rest.
void expect_energy_flat(const std::filesystem::path& folder, double share) {
  const History e = read_history(folder / "energy.out");
  ASSERT_EQ(e.problems, "");
  ASSERT_GE(e.rows.size(), 5u);
  const int total = e.column("Energy balance");
  const double start = e.rows.front()[total];
  for (const auto& r : e.rows)
    EXPECT_NEAR(r[total], start, std::max(share * std::fabs(start), 1e-12)) << "t = " << r[0];
}

// The drift of the energy balance of a stretching plate cut during the run
// (share of its initial kinetic energy). The few long steps of these decks
// leave the uncut plate itself drifting 2.5 % (the cut ones 1.8 to 2 %), so
// the bound cannot be much tighter.
constexpr double kMovingPlateDrift = 0.03;

// The largest change of any strain component at any point of an element
// between its rows at times t0 and t1 of element.out.
double largest_strain_change(const History& h, int element, double t0, double t1) {
  const int point = h.column("Integration point id"), first = h.column("Strain XX");
  std::vector<std::vector<double>> at_t0(65);
  for (const auto& r : h.rows_of("Element id", element))
    if (r[0] == t0) at_t0[static_cast<std::size_t>(r[point])] = r;
  double largest = 0.0;
  for (const auto& r : h.rows_of("Element id", element)) {
    const auto& a = at_t0[static_cast<std::size_t>(r[point])];
    if (r[0] != t1 || a.empty()) continue;
    for (int k = first; k < first + 6; ++k) largest = std::max(largest, std::fabs(r[k] - a[k]));
  }
  return largest;
}

class TrimDecks : public RunFolder {
 protected:
  void expect_message_below_location(const std::string& output, const std::string& message) const {
    quentar_test::expect_message_below_location(output, file("quentar.err"), "TRIM", message);
  }
};

TEST_F(TrimDecks, SlantedCutKeepsTheSeedSideAndLeavesAPlateAtRestAtRest) {
  run_to_end("i='" + quentar_test::deck_path("trim", "plate_slanted_cut.k") + "'");
  // The report lists the line with its points in input order.
  const std::string info = file("quentar.info");
  const std::size_t table = info.find("[ TRIM LINES ]");
  ASSERT_NE(table, std::string::npos);
  const std::string block = info.substr(table, info.find("[", table + 5) - table);
  EXPECT_NE(block.find("  Seed node ID                1"), std::string::npos) << block;
  EXPECT_NE(block.find("  Trim time                   1.0000E-07"), std::string::npos) << block;
  EXPECT_LT(block.find("-1.0000E-03  1.7000E-03"), block.find("7.0000E-03  4.3000E-03")) << block;

  // Part volume: the whole plate before the cut, the seed side (within 0.5 %)
  // from the first step past the trim time on, unchanged afterwards: the
  // line fires once, not at the trim time itself.
  const History part = read_history(folder_ / "part.out");
  ASSERT_EQ(part.problems, "");
  const auto rows = part.rows_of("Part id", 1);
  const int volume = part.column("Volume");
  ASSERT_GE(rows.size(), 10u);
  double cut_volume = 0.0;
  for (const auto& r : rows) {
    if (r[0] <= 1e-7) {
      EXPECT_NEAR(r[volume], 36e-9, 0.001 * 36e-9) << "t = " << r[0];
    } else {
      if (cut_volume == 0.0) cut_volume = r[volume];
      EXPECT_EQ(r[volume], cut_volume) << "t = " << r[0];
    }
  }
  EXPECT_NEAR(cut_volume, kSeedSideVolume, 0.005 * kSeedSideVolume);
  // The cut writes no eroded-elements entry.
  EXPECT_TRUE(quentar_test::read_eroded_elements(folder_ / "eroded_elements.info").empty());

  // Node 24 (2, 3, 0 mm) lay beyond the line and now lies on it (within the
  // five digits of node.out); node 25
  // (3, 3, 0 mm) lay on it and node 1 (the seed) far from it: both stay.
  const History node = read_history(folder_ / "node.out");
  ASSERT_EQ(node.problems, "");
  const int x = node.column("X-coordinate"), y = node.column("Y-coordinate"), z = node.column("Z-coordinate");
  const auto moved = node.rows_of("Node id", 24).back();
  EXPECT_LT(line_distance(moved[x], moved[y]), 1e-7);
  EXPECT_NEAR(moved[z], 0.0, 1e-12);
  const auto on_line = node.rows_of("Node id", 25).back();
  EXPECT_NEAR(on_line[x], 0.003, 1e-12);
  EXPECT_NEAR(on_line[y], 0.003, 1e-12);
  const auto seed = node.rows_of("Node id", 1).back();
  EXPECT_NEAR(seed[x], 0.0, 1e-12);
  EXPECT_NEAR(seed[y], 0.0, 1e-12);

  // The cut is strain-free: the plate at rest keeps no energy at all.
  const History energy = read_history(folder_ / "energy.out");
  ASSERT_EQ(energy.problems, "");
  for (const char* c : {"Internal - elastic energy", "Kinetic  - physical energy of deformable bodies",
                        "Kinetic  - energy of free nodes and added mass", "Energy balance"}) {
    const int k = energy.column(c);
    for (const auto& r : energy.rows) EXPECT_LT(std::fabs(r[k]), 1e-12) << c << " at t = " << r[0];
  }
}

// A bent line (two segments) cuts the plate the same way: the kept volume is
// the seed side of the polyline within 0.5 %, and the plate stays at rest.
TEST_F(TrimDecks, BentLineKeepsTheSeedSideOfThePolyline) {
  run_to_end("i='" + quentar_test::deck_path("trim", "plate_bent_cut.k") + "'");
  const History part = read_history(folder_ / "part.out");
  const auto last = part.rows_of("Part id", 1).back();
  // Below (-1, 1.5) - (3.1, 2.9) - (7, 1.9) mm over x = 0..6 mm: the line is
  // y = 1.5 + 1.4 (x + 1) / 4.1 up to x = 3.1 and 2.9 - (x - 3.1) / 3.9 after.
  double area = 0.0;
  for (int i = 0; i < 60000; ++i) {
    const double xm = (i + 0.5) * 1e-4;
    area += 1e-4 * (xm <= 3.1 ? 1.5 + 1.4 * (xm + 1.0) / 4.1 : 2.9 - (xm - 3.1) / 3.9);
  }
  const double expected = area * 1e-9;  // mm^2 x 1 mm in m^3
  EXPECT_NEAR(last[part.column("Volume")], expected, 0.005 * expected);
  expect_energy_flat(folder_, 0.0);
}

// The plate meshed with 72 cubic prisms (two per cell, triangles in the
// planes of the plate) cut by the same line: corners move onto the line, no
// prism is left folded, the plate at rest stays at rest, and the kept volume
// lies below the seed side by no more than 15 %. The bound cannot be tight:
// no repairs apply to prisms, so a triangle whose corners all reach the
// line goes whole, and on this coarse mesh that loses some 12.5 % of the
// seed side; the cut never keeps anything beyond the line.
TEST_F(TrimDecks, PrismPlateIsCutWithoutFoldedElements) {
  run_to_end("i='" + quentar_test::deck_path("trim", "prism_plate_slanted_cut.k") + "'");
  const History part = read_history(folder_ / "part.out");
  const auto rows = part.rows_of("Part id", 1);
  const int volume = part.column("Volume");
  EXPECT_NEAR(rows.front()[volume], 36e-9, 0.001 * 36e-9);
  EXPECT_GT(rows.back()[volume], 0.85 * kSeedSideVolume);
  EXPECT_LT(rows.back()[volume], kSeedSideVolume);
  EXPECT_LT(rows.back()[volume], 0.6 * rows.front()[volume]);
  EXPECT_TRUE(quentar_test::read_eroded_elements(folder_ / "eroded_elements.info").empty());
  const History energy = read_history(folder_ / "energy.out");
  const int total = energy.column("Energy balance");
  for (const auto& r : energy.rows) EXPECT_LT(std::fabs(r[total]), 1e-12) << "t = " << r[0];
}

// A plate stretching along x when the line cuts it: the stress of a cut
// element (15, whose two far corners move 0.4 mm onto the line) goes on from
// its value at the cut, the energy stays balanced, and 1 and 4 threads give
// the same files.
TEST_F(TrimDecks, StretchedPlateKeepsItsStressAcrossTheCutOnAnyThreadCount) {
  std::string element[2], node[2], energy[2];
  const char* threads[2] = {"1", "4"};
  for (int c = 0; c < 2; ++c) {
    setenv("OMP_NUM_THREADS", threads[c], 1);
    run_to_end("i='" + quentar_test::deck_path("trim", "plate_stretched_cut.k") + "'");
    element[c] = file("element.out");
    energy[c] = file("energy.out");
    node[c] = file("part.out");
  }
  unsetenv("OMP_NUM_THREADS");
  EXPECT_TRUE(element[0] == element[1]) << "element.out differs between 1 and 4 threads";
  EXPECT_TRUE(energy[0] == energy[1]) << "energy.out differs between 1 and 4 threads";
  EXPECT_TRUE(node[0] == node[1]) << "part.out differs between 1 and 4 threads";

  const History h = read_history(folder_ / "element.out");
  ASSERT_EQ(h.problems, "");
  const int sxx = h.column("Stress XX"), point = h.column("Integration point id");
  const auto rows = h.rows_of("Element id", 15);
  // The step of the cut (the first row past 1e-7 s: its stress was updated
  // before the cut) and the step after it.
  double cut_time = 0.0, next_time = 0.0;
  for (const auto& r : rows)
    if (r[0] > 1e-7 && cut_time == 0.0) cut_time = r[0];
  for (const auto& r : rows)
    if (r[0] > cut_time && next_time == 0.0) next_time = r[0];
  ASSERT_GT(next_time, cut_time);
  std::vector<double> at_cut(65, 0.0);
  int compared = 0;
  for (const auto& r : rows)
    if (r[0] == cut_time) at_cut[static_cast<std::size_t>(r[point])] = r[sxx];
  for (const auto& r : rows) {
    if (r[0] != next_time) continue;
    const double before = at_cut[static_cast<std::size_t>(r[point])];
    EXPECT_GT(before, 1e8);
    // One step adds the stretch of the step and the relief of the new free
    // edge (up to a quarter of the stress); the cut's own move of 0.4 mm on
    // a 1 mm element, counted as strain, would add some 1e11 Pa.
    EXPECT_NEAR(r[sxx], before, 0.3 * before) << "point " << r[point];
    ++compared;
  }
  EXPECT_EQ(compared, 64);

  // The cut adds no strain: the largest change of any strain component of
  // the cut element over the (short) step after the cut stays below that of
  // the step before the cut, some 8 times longer; counted as strain, the
  // cut's move of 0.4 mm on a 1 mm element would change it by some 0.4.
  // (The step after the cut is 8 times shorter, as the cut element is
  // smaller, so an uncut run of the deck has no row at the same time to
  // compare with.)
  double before_step = 0.0;
  for (const auto& r : h.rows)
    if (r[0] < cut_time) before_step = std::max(before_step, r[0]);
  ASSERT_GT(before_step, 0.0);
  const double before_cut = largest_strain_change(h, 15, before_step, cut_time);
  const double after_cut = largest_strain_change(h, 15, cut_time, next_time);
  EXPECT_GT(before_cut, 1e-4);
  EXPECT_LT(after_cut, before_cut);
  // Total energy flat within the drift of the uncut plate (the
  // switched-off part's nodes keep theirs as free nodes).
  const History e = read_history(folder_ / "energy.out");
  ASSERT_GT(e.rows.front()[e.column("Energy balance")], 0.1);
  expect_energy_flat(folder_, kMovingPlateDrift);
}

// A stretching plate cut 0.05 mm above its middle row of nodes at the first
// step moves like the same plate meshed to 6 x 3.05 mm: the far corner away
// from the cut follows the same path within 2 %. (The nodes on the cut keep
// the mass share of the elements switched off, as eroded elements leave
// theirs, so the cut edge itself moves somewhat differently.)
TEST_F(TrimDecks, CutPlateMovesLikeAPlateMeshedToItsShape) {
  double far_x[2] = {0.0, 0.0}, far_u[2] = {0.0, 0.0}, volume[2] = {0.0, 0.0};
  const char* decks[2] = {"plate_strip_cut.k", "plate_meshed_to_cut.k"};
  for (int c = 0; c < 2; ++c) {
    run_to_end("i='" + quentar_test::deck_path("trim", decks[c]) + "'");
    const History node = read_history(folder_ / "node.out");
    ASSERT_EQ(node.problems, "");
    const auto last = node.rows_of("Node id", 7).back();
    far_x[c] = last[node.column("X-coordinate")];
    far_u[c] = last[node.column("X-displacement")];
    const History part = read_history(folder_ / "part.out");
    volume[c] = part.rows_of("Part id", 1).back()[part.column("Volume")];
    expect_energy_flat(folder_, kMovingPlateDrift);
  }
  EXPECT_GT(far_u[1], 5e-5);
  EXPECT_NEAR(far_u[0], far_u[1], 0.02 * far_u[1]);
  EXPECT_NEAR(far_x[0], far_x[1], 1e-6);
  EXPECT_NEAR(volume[1], 6e-3 * 3.05e-3 * 1e-3, 0.01 * volume[1]);
  EXPECT_NEAR(volume[0], volume[1], 0.005 * volume[1]);
}

// A run restarted from its dump (written after the cut) continues the rows
// of the uninterrupted run: the line does not fire again.
TEST_F(TrimDecks, RestartAfterTheCutContinuesTheRun) {
  run_to_end("i='" + quentar_test::deck_path("trim", "plate_stretched_cut.k") + "'");
  const std::string element = file("element.out"), part = file("part.out");
  const quentar_test::RunResult r = quentar_test::run_quentar("d=quentar_database1.bin", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  quentar_test::expect_continued_rows(element, file("element.out"));
  quentar_test::expect_continued_rows(part, file("part.out"));
  expect_energy_flat(folder_, kMovingPlateDrift);
}

// The slanted deck with its "*TRIM" block replaced, or a raised order other
// than cubic.
std::string deck_with(const std::string& trim_block, const std::string& order = "3") {
  std::ifstream in(quentar_test::deck_path("trim", "plate_slanted_cut.k"));
  std::stringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  const std::size_t at = text.find("*TRIM\n");
  const std::size_t end = text.find("*OUTPUT_NODE", at);
  text.replace(at, end - at, trim_block);
  const std::string raise = "         6         1         3         0";
  const std::size_t r = text.find(raise);
  text.replace(r, raise.size(), "         6         1         " + order + "         0");
  return text;
}

std::string trim_block(const std::string& head, const std::vector<std::string>& points) {
  std::string b = "*TRIM\n" + head + "\n";
  for (const std::string& p : points) b += p + "\n";
  return b;
}

// The same part chosen through a part set (its own, or -100: every part)
// cuts alike. Without a seed node every straddling element goes with its
// corners moved onto the line, and the elements on both sides close up to
// the line: the plate keeps all but one or two per cent of its volume. All
// the plates stay at rest, here for 1 us of the deck's 4 (the cut comes at
// 0.1 us).
TEST_F(TrimDecks, PartSetsCutAlikeAndNoSeedCutsAStrip) {
  const std::string a = "       -1.000000e-03        1.700000e-03        0.000000e+00";
  const std::string b = "        7.000000e-03        4.300000e-03        0.000000e+00";
  const std::string line = " 1.000e-07     0.000     0.000     1.000     0.000         0";
  struct Case {
    const char* name;
    std::string block;
    double low, high;  // kept volume range, m^3
  };
  const Case cases[] = {
      {"own part set", "*SET_PART\n\"the plate\"\n         5\n1\n" +
                           trim_block("         7         5         1" + line, {a, b}),
       0.995 * kSeedSideVolume, 1.005 * kSeedSideVolume},
      {"every part", trim_block("         7      -100         1" + line, {a, b}), 0.995 * kSeedSideVolume,
       1.005 * kSeedSideVolume},
      // The strip's own elements go (their corners all on the line); the
      // plate keeps some 98.4 % of its volume.
      {"no seed node", trim_block("         6         1         0" + line, {a, b}), 0.98 * 36e-9, 0.99 * 36e-9},
  };
  for (const Case& c : cases) {
    {
      std::string text = deck_with(c.block);
      const std::string time = "*TIME\n4e-06\n";
      const std::size_t at = text.find(time);
      ASSERT_NE(at, std::string::npos);
      text.replace(at, time.size(), "*TIME\n1e-06\n");
      std::ofstream out(folder_ / "variant.k");
      out << text;
    }
    const quentar_test::RunResult r = quentar_test::run_quentar("i=variant.k", folder_);
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.output;
    const History part = read_history(folder_ / "part.out");
    const double kept = part.rows_of("Part id", 1).back()[part.column("Volume")];
    EXPECT_GT(kept, c.low) << c.name;
    EXPECT_LT(kept, c.high) << c.name;
    EXPECT_TRUE(quentar_test::read_eroded_elements(folder_ / "eroded_elements.info").empty()) << c.name;
    expect_energy_flat(folder_, 0.0);
  }
}

TEST_F(TrimDecks, BadTrimCommandsAreInputErrors) {
  const std::string a = "       -1.000000e-03        1.700000e-03        0.000000e+00";
  const std::string b = "        7.000000e-03        4.300000e-03        0.000000e+00";
  const std::string up = "        0.000000e+00        0.000000e+00        1.000000e-03";
  const std::string origin = "        0.000000e+00        0.000000e+00        0.000000e+00";
  struct Case {
    const char* name;
    std::string head;
    std::vector<std::string> points;
    const char* order;
    const char* message;
  };
  const std::string line = " 1.000e-07     0.000     0.000     1.000     0.000         0";
  const Case cases[] = {
      {"entity type 5", "         5         1         1" + line, {a, b}, "3", " Invalid entity type"},
      {"unknown part", "         6         9         1" + line, {a, b}, "3", " Invalid part ID"},
      {"unknown part set", "         7         9         1" + line, {a, b}, "3", " Invalid part set ID"},
      {"unknown seed node", "         6         1      9999" + line, {a, b}, "3", " Invalid node ID"},
      {"seed in no cubic element", "         6         1         1" + line, {a, b}, "1", " Invalid node ID"},
      {"one point", "         6         1         1" + line, {a}, "3", "at least two points"},
      {"zero direction", "         6         1         1 1.000e-07     0.000     0.000     0.000     0.000         0",
       {a, b}, "3", " Invalid definition of direction"},
      {"segment along the direction", "         6         1         1" + line, {origin, up}, "3",
       "runs along its direction"},
      {"quadratic part", "         6         1         1" + line, {a, b}, "2", "cuts only cubic hexahedra"},
      {"linear part without seed", "         6         1         0" + line, {a, b}, "1",
       "cuts only cubic hexahedra"},
      {"negative corner allowance",
       "         6         1         1 1.000e-07     0.000     0.000     1.000    -1.000         0", {a, b}, "3",
       "corner allowance"},
      {"corner allowance above 8",
       "         6         1         1 1.000e-07     0.000     0.000     1.000     9.000         0", {a, b}, "3",
       "corner allowance"},
      {"huge corner allowance",
       "         6         1         1 1.000e-07     0.000     0.000     1.000 1.000e+30         0", {a, b}, "3",
       "corner allowance"},
  };
  for (const Case& c : cases) {
    {
      std::ofstream out(folder_ / "bad.k");
      out << deck_with(trim_block(c.head, c.points), c.order);
    }
    const quentar_test::RunResult r = quentar_test::run_quentar("i=bad.k", folder_);
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.output;
    expect_message_below_location(r.output, c.message);
  }
  // A part set without parts selects nothing to cut.
  {
    std::ofstream out(folder_ / "bad.k");
    out << deck_with("*SET_PART\n\"empty\"\n         5\n" + trim_block("         7         5         1" + line, {a, b}));
  }
  const quentar_test::RunResult r = quentar_test::run_quentar("i=bad.k", folder_);
  EXPECT_EQ(r.status, 1) << r.output;
  expect_message_below_location(r.output, "holds no parts");
}

}  // namespace
