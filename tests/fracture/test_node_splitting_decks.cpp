// Fracture by node splitting as a user meets it: small decks of
// tests/decks/fracture run through the executable, checked on the node
// copies, the motion of unbroken and broken bars, the fragments of the
// result database and the energy balance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/fracture/split_deck_support.h"
#include "core/mesh/material_codes.h"
#include "tests/persist/result_db_reader.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::read_history;
using quentar_test::RunResult;
using split_decks::deck_text;
using split_decks::balance_of;
using split_decks::edited;
using split_decks::fragments_of_state;
using split_decks::Fragment;
using split_decks::state_files;
using split_decks::text_of;

// The number under "[ NUMBER OF NODES ]" of quentar.info.
int reported_node_count(const std::string& info) {
  const std::size_t at = info.find("[ NUMBER OF NODES ]");
  if (at == std::string::npos) return -1;
  std::istringstream in(info.substr(at + 19));
  int n = -1;
  in >> n;
  return n;
}

class NodeSplitting : public split_decks::SplitDeckFolder {};

// Every splitting element gets its own copy of a node it shares with another
// splitting element across a face; the copies are numbered after the
// largest node ID in the order the element lists them and keep the
// coordinates. A node of a non-splitting element, or shared only along an
// edge, is never copied.
TEST_F(NodeSplitting, SharedNodesOfSplittingElementsAreCopied) {
  struct Case {
    const char* name;
    std::string text;
    int nodes;
  };
  const std::string base = deck_text("tet_pair.k");
  const std::vector<Case> cases = {
      {"two tetrahedra sharing a face", base, 12},
      {"no splitting material", edited(base, "\"splitting\"\n1, 3", "\"splitting\"\n1, 1"), 9},
      // The second tetrahedron in the non-splitting part keeps the shared nodes.
      {"shared with a non-splitting element", edited(base, "2, 1, 5, 3, 2, 4", "2, 2, 5, 3, 2, 4"), 9},
      // Sharing only the edge 2-3 (node 4 replaced by a node 6 of its own).
      {"shared along an edge only",
       edited(edited(base, "2, 1, 5, 3, 2, 4", "2, 1, 5, 3, 2, 6"), "5, 0.001, 0.001, 0.001, 7\n",
              "5, 0.001, 0.001, 0.001, 7\n6, 0, 0, 0.002, 7\n"),
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Nodes 15 to 17 exist only when the copies are made.
    const std::string text = c.nodes == 12 ? c.text : edited(c.text, "*OUTPUT_NODE\n0, 15\n0, 16\n0, 17\n", "");
    const std::filesystem::path where = run_text(text, std::to_string(&c - cases.data()));
    EXPECT_EQ(reported_node_count(text_of(where / "quentar.info")), c.nodes);
    if (c.nodes != 12) continue;
    // The copies 15, 16, 17 of nodes 3, 2, 4 sit where their input nodes do.
    const History nodes = read_history(where / "node.out");
    const int x = nodes.column("X-coordinate"), y = nodes.column("Y-coordinate"), z = nodes.column("Z-coordinate");
    const double expected[3][3] = {{0, 0.001, 0}, {0.001, 0, 0}, {0, 0, 0.001}};
    for (int k = 0; k < 3; ++k) {
      const auto rows = nodes.rows_of("Node id", 15 + k);
      ASSERT_FALSE(rows.empty()) << 15 + k;
      EXPECT_DOUBLE_EQ(rows.front()[x], expected[k][0]);
      EXPECT_DOUBLE_EQ(rows.front()[y], expected[k][1]);
      EXPECT_DOUBLE_EQ(rows.front()[z], expected[k][2]);
    }
  }
}

// The copies of a node that never splits move as one node: a pulled bar of
// splitting material writes the node.out of the same bar without splitting,
// with the same mass and energies, on one thread and on four.
TEST_F(NodeSplitting, UnbrokenSplittingBarMovesLikeTheBarWithoutSplitting) {
  const std::string splitting = deck_text("foam_bar.k");
  const std::string whole = edited(splitting, "\"splitting, never reached\"\n1, 3", "\"splitting, never reached\"\n1, 0");
  const auto a = run_text(splitting, "split");
  const auto b = run_text(whole, "whole");
  const auto c = run_text(splitting, "split4", 4);
  EXPECT_EQ(reported_node_count(text_of(a / "quentar.info")), 24);
  EXPECT_EQ(reported_node_count(text_of(b / "quentar.info")), 16);
  const std::string nodes = text_of(a / "node.out");
  ASSERT_GT(nodes.size(), 1000u);
  EXPECT_EQ(nodes, text_of(b / "node.out"));
  EXPECT_EQ(nodes, text_of(c / "node.out"));
  // The pulled end moved and the bar is stretched.
  const History h = read_history(a / "node.out");
  const auto end = h.rows_of("Node id", 11).back();
  EXPECT_GT(end[h.column("X-displacement")], 5e-6);

  const History pa = read_history(a / "part.out"), pb = read_history(b / "part.out");
  const int mass = pa.column("Physical mass");
  ASSERT_EQ(pa.rows.size(), pb.rows.size());
  for (std::size_t k = 0; k < pa.rows.size(); ++k) EXPECT_DOUBLE_EQ(pa.rows[k][mass], pb.rows[k][mass]);
  EXPECT_NEAR(pa.rows.back()[mass], 3 * 100 * 1e-9, 1e-15);
  EXPECT_EQ(text_of(a / "energy.out"), text_of(b / "energy.out"));
}


// A block with interior nodes shared by eight elements each: the copies of
// the unbroken groups inside the body run as one node, those on the surface
// are tied. The splitting block writes the node.out, energy.out and part.out
// of the same block without splitting byte for byte, on one thread and on
// four, and keeps its energy; every copy written shows the values of the
// node it was copied from.
TEST_F(NodeSplitting, UnbrokenSplittingBlockMovesLikeTheBlockWithoutSplitting) {
  const std::string splitting = deck_text("stretched_block.k");
  const std::string whole = edited(splitting, "\"splitting, never reached\"\n1, 3", "\"splitting, never reached\"\n1, 0");
  const auto a = run_text(splitting, "split");
  const auto b = run_text(whole, "whole");
  const auto c = run_text(splitting, "split4", 4);
  EXPECT_EQ(reported_node_count(text_of(a / "quentar.info")), 216);
  EXPECT_EQ(reported_node_count(text_of(b / "quentar.info")), 64);
  for (const char* file : {"node.out", "energy.out", "part.out"}) {
    SCOPED_TRACE(file);
    const std::string text = text_of(a / file);
    ASSERT_GT(text.size(), 500u);
    EXPECT_EQ(text, text_of(b / file));
    EXPECT_EQ(text, text_of(c / file));
  }
  // The interior node 22 moved (stretched along x, sheared in y).
  const History h = read_history(a / "node.out");
  const auto inner = h.rows_of("Node id", 22);
  ASSERT_GE(inner.size(), 20u);
  EXPECT_GT(std::fabs(inner.back()[h.column("X-displacement")]), 2e-6);
  const History energy = read_history(a / "energy.out");
  const double initial = energy.rows.front()[energy.column("Energy balance")];
  // Kinetic energy at the start: the end planes hold a sixth of the mass
  // each at |vx| = 1 m/s, the inner planes a third each at 1/3 m/s (vy = 0.3 vx).
  EXPECT_NEAR(initial, 0.5 * 2.7e-6 * 1.09 * (1.0 / 3 + 2.0 / 27), 2e-3 * initial);
  EXPECT_LE(balance_of(a).swing, 0.01 * initial);

  // Every node written: each copy shows the row of its input node.
  std::string all = "*OUTPUT_NODE\n";
  for (int n = 1; n <= 216; ++n) all += "0, " + std::to_string(n) + "\n";
  const auto d = run_text(edited(splitting, "*OUTPUT_NODE\n0, 1\n0, 2\n0, 6\n0, 22\n", all), "all");
  const History every = read_history(d / "node.out");
  const int id = every.column("Node id"), x = every.column("X-coordinate");
  const int y = every.column("Y-coordinate"), z = every.column("Z-coordinate");
  std::vector<std::vector<std::vector<double>>> rows(217);
  for (int n = 1; n <= 216; ++n) rows[n] = every.rows_of("Node id", n);
  int copies = 0;
  for (int n = 65; n <= 216; ++n) {
    ASSERT_FALSE(rows[n].empty()) << n;
    int input = 0;
    for (int m = 1; m <= 64 && input == 0; ++m)
      if (rows[m].front()[x] == rows[n].front()[x] && rows[m].front()[y] == rows[n].front()[y] &&
          rows[m].front()[z] == rows[n].front()[z])
        input = m;
    ASSERT_NE(input, 0) << n;
    ASSERT_EQ(rows[n].size(), rows[input].size()) << n;
    for (std::size_t k = 0; k < rows[n].size(); ++k)
      for (std::size_t col = 0; col < rows[n][k].size(); ++col)
        if (static_cast<int>(col) != id) {
          EXPECT_EQ(rows[n][k][col], rows[input][k][col]) << n << " row " << k;
        }
    ++copies;
  }
  EXPECT_EQ(copies, 152);
}

// The block pressed on its face x = 0 and driven at x = 3 mm: the groups of
// the pressed face keep their copies apart (the pressure acts on the copies
// its faces name), those of the driven plane run as one node (every copy
// carries the same motion). The splitting block writes the node.out of the
// same block without splitting byte for byte, on one thread and on four, the
// pressure moves the pressed face, and the energy balance holds.
TEST_F(NodeSplitting, PressedAndDrivenSplittingBlockMovesLikeTheBlockWithoutSplitting) {
  const std::string splitting = deck_text("loaded_block.k");
  const std::string whole = edited(splitting, "\"splitting, never reached\"\n1, 3", "\"splitting, never reached\"\n1, 0");
  const std::string unpressed = edited(splitting, "0.0, 1.0e4\n1.0, 1.0e4", "0.0, 0.0\n1.0, 0.0");
  const auto a = run_text(splitting, "split");
  const auto b = run_text(whole, "whole");
  const auto c = run_text(splitting, "split4", 4);
  const auto d = run_text(unpressed, "unpressed");
  const std::string nodes = text_of(a / "node.out");
  ASSERT_GT(nodes.size(), 1000u);
  EXPECT_EQ(nodes, text_of(b / "node.out"));
  EXPECT_EQ(nodes, text_of(c / "node.out"));
  // The pressure pushes the face node 21 along +x; the driven node 24 moves
  // at 1 m/s either way.
  const History h = read_history(a / "node.out"), free = read_history(d / "node.out");
  const int dx = h.column("X-displacement");
  const auto pressed = h.rows_of("Node id", 21), left = free.rows_of("Node id", 21);
  ASSERT_FALSE(pressed.empty());
  ASSERT_EQ(pressed.size(), left.size());
  EXPECT_GT(pressed.back()[dx] - left.back()[dx], 1e-6);
  const auto driven = h.rows_of("Node id", 24);
  ASSERT_FALSE(driven.empty());
  EXPECT_NEAR(driven.back()[dx], driven.back()[h.column("Time")] * 1.0, 1e-8);
  const History energy = read_history(a / "energy.out");
  const double initial = energy.rows.front()[energy.column("Energy balance")];
  EXPECT_GT(initial, 0.0);
  EXPECT_LE(balance_of(a).swing, 0.03 * initial);
}

// Mass added over the block's surface by node area lands on every copy of a
// surface group by its own area: the splitting block with "*ADD_MASS" moves
// like the block without splitting.
TEST_F(NodeSplitting, AddedMassOnASplittingBlockActsAsOnTheWholeBlock) {
  const std::string unpressed =
      edited(deck_text("loaded_block.k"), "0.0, 1.0e4\n1.0, 1.0e4", "0.0, 0.0\n1.0, 0.0");
  const std::string splitting = edited(unpressed, "*END", "*ADD_MASS\n\"extra\"\n1, 6, 1, 1.0e-5, 1\n*END");
  const std::string whole = edited(splitting, "\"splitting, never reached\"\n1, 3", "\"splitting, never reached\"\n1, 0");
  const auto a = run_text(splitting, "added");
  const auto b = run_text(whole, "added_whole");
  const std::string nodes = text_of(a / "node.out");
  ASSERT_GT(nodes.size(), 1000u);
  EXPECT_EQ(nodes, text_of(b / "node.out"));
  // Every energy agrees to 1e-15 J: the plastic work column of the elastic
  // block holds only round-off of that size, whose last digit follows the
  // order in which the copies' forces are summed.
  const History ea = read_history(a / "energy.out"), eb = read_history(b / "energy.out");
  ASSERT_EQ(ea.rows.size(), eb.rows.size());
  ASSERT_GT(ea.rows.size(), 20u);
  for (std::size_t r = 0; r < ea.rows.size(); ++r) {
    ASSERT_EQ(ea.rows[r].size(), eb.rows[r].size());
    for (std::size_t j = 0; j < ea.rows[r].size(); ++j) EXPECT_NEAR(ea.rows[r][j], eb.rows[r][j], 1e-15) << r << " " << j;
  }
}

// A stretched bar of 16 x 6 x 6 splitting hexahedra (enough for the element
// stages to run on a team of threads) whose two middle layers fail at 0.2 %
// strain: the groups around them are released while the run goes on (each
// copy gets its element corner back) and the crack opens. Four threads write
// the same files as one: the threaded force assembly follows the corners
// handed back.
std::string stretched_bar() {
  const int n = 16, m = 6;
  const double h = 0.001;
  const auto id = [&](int i, int j, int k) { return 1 + i + (n + 1) * (j + (m + 1) * k); };
  std::ostringstream out;
  out << "*UNIT_SYSTEM\nSI\n*NODE\n";
  for (int k = 0; k <= m; ++k)
    for (int j = 0; j <= m; ++j)
      for (int i = 0; i <= n; ++i) out << id(i, j, k) << ", " << i * h << ", " << j * h << ", " << k * h << ", 0\n";
  out << "*ELEMENT_SOLID\n";
  int e = 0;
  for (int k = 0; k < m; ++k)
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < n; ++i)
        out << ++e << ", " << (i == n / 2 - 1 || i == n / 2 ? 2 : 1) << ", " << id(i, j, k) << ", " << id(i + 1, j, k)
            << ", " << id(i + 1, j + 1, k) << ", " << id(i, j + 1, k) << ", " << id(i, j, k + 1) << ", "
            << id(i + 1, j, k + 1) << ", " << id(i + 1, j + 1, k + 1) << ", " << id(i, j + 1, k + 1) << "\n";
  out << "*PART\n\"strong\"\n1, 1\n*PART\n\"weak\"\n2, 2\n"
         "*PROP_DAMAGE_STRAIN\n\"strong\"\n1, 3\n0, 10.0\n*PROP_DAMAGE_STRAIN\n\"weak\"\n2, 3\n0, 0.002\n"
         "*MAT_ELASTIC\n\"strong\"\n1, 100, 1e7, 0.0, 1\n*MAT_ELASTIC\n\"weak\"\n2, 100, 1e7, 0.0, 2\n";
  for (int i = 0; i <= n; ++i) {
    out << "*SET_NODE\n\"plane " << i << "\"\n" << i + 1 << "\n";
    for (int k = 0; k <= m; ++k)
      for (int j = 0; j <= m; ++j) out << id(i, j, k) << ((j == m) ? "\n" : ", ");
    out << "*INITIAL_VELOCITY\n1, " << i + 1 << ", " << 2.5 * (static_cast<double>(i) / n - 0.5)
        << ", 0, 0, 0, 0, 0\n0, 0, 0, 0, 0, 0\n";
  }
  out << "*OUTPUT_NODE\n0, 1\n0, " << id(n / 2, 3, 3) << "\n0, " << id(n, m, m) << "\n*OUTPUT\n2e-06, 1e-06\n*TIME\n4e-05\n*END\n";
  return out.str();
}

