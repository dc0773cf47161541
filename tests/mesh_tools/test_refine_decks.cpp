// Mesh refinement run through the executable: the counts, masses and
// volumes of refined meshes, the energy balance of their runs on 1 and 4
// threads, the wave speed of a refined bar, the tied interface between a
// refined and an unrefined element and its contact faces, the nodes of a
// refined curved surface, and the input errors that end the run.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "../support/history_file.h"
#include "../support/quentar_run.h"
#include "core/mesh/material_codes.h"

namespace {

using quentar_test::History;

class RefineRun : public quentar_test::RunFolder {
 protected:
  // Runs a deck of tests/decks/refine on the thread count; status 0.
  void run(const std::string& deck, int threads = 1) {
    const quentar_test::RunResult r =
        run_deck("refine", deck, "", "env OMP_NUM_THREADS=" + std::to_string(threads) + " OMP_WAIT_POLICY=passive");
    ASSERT_EQ(r.status, 0) << r.output;
    info_ = file("quentar.info");
  }
  // The number after the first report label from `from` on.
  double value(const std::string& label, std::size_t from = 0) const {
    const std::size_t at = info_.find("\n  " + label, from);
    if (at == std::string::npos) return std::nan("");
    return std::strtod(info_.c_str() + at + 3 + label.size(), nullptr);
  }
  double nodes() const {
    const std::size_t at = info_.find("[ NUMBER OF NODES ]\n\n");
    return at == std::string::npos ? std::nan("") : std::strtod(info_.c_str() + at + 21, nullptr);
  }
  History history(const std::string& name) const {
    History h = quentar_test::read_history(folder_ / name);
    EXPECT_EQ(h.problems, "");
    return h;
  }
  std::string info_;
};

// The time at which column c of the rows first crosses the level,
// interpolated between rows; NaN when it never does.
double crossing_time(const std::vector<std::vector<double>>& rows, int c, double level) {
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const double a = rows[k - 1][c] - level, b = rows[k][c] - level;
    if ((a < 0) != (b < 0)) return rows[k - 1][0] + (rows[k][0] - rows[k - 1][0]) * a / (a - b);
  }
  return std::nan("");
}

// Refined meshes keep their volume and mass, have the counts of their
// levels (a tetrahedron becomes 4 hexahedra; a prism 6, or 3 when divided in
// its triangles only, or a stack of prisms when divided along its axis only;
// a plate with a thick value is divided in its plane only), and fall under
// gravity with a flat energy balance and the same
// history files on 1 and 4 threads.
TEST_F(RefineRun, RefinedMeshesKeepTheirMassAndFallAlike) {
  struct Case {
    const char* deck;
    int nodes, hexahedra, prisms;
    double volume;
  };
  const Case cases[] = {{"two_hexes.k", 12 + 33, 16, 0, 2e-3},    {"tetrahedron.k", 4 + 11, 4, 0, 1e-3 / 6.0},
                        {"prism.k", 6 + 15, 6, 0, 5e-4},          {"prism_ends.k", 6 + 8, 3, 0, 5e-4},
                        {"prism_layers.k", 6 + 3, 0, 2, 5e-4},    {"plate.k", 7 * 7 * 2, 36, 0, 8e-4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deck);
    std::string text[2][2];
    for (int t = 0; t < 2; ++t) {
      run(c.deck, t == 0 ? 1 : 4);
      text[t][0] = file("energy.out");
      text[t][1] = file("part.out");
    }
    EXPECT_EQ(text[0][0], text[1][0]);
    EXPECT_EQ(text[0][1], text[1][1]);
    EXPECT_EQ(nodes(), c.nodes);
    EXPECT_NE(info_.find("  Linear hexahedra            " + std::to_string(c.hexahedra) + "\n"), std::string::npos);
    EXPECT_NE(info_.find("  Linear pentahedra           " + std::to_string(c.prisms) + "\n"), std::string::npos);
    EXPECT_NE(info_.find("  Linear tetrahedra           0\n"), std::string::npos);
    EXPECT_NEAR(value("Mass", info_.find("[ PART DATA ]")), 1000.0 * c.volume, 1e-5 * 1000.0 * c.volume);
    const History part = history("part.out");
    ASSERT_FALSE(part.rows.empty());
    EXPECT_NEAR(part.rows.front()[part.column("Volume")], c.volume, 1e-5 * c.volume);
    const History energy = history("energy.out");
    ASSERT_GE(energy.rows.size(), 10u);
    const int balance = energy.column("Energy balance");
    const double done = energy.rows.back()[energy.column("External - mechanical work")];
    EXPECT_GT(done, 0.0);
    for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], 0.0, 0.01 * done) << "t = " << row[0];
  }
}

