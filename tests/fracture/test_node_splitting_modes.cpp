// Fracture by node splitting as a user meets it, part two: how a crack runs
// from its front (step by step, by the laws of the front corners), in which
// plane the crack directions cut, and what the fragment record and the
// crack detection of *MAT_MMC show. Small decks of tests/decks/fracture run
// through the executable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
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
using split_decks::edited;
using split_decks::fragments_of_state;
using split_decks::Fragment;
using split_decks::state_files;
using split_decks::text_of;

class NodeSplittingModes : public split_decks::SplitDeckFolder {};

// The energy balance of energy.out stays within `share` of its first row
// (the energy the block starts with) or of the work, the larger of them.
void expect_balance_within(const std::filesystem::path& folder, double share) {
  const split_decks::Balance b = split_decks::balance_of(folder);
  ASSERT_GT(b.initial, 0.0);
  EXPECT_LE(b.swing, share * b.largest());
}

// The step (row of node.out, written every step; row 0 is time 0) at which
// the copies of the node at (x, y, z) first part, -1 when they never do.
// Copies of a group in one piece carry the same values to the bit.
struct Splits {
  std::vector<double> times;
  std::map<std::vector<double>, std::vector<int>> copies;  // initial position -> node IDs
  const History* nodes = nullptr;
  int x = 0;

  explicit Splits(const History& h) : nodes(&h), x(h.column("X-coordinate")) {
    const int id = h.column("Node id"), y = h.column("Y-coordinate"), z = h.column("Z-coordinate");
    std::map<int, bool> seen;
    for (const auto& r : h.rows) {
      const int n = static_cast<int>(r[id]);
      if (n == static_cast<int>(h.rows.front()[id])) times.push_back(r[0]);
      if (seen[n]) continue;
      seen[n] = true;
      copies[{r[x], r[y], r[z]}].push_back(n);
    }
  }
  int step_of(double px, double py, double pz) const {
    std::vector<double> key;
    for (const auto& [at, ids] : copies)
      if (std::fabs(at[0] - px) < 1e-9 && std::fabs(at[1] - py) < 1e-9 && std::fabs(at[2] - pz) < 1e-9) key = at;
    EXPECT_FALSE(key.empty()) << px << " " << py << " " << pz;
    if (key.empty()) return -2;
    const std::vector<int>& ids = copies.at(key);
    std::vector<std::vector<std::vector<double>>> rows;
    for (const int n : ids) rows.push_back(nodes->rows_of("Node id", n));
    for (std::size_t t = 0; t < rows.front().size(); ++t)
      for (const auto& r : rows)
        if (t < r.size() && r[t][x] != rows.front()[t][x]) return static_cast<int>(t);
    return -1;
  }
};