TEST_F(NodeSplitting, BarCrackingOnATeamOfThreadsFollowsTheRunOnOneThread) {
  const std::string text = stretched_bar();
  const auto one = run_text(text, "one");
  const auto four = run_text(text, "four", 4);
  for (const char* file : {"node.out", "energy.out", "part.out"}) {
    SCOPED_TRACE(file);
    const std::string a = text_of(one / file);
    ASSERT_GT(a.size(), 500u);
    EXPECT_EQ(a, text_of(four / file));
  }
  // The end x = 0 moves along -x (it starts at 1.25 m/s), the other end
  // along +x.
  const History h = read_history(one / "node.out");
  const int dx = h.column("X-displacement");
  const auto first = h.rows_of("Node id", 1), last = h.rows_of("Node id", 17 * 7 * 7);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(last.empty());
  EXPECT_LT(first.back()[dx], -1e-5);
  EXPECT_GT(last.back()[dx], 1e-5);
  // The bar did crack: the same bar whose middle never fails holds its ends
  // closer together.
  std::string strong = text;
  for (std::size_t at = strong.find("0, 0.002\n"); at != std::string::npos; at = strong.find("0, 0.002\n", at))
    strong.replace(at, 9, "0, 10.0\n");
  const History intact = read_history(run_text(strong, "intact") / "node.out");
  const auto held = intact.rows_of("Node id", 1);
  // The cracked bar takes smaller steps once its copies part (their corners
  // hold fewer elements), so its rows fall at other times: the intact bar's
  // displacement is read at the cracked bar's last row between its rows.
  const double t = first.back()[0];
  std::size_t k = 1;
  while (k + 1 < held.size() && held[k][0] < t) ++k;
  ASSERT_GE(held.size(), 2u);
  ASSERT_LE(held[k - 1][0], t);
  ASSERT_GE(held[k][0], t);
  const double w = (t - held[k - 1][0]) / (held[k][0] - held[k - 1][0]);
  const double held_dx = held[k - 1][dx] + w * (held[k][dx] - held[k - 1][dx]);
  EXPECT_LT(first.back()[dx], held_dx - 1e-6);
}