// The first child of a refined hexahedron keeps the parent's element ID: the
// refined block's corner node 12 falls freely at g t^2 / 2 after 0.02 s.
TEST_F(RefineRun, RefinedBlockFallsFreely) {
  run("two_hexes.k");
  const History h = history("node.out");
  const auto corner = h.rows_of("Node id", 12);
  ASSERT_FALSE(corner.empty());
  EXPECT_NEAR(corner.back()[h.column("Z-displacement")], -0.5 * 10.0 * 0.02 * 0.02, 0.02 * 0.002);
}

// A bar held at one end by its nodes' constraint code and pulled at the
// other through a node set: the nodes the refinement generates on the end
// faces take the code and the set their corners share (9 nodes per end
// set), so the refined bar carries the coarse bar's E A eps = 500 N (133 N
// before, with the generated end nodes neither held nor pulled). The
// balance stays within 0.1 % of the pull's work.
TEST_F(RefineRun, GeneratedNodesOnHeldAndPulledFacesAreHeldAndPulled) {
  const std::string refine = "*REFINE\n         6         1         2         0         0       0.0       0.0         0\n";
  std::ifstream in(quentar_test::deck_path("refine", "pulled_bar.k"));
  std::stringstream text;
  text << in.rdbuf();
  std::string coarse = text.str();
  ASSERT_NE(coarse.find(refine), std::string::npos);
  coarse.erase(coarse.find(refine), refine.size());
  struct Case {
    const char* name;
    std::string deck;
    int set_nodes;
  };
  for (const Case& c : {Case{"refined", text.str(), 9}, Case{"coarse", coarse, 4}}) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder_ / "bar.k") << c.deck;
    const quentar_test::RunResult r = quentar_test::run_quentar("i=bar.k", folder_);
    ASSERT_EQ(r.status, 0) << r.output;
    info_ = file("quentar.info");
    const std::size_t sets = info_.find("[ NODE SETS ]");
    ASSERT_NE(sets, std::string::npos);
    EXPECT_EQ(value("Number of nodes", sets), c.set_nodes);
    EXPECT_EQ(value("Number of nodes", info_.find("held end", sets)), c.set_nodes);
    const History h = history("prescribed.out");
    ASSERT_FALSE(h.rows.empty());
    EXPECT_NEAR(h.rows.back()[h.column("Reaction force in X-direction")], 500.0, 15.0);
    EXPECT_NEAR(h.rows.back()[h.column("Resultant displacement")], 1e-4, 1e-6);
    const History energy = history("energy.out");
    const int balance = energy.column("Energy balance");
    const double work = 0.5 * 500.0 * 1e-4;
    for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], 0.0, 1e-3 * work) << "t = " << row[0];
  }
}

// A one-dimensional strain wave reaches the free end of a refined bar when
// it reaches the end of the coarse bar (the front runs at c_p), and the
// bar's kinetic and elastic energy stay in balance.
TEST_F(RefineRun, WaveCrossesTheRefinedBarAtTheSameSpeed) {
  double arrival[2];
  const char* decks[2] = {"wave_coarse.k", "wave_refined.k"};
  const double kinetic = 0.5 * 7850.0 * 80e-9 * 100.0;
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(decks[k]);
    run(decks[k]);
    const History h = history("node.out");
    arrival[k] = crossing_time(h.rows_of("Node id", 325), h.column("X-velocity"), 0.0);
    const History energy = history("energy.out");
    ASSERT_GE(energy.rows.size(), 10u);
    const int balance = energy.column("Energy balance");
    for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], kinetic, 0.02 * kinetic) << "t = " << row[0];
  }
  EXPECT_EQ(nodes(), 163 * 9);
  const double nu = 0.3;
  const double c = std::sqrt(2.1e11 * (1 - nu) / ((1 + nu) * (1 - 2 * nu)) / 7850.0);
  EXPECT_NEAR(arrival[0], 0.08 / c, 0.02 * 0.08 / c);
  EXPECT_NEAR(arrival[1], arrival[0], 0.01 * arrival[0]);
}

