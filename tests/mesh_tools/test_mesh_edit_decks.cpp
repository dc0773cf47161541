// Mesh editors, surface flaws and weld generation run through the
// executable: the moved node positions of the first output row, the report
// blocks, the part masses the moved meshes give, the energy balance of the
// short runs that follow, flaws that make a pulled glass cube fail, the
// weld.k a weld command writes and a run of the welds it holds, and the
// input errors that end the run.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/mesh_tools/redistribute_mesh.h"
#include "core/mesh/material_codes.h"
#include "core/mesh_tools/surface_flaws.h"
#include "core/mesh_tools/transform_mesh.h"
#include "core/mesh_tools/weld_generation.h"
#include "../support/history_file.h"
#include "../support/quentar_run.h"

namespace {

using quentar_test::History;

// The lines of a weld.k: its blocks (the command line, then its data
// lines), and the data lines of its "*NODE" and of its element blocks.
struct WeldLines {
  std::vector<std::vector<std::string>> blocks;
  std::vector<std::string> nodes, elements;
  std::string last;
};

WeldLines read_weld_lines(const std::string& contents) {
  WeldLines weld;
  std::istringstream text(contents);
  std::string line;
  while (std::getline(text, line)) {
    weld.last = line;
    if (line[0] == '*') {
      weld.blocks.push_back({line});
      continue;
    }
    // A data line before any command opens a block without a command.
    if (weld.blocks.empty()) weld.blocks.push_back({""});
    weld.blocks.back().push_back(line);
    (weld.blocks.back()[0] == "*NODE" ? weld.nodes : weld.elements).push_back(line);
  }
  return weld;
}

class MeshEditDeck : public quentar_test::RunFolder {
 protected:
  void run(const std::string& deck, const std::string& launcher = "") {
    const quentar_test::RunResult r = run_deck("mesh_edit", deck, "", launcher);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
  }
  History history(const std::string& name) const { return quentar_test::read_history(folder_ / name); }

  // The value behind a report label of the block that starts at `from`.
  double report_value(const std::string& label, std::size_t from = 0) const {
    const std::string info = file("quentar.info");
    const std::size_t at = info.find("\n  " + label, from);
    if (at == std::string::npos) return std::nan("");
    return std::strtod(info.c_str() + at + 3 + label.size(), nullptr);
  }
  double part_mass(int id) const {
    const std::string info = file("quentar.info");
    const std::size_t block =
        info.find("  PART ID                     " + std::to_string(id) + "\n", info.find("[ PART DATA ]"));
    return block == std::string::npos ? std::nan("") : report_value("Mass", block);
  }

  // Positions (x, y, z) of every node in the first row of node.out.
  std::map<int, std::vector<double>> positions_at_start() const {
    const History h = history("node.out");
    const int id = h.column("Node id"), x = h.column("X-coordinate");
    std::map<int, std::vector<double>> out;
    for (const auto& r : h.rows)
      if (r[0] == 0.0) out[static_cast<int>(r[id])] = {r[x], r[x + 1], r[x + 2]};
    return out;
  }

  // The histories a run writes, for comparisons between runs.
  std::string histories() const { return file("node.out") + file("element.out") + file("energy.out"); }