// A bar stretched until the damage reaches 1 cracks across the middle face:
// the copies of its nodes separate, the two halves are two fragments of the
// result database whose masses sum to the model mass and whose momenta sum
// to the model momentum, the left half moving to -x and the right to +x.
// The drive of the end planes pulls them with equal and opposite forces (the
// stretch is symmetric about the middle face), so the model keeps the
// momentum it starts with. The crack adds no energy: the balance stays
// within 1 % of the work of the drive (which exceeds the kinetic energy the
// bar starts with), at the default time step, whose fall at the split books
// nothing. Four threads give the same run.
TEST_F(NodeSplitting, BarPulledApartSeparatesIntoTwoFragments) {
  const std::string text = deck_text("bar_pulled_apart.k");
  const auto one = run_text(text, "one");
  const auto four = run_text(text, "four", 4);
  EXPECT_EQ(text_of(one / "node.out"), text_of(four / "node.out"));
  EXPECT_EQ(text_of(one / "energy.out"), text_of(four / "energy.out"));

  // Node 7 (left half) and its copy 16 (right half) end far apart.
  const History h = read_history(one / "node.out");
  const int x = h.column("X-coordinate");
  const double gap = h.rows_of("Node id", 16).back()[x] - h.rows_of("Node id", 7).back()[x];
  EXPECT_GT(gap, 20e-6);

  const History start = read_history(one / "energy.out");
  const double initial = start.rows.front()[start.column("Energy balance")];
  EXPECT_NEAR(initial, 0.5 * 1.25e-8 * 4 * (1.5 * 1.5 + 1.0) + 0.5 * 2.5e-8 * 4 * 0.0625, 1e-3 * initial);
  const split_decks::Balance balance = balance_of(one);
  EXPECT_GT(balance.work, initial);
  EXPECT_LE(balance.swing, 0.01 * balance.largest());

  // Once the halves part, every corner holds one element: the step falls at
  // once from that of a bar one element thick (size factor 0.82) to that of
  // elements alone (0.75); it changes little on the other steps. (The last
  // row holds the step cut to the end.)
  const History steps = read_history(one / "dt.out");
  ASSERT_GE(steps.rows.size(), 3u);
  const int dt = steps.column("Time step size");
  double fall = 1.0;
  for (std::size_t k = 1; k + 1 < steps.rows.size(); ++k) fall = std::min(fall, steps.rows[k][dt] / steps.rows[k - 1][dt]);
  EXPECT_NEAR(fall, 0.75 / 0.82, 0.005);

  // The last state lists the two halves.
  const std::vector<std::filesystem::path> states = state_files(one);
  ASSERT_FALSE(states.empty());
  const std::filesystem::path& last = states.back();
  const std::vector<Fragment> pieces = fragments_of_state(one / "quentar.qnt", last);
  ASSERT_EQ(pieces.size(), 2u);
  const double model_mass = 2 * 100 * 1e-9;
  const double model_momentum = model_mass * -0.25;
  EXPECT_NEAR(pieces[0].mass + pieces[1].mass, model_mass, 1e-6 * model_mass);
  EXPECT_NEAR(pieces[0].mass, 0.5 * model_mass, 1e-6 * model_mass);
  const double momentum = pieces[0].mass * pieces[0].velocity[0] + pieces[1].mass * pieces[1].velocity[0];
  EXPECT_NEAR(momentum, model_momentum, 1e-4 * std::fabs(model_momentum));
  EXPECT_LT(pieces[0].velocity[0], 0.0f);
  EXPECT_GT(pieces[1].velocity[0], 0.0f);
  // Each half lists its eight nodes.
  EXPECT_EQ(pieces[0].members.size(), 8u);
  EXPECT_EQ(pieces[1].members.size(), 8u);
}