// A refined cube below an unrefined one: one interface face whose five fine
// nodes are tied to it by one automatic merge definition, the face is kept
// out of the self-contact (and so is a face a "*REFINE_INTERFACE" line
// names, alone or with the refinement's), and the lower cube hangs from the
// interface as gravity grows: it moves by its elastic stretch only, not by
// the 4 mm of a free fall, while the energy balance stays within 1 % of
// gravity's work.
TEST_F(RefineRun, InterfaceTiesTheRefinedCubeAndLeavesContact) {
  struct Case {
    const char* deck;
    int contact_faces;
  };
  for (const Case& c : {Case{"hanging.k", 29}, Case{"hanging_marked.k", 28}}) {
    SCOPED_TRACE(c.deck);
    std::string energies[2];
    for (int t = 0; t < 2; ++t) {
      run(c.deck, t == 0 ? 1 : 4);
      energies[t] = file("energy.out");
    }
    EXPECT_EQ(energies[0], energies[1]);
    EXPECT_EQ(nodes(), 12 + 19);
    EXPECT_EQ(value("Number of contact faces"), c.contact_faces);
    const std::size_t merges = info_.find("[ MERGE DEFINITIONS ]");
    ASSERT_NE(merges, std::string::npos);
    const std::string block = info_.substr(merges, info_.find("\n[", merges + 1) - merges);
    EXPECT_NE(block.find("  COMMAND ID                  1\n  TITLE                       automatic merge\n"),
              std::string::npos)
        << block;
    EXPECT_EQ(block.find("COMMAND ID                  2"), std::string::npos) << block;
    EXPECT_EQ(block.find("Untied slave nodes"), std::string::npos) << block;
    const History h = history("node.out");
    const auto bottom = h.rows_of("Node id", 9);
    ASSERT_FALSE(bottom.empty());
    EXPECT_LT(std::fabs(bottom.back()[h.column("Z-displacement")]), 1e-4);
    quentar_test::expect_energy_balance_within_work(folder_, 0.01);
  }
  run("interface_only.k");
  EXPECT_EQ(value("Number of contact faces"), 5);
}

// The hanging cubes with a cube of a second part beside the lower one, whose
// nodes take over the shared side after the refinement (two of them corners
// of the interface face): the refined region keeps its tie definition, no
// slave node is reported untied, the cube hangs, and the run is the same on
// 1 and 4 threads with a flat energy balance.
TEST_F(RefineRun, NodesJoinedAfterTheRefinementKeepTheInterfaceTied) {
  std::string energies[2];
  for (int t = 0; t < 2; ++t) {
    run("hanging_merged.k", t == 0 ? 1 : 4);
    ASSERT_FALSE(HasFailure());
    energies[t] = file("energy.out");
  }
  EXPECT_EQ(energies[0], energies[1]);
  EXPECT_EQ(nodes(), 12 + 19 + 8 - 4);
  const std::size_t merges = info_.find("[ MERGE DEFINITIONS ]");
  ASSERT_NE(merges, std::string::npos) << info_;
  const std::string block = info_.substr(merges, info_.find("\n[", merges + 1) - merges);
  EXPECT_NE(block.find("  TITLE                       automatic merge\n"), std::string::npos) << block;
  EXPECT_EQ(block.find("Untied slave nodes"), std::string::npos) << block;
  const History h = history("node.out");
  const auto bottom = h.rows_of("Node id", 9);
  ASSERT_FALSE(bottom.empty());
  EXPECT_LT(std::fabs(bottom.back()[h.column("Z-displacement")]), 1e-4);
  quentar_test::expect_energy_balance_within_work(folder_, 0.01);
}

// A quarter of a thick cylinder refined with a feature angle: the generated
// nodes of the curved faces lie on the cylinders, within 0.1 % of the refined
// element size, except on the facets at the symmetry planes, whose edges
// there are sharper than the feature angle.
TEST_F(RefineRun, CurvedFacesKeepTheirNodesOnTheCylinder) {
  run("quarter_cylinder.k");
  EXPECT_EQ(nodes(), 19 * 5 * 3);
  EXPECT_NE(info_.find("  Linear hexahedra            144\n"), std::string::npos);
  const History h = history("node.out");
  const double size = 0.1 * std::numbers::pi / 2.0 / 18.0;
  int outer = 0, inner = 0;
  for (const auto& row : h.rows) {
    if (row[0] != h.rows.front()[0]) break;
    const double x = row[h.column("X-coordinate")], y = row[h.column("Y-coordinate")];
    const double r = std::hypot(x, y), angle = std::atan2(y, x) * 180.0 / std::numbers::pi;
    if (angle < 9.0 || angle > 81.0) continue;
    if (r > 0.09) {
      ++outer;
      EXPECT_NEAR(r, 0.1, 0.001 * size) << "node " << row[1];
    } else if (r < 0.06) {
      ++inner;
      EXPECT_NEAR(r, 0.05, 0.001 * size) << "node " << row[1];
    }
  }
  // The generated nodes of the outer and inner faces between 10 and 80
  // degrees: 7 columns of 3 between the given columns, and the midpoints of
  // 8 given edges.
  EXPECT_EQ(outer, 7 * 3 + 8);
  EXPECT_EQ(inner, 7 * 3 + 8);
}