// The strip of crack_front_strip.k: its bottom row cracks across x = 1 mm
// and the crack runs up row by row, driven only by the law of the crack
// front (the rows above never fail by their own damage), and never more
// than one row of nodes a step: the groups ahead of the crack join the front
// only once the row below them has split.
//  - toughness law (brittle damage, K far above Kc, as = 0): a front
//    corner's b grows by dt / tau a step (tau = 3 H / c = 9.487 us), so a row
//    splits at the first step at which the sum of dt / tau since the row
//    below split reaches 1 (5 steps of the default step, 2.1 to 2.3 us);
//  - crack-length law (Cockcroft-Latham, Wc = 1e4, GI = 1, a damage measure
//    that rises by dt / ts every step everywhere: sigs = -1e30, ts = 3e-4 s
//    above, 1e-5 s in the bottom row): a front corner starts from the damage
//    all corners have and then takes Y = 22 sqrt(Wc a / GI) = 38.0 times the
//    increase (a = 0.2989 mm from its point to the crack-front edge), so the
//    row splits when that sum first reaches 1 (within a step: a changes as
//    the strip deforms). Off the front the damage would need over 130
//    steps, more than the run takes;
//  - GI < 0: a front corner takes damage 1 at once, so the crack runs exactly
//    one row a step.
// In every case the two copies of the top row part the step after the row
// below opens their last shared face, the two nodes of a row (z = 0, 1 mm)
// split together, the energy balance stays within 1 % of the work done by
// the driven planes, and four threads write the node.out and energy.out of
// one.
TEST_F(NodeSplittingModes, CrackFrontRunsOneRowAtATimeByItsLaw) {
  enum class Law { toughness, length, instant };
  const std::string strip = deck_text("crack_front_strip.k");
  const auto cockcroft_latham = [&](const std::string& gi) {
    std::string t = edited(strip, "*PROP_DAMAGE_BRITTLE\n\"crack front law\"\n1, 3\n1e20, 1.0, 0, 0, 0",
                           "*PROP_DAMAGE_CL\n\"crack front law\"\n1, 3\n1e4, " + gi + ", -1e30, 3e-4, 0, 0");
    t = edited(t, "*PROP_DAMAGE_BRITTLE\n\"weak row\"\n2, 3\n2e4, 1.0, 0, 0, 0",
               "*PROP_DAMAGE_CL\n\"weak row\"\n2, 3\n1e4, " + gi + ", -1e30, 1e-5, 0, 0");
    // Cockcroft-Latham damage needs a plastic material (which never yields).
    t = edited(t, "*MAT_ELASTIC\n\"strip\"\n1, 100, 1e7, 0.0, 1\n",
               "*MAT_JC\n\"strip\"\n1, 100, 1e7, 0.0, 1\n1e20, 0, 0, 0, 0, 293, 1800\n");
    return edited(t, "*MAT_ELASTIC\n\"notch row\"\n2, 100, 1e7, 0.0, 2\n",
                  "*MAT_JC\n\"notch row\"\n2, 100, 1e7, 0.0, 2\n1e20, 0, 0, 0, 0, 293, 1800\n");
  };
  struct Case {
    const char* name;
    std::string text;
    Law law;
  };
  const std::vector<Case> cases = {{"toughness law", strip, Law::toughness},
                                   {"crack-length law", cockcroft_latham("1.0"), Law::length},
                                   {"GI < 0", cockcroft_latham("-1.0"), Law::instant}};
  const double h = 0.001, tau = 3.0 * h / std::sqrt(1e7 / 100.0);
  const double a = std::sqrt(2.0) * 0.5 * (1.0 - 1.0 / std::sqrt(3.0)) * h;
  const double y_factor = 22.0 * std::sqrt(1e4 * a / 1.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sub = std::to_string(&c - cases.data());
    const auto one = run_text(c.text, sub + "one");
    const auto four = run_text(c.text, sub + "four", 4);
    for (const char* file : {"node.out", "energy.out"}) {
      SCOPED_TRACE(file);
      const std::string text = text_of(one / file);
      ASSERT_GT(text.size(), 10000u);
      EXPECT_EQ(text, text_of(four / file));
    }
    const History nodes = read_history(one / "node.out");
    const Splits splits(nodes);
    const std::vector<double>& t = splits.times;
    // 0.1 ms in steps of 2.1 to 2.3 us.
    ASSERT_GT(t.size(), 40u);
    std::vector<int> step(9);
    for (int j = 0; j <= 8; ++j) {
      SCOPED_TRACE(j);
      step[j] = splits.step_of(h, j * h, 0.0);
      EXPECT_EQ(splits.step_of(h, j * h, h), step[j]);
      ASSERT_GT(step[j], 0);
    }
    // The bottom row cracks as a whole.
    EXPECT_EQ(step[1], step[0]);
    EXPECT_LT(step[0], 100);
    // The sum of dt / T over the steps first..last.
    const auto steps_sum = [&](int first, int last, double scale) {
      double s = 0.0;
      for (int k = first; k <= last; ++k) s += (t[k] - t[k - 1]) / scale;
      return s;
    };
    for (int j = 2; j <= 7; ++j) {
      SCOPED_TRACE(j);
      ASSERT_GT(step[j], step[j - 1]);
      switch (c.law) {
        case Law::toughness:
          EXPECT_GE(steps_sum(step[j - 1] + 1, step[j], tau), 0.99);
          EXPECT_LT(steps_sum(step[j - 1] + 1, step[j] - 1, tau), 1.01);
          // dt is at most 2.29 us: four steps cover less than tau.
          EXPECT_GE(step[j] - step[j - 1], 5);
          break;
        case Law::length: {
          // Every corner's damage when the row joined the front, then Y
          // times each step's increase.
          double d = steps_sum(1, step[j - 1], 3e-4);
          int expected = step[j - 1];
          while (d < 1.0 && expected + 1 < static_cast<int>(t.size())) {
            ++expected;
            d += y_factor * steps_sum(expected, expected, 3e-4);
          }
          EXPECT_NEAR(step[j], expected, 1);
          // A step adds at most Y dt / ts = 0.29 to the front corner's
          // damage, which starts below 0.2 (t / ts, t < 60 us).
          EXPECT_GE(step[j] - step[j - 1], 3);
          break;
        }
        case Law::instant: EXPECT_EQ(step[j], step[j - 1] + 1); break;
      }
    }
    EXPECT_EQ(step[8], step[7] + 1);
    const split_decks::Balance b = split_decks::balance_of(one);
    EXPECT_GT(b.work, 1e-6);
    EXPECT_LE(b.swing, 0.01 * b.work);
  }
}