// The bar of bar_split_at_default_step.k pulled at both ends at the
// default time step: the two stretch waves of 0.35 m/s (rho c v = 11.1 kPa,
// 0.11 % strain each) meet at the middle after 6 mm / 316 m/s = 19 us, and
// where both have arrived the strain passes 0.2 %: the front of a wave
// spreads over about an element, so the sections x = 5, 6 and 7 mm crack in
// the same step. The result states show the whole bar up to 18 us and from
// then on four fragments, the ends of five slices (20 elements) and the two
// middle slices (4 elements each), moving outwards in pairs of opposite
// velocities. The step falls in one step as the copies part, while they
// take the largest accelerations of the run: that fall books nothing, so
// the balance stays within 1 % of the pull's work, before the crack and
// after it.
TEST_F(NodeSplitting, BarPulledApartAtTheDefaultStepKeepsItsBalanceThroughTheSplit) {
  const auto one = run_text(deck_text("bar_split_at_default_step.k"));
  const std::vector<std::filesystem::path> states = state_files(one);
  // A state at the first step of each 2 us (steps of 2.3 to 2.6 us): the
  // bar is whole at the first nine (up to 18 us at least), broken from then on.
  ASSERT_GE(states.size(), 15u);
  std::size_t whole = 1;
  while (whole < states.size() && fragments_of_state(one / "quentar.qnt", states[whole]).size() == 1) ++whole;
  EXPECT_EQ(whole, 10u);
  const double element = 100.0 * 1e-9, v = 0.35;
  const double expected[4] = {20 * element, 4 * element, 4 * element, 20 * element};
  for (std::size_t k = whole; k < states.size(); ++k) {
    SCOPED_TRACE(k);
    const std::vector<Fragment> pieces = fragments_of_state(one / "quentar.qnt", states[k]);
    ASSERT_EQ(pieces.size(), 4u);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(pieces[j].mass, expected[j], 1e-5 * expected[j]) << j;
    EXPECT_NEAR(pieces[0].velocity[0], -pieces[3].velocity[0], 1e-3 * v);
    EXPECT_NEAR(pieces[1].velocity[0], -pieces[2].velocity[0], 1e-3 * v);
    EXPECT_LT(pieces[0].velocity[0], -v);
    EXPECT_LT(pieces[1].velocity[0], 0.0f);
  }
  const History steps = read_history(one / "dt.out");
  const int dt = steps.column("Time step size");
  double fall = 1.0;
  for (std::size_t k = 1; k + 1 < steps.rows.size(); ++k) fall = std::min(fall, steps.rows[k][dt] / steps.rows[k - 1][dt]);
  EXPECT_LT(fall, 0.95);
  const split_decks::Balance balance = balance_of(one);
  EXPECT_GT(balance.work, 1e-6);
  EXPECT_LE(balance.swing, 0.01 * balance.work);
}

// A free elastic bar stretched by its initial velocities (the drive of its
// ends taken out) and never cracking keeps its energy: the balance of
// energy.out stays within 3 % of the kinetic energy it starts with while
// elastic and kinetic energy trade places, with and without splitting
// copies, on one thread and on four.
TEST_F(NodeSplitting, FreeElasticBarKeepsItsEnergyBalance) {
  const std::string text = split_decks::without_drive(edited(deck_text("bar_pulled_apart.k"), "\n0, 0.002", "\n0, 10.0"));
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"splitting copies", text},
      {"no splitting",
       edited(edited(text, "\"splitting at 0.2 %\"\n1, 3", "\"splitting at 0.2 %\"\n1, 0"), "0, 16\n", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sub = std::to_string(&c - cases.data());
    const auto one = run_text(c.text, sub + "one");
    const auto four = run_text(c.text, sub + "four", 4);
    EXPECT_EQ(text_of(one / "energy.out"), text_of(four / "energy.out"));
    const History energy = read_history(one / "energy.out");
    const int balance = energy.column("Energy balance"), elastic = energy.column("Internal - elastic energy");
    ASSERT_FALSE(energy.rows.empty());
    const double initial = energy.rows.front()[balance];
    ASSERT_GT(initial, 0.0);
    // The bar stretches: most of the energy turns elastic at some row.
    double most_elastic = 0.0;
    for (const auto& r : energy.rows) most_elastic = std::max(most_elastic, r[elastic]);
    EXPECT_GT(most_elastic, 0.5 * initial);
    EXPECT_LE(balance_of(one).swing, 0.03 * initial);
  }
}

// The strain based, mixed and accumulated-direction crack directions cut
// the stretched bar across its middle face as the stress based one does.
TEST_F(NodeSplitting, EveryCrackDirectionCutsTheStretchedBar) {
  for (const char* mode : {"2", "4", "5"}) {
    SCOPED_TRACE(mode);
    const auto where = run_text(edited(deck_text("bar_pulled_apart.k"), "\"splitting at 0.2 %\"\n1, 3",
                                       std::string("\"splitting at 0.2 %\"\n1, ") + mode),
                                mode);
    const History h = read_history(where / "node.out");
    const int x = h.column("X-coordinate");
    EXPECT_GT(h.rows_of("Node id", 16).back()[x] - h.rows_of("Node id", 7).back()[x], 20e-6);
  }
}

// A 2 x 2 x 2 block stretched along x cracks across its middle plane: the
// eight copies of the centre node part only along that plane (the four on
// the +x side still move as one node, the others stay behind them), with the
// stress based and the mixed crack directions; the balance stays within 1 %
// of the work of the drive and four threads give the same run.
TEST_F(NodeSplitting, BlockAroundANodeCracksAlongItsMiddlePlane) {
  for (const char* mode : {"3", "4"}) {
    SCOPED_TRACE(mode);
    const std::string text = edited(deck_text("block_pulled_apart.k"), "\"splitting at 0.2 %\"\n1, 3",
                                    std::string("\"splitting at 0.2 %\"\n1, ") + mode);
    const auto one = run_text(text, std::string("one") + mode);
    const auto four = run_text(text, std::string("four") + mode, 4);
    EXPECT_EQ(text_of(one / "node.out"), text_of(four / "node.out"));
    EXPECT_EQ(reported_node_count(text_of(one / "quentar.info")), 64);
    const History h = read_history(one / "node.out");
    const int x = h.column("X-coordinate"), y = h.column("Y-coordinate"), z = h.column("Z-coordinate");
    std::vector<double> ahead, behind;
    for (int n = 1; n <= 64; ++n) {
      const auto rows = h.rows_of("Node id", n);
      ASSERT_FALSE(rows.empty()) << n;
      const auto& start = rows.front();
      if (std::fabs(start[x] - 1e-3) > 1e-9 || std::fabs(start[y] - 1e-3) > 1e-9 || std::fabs(start[z] - 1e-3) > 1e-9)
        continue;
      (rows.back()[x] > 1e-3 ? ahead : behind).push_back(rows.back()[x]);
    }
    ASSERT_EQ(ahead.size(), 4u);
    ASSERT_EQ(behind.size(), 4u);
    for (const double a : ahead) EXPECT_EQ(a, ahead.front());
    for (const double b : behind) EXPECT_LT(b, ahead.front() - 20e-6);
    const split_decks::Balance balance = balance_of(one);
    ASSERT_GT(balance.initial, 0.0);
    EXPECT_GT(balance.work, balance.initial);
    EXPECT_LE(balance.swing, 0.01 * balance.largest());
  }
}

// A run continued from the dump written after the crack opened writes the
// rows of the uninterrupted run, and its last state lists the two halves:
// with the stress based crack direction, and with the mixed one, whose
// decision keeps per-node work integers and a stamp across steps.
TEST_F(NodeSplitting, RunContinuedAfterTheCrackFollowsTheUninterruptedRun) {
  for (const char* mode : {"3", "4"}) {
    SCOPED_TRACE(mode);
    const std::string text = edited(edited(deck_text("bar_pulled_apart.k"), "2e-06, 1e-06, 0, 1", "2e-06, 1e-06, 1e-05, 1"),
                                    "\"splitting at 0.2 %\"\n1, 3", std::string("\"splitting at 0.2 %\"\n1, ") + mode);
    const auto full = run_text(text, std::string("full") + mode);
    const std::filesystem::path continued = folder_ / (std::string("continued") + mode);
    std::filesystem::copy(full, continued, std::filesystem::copy_options::recursive);
    const RunResult r = quentar_test::run_quentar("d=quentar_database1.bin", continued);
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* name : {"node.out", "energy.out"}) {
      SCOPED_TRACE(name);
      quentar_test::expect_continued_rows(text_of(full / name), text_of(continued / name));
    }
    const std::vector<std::filesystem::path> states = state_files(continued);
    ASSERT_FALSE(states.empty());
    const std::filesystem::path& last = states.back();
    EXPECT_EQ(fragments_of_state(continued / "quentar.qnt", last).size(), 2u);
  }
}