  // Runs the deck with 1 and with 4 threads: the same histories.
  void expect_same_for_thread_counts(const std::string& deck) {
    std::string reference;
    for (const char* threads : {"1", "4"}) {
      run(deck, std::string("env OMP_NUM_THREADS=") + threads);
      if (reference.empty())
        reference = histories();
      else
        EXPECT_TRUE(histories() == reference) << deck << ": the histories differ with " << threads << " threads";
    }
  }
};

TEST_F(MeshEditDeck, CartesianTransformsRunInAscendingIdAndStretchTheVolume) {
  expect_same_for_thread_counts("transform_stretch.k");
  const std::string info = file("quentar.info");
  // ID 1 (the shift, stored second) runs before ID 2 (the stretch).
  const std::size_t shift = info.find("  TRANSFORMATION ID           1\n  TITLE                       shift\n"
                                      "  Type                        cartesian\n  Entity type                 ALL");
  const std::size_t stretch = info.find("  TRANSFORMATION ID           2\n  TITLE                       stretch\n");
  ASSERT_NE(shift, std::string::npos) << info;
  ASSERT_NE(stretch, std::string::npos) << info;
  EXPECT_LT(shift, stretch);
  EXPECT_EQ(report_value("Number of nodes", stretch), 27);
  const auto p = positions_at_start();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_DOUBLE_EQ(p.at(1)[0], 1.1);
  EXPECT_DOUBLE_EQ(p.at(27)[0], 2.2);
  EXPECT_DOUBLE_EQ(p.at(27)[1], 1.0);
  // 1.1 m^3 of 1000 kg/m^3.
  EXPECT_NEAR(part_mass(1), 1100.0, 1e-6 * 1100.0);
  quentar_test::expect_energy_balance_within_work(folder_, 0.05);
}

TEST_F(MeshEditDeck, CylindricalTransformBulgesTheOuterSurfaceAndTwistsTheTube) {
  run("transform_pipe.k");
  const std::string info = file("quentar.info");
  EXPECT_NE(info.find("  Type                        cylindrical\n  Entity type                 Part"),
            std::string::npos)
      << info;
  EXPECT_EQ(report_value("Number of nodes", info.find("[ TRANSFORM MESH ]")), 160);
  const auto p = positions_at_start();
  ASSERT_EQ(p.size(), 160u);
  int inner = 0, outer = 0;
  for (const auto& [node, x] : p) {
    SCOPED_TRACE("node " + std::to_string(node));
    const double z = x[2], r = std::hypot(x[0], x[1]);
    // Inner nodes stay at 0.05 m; outer ones move out by 0.05 z.
    if (std::abs(r - 0.05) < 1e-4) {
      ++inner;
    } else {
      EXPECT_NEAR(r, 0.1 + 0.05 * z, 1e-5);
      ++outer;
    }
    // Turned by 45 z / 0.2 degrees from a corner of the 16-sided section.
    const double angle = std::atan2(x[1], x[0]) * 180.0 / std::numbers::pi - 45.0 * z / 0.2;
    const double off = std::remainder(angle, 22.5);
    EXPECT_NEAR(off, 0.0, 2e-3);
  }
  EXPECT_EQ(inner, 80);
  EXPECT_EQ(outer, 80);
  quentar_test::expect_energy_balance_within_work(folder_, 0.05);
}

TEST_F(MeshEditDeck, RedistributionFollowsItsLawsAndKeepsTheWalls) {
  run("redistribute_bars.k");
  EXPECT_EQ(report_value("Number of nodes", file("quentar.info").find("Command ID                  13")), 44);
  const auto p = positions_at_start();
  ASSERT_EQ(p.size(), 132u);
  std::vector<std::set<double>> xs(3);
  for (const auto& [node, x] : p) xs[static_cast<std::size_t>(std::floor(x[1] + 0.01))].insert(x[0]);
  // The exponential law towards the middle: (exp(3 u) - 1) / (exp(3) - 1)
  // of the half length, u = |x - 0.5| / 0.5.
  auto exponential = [](double x) {
    const double u = std::abs(x - 0.5) / 0.5;
    return 0.5 + std::copysign(0.5 * std::expm1(3.0 * u) / std::expm1(3.0), x - 0.5);
  };
  for (int k = 0; k <= 10; ++k) {
    const double x = 0.1 * k;
    SCOPED_TRACE(x);
    auto has = [&](int bar, double value) {
      for (const double v : xs[static_cast<std::size_t>(bar)])
        if (std::abs(v - value) < 1e-5) return true;
      return false;
    };
    EXPECT_TRUE(has(0, x * x));
    EXPECT_TRUE(has(1, exponential(x)));
    EXPECT_TRUE(has(2, x));
  }
  for (const auto& bar : xs) EXPECT_EQ(bar.size(), 11u);
  quentar_test::expect_energy_balance_within_work(folder_, 0.05);
}

TEST(RedistributeLaw, CoreLawKeepsBothWallsAndTheCoreSpacingRatio) {
  // v = 1 / h and w, worked out by hand from the wall condition f(wall) =
  // wall: a w v + w / (1 - a) (v (1 - a - W) + W - a (1 - a)) = 1 with
  // W = (1 - a^2) / 2; and points of the law on the side 0..1 (length 1)
  // and on the side -2..0 (length 2), where the share s = |x| / side is
  // mapped to w v s in the core (s < a) and past it to the quadratic.
  struct Case {
    double h, a, v, w;
    std::vector<std::pair<double, double>> points;
  };
  const Case cases[] = {
      {2.0, 0.4, 0.5, 20.0 / 13.0, {{0.2, 2.0 / 13.0}, {0.4, 4.0 / 13.0}, {0.7, 7.75 / 13.0}, {-1.0, -61.0 / 78.0}}},
      {0.5, 0.2, 2.0, 0.625, {{0.1, 0.125}, {0.6, 0.6875}, {-1.0, -1.1796875}}},
      {1.0, 0.7, 1.0, 1.0, {{0.3, 0.3}, {0.9, 0.9}, {-1.5, -1.5}}},
      {4.0, 0.0, 0.25, 1.6, {{0.5, 0.35}, {-1.0, -0.7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.h) + ", " + std::to_string(c.a));
    const double v = c.v, w = c.w;
    auto f = [&](double x) { return redistributed_coordinate(x, 0.0, -2.0, 1.0, 0.0, 0.0, c.h, c.a, v, w); };
    for (const auto& [x, expected] : c.points) EXPECT_NEAR(f(x), expected, 1e-12) << "x = " << x;
    EXPECT_NEAR(f(1.0), 1.0, 1e-12);
    EXPECT_NEAR(f(-2.0), -2.0, 1e-12);
    EXPECT_EQ(f(0.0), 0.0);
    // Spacing in the core over spacing at the wall: 1 / h.
    const double e = 1e-6;
    const double core = (f(e) - f(0.0)) / e;
    const double wall = (f(1.0) - f(1.0 - e)) / e;
    if (c.a > 0.0) {
      EXPECT_NEAR(core / wall, v, 1e-4);
    }
    for (double x = 0.05; x < 1.0; x += 0.05) EXPECT_LT(f(x - 0.05), f(x));
  }
}

TEST_F(MeshEditDeck, SurfaceFlawsFailTheGlassCubeRepeatablyForTheSeed) {
  const auto final_damage = [&] {
    const History h = history("element.out");
    const int damage = h.column("Damage");
    std::vector<double> out;
    const double last = h.rows.back()[0];
    for (const auto& r : h.rows)
      if (r[0] == last) out.push_back(r[damage]);
    return out;
  };
  run("glass_cube.k");
  for (const double d : final_damage()) EXPECT_EQ(d, 0.0);

  expect_same_for_thread_counts("glass_flaws.k");
  const std::string info = file("quentar.info");
  EXPECT_NE(info.find("[ RANDOM SURFACE FLAWS ]\n\n  COMMAND ID                  1\n  Entity type                 ALL"),
            std::string::npos)
      << info;
  EXPECT_NEAR(report_value("Total area"), 6e-6, 1e-10);
  EXPECT_EQ(report_value("Number of flaws"), 8);
  const std::vector<double> flawed = final_damage();
  ASSERT_EQ(flawed.size(), 8u);
  int failed = 0;
  for (const double d : flawed) failed += d >= 1.0 ? 1 : 0;
  EXPECT_GE(failed, 1);
  const std::string reference = histories();

  // Eroded elements take their energy into a column of its own: the
  // balance still holds within the work done on the cube.
  quentar_test::expect_energy_balance_within_work(folder_, 0.05);

  run("glass_flaws_seed.k");
  EXPECT_NE(histories(), reference);
}

TEST(SurfaceFlaws, DirectionsLieInThePlaneOfTheNormalAndTheTangent) {
  const double s = 1.0 / std::sqrt(3.0);
  const std::vector<std::vector<double>> normals = {
      {1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {s, s, -s}, {0.6, 0.0, 0.8}, {0.0, 0.8, -0.6}};
  for (const auto& n : normals) {
    for (const double k : {0.01, 0.3, 0.5, 0.77, 1.0}) {
      double d[3];
      surface_flaw_direction(n.data(), k, d);
      EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0, 1e-12);
      // The angle from the normal is pi k.
      EXPECT_NEAR(d[0] * n[0] + d[1] * n[1] + d[2] * n[2], std::cos(std::numbers::pi * k), 1e-12);
    }
    // All directions of one normal lie in one plane through it.
    double a[3], b[3];
    surface_flaw_direction(n.data(), 0.25, a);
    surface_flaw_direction(n.data(), 0.6, b);
    const double m[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    EXPECT_NEAR(m[0] * n[0] + m[1] * n[1] + m[2] * n[2], 0.0, 1e-12);
  }
  // The size law: at most a_max, none for small draws.
  EXPECT_DOUBLE_EQ(surface_flaw_size(1.0f, 0.25e-6, 1e7, 1e-4, 1e-5), 1e-5);
  EXPECT_LE(surface_flaw_size(1e-3f, 0.25e-6, 1e7, 1e-4, 1e-5), 0.0);
  EXPECT_GT(surface_flaw_size(0.5f, 0.25e-6, 1e7, 1e-4, 1e-5), 0.0);
}

TEST_F(MeshEditDeck, WeldWritesItsBeadsAndTheBeadsRunInANewDeck) {
  const quentar_test::RunResult r = run_deck("mesh_edit", "weld_fillet.k");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\n *** Termination after weld generation ***" + std::string(17, ' ') + "\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("Termination at time"), std::string::npos);
  EXPECT_NE(file("quentar.info").find("\n*** Termination after weld generation ***\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "weld.k.tmp"));

  // Blocks of weld.k: node and element lines per weld.
  const WeldLines weld = read_weld_lines(file("weld.k"));
  const auto& blocks = weld.blocks;
  ASSERT_FALSE(blocks.empty());
  EXPECT_NE(blocks[0][0], "");
  EXPECT_EQ(weld.last, "*END");
  ASSERT_EQ(blocks.size(), 9u);
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {"*NODE", 30}, {"*ELEMENT_SOLID", 9}, {"*NODE", 42}, {"*ELEMENT_SOLID", 15}, {"*NODE", 40},
      {"*ELEMENT_SOLID", 9}, {"*NODE", 30}, {"*ELEMENT_SOLID", 9}, {"*END", 0}};
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    EXPECT_EQ(blocks[b][0], expected[b].first);
    EXPECT_EQ(blocks[b].size() - 1, expected[b].second) << blocks[b][0];
  }
  // Node IDs continue after the model's largest (160), element IDs after 54;
  // a wedge repeats its nodes 5 and 6 and its nodes 7 and 8.
  EXPECT_EQ(blocks[0][1].substr(0, 8), "     161");
  EXPECT_EQ(blocks[2][42].substr(0, 8), "     232");
  EXPECT_EQ(blocks[1][1].substr(0, 16), "      55       3");
  EXPECT_EQ(blocks[3][15].substr(0, 16), "      78       4");
  EXPECT_EQ(blocks[4][40].substr(0, 8), "     272");
  EXPECT_EQ(blocks[5][9].substr(0, 16), "      87       5");
  // Legs given by nodes along the automatic directions: the same bead.
  for (std::size_t k = 1; k < blocks[0].size(); ++k) EXPECT_EQ(blocks[6][k].substr(8), blocks[0][k].substr(8));
  for (std::size_t k = 1; k < blocks[1].size(); ++k) {
    const std::string& e = blocks[1][k];
    EXPECT_EQ(e.substr(48, 8), e.substr(56, 8)) << e;
    EXPECT_EQ(e.substr(64, 8), e.substr(72, 8)) << e;
  }

  // The beads in a run of their own: the fillets hold a^2 times the 1 m
  // path of steel (a = 0.01 m), the bead with the root gap r = 0.002 m
  // ((W0 + r)^2 - r^2) / 2 times it; all fall with their energy balanced.
  std::ofstream(folder_ / "beads.k") << "*UNIT_SYSTEM\nSI\n*PART\n\"triangular\"\n3, 1\n*PART\n\"three quads\"\n4, 1\n"
                                        "*PART\n\"root gap\"\n5, 1\n*PART\n\"given legs\"\n6, 1\n"
                                        "*MAT_ELASTIC\n\"steel\"\n         1    7800.0   210.0e9       0.3\n"
                                        "*LOAD_GRAVITY\n\"earth\"\n         3         1         0         0\n"
                                        "*CURVE\n\"g\"\n1\n0.0, 10.0\n1.0, 10.0\n*OUTPUT\n0.001, 0.00005\n"
                                        "*TIME\n0.001\n*INCLUDE\nweld.k\n";
  const quentar_test::RunResult beads = quentar_test::run_quentar("i=beads.k", folder_);
  ASSERT_EQ(beads.status, 0) << beads.output;
  const double w0 = std::sqrt(2.0) * 0.01, gap = 0.002;
  const std::vector<std::pair<int, double>> sections = {
      {3, 1e-4}, {4, 1e-4}, {5, ((w0 + gap) * (w0 + gap) - gap * gap) / 2.0}, {6, 1e-4}};
  for (const auto& [part, area] : sections) EXPECT_NEAR(part_mass(part), 7800.0 * area, 0.02 * 7800.0 * area) << part;
  quentar_test::expect_energy_balance_within_work(folder_, 0.05);
}

TEST_F(MeshEditDeck, ClosedWeldRingsTheFootOfATube) {
  // weld.k goes into the output folder.
  std::filesystem::create_directories(folder_ / "results");
  const quentar_test::RunResult r = run_deck("mesh_edit", "weld_ring.k", "o=results");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "weld.k"));
  const WeldLines weld = read_weld_lines(file("results/weld.k"));
  const auto& nodes = weld.nodes;
  const auto& elements = weld.elements;
  // 16 stations (the first closes the ring) of 3 nodes from ID 259.
  ASSERT_EQ(nodes.size(), 48u);
  ASSERT_EQ(elements.size(), 16u);
  EXPECT_EQ(nodes.front().substr(0, 8), "     259");
  EXPECT_EQ(nodes.back().substr(0, 8), "     306");
  // The last wedge joins station 16 to station 1.
  const std::string& closing = elements.back();
  EXPECT_NE(closing.find("     259"), std::string::npos) << closing;
  EXPECT_NE(closing.find("     306"), std::string::npos) << closing;