// The 2 x 2 x 2 block of block_pulled_apart.k stretched along x (as written)
// or along y (the same velocities and drive on the planes y = 0, 1, 2 mm): with the
// strain based (deformation gradient), stress based, mixed and accumulated
// direction crack directions the block cracks across the middle plane
// normal to the stretch, never along the other: the eight copies of the
// centre node part into four ahead of that plane (moving as one node) and
// four behind it, more than 20 um back along the stretch. The balance
// of energy.out stays within 1 % of the work of the drive, and four threads
// give the same run.
TEST_F(NodeSplittingModes, EveryCrackDirectionCutsTheBlockNormalToItsStretch) {
  const std::string block = deck_text("block_pulled_apart.k");
  // The block stretched along y: the node sets become the planes y = const.
  std::string along_y = edited(block, "2\n1, 4, 7, 10, 13, 16, 19, 22, 25\n", "2\n1, 2, 3, 10, 11, 12, 19, 20, 21\n");
  along_y = edited(along_y, "3\n2, 5, 8, 11, 14, 17, 20, 23, 26\n", "3\n4, 5, 6, 13, 14, 15, 22, 23, 24\n");
  along_y = edited(along_y, "4\n3, 6, 9, 12, 15, 18, 21, 24, 27\n", "4\n7, 8, 9, 16, 17, 18, 25, 26, 27\n");
  for (const char* v : {"-1.5", "-0.25", "1.0"})
    along_y = edited(along_y, std::string(", ") + v + ", 0.0, 0.0, 0.0, 0.0, 0.0\n",
                     std::string(", 0.0, ") + v + ", 0.0, 0.0, 0.0, 0.0\n");
  // The drive of the end planes along y.
  for (const char* v : {"-1.5", "1.0"})
    along_y = edited(along_y, std::string("1, 1, 1, ") + v + ", 0\n", std::string("1, 2, 1, ") + v + ", 0\n");
  struct Case {
    const char* mode;
    int axis;  // 0: stretched along x, 1: along y
  };
  const std::vector<Case> cases = {{"2", 0}, {"2", 1}, {"3", 1}, {"4", 1}, {"5", 0}, {"5", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("mode ") + c.mode + (c.axis == 0 ? " along x" : " along y"));
    const std::string text = edited(c.axis == 0 ? block : along_y, "\"splitting at 0.2 %\"\n1, 3",
                                    std::string("\"splitting at 0.2 %\"\n1, ") + c.mode);
    const std::string sub = std::string(c.mode) + (c.axis == 0 ? "x" : "y");
    const auto one = run_text(text, sub);
    const History h = read_history(one / "node.out");
    const int x = h.column("X-coordinate");
    std::vector<double> ahead, behind;
    for (int n = 1; n <= 64; ++n) {
      const auto rows = h.rows_of("Node id", n);
      ASSERT_FALSE(rows.empty()) << n;
      const auto& start = rows.front();
      bool centre = true;
      for (int d = 0; d < 3; ++d) centre = centre && std::fabs(start[x + d] - 1e-3) < 1e-9;
      if (!centre) continue;
      const double along = rows.back()[x + c.axis];
      (along > 1e-3 ? ahead : behind).push_back(along);
    }
    ASSERT_EQ(ahead.size(), 4u);
    ASSERT_EQ(behind.size(), 4u);
    for (const double a : ahead) EXPECT_EQ(a, ahead.front());
    for (const double b : behind) EXPECT_LT(b, ahead.front() - 20e-6);
    expect_balance_within(one, 0.01);
    if (c.axis == 1 && (c.mode[0] == '2' || c.mode[0] == '5')) {
      const auto four = run_text(text, sub + "four", 4);
      EXPECT_EQ(text_of(one / "node.out"), text_of(four / "node.out"));
    }
  }
}