// Without "Fragment list output" no fragment record is written.
TEST_F(NodeSplitting, FragmentsOnlyWhenAskedFor) {
  const auto where = run_text(edited(deck_text("bar_pulled_apart.k"), "2e-06, 1e-06, 0, 1", "2e-06, 1e-06, 0, 0"));
  const std::vector<std::filesystem::path> states = state_files(where);
  ASSERT_FALSE(states.empty());
  const std::filesystem::path& last = states.back();
  EXPECT_TRUE(fragments_of_state(where / "quentar.qnt", last).empty());
}

// A damage property that does not split nodes leaves the model without
// split-node groups: the bar stays one mesh (node 7 has no copy 16), and no
// state lists fragments though the list is asked for (all states but the
// first held one before). Without its end drive the free bar keeps its
// energy: the balance stays at the initial kinetic energy within 0.25 %
// (at the default step the stretching bar's step grows in jumps of over
// 1 %, and a step change moves the step-centred energy measure by about
// a quarter of the change times the step times sum m |a|^2: 0.18 % here).
TEST_F(NodeSplitting, NoFragmentRecordsWithoutSplitNodes) {
  const std::string text = split_decks::without_drive(
      edited(edited(deck_text("bar_pulled_apart.k"), "1, 3\n0, 0.002", "1, 0\n0, 0.002"), "0, 7\n0, 16\n", "0, 7\n"));
  const auto where = run_text(text);
  const std::vector<std::filesystem::path> states = state_files(where);
  // A state every 2 us over the run: many states, none with fragments.
  ASSERT_GE(states.size(), 15u);
  for (const std::filesystem::path& state : states)
    EXPECT_TRUE(fragments_of_state(where / "quentar.qnt", state).empty()) << state;
  const double initial = 0.5 * 1.25e-8 * 4 * (1.5 * 1.5 + 1.0) + 0.5 * 2.5e-8 * 4 * 0.0625;
  EXPECT_LE(balance_of(where).swing, 2.5e-3 * initial);
  const History energy = read_history(where / "energy.out");
  EXPECT_NEAR(energy.rows.back()[energy.column("Energy balance")], initial, 2.5e-3 * initial);
}

// Element lines that cannot be split, failure types that name no failure
// and crack-front laws with a negative toughness or exponent are input
// errors naming the line.
TEST_F(NodeSplitting, BadElementLinesAndFailureTypesAreInputErrors) {
  const std::string base = deck_text("tet_pair.k");
  expect_input_error(base, {{"1, 1, 1, 2, 3, 4", "1, 9, 1, 2, 3, 4"}}, " Invalid part ID");
  expect_input_error(base, {{"3, 2, 11, 12, 13, 14", "3, 2, 11, 12, 0, 14"}}, " Bad nodal connectivity of element");
  for (const char* type : {"-1", "6", "8"})
    expect_input_error(base, {{"\"splitting\"\n1, 3", std::string("\"splitting\"\n1, ") + type}}, " Invalid value");
  // A crack-front law with a negative toughness (field 2) or exponent
  // (field 4) is refused at its field.
  const std::string strip = deck_text("crack_front_strip.k");
  expect_input_error(strip, {{"1e20, 1.0, 0, 0, 0", "1e20, -1.0, 0, 0, 0"}}, "*PROP_DAMAGE_BRITTLE at line 98,2");
  expect_input_error(strip, {{"1e20, 1.0, 0, 0, 0", "1e20, 1.0, 0, -0.5, 0"}}, "*PROP_DAMAGE_BRITTLE at line 98,4");
}

// How far two written values may be apart by round-off: `tolerance`, or
// one unit of the last of the five digits a value is written with (it may
// round either way).
double written_round_off(double a, double b, double tolerance) {
  const double value = std::max(std::fabs(a), std::fabs(b));
  const double last_digit = value > 0.0 ? std::pow(10.0, std::floor(std::log10(value)) - 4.0) : 0.0;
  return std::max(tolerance, 1.01 * last_digit);
}

// The split run of a deck that never cracks moves as the run without
// splitting and books the same energies, to round-off: the copies sum the
// forces of their elements in another order than one shared node does,
// which shows in the last digits of values that should be 0 (transverse
// motion) and of the accelerations.
void expect_same_motion(const std::filesystem::path& split, const std::filesystem::path& whole) {
  for (const char* file : {"node.out", "energy.out"}) {
    SCOPED_TRACE(file);
    const History a = read_history(split / file), b = read_history(whole / file);
    ASSERT_EQ(a.rows.size(), b.rows.size());
    ASSERT_GT(a.rows.size(), 20u);
    const std::size_t columns = a.rows.front().size();
    // Scale of each column: the largest value of its group of three
    // (x, y, z of one quantity in node.out; all energies in energy.out).
    std::vector<double> scale(columns, 0.0);
    const bool nodes = std::string(file) == "node.out";
    for (std::size_t col = 0; col < columns; ++col) {
      const std::size_t lo = nodes ? (col < 2 ? col : 2 + 3 * ((col - 2) / 3)) : 1, hi = nodes ? (col < 2 ? col + 1 : lo + 3) : columns;
      for (const auto& r : b.rows)
        for (std::size_t k = lo; k < std::min(hi, columns); ++k) scale[col] = std::max(scale[col], std::fabs(r[k]));
    }
    const int ax = nodes ? a.column("X-acceleration") : -1;
    for (std::size_t k = 0; k < a.rows.size(); ++k)
      for (std::size_t col = 0; col < columns; ++col) {
        const double tolerance = static_cast<int>(col) >= ax && ax >= 0 && static_cast<int>(col) < ax + 3 ? 1e-4 : 1e-6;
        EXPECT_NEAR(a.rows[k][col], b.rows[k][col], written_round_off(a.rows[k][col], b.rows[k][col], tolerance * scale[col]))
            << k << " " << col;
      }
  }
}

// The positions and velocities of node.out in the run `split` are those of
// the run `whole` to round-off grown over the contact's steps (a unit of the
// last written digit, or 1e-5 of the largest value of the quantity).
void expect_same_path(const std::filesystem::path& split, const std::filesystem::path& whole) {
  const History a = read_history(split / "node.out"), b = read_history(whole / "node.out");
  ASSERT_EQ(a.rows.size(), b.rows.size());
  ASSERT_GT(a.rows.size(), 20u);
  for (const char* first : {"X-coordinate", "X-velocity"}) {
    SCOPED_TRACE(first);
    const int c0 = a.column(first);
    double scale = 0.0;
    for (const auto& r : b.rows)
      for (int d = 0; d < 3; ++d) scale = std::max(scale, std::fabs(r[static_cast<std::size_t>(c0 + d)]));
    for (std::size_t k = 0; k < a.rows.size(); ++k)
      for (int d = 0; d < 3; ++d) {
        const std::size_t col = static_cast<std::size_t>(c0 + d);
        EXPECT_NEAR(a.rows[k][col], b.rows[k][col], written_round_off(a.rows[k][col], b.rows[k][col], 1e-5 * scale))
            << k << " " << col;
      }
  }
}