  // The ring's volume: the section a^2 times the length of the 16-sided
  // ring through its centroid, W0 / 3 outside the foot (a = 0.005 m).
  std::ofstream(folder_ / "ring.k") << "*UNIT_SYSTEM\nSI\n*PART\n\"ring\"\n3, 1\n*MAT_ELASTIC\n\"steel\"\n"
                                       "         1    7800.0   210.0e9       0.3\n*TIME\n0.0001\n*INCLUDE\nresults/weld.k\n";
  const quentar_test::RunResult ring = quentar_test::run_quentar("i=ring.k", folder_);
  ASSERT_EQ(ring.status, 0) << ring.output;
  const double a = 0.005, w0 = std::sqrt(2.0) * a, radius = 0.06;
  const double centroid_ring = 32.0 * (radius + w0 / 3.0) * std::sin(std::numbers::pi / 16.0);
  EXPECT_NEAR(part_mass(3), 7800.0 * a * a * centroid_ring, 0.02 * 7800.0 * a * a * centroid_ring);
  // Nothing loads the ring: through its steps its energies and their
  // balance stay at round-off.
  const History energy = history("energy.out");
  ASSERT_EQ(energy.problems, "");
  ASSERT_GE(energy.rows.size(), 10u);
  for (const char* column : {"Energy balance", "Internal - elastic energy", "External - mechanical work"}) {
    const auto c = static_cast<std::size_t>(energy.column(column));
    for (const auto& row : energy.rows) EXPECT_LT(std::abs(row[c]), 1e-9) << column << ", t = " << row[0];
  }
}

