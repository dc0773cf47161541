// Layers through the thickness of a one-element-thick plate, through the
// executable: the counts of added nodes and elements, where the new node
// layers lie, the group masses, shared or doubled nodes at a joint, a run of
// the layered plate (the same for 1 and 4 threads, energy balanced), and
// the input errors of the command and its layer table.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mesh_deck_support.h"

namespace {

class SubdivideDeck : public mesh_deck::MeshDeck {
 protected:
  SubdivideDeck() : MeshDeck("mesh_layers") {}

  // The deck's text with its 20 us run cut to `end` (history rows every
  // tenth of it, states only at the start and the end), and the gravity
  // scaled by (20 us / end)^2 when `same_drop`, so that every node still
  // falls the 2 um of the whole run.
  std::string shortened(const std::string& deck, const std::string& end, bool same_drop) const {
    std::string text = deck_text(deck);
    const double t = std::stod(end);
    std::ostringstream tail;
    tail << "*OUTPUT\n1.0, " << t / 10.0 << "\n*TIME\n" << end << "\n";
    std::vector<std::pair<std::string, std::string>> edits = {{"*OUTPUT\n0.0, 2e-06\n*TIME\n2.0e-05\n", tail.str()}};
    if (same_drop) {
      std::ostringstream g;
      g << 1.0e4 * (2.0e-5 / t) * (2.0e-5 / t);
      edits.push_back({"0.0, 1.0e4\n1.0, 1.0e4\n", "0.0, " + g.str() + "\n1.0, " + g.str() + "\n"});
    }
    for (const auto& [from, to] : edits) {
      const std::size_t at = text.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
  }
};

constexpr double kPlateMass = 2700.0 * 1e-7;  // 10 x 10 x 1 mm of 2700 kg/m^3

// One group of four layers: the plate of hexahedra gives 400 hexahedra, the
// plate of prisms (each hexahedron split in two) layered from its top
// triangles 800 prisms; both get 363 new nodes, keep their volume in part 5,
// run alike on 1 and 4 threads and keep their energy balance. The plates
// fall for 10 us under four times the deck's gravity: the same 2 um drop in
// half the steps.
TEST_F(SubdivideDeck, OneGroupOfFourLayersOfHexahedraAndPrisms) {
  struct Case {
    const char* deck;
    int added_elements;
    const char* element_line;
  };
  const Case cases[] = {{"plate_four_layers.k", 300, "  Linear hexahedra            400\n"},
                        {"plate_prisms.k", 600, "  Linear pentahedra           800\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deck);
    const std::string text = shortened(c.deck, "1.0e-05", true);
    ASSERT_FALSE(HasFailure());
    const std::string one_thread = run_with_threads(text, "1");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(run_with_threads(text, "4"), one_thread);
    const std::string info = file("quentar.info");
    const std::size_t block = info.find("[ SUBDIVIDE PART THICKNESS ]");
    ASSERT_NE(block, std::string::npos) << info;
    EXPECT_EQ(report_value("Number of layers", block), 1);
    EXPECT_EQ(report_value("Number of added elements", block), c.added_elements);
    EXPECT_EQ(report_value("Number of added nodes", block), 363);
    EXPECT_NE(info.find("[ NUMBER OF NODES ]\n\n  605\n"), std::string::npos) << info;
    EXPECT_NE(info.find(c.element_line), std::string::npos) << info;
    // The same volume, all of it in part 5.
    EXPECT_NEAR(part_mass(5), kPlateMass, 1e-9 * kPlateMass);
    // Node 243 is the first new node over top node 122 at (0, 0, 1 mm): a
    // quarter of the way down.
    const auto start = positions_at(0.0);
    ASSERT_EQ(start.count(243), 1u);
    EXPECT_NEAR(start.at(243)[2], 0.75e-3, 1e-12);
    EXPECT_NEAR(start.at(243)[0], 0.0, 1e-12);
    quentar_test::expect_energy_balance_within_work(folder_, 0.02);
    if (c.added_elements != 300) continue;
    // The report block of the hexahedra's command; both nodes move by
    // g t^2 / 2 = 2 um (4e4 m/s^2 for 10 us).
    EXPECT_NE(info.find("  TITLE                       four layers\n  Command ID                  7\n"
                        "  Part ID                     1\n  Table ID                    21\n",
                        block),
              std::string::npos)
        << info;
    const auto end = positions_at(-1.0);
    for (const int node : {1, 243}) EXPECT_NEAR(end.at(node)[2] - start.at(node)[2], -2e-6, 4e-8) << node;
  }
}

// A start point on a corner or an edge of the plate lies on the rim's side
// faces too: the layers still run through the thickness from the side the
// point lies on (121 x 3 new nodes, node 243 over or under node 122 or 1),
// not along the rim (426 nodes from the top corner, 390 from an edge, 402
// from just off the corner before).
TEST_F(SubdivideDeck, StartPointOnACornerOrAnEdgeLayersThroughTheThickness) {
  const std::string command = "         1        21     0.005     0.005     0.002         0";
  struct Case {
    const char* start;  // x0, y0, z0 in fields of 10
    double z243;        // the first new node over the start side's node
  };
  const Case cases[] = {
      {"       0.0       0.0     0.001", 0.75e-3},   // top corner
      {"     0.005       0.0     0.001", 0.75e-3},   // top edge
      {"   -0.0001   -0.0001    0.0011", 0.75e-3},  // just off the top corner
      {"       0.0       0.0       0.0", 0.25e-3},   // bottom corner
      {"       0.0     0.005    -1e-05", 0.25e-3},   // under the bottom edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    std::string text = shortened("plate_four_layers.k", "2.0e-06", true);
    text.replace(text.find(command), command.size(), std::string("         1        21") + c.start + "         0");
    const quentar_test::RunResult r = run_text(text);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(report_value("Number of added nodes"), 363);
    EXPECT_EQ(report_value("Number of added elements"), 300);
    EXPECT_NEAR(part_mass(5), kPlateMass, 1e-9 * kPlateMass);
    const auto start = positions_at(0.0);
    ASSERT_EQ(start.count(243), 1u);
    EXPECT_NEAR(start.at(243)[2], c.z243, 1e-12);
    EXPECT_NEAR(start.at(243)[0], 0.0, 1e-12);
    EXPECT_NEAR(start.at(243)[1], 0.0, 1e-12);
    quentar_test::expect_energy_balance_within_work(folder_, 0.02);
  }
}

TEST_F(SubdivideDeck, JoinedGroupsShareTheirNodesAndSeparateGroupsDoubleThem) {
  // The deck with joint 1 after group 1, and with joint 0: then group 1
  // has its own nodes at z = 0.3 mm and group 2 another set there (5 x 121
  // new nodes); the two groups touch without sharing nodes and fall
  // together (for 5 us of the deck's 20).
  const std::string deck = shortened("plate_two_groups.k", "5.0e-06", false);
  const std::string joined = "5, 0.3, 2, 1, 0";
  std::string apart = deck;
  apart.replace(apart.find(joined), joined.size(), "5, 0.3, 2, 0, 0");
  // Node 485 is the second boundary of group 2 when joined (0.5333 mm) and
  // its first, the second set at 0.3 mm, when apart.
  struct Case {
    const std::string* text;
    int added_nodes;
    double z485;
  };
  for (const auto& [text, added_nodes, z485] : {Case{&deck, 4 * 121, 0.3e-3 + 0.7e-3 / 3}, Case{&apart, 5 * 121, 0.3e-3}}) {
    SCOPED_TRACE(added_nodes);
    const quentar_test::RunResult r = run_text(*text);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(report_value("Number of layers"), 2);
    EXPECT_EQ(report_value("Number of added elements"), 400);
    EXPECT_EQ(report_value("Number of added nodes"), added_nodes);
    EXPECT_NEAR(part_mass(5), 0.3 * kPlateMass, 1e-9 * kPlateMass);
    EXPECT_NEAR(part_mass(6), 0.7 * kPlateMass, 1e-9 * kPlateMass);
    // Started from below: node 243, the first new node over node 1 at the
    // origin, lies at 0.15 of the thickness, node 364 (the first of group
    // 2) at 0.3.
    EXPECT_NEAR(positions_at(0.0).at(243)[2], 0.15e-3, 1e-12);
    EXPECT_NEAR(positions_at(0.0).at(364)[2], 0.3e-3, 1e-12);
    EXPECT_NEAR(positions_at(0.0).at(485)[2], z485, 1e-8);
    quentar_test::expect_energy_balance_within_work(folder_, 0.02);
  }
}

TEST_F(SubdivideDeck, LengthModeGivesTheFirstGroupItsLengthAndTheLastTheRest) {
  // Mode 1: group 1 takes 0.2 mm in 2 layers, group 2 (thickness 0) the
  // remaining 0.8 mm in 3 layers: node layers at 0.1, 0.2, 0.4667 and
  // 0.7333 mm over the bottom. The plate falls for 5 us of the deck's 20.
  std::string deck = shortened("plate_two_groups.k", "5.0e-06", false);
  const std::string command = "         1        22     0.005     0.005    -0.001         0";
  const std::string rows = "5, 0.3, 2, 1, 0\n6, 0.7, 3, 0, 0";
  deck.replace(deck.find(command), command.size(), command.substr(0, command.size() - 1) + "1");
  deck.replace(deck.find(rows), rows.size(), "5, 0.2e-3, 2, 1, 0\n6, 0, 3, 0, 0");
  const quentar_test::RunResult r = run_text(deck);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(report_value("Number of added nodes"), 4 * 121);
  const auto start = positions_at(0.0);
  EXPECT_NEAR(start.at(243)[2], 0.1e-3, 1e-12);
  EXPECT_NEAR(start.at(364)[2], 0.2e-3, 1e-12);
  EXPECT_NEAR(part_mass(5), 0.2 * kPlateMass, 1e-9 * kPlateMass);
  EXPECT_NEAR(part_mass(6), 0.8 * kPlateMass, 1e-9 * kPlateMass);
  quentar_test::expect_energy_balance_within_work(folder_, 0.02);
}

// What the command can not layer is refused, naming the command and how
// much of the part the layer from the start point reaches: a start point on
// a side face or at mid-height of a vertical edge (the nearest faces run
// across the plate, so the fill would stay in the rim's row), and a plate
// two elements thick (the fill stays in the layer of the start point; from
// a point between its faces, nearest to a node inside, it reaches none).
TEST_F(SubdivideDeck, PartsItCanNotLayerAreRefused) {
  const std::string command = "         1        21     0.005     0.005     0.002         0";
  const std::string text = deck_text("plate_four_layers.k");
  // A second element layer of part 1 over the plate: nodes 1001-1121 at
  // z = 2 mm on the top nodes 122-242.
  std::ostringstream nodes, elements;
  nodes << "*NODE\n";
  for (int j = 0; j <= 10; ++j)
    for (int i = 0; i <= 10; ++i) nodes << 1001 + 11 * j + i << ", " << 0.001 * i << ", " << 0.001 * j << ", 0.002\n";
  elements << "*ELEMENT_SOLID\n";
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 10; ++i) {
      const int a = 122 + 11 * j + i, b = 1001 + 11 * j + i;
      elements << 1001 + 10 * j + i << ", 1, " << a << ", " << a + 1 << ", " << a + 12 << ", " << a + 11 << ", " << b
               << ", " << b + 1 << ", " << b + 12 << ", " << b + 11 << "\n";
    }
  const std::string thick = nodes.str() + elements.str() + "*PART\n";
  const std::string reach = "from this start point the layer reaches ";
  struct Case {
    std::string start, layer;  // x0, y0, z0 in fields of 10; the second element layer
    std::string reached;
  };
  const Case cases[] = {
      {"     0.005       0.0    0.0005", "", "10 of the 100 elements of part 1"},   // side face
      {"       0.0       0.0    0.0005", "", "10 of the 100 elements of part 1"},   // vertical edge
      {"     0.005     0.005     0.003", thick, "100 of the 200 elements of part 1"},  // two elements thick
      {"     0.005     0.005   -0.0001", thick, "100 of the 200 elements of part 1"},
      {"     0.005     0.005    0.0011", thick, "0 of the 200 elements of part 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    std::vector<std::pair<std::string, std::string>> edits = {
        {command, std::string("         1        21") + c.start + "         0"}};
    if (!c.layer.empty()) edits.push_back({"*PART\n", c.layer});
    RunFolder::expect_input_error(text, edits, reach + c.reached);
    EXPECT_NE(file("quentar.err").find("#SUBDIVIDE_PART_THICKNESS#"), std::string::npos) << file("quentar.err");
  }
}

TEST_F(SubdivideDeck, BadTablesAndPartsEndTheRun) {
  const std::string command = "         1        21     0.005     0.005     0.002         0";
  const std::string row = "5, 1.0, 4, 0, 0";
  struct Case {
    std::string line, replacement, message;
  };
  const std::vector<Case> cases = {
      {command, "         1        99     0.005     0.005     0.002         0", "Invalid table ID (99)"},
      // A table of four columns (rows of four values).
      {"21, 5\n5, 1.0, 4, 0, 0\n", "21, 4\n5, 1.0, 4, 0\n", "Table must have 5 columns (21)"},
      {command, "         3        21     0.005     0.005     0.002         0", "Invalid part ID (3)"},
      {row, "5, 1.0, 4, 0, 0\n0, 0.5, 1, 0, 0", "Invalid value"},  // ends in a gap
      {row, "5, 0.5, 4, 2, 0\n6, 0.5, 1, 0, 0", "Invalid value"},  // joint 2
      {row, "5, 0.8, 1, 1, 0\n6, 0.4, 2, 0, 0", "Invalid value"},  // more than the thickness
      {row, "5, -1.0, 4, 0, 0", "Invalid value"},
      {row, "5, 1.0, 1e8, 0, 0", "Invalid value"},  // more layers than a model can hold
      {row, "5, 1.0, 0, 0, 0", "Invalid value"},       // a group without a layer
      {row, "5, 0.5, 2, 1, 0\n8, 0.5, 2, 0, 0", "Invalid part ID (8)"},  // a group of an undefined part
      // An element naming node 0 (no node has it) or another unknown node.
      {"2, 1, 2, 3, 14, 13, 123, 124, 135, 134\n", "2, 1, 2, 3, 14, 0, 123, 124, 135, 134\n",
       "Invalid node ID (0)"},
      {"2, 1, 2, 3, 14, 13, 123, 124, 135, 134\n", "2, 1, 2, 3, 14, 9999, 123, 124, 135, 134\n",
       "Invalid node ID (9999)"},
      // A second command on the same part.
      {"*TABLE\n", "*SUBDIVIDE_PART_THICKNESS\n         9\n" + command + "\n*TABLE\n", "Invalid part ID (1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacement);
    expect_input_error("plate_four_layers.k", c.line, c.replacement, c.message);
  }
}

}  // namespace