// The bar raised to quadratic and to cubic hexahedra: the edge and face
// nodes that raising gives each element coincide and are grouped and tied
// like the corners, so the bar that never cracks moves as the bar without
// splitting; stretched past 0.2 % it cracks across the middle face with
// those nodes, into two halves whose masses and momenta sum to the model's.
// One thread and four give the same run. The bar cracks in the step its
// stretch first passes 0.2 % (1250 /s times the step of 1.87 us: 0.23 %),
// and neither the crack nor the motion of the edge and face nodes moves the
// balance by 0.5 % of the energy the bar starts with, split or whole: the
// kinetic energy weighs each node with the mass the set-up lumped to it (with
// the 3/8, 1/4, 3/8 weights of another table the quadratic bar swung by 7 %
// split and by 53 % whole, its kinetic energy going negative).
TEST_F(NodeSplitting, QuadraticAndCubicBarsSplitWithTheirEdgeAndFaceNodes) {
  struct Case {
    const char* order;
    int nodes_per_element;
    double swing;
  };
  for (const Case& c : {Case{"2", 27, 0.005}, Case{"3", 64, 0.005}}) {
    SCOPED_TRACE(c.order);
    const std::string sub = c.order;
    // Nodes 1 and 9 at the ends of the bar give the stretch of its halves.
    const std::string text =
        edited(edited(deck_text("hexq_bar_pulled_apart.k"), "6, 1, 2, 0", std::string("6, 1, ") + c.order + ", 0"),
               "0, 16\n", "0, 16\n0, 1\n0, 9\n");
    const auto one = run_text(text, sub + "one");
    const auto four = run_text(text, sub + "four", 4);
    EXPECT_EQ(text_of(one / "node.out"), text_of(four / "node.out"));
    EXPECT_EQ(text_of(one / "energy.out"), text_of(four / "energy.out"));
    EXPECT_EQ(reported_node_count(text_of(one / "quentar.info")), 2 * c.nodes_per_element);
    const History h = read_history(one / "node.out");
    const int x = h.column("X-coordinate");
    EXPECT_GT(h.rows_of("Node id", 16).back()[x] - h.rows_of("Node id", 7).back()[x], 20e-6);
    // The copies 7 and 16 coincide up to the row of the splitting step, whose
    // stretch of both halves has passed 0.2 % while that of the row before
    // it has not.
    const auto left = h.rows_of("Node id", 1), middle = h.rows_of("Node id", 7), copy = h.rows_of("Node id", 16),
               right = h.rows_of("Node id", 9);
    ASSERT_EQ(middle.size(), left.size());
    ASSERT_EQ(copy.size(), left.size());
    ASSERT_EQ(right.size(), left.size());
    std::size_t parted = 0;
    while (parted < copy.size() && copy[parted][x] == middle[parted][x]) ++parted;
    ASSERT_GE(parted, 2u);
    ASSERT_LT(parted, copy.size());
    const auto stretch = [&](std::size_t k) {
      return std::min(middle[k][x] - left[k][x], right[k][x] - copy[k][x]) / 1e-3 - 1.0;
    };
    EXPECT_GE(stretch(parted - 1), 0.002);
    EXPECT_LE(stretch(parted - 1), 0.0025);
    EXPECT_LT(stretch(parted - 2), 0.002);
    const History start = read_history(one / "energy.out");
    const double initial = start.rows.front()[start.column("Energy balance")];
    EXPECT_LE(balance_of(one).swing, c.swing * initial);

    const std::vector<std::filesystem::path> states = state_files(one);
    ASSERT_FALSE(states.empty());
    const std::filesystem::path& last = states.back();
    const std::vector<Fragment> pieces = fragments_of_state(one / "quentar.qnt", last);
    ASSERT_EQ(pieces.size(), 2u);
    // The model's mass and momentum from part.out (the quadrature of the
    // raised elements gives the volume to five digits).
    const History part = read_history(one / "part.out");
    const auto whole_model = part.rows_of("Part id", 0).back();
    const double model_mass = whole_model[part.column("Physical mass")];
    EXPECT_NEAR(model_mass, 2 * 100 * 1e-9, 2e-4 * model_mass);
    EXPECT_NEAR(pieces[0].mass + pieces[1].mass, model_mass, 1e-5 * model_mass);
    const double momentum = pieces[0].mass * pieces[0].velocity[0] + pieces[1].mass * pieces[1].velocity[0];
    const double model_momentum = whole_model[part.column("Momentum in X-direction")];
    EXPECT_NEAR(model_momentum, model_mass * -0.25, 1e-4 * model_mass * 0.25);
    EXPECT_NEAR(momentum, model_momentum, 1e-4 * std::fabs(model_momentum));
    EXPECT_LT(pieces[0].velocity[0], 0.0f);
    EXPECT_GT(pieces[1].velocity[0], 0.0f);
    EXPECT_EQ(pieces[0].members.size(), static_cast<std::size_t>(c.nodes_per_element));
    EXPECT_EQ(pieces[1].members.size(), static_cast<std::size_t>(c.nodes_per_element));

    // Never cracking (damage limit 10), the split bar moves as the bar
    // without splitting.
    const std::string unbroken = edited(edited(text, "\n0, 0.002", "\n0, 10.0"), "0, 16\n", "0, 11\n");
    const auto split = run_text(unbroken, sub + "unbroken");
    const auto whole = run_text(edited(unbroken, "\"splitting at 0.2 %\"\n1, 3", "\"splitting at 0.2 %\"\n1, 0"),
                                sub + "whole");
    EXPECT_EQ(reported_node_count(text_of(split / "quentar.info")), 2 * c.nodes_per_element);
    expect_same_motion(split, whole);
    for (const auto& run : {split, whole}) {
      SCOPED_TRACE(run);
      const split_decks::Balance b = balance_of(run);
      EXPECT_LE(b.swing, c.swing * b.initial);
    }
  }
}

// A quadratic hexahedron next to a linear one, both splitting: the edge and
// face nodes of the quadratic face follow the corners of the linear face it
// is glued to, and the bar that never cracks moves as the same bar without
// splitting.
TEST_F(NodeSplitting, QuadraticFaceGluedToALinearFaceFollowsItsCorners) {
  std::string text = edited(edited(deck_text("hexq_bar_pulled_apart.k"), "\n0, 0.002", "\n0, 10.0"), "0, 16\n", "0, 11\n");
  text = edited(text, "2, 1, 5, 9, 10, 6, 8, 12, 11, 7", "2, 2, 5, 9, 10, 6, 8, 12, 11, 7");
  text = edited(text, "*PART\n\"bar\"\n1, 1\n", "*PART\n\"bar\"\n1, 1\n*PART\n\"linear end\"\n2, 1\n");
  text = edited(text, "*OUTPUT_NODE", "*INITIAL_VELOCITY\n6, 2, -0.25, 0.0, 0.0, 0.0, 0.0, 0.0\n0.001, 0.0, 0.0, 1250.0, 0.0, 0.0\n*OUTPUT_NODE");
  const auto split = run_text(text, "split");
  const auto whole = run_text(edited(text, "\"splitting at 0.2 %\"\n1, 3", "\"splitting at 0.2 %\"\n1, 0"), "whole");
  // 27 nodes of the quadratic element, 8 of the linear one; 4 fewer shared.
  EXPECT_EQ(reported_node_count(text_of(split / "quentar.info")), 35);
  EXPECT_EQ(reported_node_count(text_of(whole / "quentar.info")), 31);
  expect_same_motion(split, whole);
}