// Which lines refine what: the line of the highest level decides, in any
// order; a line of level 1, or of level 0 without thick value, changes
// nothing; a geometry that holds no element centroid selects nothing; the
// axis option and the minimum length leave directions undivided.
TEST_F(RefineRun, TheHighestLevelDecides) {
  const std::string head =
      "*UNIT_SYSTEM\nSI\n*NODE\n1, 0, 0, 0\n2, 1, 0, 0\n3, 1, 1, 0\n4, 0, 1, 0\n5, 0, 0, 1\n6, 1, 0, 1\n"
      "7, 1, 1, 1\n8, 0, 1, 1\n9, 2, 0, 0\n10, 2, 1, 0\n11, 2, 0, 1\n12, 2, 1, 1\n*ELEMENT_SOLID\n"
      "1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n2, 1, 2, 9, 10, 3, 6, 11, 12, 7\n*PART\n\"p\"\n1, 1\n*MAT_ELASTIC\n\"m\"\n"
      "1, 1000.0, 1.0e5, 0.3\n*GEOMETRY_BOX\n\"far\"\n7, 0\n5, 5, 5, 6, 6, 6\n\n";
  struct Case {
    const char* name;
    std::string lines;
    int nodes, hexahedra;
  };
  const Case cases[] = {
      {"levels 2 then 3", "*REFINE\n6, 1, 2\n*REFINE\n6, 1, 3\n", 7 * 4 * 4, 2 * 27},
      {"levels 3 then 2", "*REFINE\n6, 1, 3\n*REFINE\n6, 1, 2\n", 7 * 4 * 4, 2 * 27},
      {"all parts", "*REFINE\n100, 0, 2\n", 12 + 33, 16},
      {"level 1", "*REFINE\n6, 1, 1\n", 12, 2},
      {"level 0", "*REFINE\n6, 1, 0\n", 12, 2},
      {"empty geometry", "*REFINE\n6, 1, 2, 7\n", 12, 2},
      // The axis option names the axes along which the cubes are divided.
      {"axis option 3 (x and y)", "*REFINE\n6, 1, 2, 0, 0, 0.0, 0.0, 3\n", 5 * 3 * 2, 8},
      {"axis option 7 (none)", "*REFINE\n6, 1, 2, 0, 0, 0.0, 0.0, 7\n", 12, 2},
      {"minimum length above the edges", "*REFINE\n6, 1, 2, 0, 0, 1.5\n", 12, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder_ / "deck.k") << head << c.lines << "*TIME\n1e-9\n*END\n";
    const quentar_test::RunResult r = quentar_test::run_quentar("i=deck.k", folder_);
    ASSERT_EQ(r.status, 0) << r.output;
    info_ = file("quentar.info");
    EXPECT_EQ(nodes(), c.nodes);
    EXPECT_NE(info_.find("  Linear hexahedra            " + std::to_string(c.hexahedra) + "\n"), std::string::npos);
  }
}