// The bar of bar_pulled_apart.k, its two cubes of one material or of two
// (the same elastic values and damage, each its own material, so the face
// between them is a material interface), with material interface cracks
// allowed or not: the bar cracks across its middle face, pulling node 7 and
// its copy 16 more than 20 um apart, except where the two materials meet
// and such cracks are not allowed: then the bar stays whole (7 and 16 move
// as one node). The balance stays within 2 % of the work of the drive (the
// whole bar rings once the drive stops, and its step changes by up to 1 %
// from step to step with it, which shifts the energy measure a little).
TEST_F(NodeSplittingModes, MaterialInterfaceCracksOnlyWhereAllowed) {
  const std::string bar = deck_text("bar_pulled_apart.k");
  const std::string damage = "*PROP_DAMAGE_STRAIN\n\"splitting at 0.2 %\"\n1, 3\n0, 0.002\n";
  const auto variant = [&](bool two_materials, const char* flag) {
    std::string t = edited(bar, damage, "*PROP_DAMAGE_STRAIN\n\"splitting at 0.2 %\"\n1, 3, " + std::string(flag) +
                                            "\n0, 0.002\n*PROP_DAMAGE_STRAIN\n\"the same\"\n2, 3, " + flag +
                                            "\n0, 0.002\n");
    if (!two_materials) return t;
    t = edited(t, "2, 1, 5, 9, 10, 6, 8, 12, 11, 7", "2, 2, 5, 9, 10, 6, 8, 12, 11, 7");
    t = edited(t, "*PART\n\"bar\"\n1, 1\n", "*PART\n\"bar\"\n1, 1\n*PART\n\"other half\"\n2, 2\n");
    return edited(t, "*MAT_ELASTIC\n\"elastic\"\n1, 100, 1e7, 0.0, 1\n",
                  "*MAT_ELASTIC\n\"elastic\"\n1, 100, 1e7, 0.0, 1\n*MAT_ELASTIC\n\"the same\"\n2, 100, 1e7, 0.0, 2\n");
  };
  struct Case {
    const char* name;
    bool two_materials;
    const char* flag;
    bool splits;
  };
  const std::vector<Case> cases = {{"two materials, interface cracks allowed", true, "0", true},
                                   {"two materials, interface cracks not allowed", true, "1", false},
                                   {"one material, interface cracks not allowed", false, "1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sub = std::to_string(&c - cases.data());
    const std::string text = variant(c.two_materials, c.flag);
    const auto one = run_text(text, sub);
    const History h = read_history(one / "node.out");
    const int x = h.column("X-coordinate");
    const auto left = h.rows_of("Node id", 7), right = h.rows_of("Node id", 16);
    ASSERT_EQ(left.size(), right.size());
    // A row every step of about 2.1 us.
    ASSERT_GT(left.size(), 15u);
    const double gap = right.back()[x] - left.back()[x];
    if (c.splits) {
      EXPECT_GT(gap, 20e-6);
    } else {
      for (std::size_t k = 0; k < left.size(); ++k) EXPECT_EQ(right[k][x], left[k][x]) << k;
    }
    expect_balance_within(one, 0.02);
    if (!c.splits) {
      const auto four = run_text(text, sub + "four", 4);
      EXPECT_EQ(text_of(one / "node.out"), text_of(four / "node.out"));
    }
  }
}

// Fragments of bar_with_projectile.k (see the deck): the body that has not
// broken is one fragment listing every node of its live solids, copies
// included; a failed element joins no fragment (the eroded cube no longer
// holds the split cubes to the end cube); a body of a non-splitting part
// that touches no splitting part is a fragment of its own. The eroded
// cube's lumped mass stays on its nodes, a half on each side, so the
// fragments weigh 2.5e-7, 1.5e-7 and 1e-7 kg; at every state their masses
// and momenta sum to the mass and momentum the model starts with (part.out;
// nothing acts from outside). The projectile flies at 2 m/s, the torn-off
// end cube faster than the split cubes. The first state (time 0) is written
// before any analysis and lists none. Four threads write the same node.out
// and energy.out; the balance stays within 3 % of the kinetic energy the
// model starts with.
TEST_F(NodeSplittingModes, FragmentsOfWholeTornAndSeparateBodies) {
  const std::string text = deck_text("bar_with_projectile.k");
  const auto one = run_text(text, "one");
  const auto four = run_text(text, "four", 4);
  for (const char* file : {"node.out", "energy.out"}) EXPECT_EQ(text_of(one / file), text_of(four / file)) << file;
  const std::vector<std::filesystem::path> states = state_files(one);
  ASSERT_GE(states.size(), 5u);
  const History part = read_history(one / "part.out");
  const auto model = part.rows_of("Part id", 0);
  ASSERT_FALSE(model.empty());
  const double model_mass = model.front()[part.column("Physical mass")];
  const double model_momentum = model.front()[part.column("Momentum in X-direction")];
  EXPECT_NEAR(model_mass, 5e-7, 1e-12);
  EXPECT_NEAR(model_momentum, 0.5e-7 * 5.0 + 1e-7 * 2.0, 1e-12);
  EXPECT_TRUE(fragments_of_state(one / "quentar.qnt", states.front()).empty());
  for (std::size_t k = 1; k < states.size(); ++k) {
    SCOPED_TRACE(states[k].filename().string());
    const std::vector<Fragment> pieces = fragments_of_state(one / "quentar.qnt", states[k]);
    const bool torn = k + 1 == states.size();
    std::vector<std::size_t> members;
    std::vector<double> masses;
    for (const Fragment& f : pieces) {
      members.push_back(f.members.size());
      masses.push_back(f.mass);
    }
    if (k == 1) {
      EXPECT_EQ(members, (std::vector<std::size_t>{24, 8}));
      if (masses.size() == 2) {
        EXPECT_NEAR(masses[0], 4e-7, 1e-12);
      }
    }
    if (torn) {
      EXPECT_EQ(members, (std::vector<std::size_t>{16, 8, 8}));
      ASSERT_EQ(masses.size(), 3u);
      EXPECT_NEAR(masses[0], 2.5e-7, 1e-12);
      EXPECT_NEAR(masses[1], 1.5e-7, 1e-12);
      EXPECT_GT(pieces[1].velocity[0], pieces[0].velocity[0] + 0.5f);
    }
    ASSERT_FALSE(pieces.empty());
    const Fragment& projectile = pieces.back();
    EXPECT_NEAR(projectile.mass, 1e-7, 1e-12);
    EXPECT_NEAR(projectile.velocity[0], 2.0, 1e-5);
    double sum = 0.0, p = 0.0;
    for (const Fragment& f : pieces) {
      sum += f.mass;
      p += f.mass * f.velocity[0];
    }
    EXPECT_NEAR(sum, model_mass, 1e-5 * model_mass);
    EXPECT_NEAR(p, model_momentum, 1e-4 * model_momentum);
  }
  const split_decks::Balance b = split_decks::balance_of(one);
  EXPECT_NEAR(b.initial, 0.5 * 0.5e-7 * 25.0 + 0.5 * 1e-7 * 4.0, 1e-3 * b.initial);
  EXPECT_LE(b.swing, 0.01 * b.initial);
}
// The concrete pair of concrete_pair_pulled.k with its right cube in a part
// of its own.
std::string pair_with_right_cube() {
  std::string pair = deck_text("concrete_pair_pulled.k");
  pair = edited(pair, "2, 1, 5, 9, 10, 6, 8, 12, 11, 7", "2, 2, 5, 9, 10, 6, 8, 12, 11, 7");
  return edited(pair, "*PART\n\"concrete\"\n1, 1\n", "*PART\n\"concrete\"\n1, 1\n*PART\n\"right cube\"\n2, 1\n");
}

// The rows of a run of that pair: the right cube's part.out rows and the
// node.out rows of node 5, node 7 and its copy 16, one of each per row.
struct PairRows {
  std::vector<std::vector<double>> right, n5, n7, n16;
  int p = 0, x = 0, y = 0, z = 0;  // momentum along x; coordinates
};
PairRows pair_rows(const std::filesystem::path& folder) {
  const History part = read_history(folder / "part.out"), nodes = read_history(folder / "node.out");
  PairRows r;
  r.right = part.rows_of("Part id", 2);
  r.n5 = nodes.rows_of("Node id", 5);
  r.n7 = nodes.rows_of("Node id", 7);
  r.n16 = nodes.rows_of("Node id", 16);
  EXPECT_EQ(r.n7.size(), r.right.size());
  EXPECT_EQ(r.n16.size(), r.right.size());
  EXPECT_EQ(r.n5.size(), r.right.size());
  r.p = part.column("Momentum in X-direction");
  r.x = nodes.column("X-coordinate");
  r.y = nodes.column("Y-coordinate");
  r.z = nodes.column("Z-coordinate");
  return r;
}

// The concrete pair of concrete_pair_pulled.k at the default step (about
// 0.19 us, a row every step), its right cube in a part of its own: the
// cohesion of each step acts with the opening of that step. The change of
// the right cube's momentum from the row of a step to the next (the rows
// hold the velocities before the step's update) over the face area is the
// traction of the step; wherever the pair is open between 0.15 d_c and
// 0.9 d_c it follows the law at the opening of node 7 and its copy 16 at
// that row: T (1 - d / d_c) while the opening grows past the largest one
// reached, T (1 - l / d_c) d / l below the largest opening l. The balance
// holds within 1 %.
TEST_F(NodeSplittingModes, CohesionOfEachStepActsWithItsOpening) {
  const auto one = run_text(pair_with_right_cube());
  const PairRows r = pair_rows(one);
  const auto &right = r.right, &n5 = r.n5, &n7 = r.n7, &n16 = r.n16;
  const int p = r.p, x = r.x, y = r.y, z = r.z;
  ASSERT_GT(right.size(), 35u);
  ASSERT_EQ(n7.size(), right.size());
  const double t_strength = 4e6, dc = 100.0 / 4e6;
  double largest = 0.1 * dc;
  int checked = 0;
  for (std::size_t k = 1; k + 1 < right.size(); ++k) {
    const double d = n16[k][x] - n7[k][x];
    if (d <= 0.0) continue;
    const double area = (n7[k][y] - n5[k][y]) * (n7[k][z] - n5[k][z]);
    const double s = -(right[k + 1][p] - right[k][p]) / (right[k + 1][0] - right[k][0]) / area;
    const double law = d >= largest ? t_strength * (1.0 - d / dc) : t_strength * (1.0 - largest / dc) * d / largest;
    if (d > 0.15 * dc && std::max(d, largest) < 0.9 * dc) {
      EXPECT_NEAR(s, law, 0.03 * law + 0.01 * t_strength) << "d / d_c = " << d / dc;
      ++checked;
    }
    largest = std::max(largest, d);
  }
  EXPECT_GT(checked, 15);
  // No external work: the balance keeps the kinetic energy the pair starts
  // with (the 8 end nodes at 20 m/s) within 1 %.
  const split_decks::Balance b = split_decks::balance_of(one);
  EXPECT_NEAR(b.initial, 0.5 * 2400 * 0.125e-9 * 8 * 400.0, 1e-3 * b.initial);
  EXPECT_EQ(b.work, 0.0);
  EXPECT_LE(b.swing, 0.01 * b.initial);
}

// The concrete pair of concrete_pair_dragged.k: its left end plane moves at
// a steady velocity, and once the pair splits the cohesion of the split
// faces is the only force on the right cube. The rows are one step apart
// and hold the velocities before the step's update, so the change of the
// right cube's momentum from a row to the next over the face area is the
// traction of the step, acting with the opening of node 7 and its copy 16
// at that row. With G_I = 100 J/m^2 and f_t = T = 4 MPa, d_c = 25 um:
//  - dragged at 12 m/s the pair opens fully: on the loading branch the
//    traction is T (1 - d / d_c), never above its peak 0.9 T (at 0.1 d_c),
//    0 past d_c; energy.out books the whole area of the law as fracture
//    energy, 0.45 T d_c A;
//  - dragged at 7 m/s the right cube, pulled after the left one, catches
//    up before the opening reaches d_c (it turns past 0.4 d_c) and the
//    opening closes on the straight line to the origin: T (1 - t / d_c) d / t
//    below the largest opening t; the fracture energy is then what the
//    traction did not give back, 0.5 T A (t - 0.1 d_c), with the elastic
//    energy the faces still hold at the last opening.
// Within 3 % (and 1 % of T) away from the kinks, at the default step. The
// balance stays within 1 % of the work of the drive; four threads write
// the same files.
TEST_F(NodeSplittingModes, CohesiveTractionFollowsItsLaw) {
  const std::string pair = deck_text("concrete_pair_dragged.k");
  const double t_strength = 4e6, dc = 100.0 / 4e6;
  struct Case {
    const char* name;
    std::string text;
    bool opens_fully;
  };
  const std::vector<Case> cases = {
      {"dragged at 12 m/s", pair, true},
      {"dragged at 7 m/s",
       edited(edited(edited(pair, "1, 2, -12.0,", "1, 2, -7.0,"), "1, 1, 1, -12.0, 0", "1, 1, 1, -7.0, 0"),
              "*TIME\n8e-06\n", "*TIME\n1.4e-05\n"),
       false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sub = std::to_string(&c - cases.data());
    const auto one = run_text(c.text, sub);
    const auto four = run_text(c.text, sub + "four", 4);
    for (const char* file : {"node.out", "energy.out", "part.out"}) EXPECT_EQ(text_of(one / file), text_of(four / file)) << file;
    const PairRows r = pair_rows(one);
    const auto &right = r.right, &n5 = r.n5, &n7 = r.n7, &n16 = r.n16;
    const int p = r.p, x = r.x, y = r.y, z = r.z;
    ASSERT_GT(right.size(), 40u);
    ASSERT_EQ(n7.size(), right.size());
    double largest = 0.1 * dc, peak = 0.0, area = 0.0;
    int loading = 0, unloading = 0, beyond = 0;
    for (std::size_t k = 1; k + 1 < right.size(); ++k) {
      const double d = n16[k][x] - n7[k][x];
      const double before = largest;
      largest = std::max(largest, d);
      if (d <= 0.0) continue;
      area = (n7[k][y] - n5[k][y]) * (n7[k][z] - n5[k][z]);
      const double s = -(right[k + 1][p] - right[k][p]) / (right[k + 1][0] - right[k][0]) / area;
      peak = std::max(peak, s);
      if (d > 1.05 * dc) {
        EXPECT_NEAR(s, 0.0, 1e-6 * t_strength) << k;
        ++beyond;
      } else if (d >= before && d > 0.15 * dc && d < 0.9 * dc) {
        const double law = t_strength * (1.0 - d / dc);
        EXPECT_NEAR(s, law, 0.03 * law + 0.01 * t_strength) << k;
        ++loading;
      } else if (d < 0.95 * before && d > 0.1 * before && before > 0.15 * dc) {
        const double law = t_strength * (1.0 - before / dc) * d / before;
        EXPECT_NEAR(s, law, 0.03 * law + 0.01 * t_strength) << k;
        ++unloading;
      }
    }
    EXPECT_GT(loading, 5);
    EXPECT_LE(peak, 0.91 * t_strength);
    EXPECT_GT(peak, 0.7 * t_strength);
    const History energy = read_history(one / "energy.out");
    const double dissipated = energy.rows.back()[energy.column("Internal - dissipated fracture and delamination energy")];
    if (c.opens_fully) {
      EXPECT_GT(beyond, 10);
      EXPECT_NEAR(dissipated, 0.45 * t_strength * dc * area, 0.01 * 0.45 * t_strength * dc * area);
    } else {
      EXPECT_GT(largest, 0.4 * dc);
      EXPECT_LT(largest, 0.9 * dc);
      EXPECT_GT(unloading, 20);
      // Booked: the work of the traction, less what the pair gave back as it
      // closed (and plus what it still holds at its last opening).
      const double last = std::max(0.0, n16.back()[x] - n7.back()[x]);
      const double held = 0.5 * t_strength * (1.0 - largest / dc) * last * last / largest;
      const double expected = 0.5 * t_strength * area * (largest - 0.1 * dc) + held * area;
      EXPECT_NEAR(dissipated, expected, 0.01 * expected);
    }
    const split_decks::Balance b = split_decks::balance_of(one);
    EXPECT_GT(b.work, b.initial);
    EXPECT_LE(b.swing, 0.01 * b.work);
  }
}

}  // namespace