// Split concrete faces carry cohesion, which needs a positive fracture
// energy G_I and strength f_t: without either the concrete is an input
// error at the field of the card.
TEST_F(NodeSplitting, SplittingConcreteNeedsItsFractureEnergy) {
  const std::string base = deck_text("concrete_pair.k");
  const auto where = run_text(base);
  EXPECT_EQ(reported_node_count(text_of(where / "quentar.info")), 16);
  // The fracture energy is K_c (line 4, field 1); G_I (line 3, field 6)
  // is the decay time of the rate filter and plays no part.
  expect_input_error(base, {{"\n100\n*TIME", "\n-100\n*TIME"}},
                     "line 31,1 in file variant.k\n Value must be larger than 0");
  expect_input_error(base, {{"40e6, 1e9, 0.1, 0, 4e6, 40e6", "40e6, 1e9, 0.1, 0, 0, 40e6"}},
                     "line 29,7 in file variant.k\n Value must be larger than 0");
}

// A concrete pair pulled apart splits across its shared face, and the
// cohesion of the split faces takes out of the motion the area under its
// traction-opening curve: 0.45 G per unit area of the (laterally shrunk)
// face once the opening passes d_c = G / T. The tractions act inside the
// body, so no external work appears; the balance stays within 1 % of the
// kinetic energy the pair starts with, on one thread and on four.
TEST_F(NodeSplitting, SplitConcreteFacesDissipateTheirCohesiveEnergy) {
  for (const double g : {100.0, 50.0}) {
    SCOPED_TRACE(g);
    const std::string text = g == 100.0 ? deck_text("concrete_pair_pulled.k")
                                        : edited(deck_text("concrete_pair_pulled.k"), "0, 0, 0.002, 1e6, 0, 0, 0, 0\n100\n",
                                                 "0, 0, 0.002, 1e6, 0, 0, 0, 0\n50\n");
    const std::string sub = g == 100.0 ? "g100" : "g50";
    const auto one = run_text(text, sub);
    const auto four = run_text(text, sub + "four", 4);
    EXPECT_EQ(text_of(one / "energy.out"), text_of(four / "energy.out"));
    EXPECT_EQ(text_of(one / "node.out"), text_of(four / "node.out"));

    // Node 7 and its copy 16 opened past d_c = G / f_t.
    const History nodes = read_history(one / "node.out");
    const int x = nodes.column("X-coordinate"), y = nodes.column("Y-coordinate"), z = nodes.column("Z-coordinate");
    const auto corner = nodes.rows_of("Node id", 7).back(), copy = nodes.rows_of("Node id", 16).back();
    const auto origin = nodes.rows_of("Node id", 5).back();
    EXPECT_GT(copy[x] - corner[x], g / 4e6);
    const double area = (corner[y] - origin[y]) * (corner[z] - origin[z]);
    EXPECT_GT(area, 0.97e-6);

    const History energy = read_history(one / "energy.out");
    const auto& last = energy.rows.back();
    EXPECT_NEAR(last[energy.column("Internal - dissipated fracture and delamination energy")], 0.45 * g * area,
                0.02 * 0.45 * g * area);
    for (const auto& r : energy.rows) EXPECT_EQ(r[energy.column("External - mechanical work")], 0.0);
    const double initial = energy.rows.front()[energy.column("Energy balance")];
    EXPECT_NEAR(initial, 0.5 * 2400 * 0.125e-9 * 8 * 400.0, 1e-3 * initial);
    EXPECT_LE(balance_of(one).swing, 0.01 * initial);
  }
}

// A *MAT_MMC cube compressed until its damage reaches 1 runs through the
// crack detection (every point fails) and ends normally, with the same
// results on one thread and on four; the plastic work takes the work of the
// driven face (the balance stays within 3 % of it).
TEST_F(NodeSplitting, CrackDetectionRunsThroughAFailingMmcCube) {
  const std::string text = edited(deck_text("../geo/mmc_uniaxial.k"), "1, 3, 5, -0.05, 0", "1, 3, 5, -0.5, 0");
  const auto one = run_text(text, "one");
  const auto four = run_text(text, "four", 4);
  const History h = read_history(one / "element.out");
  EXPECT_GE(h.rows.back()[h.column("Damage")], 1.0);
  EXPECT_EQ(text_of(one / "element.out"), text_of(four / "element.out"));
  const History energy = read_history(one / "energy.out");
  const auto& last = energy.rows.back();
  const double work = last[energy.column("External - mechanical work")];
  EXPECT_GT(work, 1e-4);
  EXPECT_NEAR(last[energy.column("Internal - plastic and viscous work")], work, 0.03 * work);
  EXPECT_LE(balance_of(one).swing, 0.03 * work);
}

// A plate of 3 x 3 elastic hexahedra 0.5 mm thick over the stretched bar's
// top face (z = 6 mm), 0.05 mm above it, falling at 20 m/s, and one
// "*CONTACT" per bar part with it (nodes from 1001, elements from 1001).
std::string bar_struck_by_a_plate() {
  std::string text = stretched_bar();
  std::ostringstream plate;
  const auto id = [](int i, int j, int k) { return 1001 + i + 4 * j + 16 * k; };
  plate << "*NODE\n";
  for (int k = 0; k <= 1; ++k)
    for (int j = 0; j <= 3; ++j)
      for (int i = 0; i <= 3; ++i)
        plate << id(i, j, k) << ", " << 0.0065 + 0.001 * i << ", " << 0.0015 + 0.001 * j << ", "
              << 0.00605 + 0.0005 * k << ", 0\n";
  plate << "*ELEMENT_SOLID\n";
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      plate << 1001 + i + 3 * j << ", 3, " << id(i, j, 0) << ", " << id(i + 1, j, 0) << ", " << id(i + 1, j + 1, 0)
            << ", " << id(i, j + 1, 0) << ", " << id(i, j, 1) << ", " << id(i + 1, j, 1) << ", "
            << id(i + 1, j + 1, 1) << ", " << id(i, j + 1, 1) << "\n";
  plate << "*PART\n\"plate\"\n3, 3\n*MAT_ELASTIC\n\"plate\"\n3, 100, 1e7, 0.0, 0\n*SET_NODE\n\"plate\"\n99\n";
  for (int k = 0; k < 32; ++k) plate << 1001 + k << (k % 8 == 7 ? "\n" : ", ");
  plate << "*INITIAL_VELOCITY\n1, 99, 0.0, 0.0, -20.0, 0.0, 0.0, 0.0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n"
           "*CONTACT\n\"plate on strong\"\n        21\n         6         1         6         3       0.2\n"
           "*CONTACT\n\"plate on weak\"\n        22\n         6         2         6         3       0.2\n";
  return edited(edited(text, "*OUTPUT_NODE\n", plate.str() + "*OUTPUT_NODE\n0, 1006\n"), "*OUTPUT\n2e-06, 1e-06\n",
                "*OUTPUT\n2e-06, 1e-06, 2e-05\n");
}