// Bad refinement input ends the run with its message and status 1.
TEST_F(RefineRun, InvalidRefinementsEndTheRunWithTheirMessage) {
  const std::string cube =
      "*NODE\n1, 0, 0, 0\n2, 1, 0, 0\n3, 1, 1, 0\n4, 0, 1, 0\n5, 0, 0, 1\n6, 1, 0, 1\n7, 1, 1, 1\n8, 0, 1, 1\n"
      "9, 2, 0, 0\n10, 2, 1, 0\n11, 2, 0, 1\n12, 2, 1, 1\n";
  const std::string hexes = "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n2, 1, 2, 9, 10, 3, 6, 11, 12, 7\n";
  // A 2 x 2 x 2 block: every cube has three boundary faces, one of each pair.
  std::string block = "*NODE\n";
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        block += std::to_string(1 + i + 3 * j + 9 * k) + ", " + std::to_string(i) + ", " + std::to_string(j) + ", " +
                 std::to_string(k) + "\n";
  block += "*ELEMENT_SOLID\n";
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        const int a = 1 + i + 3 * j + 9 * k;
        block += std::to_string(1 + i + 2 * j + 4 * k) + ", 1, " + std::to_string(a) + ", " + std::to_string(a + 1) +
                 ", " + std::to_string(a + 4) + ", " + std::to_string(a + 3) + ", " + std::to_string(a + 9) + ", " +
                 std::to_string(a + 10) + ", " + std::to_string(a + 13) + ", " + std::to_string(a + 12) + "\n";
      }
  struct Refused {
    const char* name;
    std::string mesh, refine;
    const char* message;
  };
  const Refused cases[] = {
      {"entity type 5", cube + hexes, "5, 1, 2\n", "Error in command *REFINE at line 26,1 in file deck.k\n Invalid entity type"},
      {"unknown part", cube + hexes, "6, 9, 2\n", "Error in command *REFINE at line 26,2 in file deck.k\n Invalid part ID"},
      {"unknown part set", cube + hexes, "7, 9, 2\n", " Invalid part set ID"},
      {"unknown geometry", cube + hexes, "6, 1, 2, 9\n", "at line 26,4 in file deck.k\n Invalid geometry ID"},
      {"tetrahedron of level 3", cube + "*ELEMENT_LTET\n4, 1, 1, 2, 4, 5\n", "6, 1, 3\n",
       " Refine level must not exceed 2 for tetrahedra elements"},
      {"prism of level 3", cube + "*ELEMENT_LPRISM\n4, 1, 1, 2, 3, 4, 5, 5, 8, 8\n", "6, 1, 3\n",
       " Refine level must not exceed 2 for pentahedra elements"},
      {"thick option in a corner of a block", block, "6, 1, 2, 0, 1\n",
       "at line 47,5 in file deck.k\n Refine thick option can not be used at element (1)"},
      {"thick value beyond the lattice", cube + hexes, "6, 1, 2, 0, 101\n", "at line 26,5 in file deck.k\n Invalid value"},
      {"negative thick value", cube + hexes, "6, 1, 2, 0, -1\n", "at line 26,5 in file deck.k\n Invalid value"},
      {"negative level", cube + hexes, "6, 1, -2\n", "at line 26,3 in file deck.k\n Invalid value"},
      {"negative minimum length", cube + hexes, "6, 1, 2, 0, 0, -1.0\n", "at line 26,6 in file deck.k\n Invalid value"},
      // Lines that refine nothing are checked as well.
      {"negative level with thick value 1", cube + hexes, "6, 1, -3, 0, 1\n", "at line 26,3 in file deck.k\n Invalid value"},
      {"negative thick value at level 1", cube + hexes, "6, 1, 1, 0, -5\n", "at line 26,5 in file deck.k\n Invalid value"},
      {"axis option 9", cube + hexes, "6, 1, 2, 0, 0, 0.0, 0.0, 9\n", "at line 26,8 in file deck.k\n Invalid value"},
      {"undefined node", cube + "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 99\n", "6, 1, 2\n", " Invalid node ID (99)"},
      {"interface face of an undefined node", cube + hexes, "6, 1, 1\n*REFINE_INTERFACE\n1, 2, 3, 99\n",
       "Error in command *REFINE_INTERFACE at line 28,4 in file deck.k\n Invalid node ID (99)"},
      // Three cubes of one part on one face.
      {"three elements on one face", cube + hexes + "3, 1, 2, 9, 10, 3, 6, 11, 12, 7\n", "6, 1, 2\n",
       " Error: Bad nodal connectivity at face with corner nodes"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder_ / "deck.k") << "*UNIT_SYSTEM\nSI\n"
                                      << c.mesh
                                      << "*PART\n\"p\"\n1, 1\n*MAT_ELASTIC\n\"m\"\n1, 1000.0, 1.0e5, 0.3\n*REFINE\n"
                                      << c.refine << "*TIME\n1e-9\n*END\n";
    const quentar_test::RunResult r = quentar_test::run_quentar("i=deck.k", folder_);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output.substr(r.output.rfind('%') + 40);
  }
}

}  // namespace