TEST_F(MeshEditDeck, WeldWithoutCountTakesEveryPathNodeAsAStation) {
  // Four equal sides round a block, the last one in two path segments: one
  // station per path node, none skipped at the corners.
  const quentar_test::RunResult r = run_deck("mesh_edit", "weld_corners.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const WeldLines weld = read_weld_lines(file("weld.k"));
  const auto& nodes = weld.nodes;
  const auto& elements = weld.elements;
  ASSERT_EQ(nodes.size(), 15u);
  ASSERT_EQ(elements.size(), 5u);
  // Station 5 (nodes 125-127) stands at path node 103, (0.45, 0, 0).
  EXPECT_EQ(nodes[12], "     125 0.450000000E+00 0.000000000E+00 0.000000000E+00");
  // The closing wedge joins station 5 to station 1 (nodes 113-115).
  EXPECT_NE(elements.back().find("     125"), std::string::npos) << elements.back();
  EXPECT_NE(elements.back().find("     113"), std::string::npos) << elements.back();
}

TEST(TransformMesh, AngleAboutTheAxisRunsFromTheSecondAxisTowardsTheThird) {
  EXPECT_EQ(axis_angle_degrees(0.0, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(axis_angle_degrees(1.0, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(axis_angle_degrees(0.0, 2.0), 90.0);
  EXPECT_DOUBLE_EQ(axis_angle_degrees(-3.0, 0.0), -180.0);
  EXPECT_DOUBLE_EQ(axis_angle_degrees(0.0, -1.0), -90.0);
  EXPECT_NEAR(axis_angle_degrees(-1.0, 1e-300), 180.0, 1e-12);
}

TEST(WeldGeometry, SegmentCountsAndTriangleFeet) {
  // Two equal sub-paths and a target of 5: 3 + 3 lowered to 2 + 2.
  EXPECT_EQ(weld_segment_counts({1.0, 1.0}, 2.0, 5), (std::vector<int>{2, 2}));
  // A target below the number of sub-paths: every sub-path keeps one.
  EXPECT_EQ(weld_segment_counts({1.0, 1.0}, 2.0, 1), (std::vector<int>{1, 1}));
  EXPECT_EQ(weld_segment_counts({1.0, 1.0, 2.0}, 4.0, 2), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(weld_segment_counts({3.0, 1.0}, 4.0, 8), (std::vector<int>{6, 2}));

  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0}, down[3] = {0, 0, -1};
  struct Case {
    double p[3];
    double foot[3];
    double measure;
  };
  const std::vector<Case> cases = {
      {{0.25, 0.25, 2.0}, {0.25, 0.25, 0.0}, 2.0},                      // inside: the height
      {{-1.0, -1.0, 0.0}, {0.0, 0.0, 0.0}, std::sqrt(10.0 * 2.0)},      // beyond corner A
      {{0.5, -2.0, 1.0}, {0.5, 0.0, 0.0}, std::sqrt(1.0 + 10.0 * 4.0)},  // beside edge AB
  };
  for (const Case& k : cases) {
    const TriangleFoot f = project_to_triangle(a, b, c, k.p, down);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(f.point[i], k.foot[i], 1e-12);
    EXPECT_NEAR(f.measure, k.measure, 1e-12);
  }
  // A direction in the plane of the triangle finds no foot.
  const double along[3] = {1, 0, 0}, p[3] = {0.2, 0.2, 0.0};
  EXPECT_GE(project_to_triangle(a, b, c, p, along).measure, 1e20);
}

// A bad command added to a working deck: the run ends with status 1 and the
// message, and writes no weld file.
struct BadInput {
  const char* name;
  const char* base;     // deck of tests/decks/mesh_edit that the case includes
  const char* command;  // command text placed before the include
  const char* header;   // "Error in command *..."
  const char* text;
  const char* where = "";  // "line,field" of the message when the case names it
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class MeshEditBadInput : public quentar_test::RunFolder, public ::testing::WithParamInterface<BadInput> {};

TEST_P(MeshEditBadInput, EndsTheRunWithItsMessage) {
  const BadInput& c = GetParam();
  std::ofstream(folder_ / "bad.k") << c.command << "*INCLUDE\n"
                                   << quentar_test::deck_path("mesh_edit", c.base) << "\n";
  const quentar_test::RunResult r = quentar_test::run_quentar("i=bad.k", folder_);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(std::string(c.header) + " at line " + c.where), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(c.text), std::string::npos) << r.output;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "weld.k"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "weld.k.tmp"));
  EXPECT_EQ(r.output.find("Termination"), std::string::npos) << r.output;
}

constexpr const char* kCart = "Error in command *TRANSFORM_MESH_CARTESIAN";
constexpr const char* kCyl = "Error in command *TRANSFORM_MESH_CYLINDRICAL";
constexpr const char* kRedist = "Error in command *REDISTRIBUTE_MESH";
constexpr const char* kFlaw = "Error in command *INITIAL_FLAW_SURFACE_RANDOM";
constexpr const char* kWeld = "Error in command *WELD";
constexpr const char* kBars = "redistribute_bars.k";
constexpr const char* kCube = "transform_stretch.k";
constexpr const char* kGlass = "glass_cube.k";
constexpr const char* kWelds = "weld_fillet.k";
constexpr const char* kCorners = "weld_corners.k";

INSTANTIATE_TEST_SUITE_P(
    Cases, MeshEditBadInput,
    ::testing::Values(
        BadInput{"DuplicateTransformId", kCube, "*TRANSFORM_MESH_CYLINDRICAL\n2, 6, 1, 0, 5, 5, 0, 0\n", kCart,
                 " Multiply defined transformation ID"},
        BadInput{"CylindricalWithoutSystem", kBars, "*TRANSFORM_MESH_CYLINDRICAL\n4, 6, 1, 0, 0, 0, 1, 0\n", kCyl,
                 " Invalid coodinate system ID"},
        BadInput{"UnknownCurve", kBars, "*TRANSFORM_MESH_CARTESIAN\n4, 6, 1, 0, 0, 77, 0\n", kCart,
                 " Invalid curve/function ID"},
        BadInput{"UnknownEntity", kBars, "*TRANSFORM_MESH_CARTESIAN\n4, 6, 99, 0, 1, 0, 0\n", kCart,
                 " Invalid entity ID"},
        BadInput{"FunctionWithoutFiniteValue", kBars,
                 "*TRANSFORM_MESH_CARTESIAN\n4, 6, 1, 0, 0, 31, 0\n*FUNCTION\n31\nexp(1000+x)\n", kCart,
                 " Invalid value"},
        // A finite function whose positions leave the range of node coordinates.
        BadInput{"FunctionBeyondTheCoordinateRange", kBars,
                 "*TRANSFORM_MESH_CARTESIAN\n4, 6, 1, 0, 31, 0, 0\n*FUNCTION\n31\n1e31*(x+1)\n", kCart, " Invalid value",
                 "2,5 "},
        BadInput{"TransformIdZero", kBars, "*TRANSFORM_MESH_CARTESIAN\n0, 6, 1, 0, 1, 0, 0\n", kCart,
                 " Invalid command ID"},
        BadInput{"TransformIdTooLarge", kBars, "*TRANSFORM_MESH_CARTESIAN\n12000000, 6, 1, 0, 1, 0, 0\n", kCart,
                 " Invalid command ID"},
        BadInput{"DuplicateRedistributeId", kBars, "*REDISTRIBUTE_MESH_CARTESIAN\n11\n6, 1, 1, 2.0\n0, 0, 0\n",
                 kRedist, " Multiply defined command ID"},
        BadInput{"RedistributeIdZero", kCube, "*REDISTRIBUTE_MESH_CARTESIAN\n0\n6, 1, 1, 2.0\n0, 0, 0\n", kRedist,
                 " Invalid command ID"},
        BadInput{"DirectionEight", kCube, "*REDISTRIBUTE_MESH_CARTESIAN\n3\n6, 1, 8, 2.0\n0, 0, 0\n", kRedist,
                 " Invalid directions"},
        BadInput{"NegativeExponent", kCube, "*REDISTRIBUTE_MESH_CARTESIAN\n3\n6, 1, 1, -2.0\n0, 0, 0\n", kRedist,
                 " Invalid c1 and/or c2"},
        BadInput{"BothLaws", kCube, "*REDISTRIBUTE_MESH_CARTESIAN\n3\n6, 1, 1, 2.0, 1.0\n0, 0, 0\n", kRedist,
                 " Invalid c1 and/or c2"},
        BadInput{"NegativeSpacingRatio", kCube, "*REDISTRIBUTE_MESH_CARTESIAN\n3\n6, 1, 1, 0, 0, -1.0, 0.5\n0, 0, 0\n",
                 kRedist, " Invalid value"},
        BadInput{"CoreFractionOne", kCube, "*REDISTRIBUTE_MESH_CARTESIAN\n3\n6, 1, 1, 0, 0, 2.0, 1.0\n0, 0, 0\n",
                 kRedist, " Invalid value"},
        BadInput{"UnknownRedistributePart", kCube, "*REDISTRIBUTE_MESH_CARTESIAN\n3\n6, 9, 1, 2.0\n0, 0, 0\n",
                 kRedist, " Invalid entity ID"},
        BadInput{"FlawsOnElasticPart", kCube, "*INITIAL_FLAW_SURFACE_RANDOM\n1\n6, 1, 1e7, 1e-4, 1e-5, 1.0\n",
                 kFlaw, " Invalid material type"},
        // The entity fields lie on the data line (line 3), not on the ID line.
        BadInput{"FlawsOnUnknownPart", kGlass, "*INITIAL_FLAW_SURFACE_RANDOM\n1\n6, 5, 1e7, 1e-4, 1e-5, 1.0\n",
                 kFlaw, " Invalid part ID (5)", "3,2 "},
        BadInput{"FlawsOnUnknownPartSet", kGlass, "*INITIAL_FLAW_SURFACE_RANDOM\n1\n7, 5, 1e7, 1e-4, 1e-5, 1.0\n",
                 kFlaw, " Invalid part set ID (5)", "3,2 "},
        BadInput{"FlawsOnUnknownEntityType", kGlass, "*INITIAL_FLAW_SURFACE_RANDOM\n1\n55, 5, 1e7, 1e-4, 1e-5, 1.0\n",
                 kFlaw, " Invalid entity type (55)", "3,1 "},
        BadInput{"FlawDensityTimesAreaOne", kGlass, "*INITIAL_FLAW_SURFACE_RANDOM\n1\n100, 0, 2.0, 0.5, 1e-5, 1.0\n",
                 kFlaw, " Invalid value"},
        BadInput{"FlawShareAboveReferenceArea", kGlass,
                 "*INITIAL_FLAW_SURFACE_RANDOM\n1\n100, 0, 2e7, 1e-7, 1e-5, 1.0\n", kFlaw, " Invalid value"},
        BadInput{"UnknownWeldSet", kWelds, "*WELD\n9, 1, 3, 0, 0.01, 0.0, 0, 0\n0, 0\n", kWeld,
                 " Invalid node set ID"},
        BadInput{"WeldOfOneNode", kWelds, "*SET_NODE\n8\n111\n*WELD\n8, 1, 3, 0, 0.01, 0.0, 0, 0\n0, 0\n", kWeld,
                 " Invalid node set ID"},
        BadInput{"WeldOfCoincidentNodes", kWelds, "*SET_NODE\n8\n111, 111\n*WELD\n8, 1, 3, 0, 0.01, 0.0, 0, 0\n0, 0\n",
                 kWeld, " Invalid node set ID"},
        BadInput{"WeldSectionFour", kWelds, "*WELD\n5, 4, 3, 0, 0.01, 0.0, 0, 0\n0, 0\n", kWeld,
                 " Invalid weld section type"},
        BadInput{"QuadSectionWithoutOffset", kWelds, "*WELD\n5, 3, 3, 0, 0.01, 0.0, 0, 0\n0, 0\n", kWeld,
                 " 1-quad section type is not allowed if the root offset is zero"},
        BadInput{"OffsetWithTriangularSection", kWelds, "*WELD\n5, 1, 3, 0, 0.01, 0.002, 0, 0\n0, 0\n", kWeld,
                 " Only 1-quad section type is allowed for non-zero root offset"},
        BadInput{"NegativeWeldCount", kWelds, "*WELD\n5, 1, 3, -2, 0.01, 0.0, 0, 0\n0, 0\n", kWeld,
                 " Invalid number"},
        // More stations than the IDs of weld.k can number.
        BadInput{"WeldCountBeyondTheIds", kWelds, "*WELD\n5, 1, 3, 200000000, 0.01, 0.0, 0, 0\n0, 0\n", kWeld,
                 " Invalid number"},
        // Four sides between the corners cannot share three elements.
        BadInput{"WeldCountBelowItsSides", kCorners, "*WELD\n9, 1, 3, 3, 0.005, 0.0, 0, 0\n0, 0\n", kWeld,
                 " Invalid number"},
        BadInput{"WeldPartZero", kWelds, "*WELD\n5, 1, 0, 0, 0.01, 0.0, 0, 0\n0, 0\n", kWeld, " Invalid part ID"},
        BadInput{"WeldLegFlagTwo", kWelds, "*WELD\n5, 1, 3, 0, 0.01, 0.0, 0, 0\n0, 2\n", kWeld, " Invalid value"},
        // Cylindrical IDs 7, 8, 8, then cartesian 7 (and the deck's 1 and 2):
        // the pair of the earliest record (the two 7s) is reported.
        BadInput{"FirstDuplicatePairOfTheList", kCube,
                 "*TRANSFORM_MESH_CYLINDRICAL\n7, 6, 1, 0, 5, 5, 0, 0\n*TRANSFORM_MESH_CYLINDRICAL\n8, 6, 1, 0, 5, 5, 0, 0\n"
                 "*TRANSFORM_MESH_CYLINDRICAL\n8, 6, 1, 0, 5, 5, 0, 0\n*TRANSFORM_MESH_CARTESIAN\n7, 6, 1, 0, 1, 0, 0\n",
                 kCart, " Multiply defined transformation ID"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

}  // namespace