// Splitting bodies struck by a plate through contact: the block that never
// cracks through a "*CONTACT" and through a "*CONTACT_LEGACY" definition,
// and the bar whose middle cracks under the plate. "*CONTACT" reads the
// copies of a held group at the group's node: every group runs as one node
// until the plate first pushes one of its copies, then it is tied; the crack
// through the bar releases the held groups of the faces the contact lists
// but the plate does not push. The legacy contact sees the copies on the
// surface by their own index: their groups are tied every step, the groups
// inside run as one node. Each run writes the node.out and energy.out of the same
// run with every group tied ("*ADD_MASS" of nothing on the plate keeps them
// all apart) byte for byte, and four threads write those of one.
// The plate hits (contact energy) and the energy balance stays within the
// swing of the run: 3 % with "*CONTACT"; 6 % with the legacy contact (the
// block without splitting swings by 5 %: the plate's corner nodes slide
// off the block's edges while they penetrate it and leave their penalty
// energy behind); 10 % for the cracking bar. The unbroken block under
// "*CONTACT" moves as the block without splitting to round-off (the contact
// sums the forces of the surface copies in another order than one node
// takes them). The legacy contact loads each copy on the surface by its own
// index, but a slave walks from face to face across the copies' edges and
// the penalty follows the mass of the copies tied together: that block
// takes the path of the block without splitting too (positions and
// velocities to round-off; node.out shows each copy's own share of the
// force).
// The bar cracks under the plate, and continued from its dump it writes the
// rows of the uninterrupted run.
TEST_F(NodeSplitting, SplittingBodiesUnderContactMoveAsWithEveryGroupTied) {
  const std::string block = deck_text("struck_block.k");
  const std::string contact = "*CONTACT\n\"plate on block\"\n        12\n         6         1         6         2       0.2\n";
  const std::string legacy =
      "*CONTACT_LEGACY\n         3         6         2         6       0.0       0.0       0.0       0.0\n"
      "         1       0.0         0         0       0.0       0.0       0.0         0\n         0         0         0\n";
  struct Case {
    const char* name;
    std::string text;
    double swing;
    bool like_whole, path_of_whole, cracks;
  };
  const std::vector<Case> cases = {{"block, *CONTACT", block, 0.03, true, true, false},
                                   {"block, *CONTACT_LEGACY", edited(block, contact, legacy), 0.06, false, true, false},
                                   {"cracking bar, *CONTACT", bar_struck_by_a_plate(), 0.1, false, false, true}};
  const std::string nothing_added = "*ADD_MASS\n\"nothing\"\n1, 6, 2, 0.0, 1\n";
  const std::string nothing_added_to_the_bar = "*ADD_MASS\n\"nothing\"\n1, 6, 3, 0.0, 1\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sub = std::to_string(&c - cases.data());
    const auto held = run_text(c.text, sub + "held");
    const auto four = run_text(c.text, sub + "four", 4);
    const auto tied =
        run_text(edited(c.text, "*OUTPUT_NODE\n", (c.cracks ? nothing_added_to_the_bar : nothing_added) + "*OUTPUT_NODE\n"),
                 sub + "tied");
    for (const char* file : {"node.out", "energy.out"}) {
      SCOPED_TRACE(file);
      const std::string text = text_of(held / file);
      ASSERT_GT(text.size(), 500u);
      EXPECT_EQ(text, text_of(four / file));
      if (!(c.cracks && std::string(file) == "energy.out")) {
        EXPECT_EQ(text, text_of(tied / file));
        continue;
      }
      // With the contact step of candidates about to be touched, the tied
      // run differs from the held one in the last digit of the round-off
      // left in a zero column (the plastic work of the elastic bar, 1e-13 J,
      // on the last row); every value agrees to 1e-15 J.
      const History a = read_history(held / file), b = read_history(tied / file);
      ASSERT_EQ(a.rows.size(), b.rows.size());
      for (std::size_t r = 0; r < a.rows.size(); ++r) {
        ASSERT_EQ(a.rows[r].size(), b.rows[r].size());
        for (std::size_t j = 0; j < a.rows[r].size(); ++j) EXPECT_NEAR(a.rows[r][j], b.rows[r][j], 1e-15) << r << " " << j;
      }
    }
    const History energy = read_history(held / "energy.out");
    double contact_energy = 0.0;
    for (const auto& r : energy.rows) contact_energy = std::max(contact_energy, r[energy.column("Contact  - elastic energy")]);
    const double initial = energy.rows.front()[energy.column("Energy balance")];
    ASSERT_GT(initial, 0.0);
    EXPECT_GT(contact_energy, 0.01 * initial);
    EXPECT_LE(balance_of(held).swing, c.swing * initial);
    if (c.path_of_whole) {
      const auto whole = run_text(
          edited(c.text, "\"splitting, never reached\"\n1, 3", "\"splitting, never reached\"\n1, 0"), sub + "whole");
      if (c.like_whole) {
        expect_same_motion(held, whole);
      } else {
        expect_same_path(held, whole);
        EXPECT_NEAR(energy.rows.back()[energy.column("Energy balance")],
                    read_history(whole / "energy.out").rows.back()[energy.column("Energy balance")], 1e-3 * initial);
      }
    }
    if (!c.cracks) continue;
    // The bar did crack: its end x = 0 ends further out than the end of the
    // same bar whose middle never fails.
    std::string strong = c.text;
    for (std::size_t at = strong.find("0, 0.002\n"); at != std::string::npos; at = strong.find("0, 0.002\n", at))
      strong.replace(at, 9, "0, 10.0\n");
    const History cracked = read_history(held / "node.out");
    const History intact = read_history(run_text(strong, sub + "intact") / "node.out");
    const int dx = cracked.column("X-displacement");
    ASSERT_FALSE(cracked.rows_of("Node id", 1).empty());
    ASSERT_FALSE(intact.rows_of("Node id", 1).empty());
    EXPECT_LT(cracked.rows_of("Node id", 1).back()[dx], intact.rows_of("Node id", 1).back()[dx] - 1e-6);
    const std::filesystem::path continued = folder_ / (sub + "continued");
    std::filesystem::copy(held, continued, std::filesystem::copy_options::recursive);
    const RunResult r = quentar_test::run_quentar("d=quentar_database1.bin", continued);
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* name : {"node.out", "energy.out"}) {
      SCOPED_TRACE(name);
      quentar_test::expect_continued_rows(text_of(held / name), text_of(continued / name));
    }
  }
}

// The stretched block with a sensor next to the interior node 22 and a user
// collection of every node's x: the sensor reads its nearest copy every
// step, whose group stays tied, and its element's corners; the collection
// reads every copy when it writes, after the copies took their groups'
// values. The other groups run as one node, and the run writes the
// node.out, energy.out, sensor.out and collection file of the same run with
// every group tied ("*ADD_MASS" of nothing) byte for byte, on one thread and
// on four.
TEST_F(NodeSplitting, SensorAndUserCollectionOnABlockOfHeldGroups) {
  const std::string text = edited(deck_text("stretched_block.k"), "*OUTPUT_NODE\n",
                                  "*OUTPUT_SENSOR\n\"next to node 22\"\n9, 1, 0.0011, 0.0011, 0.0011, 0, 0, 0, 0, 0\n"
                                  "*FUNCTION\n\"node x\"\n9\nx\n*OUTPUT_USER_COLLECTION\n\"nodex\"\n5, 1, 1\n"
                                  "6, 1, 0, 9, 0, 0, 0, 0\n*OUTPUT_SENSOR_THICKNESS\n\"along x\"\n"
                                  "5, 1, 0.0015, 0.0015, 0.0015, 1, 0.0, 0.0, 0\n1.0, 0.0, 0.0\n*OUTPUT_NODE\n");
  const auto held = run_text(text, "held");
  const auto four = run_text(text, "four", 4);
  const auto tied = run_text(edited(text, "*OUTPUT_NODE\n", "*ADD_MASS\n\"nothing\"\n1, 6, 1, 0.0, 1\n*OUTPUT_NODE\n"), "tied");
  for (const char* file : {"node.out", "energy.out", "sensor.out", "nodex_5.out", "sensor_thickness.out"}) {
    SCOPED_TRACE(file);
    const std::string a = text_of(held / file);
    ASSERT_GT(a.size(), 2000u);
    EXPECT_EQ(a, text_of(tied / file));
    EXPECT_EQ(a, text_of(four / file));
  }
  // The sensor moved with the block (stretched along x from x = 1.1 mm).
  const History sensor = read_history(held / "sensor.out");
  ASSERT_GT(sensor.rows.size(), 20u);
  EXPECT_GT(std::fabs(sensor.rows.back()[2] - sensor.rows.front()[2]), 1e-6);
}

}  // namespace
