// The per-step passes of node splitting on models set up in process: the
// corner damage follows exactly the damage measures that changed since the
// last step (the corners of a linear tetrahedron share one measure), and the
// tying of groups in one piece gives every copy the sums of its group taken
// in the group's order, whatever the number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/fracture/crack_detection.h"
#include "core/fracture/node_splitting_internal.h"
#include "core/mesh/material_codes.h"
#include "core/threads/team_threads.h"
#include "core/fracture/node_splitting.h"
#include "core/integration/integration_state.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/nodal_masses.h"
#include "core/output/result_files.h"
#include "core/setup/setup_driver.h"
#include "tests/fracture/split_deck_support.h"
#include "tests/support/quentar_run.h"
#include "tests/setup/setup_test_support.h"

namespace {

using SplitStepPasses = setup_test::SetupTest;
using split_detail::entry;
using split_detail::group_end;
using split_detail::group_first;

constexpr const char* kTail =
    "*PART\n\"block\"\n1, 1\n*PROP_DAMAGE_STRAIN\n\"splitting\"\n1, 3\n0, 0.002\n"
    "*MAT_ELASTIC\n\"elastic\"\n1, 100, 1e7, 0.0, 1\n*TIME\n1e-3\n*END\n";

// A row of eight unit hexahedra (elements 1 to 8) or two linear tetrahedra
// sharing a face.
std::string row(bool tetrahedra) {
  std::string text = "*UNIT_SYSTEM\n1\n*NODE\n";
  if (tetrahedra)
    return text +
           "1, 0, 0, 0, 0\n2, 1, 0, 0, 0\n3, 0, 1, 0, 0\n4, 0, 0, 1, 0\n5, 1, 1, 1, 0\n"
           "*ELEMENT_LTET\n1, 1, 1, 2, 3, 4\n2, 1, 5, 3, 2, 4\n" +
           kTail;
  const auto id = [](int i, int j, int k) { return std::to_string(1 + i + 9 * j + 18 * k); };
  for (int k = 0; k <= 1; ++k)
    for (int j = 0; j <= 1; ++j)
      for (int i = 0; i <= 8; ++i)
        text += id(i, j, k) + ", " + std::to_string(i) + ", " + std::to_string(j) + ", " + std::to_string(k) + ", 0\n";
  text += "*ELEMENT_SOLID\n";
  for (int i = 0; i < 8; ++i)
    text += std::to_string(i + 1) + ", 1, " + id(i, 0, 0) + ", " + id(i + 1, 0, 0) + ", " + id(i + 1, 1, 0) + ", " +
            id(i, 1, 0) + ", " + id(i, 0, 1) + ", " + id(i + 1, 0, 1) + ", " + id(i + 1, 1, 1) + ", " + id(i, 1, 1) +
            "\n";
  return text + kTail;
}

double corner(int r) { return pool_r[ip_split_dmg + 2 * std::int64_t{r - 1}]; }
int entry_count() { return group_end(model_counts.split_group_count) - 1; }

// The corner damage of every copy after the damage measure of element 1 at
// its second corner (the one point of a tetrahedron) changes between steps:
// only the copies reading it take its increase, a step without change adds
// nothing, and a corner reaching 1 flags its group. In the row of
// hexahedra one corner of many changes, in the tetrahedra every corner of
// an element.
TEST_F(SplitStepPasses, CornerDamageTakesOnlyTheChangedMeasures) {
  struct Case {
    const char* name;
    bool tetrahedra;
  };
  for (const Case c : {Case{"hexahedra", false}, Case{"tetrahedra", true}}) {
    SCOPED_TRACE(c.name);
    parser_test::fresh_pass_state();
    reset_setup_state();
    parse(row(c.tetrahedra));
    setup_model();
    const int type = c.tetrahedra ? ELEMENT_TETL : ELEMENT_HEXL;
    ASSERT_GT(entry_count(), 0);
    integration_state.time = 0.0;
    split_detail::update_split_corner_damage();
    integration_state.time = 1e-8;
    // The values the corners reading the measure take, step by step (a step
    // that repeats its value adds nothing).
    const std::vector<double> measures = {0.25, 0.25, 0.75, 1.5};
    int readers = 0;
    for (std::size_t s = 0; s < measures.size(); ++s) {
      set_ip_history_var_b(1, type, 2, measures[s]);
      split_detail::update_split_corner_damage();
      for (int g = 1; g <= model_counts.split_group_count; ++g) {
        bool read = false;
        for (int r = group_first(g); r < group_end(g); ++r) {
          const std::int32_t* e = entry(r);
          // Every corner of a tetrahedron reads its one point.
          const bool reads = e[3] == 1 && e[4] == type && (c.tetrahedra || e[5] == 2);
          read = read || reads;
          if (s == 0 && reads) ++readers;
          EXPECT_EQ(corner(r), reads ? measures[s] : 0.0) << "step " << s << " entry " << r;
        }
        EXPECT_EQ(split_detail::group_int(g, 8), read && measures[s] >= 1.0 ? 1 : 0) << "step " << s << " group " << g;
      }
    }
    EXPECT_EQ(readers, c.tetrahedra ? 3 : 1);
  }
}

// The crack-front laws of the corner damage in the row of hexahedra, on the
// corner of element 5 at node (5, 0, 0) (its point 2). The groups of the
// plane x = 5 are made crack-front groups (all four, or only that node's):
// the edges (5,0,0)-(5,0,1) and (5,0,0)-(5,1,0) of the outer faces then
// count as crack-front edges, at the distance a of the point from their
// lines. Cockcroft-Latham (Wc, GI): next to such an edge the corner takes
// max(1, 22 sqrt(Wc a / GI)) times the increase of the element's damage,
// capped at 1; without a counted edge, with GI = 0 and off the front it
// takes the plain increase (no cap); GI < 0 sets it to 1. Brittle (Kc, as):
// with K above Kc the element's corner value b grows by (dt / tau) R^as a
// step up to 3 (tau = 3 H / c, H = face area over edge length = 1,
// c = sqrt(E / rho)); the corner's damage is max(D + increase, b), and each
// step with b >= 1 adds one crack direction at the node. Below Kc b falls
// by dt / tau a step, never below 0. *MAT_GLASS (brittle damage from its own
// card) follows the same law and keeps K at the point (history variable 13).
TEST_F(SplitStepPasses, CrackFrontLawsOfTheCornerDamage) {
  enum class Front { none, plane, node };
  enum class Law { cockcroft_latham, brittle, glass };
  struct Case {
    const char* name;
    const char* property;
    Law law;
    double gi, as;        // of the Cockcroft-Latham law, of the brittle law
    Front front;
    double sigma, b0;     // stress sigma_xx at the point, starting b (brittle)
    bool rising_measure;  // the element's damage measure rises 0.3 a step
  };
  const char* kCl = "*PROP_DAMAGE_CL\n\"splitting\"\n1, 3\n0.02, 1.0\n";
  const Law cl = Law::cockcroft_latham;
  const std::vector<Case> cases = {
      {"C-L next to a crack-front edge", kCl, cl, 1.0, 0.0, Front::plane, 0, 0, true},
      {"C-L at a front corner without a counted edge", kCl, cl, 1.0, 0.0, Front::node, 0, 0, true},
      {"C-L off the front", kCl, cl, 1.0, 0.0, Front::none, 0, 0, true},
      {"C-L without GI", "*PROP_DAMAGE_CL\n\"splitting\"\n1, 3\n0.02, 0.0\n", cl, 0.0, 0.0, Front::plane, 0, 0,
       true},
      {"C-L with GI < 0", "*PROP_DAMAGE_CL\n\"splitting\"\n1, 3\n0.02, -1.0\n", cl, -1.0, 0.0, Front::plane, 0, 0,
       true},
      {"brittle above Kc", "*PROP_DAMAGE_BRITTLE\n\"splitting\"\n1, 3\n1e20, 1e4, 0, 0, 0\n", Law::brittle, 0.0, 0.0,
       Front::plane, 1e5, 0, false},
      {"brittle above Kc, as = 0.5", "*PROP_DAMAGE_BRITTLE\n\"splitting\"\n1, 3\n1e20, 1e4, 0, 0.5, 0.25\n",
       Law::brittle, 0.0, 0.5, Front::plane, 1e5, 0, false},
      {"brittle below Kc", "*PROP_DAMAGE_BRITTLE\n\"splitting\"\n1, 3\n1e20, 1e4, 0, 0, 0\n", Law::brittle, 0.0, 0.0,
       Front::plane, 1e3, 0.5, false},
      // Glass takes K_c = 1e4 and a_c = 0.5 from its own card.
      {"glass above Kc, as = 0.5", "", Law::glass, 0.0, 0.5, Front::plane, 1e5, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parser_test::fresh_pass_state();
    reset_setup_state();
    std::string text = split_decks::edited(row(false), "*PROP_DAMAGE_STRAIN\n\"splitting\"\n1, 3\n0, 0.002\n", c.property);
    const bool glass = c.law == Law::glass;
    const bool brittle = c.law != Law::cockcroft_latham;
    // Cockcroft-Latham damage needs a plastic material.
    const std::string elastic = "*MAT_ELASTIC\n\"elastic\"\n1, 100, 1e7, 0.0, 1\n";
    if (!brittle) text = split_decks::edited(text, elastic, "*MAT_JC\n\"jc\"\n1, 100, 1e7, 0.0, 1\n1e20, 0, 0, 0, 0, 293, 1800\n");
    if (glass)
      text = split_decks::edited(text, elastic, "*MAT_GLASS\n\"glass\"\n1, 100, 1e7, 0.0\n0, 0, 1e20, 1e4, 1e-5, 0.5\n");
    parse(text);
    setup_model();
    int corner_entry = 0;
    for (int g = 1; g <= model_counts.split_group_count; ++g)
      for (int r = group_first(g); r < group_end(g); ++r) {
        std::int32_t* e = entry(r);
        const double* x = pool_r + ip_node_coord + 3 * std::int64_t{e[0] - 1};
        if (e[3] == 5 && e[5] == 2) corner_entry = r;
        const bool flagged = x[0] == 5.0 && (c.front == Front::plane || (x[1] == 0.0 && x[2] == 0.0));
        e[9] = c.front != Front::none && flagged ? 1 : 0;
      }
    ASSERT_GT(corner_entry, 0);
    split_detail::split_activity.fronts_stale = true;
    integration_state.time = 0.0;
    split_detail::update_split_corner_damage();
    // Distance of the corner's point from the two edge lines.
    const int element = 5, type = ELEMENT_HEXL, point = 2;
    double p[3];
    ip_coord_(&element, &type, &point, p);
    const double a = std::min(std::hypot(p[0] - 5.0, p[1]), std::hypot(p[0] - 5.0, p[2]));
    EXPECT_NEAR(a, std::sqrt(2.0) * 0.5 * (1.0 - 1.0 / std::sqrt(3.0)), 1e-6);
    const double s[6] = {c.sigma, 0, 0, 0, 0, 0};
    set_ip_stress(element, type, point, s);
    if (c.b0 != 0.0) set_element_dmgb(element, type, point, c.b0);
    integration_state.time = 1e-8;
    integration_state.dt = 1e-3;
    const double tau = 3.0 * 1.0 / std::sqrt(1e7 / 100.0);
    const double r_ratio = c.sigma / (1e4 / (1.37 * 1.1716 * std::sqrt(M_PI * a)));
    const double as = c.as;
    const int node = entry(corner_entry)[0];
    double d = 0.0, b = c.b0, measure = 0.0;
    int directions = 0;
    for (int step = 1; step <= 12; ++step) {
      SCOPED_TRACE(step);
      const double delta = c.rising_measure ? 0.3 : 0.0;
      measure += delta;
      set_ip_history_var_b(element, type, point, measure);
      split_detail::update_split_corner_damage();
      if (brittle) {
        b = r_ratio > 1.0 ? std::min(3.0, b + integration_state.dt / tau * (as != 0.0 ? std::pow(r_ratio, as) : 1.0))
                          : std::max(0.0, b - integration_state.dt / tau);
        if (b >= 1.0) ++directions;
        d = std::max(d + delta, b);
        EXPECT_NEAR(get_element_dmgb(element, type, point), b, 1e-12);
        // Glass keeps the stress intensity K at the point.
        if (glass) {
          EXPECT_NEAR(get_ip_history(element, type, point, 13), r_ratio * 1e4, 1e-9 * r_ratio * 1e4);
        }
        const float* cd = pool_s + ip_node_cdir + 4 * std::int64_t{pool_i[ip_split_n2m + node - 1] - 1};
        EXPECT_EQ(cd[3], static_cast<float>(directions));
      } else if (c.front == Front::plane && c.gi < 0.0) {
        d = 1.0;
      } else if (c.front == Front::plane && c.gi > 0.0) {
        d = std::min(1.0, d + std::max(1.0, 22.0 * std::sqrt(0.02 * a / 1.0)) * delta);
      } else {
        d += delta;
      }
      EXPECT_NEAR(corner(corner_entry), d, 1e-12);
      if (step > 4 && !brittle) break;
    }
    if (brittle && r_ratio > 1.0) {
      EXPECT_GT(directions, 0);
    }
    if (c.front == Front::node) {
      EXPECT_GT(corner(corner_entry), 1.0);  // never capped: plain
    }
  }
}

// Crack detection in two *MAT_MMC cubes side by side along x (element 1 at
// x = 0..1, element 2 at x = 1..2) in uniaxial tension, along z or along an
// axis tilted 10 degrees from z towards x. When point 2 of element 1 (at the
// shared node (1, 0, 0)) reaches damage 1, the points of every element at
// that node are flagged (history variable 13: point 2 of element 1, point 1
// of element 2), and element 1 is cut by the plane through point 2 normal
// to the tension: the tilted plane passes between the other points and
// flags the three other points of its layer (those nearest the plane);
// along z every other point lies on the plane or above it, and nothing is
// flagged on the plane. A second failing point of element 1 (point 5, upper
// layer, at a node of element 1 only) flags only its node's point: the
// element is cut once.
TEST_F(SplitStepPasses, FailingMmcPointCutsItsElementOnceAndFlagsItsNode) {
  std::string text = "*UNIT_SYSTEM\n1\n*NODE\n";
  const auto id = [](int i, int j, int k) { return 1 + i + 3 * j + 6 * k; };
  for (int k = 0; k <= 1; ++k)
    for (int j = 0; j <= 1; ++j)
      for (int i = 0; i <= 2; ++i)
        text += std::to_string(id(i, j, k)) + ", " + std::to_string(i) + ", " + std::to_string(j) + ", " +
                std::to_string(k) + ", 0\n";
  text += "*ELEMENT_SOLID\n";
  for (int i = 0; i < 2; ++i) {
    text += std::to_string(i + 1) + ", 1";
    for (const int n : {id(i, 0, 0), id(i + 1, 0, 0), id(i + 1, 1, 0), id(i, 1, 0), id(i, 0, 1), id(i + 1, 0, 1),
                        id(i + 1, 1, 1), id(i, 1, 1)})
      text += ", " + std::to_string(n);
    text += "\n";
  }
  text += "*PART\n1, 1\n*MAT_MMC\n\"rock\"\n1, 2600, 10e9\n50e6, 150e6, 100e6, 0, 1.0, 0.01, 0, 0\n"
          "15e9, 0, 0, 0, 0, 0, 0, 0\n*TIME\n1e-3\n*END\n";
  struct Case {
    const char* name;
    double tilt;  // degrees from z towards x
    bool layer;   // the three other points of the layer are flagged
  };
  for (const Case c : {Case{"tilted tension", 10.0, true}, Case{"tension along z", 0.0, false}}) {
    SCOPED_TRACE(c.name);
    parser_test::fresh_pass_state();
    reset_setup_state();
    parse(text);
    setup_model();
    const int type = ELEMENT_HEXL;
    const double sx = std::sin(c.tilt * M_PI / 180.0), sz = std::cos(c.tilt * M_PI / 180.0);
    const double tension[6] = {1e6 * sx * sx, 0, 1e6 * sz * sz, 0, 0, 1e6 * sx * sz};
    for (int e = 1; e <= 2; ++e)
      for (int k = 1; k <= 8; ++k) set_ip_stress(e, type, k, tension);
    const auto flags = [&](int e) {
      std::vector<int> out;
      for (int k = 1; k <= 8; ++k)
        if (get_ip_history(e, type, k, 13) == 1.0) out.push_back(k);
      return out;
    };
    // The point nearest a position, and the points at the height of one.
    const auto point_at = [&](int e, double x, double y, double z) {
      int best = 0;
      double nearest = 1e30;
      for (int k = 1; k <= 8; ++k) {
        double p[3];
        ip_coord_(&e, &type, &k, p);
        const double d = std::hypot(p[0] - x, p[1] - y, p[2] - z);
        if (d < nearest) nearest = d, best = k;
      }
      return best;
    };
    const auto layer_of = [&](int e, int point) {
      std::vector<int> out;
      double q[3];
      ip_coord_(&e, &type, &point, q);
      for (int k = 1; k <= 8; ++k) {
        double p[3];
        ip_coord_(&e, &type, &k, p);
        if (std::fabs(p[2] - q[2]) < 1e-6) out.push_back(k);
      }
      return out;
    };
    ASSERT_EQ(point_at(1, 1, 0, 0), 2);
    ASSERT_EQ(point_at(2, 1, 0, 0), 1);
    ASSERT_EQ(point_at(1, 0, 0, 1), 5);
    detect_element_cracks();
    EXPECT_TRUE(flags(1).empty());
    EXPECT_TRUE(flags(2).empty());
    // Damage is history variable 6 of *MAT_MMC; a point just below 1 has
    // not failed.
    set_ip_history(1, type, 2, 6, 0.999);
    detect_element_cracks();
    EXPECT_TRUE(flags(1).empty());
    set_ip_history(1, type, 2, 6, 1.0);
    detect_element_cracks();
    const std::vector<int> layer = layer_of(1, 2);
    ASSERT_EQ(layer.size(), 4u);
    EXPECT_EQ(flags(1), c.layer ? layer : std::vector<int>{2});
    EXPECT_EQ(flags(2), std::vector<int>{1});
    set_ip_history(1, type, 5, 6, 1.0);
    detect_element_cracks();
    std::vector<int> expected = c.layer ? layer : std::vector<int>{2};
    expected.push_back(5);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(flags(1), expected);
    EXPECT_EQ(flags(2), std::vector<int>{1});
  }
}

// The element stage updates the common corners whose measure moved, as the
// split step would, and lists those whose update calls for the split step.
// Elements 1 (point 2), 5 (point 3) and 6 (point 7) of the row of hexahedra
// change: 1 crosses the half-way value (listed), 5 stays below it (updated,
// not listed); 6 fails after the stage (an erosion later in the step): the
// split step puts its corner back and leaves it, as it leaves every failed
// element's corner. The stage watches the row on a team of threads or on one
// thread, or not at all (the split step then reads every corner): the
// corners take the same damage in every case.
TEST_F(SplitStepPasses, StageUpdatesTheCommonCornersAndListsTheOnesThatMatter) {
  struct Case {
    const char* name;
    int threads;  // 0: no stage watch
  };
  for (const Case c : {Case{"team of threads", 4}, Case{"one thread", 1}, Case{"no watch", 0}}) {
    SCOPED_TRACE(c.name);
    parser_test::fresh_pass_state();
    reset_setup_state();
    parse(row(false));
    setup_model();
    integration_state.time = 0.0;
    split_detail::update_split_corner_damage();
    integration_state.time = 1e-8;
    const auto reads = [](const std::int32_t* e, int element, int point) { return e[3] == element && e[5] == point; };
    int half = 0, below = 0, failed = 0;  // their entries
    for (int r = 1; r <= entry_count(); ++r) {
      const std::int32_t* e = entry(r);
      if (reads(e, 1, 2)) half = r;
      if (reads(e, 5, 3)) below = r;
      if (reads(e, 6, 7)) failed = r;
    }
    ASSERT_TRUE(half > 0 && below > 0 && failed > 0);
    const std::vector<double> measures = {0.25, 0.25, 0.75};
    for (std::size_t s = 0; s < measures.size(); ++s) {
      set_ip_history_var_b(1, ELEMENT_HEXL, 2, measures[s]);
      set_ip_history_var_b(5, ELEMENT_HEXL, 3, measures[s] / 4);
      set_ip_history_var_b(6, ELEMENT_HEXL, 7, measures[s]);
      if (c.threads > 0) {
        begin_split_damage_watch();
        const int threads = c.threads > 1 ? team_threads() : 1;
#pragma omp parallel num_threads(threads)
        watch_split_damage(ELEMENT_HEXL, 1, 8);
        if (s == 0) {
          // The stage already holds the new damage of the corners it updated.
          EXPECT_EQ(corner(below), measures[s] / 4);
          EXPECT_EQ(corner(failed), measures[s]);
        }
      }
      if (s == 2) set_element_fail_flag(6, ELEMENT_HEXL, 1);  // after the stage moved its corner
      if (c.threads > 0 && s == 2) {
        // Listed: the corners past half way (element 6 fails only after the
        // stage); element 5's is not.
        std::vector<int> all;
        for (const std::vector<int>& found : split_detail::split_damage_watch.found)
          all.insert(all.end(), found.begin(), found.end());
        std::sort(all.begin(), all.end());
        std::vector<int> expected = {2 * half + 1, 2 * failed + 1};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(all, expected);
      }
      split_detail::update_split_corner_damage();
      for (int r = 1; r <= entry_count(); ++r) {
        const double want = r == half ? measures[s] : r == below ? measures[s] / 4 : r == failed ? measures[0] : 0.0;
        EXPECT_EQ(corner(r), want) << "step " << s << " entry " << r;
      }
    }
  }
}

// Forces, velocities and masses that differ from copy to copy: after the
// tying every copy of a group has the group's acceleration (summed force
// over summed mass, the sums taken in the order of the copies) and velocity
// (momentum over mass; the copies' common velocity where they share one),
// to the last bit.
TEST_F(SplitStepPasses, TyingGivesEveryCopyTheSumsOfItsGroup) {
  parse(row(false));
  setup_model();
  // Set-up holds every unbroken group as one node: each copy gets its
  // element corner back, so that every group is tied.
  for (int g = 1; g <= model_counts.split_group_count; ++g) split_detail::release_joined_group(g);
  const int nodes = model_counts.node_count;
  std::vector<double> mass(static_cast<std::size_t>(nodes));
  for (int i = 0; i < nodes; ++i) {
    mass[i] = 0.1 + 0.01 * i;
    for (int d = 0; d < 3; ++d) {
      pool_r[ip_node_force + 3 * i + d] = 0.3 * (i + 1) - 0.7 * d;
      pool_r[ip_node_velo + 3 * i + d] = 0.01 * (i * i % 7) + 0.1 * d;
    }
  }
  const std::vector<double> force0(pool_r + ip_node_force, pool_r + ip_node_force + 3 * nodes);
  const std::vector<double> velo0(pool_r + ip_node_velo, pool_r + ip_node_velo + 3 * nodes);
  split_detail::build_split_activity();
  split_detail::recount_subgroups();
  split_detail::tie_split_subgroups(mass.data());
  {
    int tied = 0;
    for (int g = 1; g <= model_counts.split_group_count; ++g) {
      if (group_end(g) - group_first(g) < 2) continue;
      ++tied;
      double m = 0.0, p[3] = {0.0, 0.0, 0.0}, f[3] = {0.0, 0.0, 0.0};
      bool one_velocity = true;
      const int n0 = entry(group_first(g))[0] - 1;
      for (int r = group_first(g); r < group_end(g); ++r) {
        const int n = entry(r)[0] - 1;
        for (int d = 0; d < 3; ++d) one_velocity = one_velocity && velo0[3 * n + d] == velo0[3 * n0 + d];
        m += mass[n];
        for (int d = 0; d < 3; ++d) {
          p[d] += mass[n] * velo0[3 * n + d];
          f[d] += force0[3 * n + d];
        }
      }
      for (int r = group_first(g); r < group_end(g); ++r) {
        const int n = entry(r)[0] - 1;
        for (int d = 0; d < 3; ++d) {
          EXPECT_EQ(pool_r[ip_node_acc + 3 * n + d], f[d] / m) << g;
          EXPECT_EQ(pool_r[ip_node_velo + 3 * n + d], one_velocity ? velo0[3 * n0 + d] : p[d] / m) << g;
          EXPECT_EQ(pool_r[ip_node_force + 3 * n + d], f[d] / m * mass[n]) << g;
        }
      }
    }
    EXPECT_EQ(tied, 28);  // the nodes the hexahedra share
  }
}

// The 3 x 3 x 3 block: every group, inside the body or on its surface, runs
// as its first copy (every element corner of the group addresses it, it
// holds the group's lumped mass, the other copies none). Releasing a group
// gives each copy its element corner back with the group's position and
// velocity and its corner's mass share: the group's mass and momentum stay
// the same to round-off. A corner whose damage is half way to splitting
// releases its group.
TEST_F(SplitStepPasses, UnbrokenGroupsRunAsOneNodeUntilReleased) {
  std::ifstream in(quentar_test::deck_path("fracture", "stretched_block.k"));
  std::stringstream text;
  text << in.rdbuf();
  // The in-process parser takes the unit system by its number.
  std::string deck = text.str();
  deck.replace(deck.find("*UNIT_SYSTEM\nSI"), 15, "*UNIT_SYSTEM\n1");
  parse(deck);
  setup_model();
  ASSERT_EQ(model_counts.node_count, 216);
  const double* mass = pool_r + ip_node_mass;
  const auto corner_node = [](const std::int32_t* e) {
    return pool_i[element_arrays::node.base(e[4]) + 8 * std::int64_t{e[3] - 1} + e[11] - 1];
  };
  double total = 0.0;
  for (int n = 0; n < model_counts.node_count; ++n) total += mass[n];
  EXPECT_NEAR(total, 2.7e-6, 1e-18);
  std::vector<int> joined;
  int inside = 0;
  for (int g = 1; g <= model_counts.split_group_count; ++g) {
    if (split_detail::group_int(g, 10) == 0) continue;
    joined.push_back(g);
    const int base = entry(group_first(g))[0];
    const int copies = group_end(g) - group_first(g);
    inside += copies == 8 ? 1 : 0;
    // An eighth of an element's mass (1e-7 kg) per copy.
    EXPECT_NEAR(mass[base - 1], 1.25e-8 * copies, 1e-20) << g;
    for (int r = group_first(g); r < group_end(g); ++r) {
      EXPECT_EQ(corner_node(entry(r)), base) << g;
      if (r > group_first(g)) {
        EXPECT_EQ(mass[entry(r)[0] - 1], 0.0) << g;
      }
    }
  }
  // 8 interior nodes, 24 inside the faces and 24 on the edges of the block.
  ASSERT_EQ(joined.size(), static_cast<std::size_t>(model_counts.split_group_count));
  EXPECT_EQ(joined.size(), 56u);
  EXPECT_EQ(inside, 8);

  // Release the first: every copy takes the group's values and its share.
  const int g = joined.front();
  const int base = entry(group_first(g))[0];
  double* x = pool_r + ip_node_coord;
  double* v = pool_r + ip_node_velo;
  for (int d = 0; d < 3; ++d) {
    x[3 * (base - 1) + d] += 1e-5 * (d + 1);
    v[3 * (base - 1) + d] = 0.7 - 0.4 * d;
  }
  const double group_mass = mass[base - 1];
  split_detail::build_split_activity();
  split_detail::release_joined_group(g);
  EXPECT_EQ(split_detail::group_int(g, 10), 0);
  double m = 0.0, p[3] = {0.0, 0.0, 0.0};
  for (int r = group_first(g); r < group_end(g); ++r) {
    const std::int32_t* e = entry(r);
    const int n = e[0];
    EXPECT_EQ(corner_node(e), n);
    EXPECT_EQ(split_detail::live_node(n), n);
    if (r > group_first(g)) {
      EXPECT_EQ(mass[n - 1], nodal_mass_fraction(e[4], e[11]) * pool_r[element_arrays::mass.base(e[4]) + e[3] - 1]);
    }
    m += mass[n - 1];
    for (int d = 0; d < 3; ++d) {
      EXPECT_EQ(x[3 * (n - 1) + d], x[3 * (base - 1) + d]);
      EXPECT_EQ(v[3 * (n - 1) + d], v[3 * (base - 1) + d]);
      p[d] += mass[n - 1] * v[3 * (n - 1) + d];
    }
  }
  EXPECT_NEAR(m, group_mass, 1e-15 * group_mass);
  for (int d = 0; d < 3; ++d) EXPECT_NEAR(p[d], group_mass * (0.7 - 0.4 * d), 1e-15 * group_mass);
  // Released groups are tied from then on.
  const auto& tied = split_detail::split_activity.tied;
  EXPECT_NE(std::find(tied.begin(), tied.end(), g), tied.end());
  EXPECT_EQ(tied.size(), 1u);

  // The centre element 14 touches only interior nodes: the damage of its
  // seventh corner (node 43) reaching 1 releases that corner's group alone.
  integration_state.time = 0.0;
  split_detail::update_split_corner_damage();
  integration_state.time = 1e-8;
  set_ip_history_var_b(14, ELEMENT_HEXL, 7, 1.5);
  split_detail::update_split_corner_damage();
  int released = 0;
  for (const int h : joined) {
    bool flagged = false;
    for (int r = group_first(h); r < group_end(h); ++r)
      flagged = flagged || (entry(r)[3] == 14 && entry(r)[5] == 7);
    if (h == g) continue;
    EXPECT_EQ(split_detail::group_int(h, 10), flagged ? 0 : 1) << h;
    released += flagged ? 1 : 0;
  }
  EXPECT_EQ(released, 1);
}

// Released in the split pass of a step whose masses carry added mass on the
// first copy: the copies take their shares of the step's masses and of the
// group's force, so the tying in that step gives the group the acceleration
// of its force over all its mass and the momentum change equals the impulse.
TEST_F(SplitStepPasses, ReleaseInTheStepKeepsTheGroupsForceAndMass) {
  std::ifstream in(quentar_test::deck_path("fracture", "stretched_block.k"));
  std::stringstream text;
  text << in.rdbuf();
  std::string deck = text.str();
  deck.replace(deck.find("*UNIT_SYSTEM\nSI"), 15, "*UNIT_SYSTEM\n1");
  parse(deck);
  setup_model();
  int g = 0;
  for (int h = 1; h <= model_counts.split_group_count && g == 0; ++h)
    if (split_detail::group_int(h, 10) == 1) g = h;
  ASSERT_NE(g, 0);
  const int base = entry(group_first(g))[0];
  const int nodes = model_counts.node_count;
  std::vector<double> step_mass(pool_r + ip_node_mass, pool_r + ip_node_mass + nodes);
  const double added = 3.0 * step_mass[base - 1];  // added and contact mass of the step
  step_mass[base - 1] += added;
  const double total = step_mass[base - 1];
  const double f[3] = {2.0e-3, -1.0e-3, 0.5e-3};
  double* force = pool_r + ip_node_force;
  double* acc = pool_r + ip_node_acc;
  for (int d = 0; d < 3; ++d) {
    force[3 * (base - 1) + d] = f[d];
    acc[3 * (base - 1) + d] = f[d] / total;
  }
  split_detail::build_split_activity();
  split_detail::joined_copies.step_mass = step_mass.data();
  split_detail::release_joined_group(g);
  split_detail::joined_copies.step_mass = nullptr;
  double m = 0.0, sum[3] = {0.0, 0.0, 0.0};
  for (int r = group_first(g); r < group_end(g); ++r) {
    const int n = entry(r)[0];
    EXPECT_GT(step_mass[n - 1], 0.0) << n;
    m += step_mass[n - 1];
    for (int d = 0; d < 3; ++d) sum[d] += force[3 * (n - 1) + d];
  }
  EXPECT_NEAR(m, total, 1e-14 * total);
  for (int d = 0; d < 3; ++d) EXPECT_NEAR(sum[d], f[d], 1e-15);
  split_detail::tie_split_subgroups(step_mass.data());
  for (int r = group_first(g); r < group_end(g); ++r) {
    const int n = entry(r)[0];
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(acc[3 * (n - 1) + d], f[d] / total, 1e-12 * std::fabs(f[d] / total)) << n;
  }
}

// Groups on the surface of the 3 x 3 x 3 block run as one node only where
// nothing acts on their copies one by one: a pressure on the face x = 0
// acts on the copies its element faces name, so the groups of that face stay
// tied. A symmetry plane (or a connector, rebar, particles, a rigid body...)
// keeps every group on the surface tied; so does a legacy contact with a
// plate, and a "*CONTACT" whose contact mass scaling (a smallest time step)
// sizes its added masses by each node's own mass. The interior groups are
// held in all these cases. (Prescribed motions: see the deck tests.)
TEST_F(SplitStepPasses, SurfaceGroupsRunAsOneNodeUnlessSomethingActsOnTheirCopies) {
  std::ifstream in(quentar_test::deck_path("fracture", "stretched_block.k"));
  std::stringstream text;
  text << in.rdbuf();
  std::string block = text.str();
  block.replace(block.find("*UNIT_SYSTEM\nSI"), 15, "*UNIT_SYSTEM\n1");
  const std::string pressure =
      "*SET_FACE\n\"x = 0 mm\"\n5\n1, 5, 21, 17\n5, 9, 25, 21\n9, 13, 29, 25\n17, 21, 37, 33\n21, 25, 41, 37\n25, 29, 45, 41\n33, 37, 53, 49\n37, 41, 57, 53\n41, 45, 61, 57\n"
      "*LOAD_PRESSURE\n\"push\"\n21\n3, 5, 6, 1.0, 0.0, 0.0, 0\n*CURVE\n\"p\"\n6\n0.0, 1.0e4\n1.0, 1.0e4\n";
  // A plate of 3 x 3 hexahedra (part 2, not splitting) over the face z = 3 mm.
  std::string plate = "*NODE\n";
  for (int k = 0; k <= 1; ++k)
    for (int j = 0; j <= 3; ++j)
      for (int i = 0; i <= 3; ++i)
        plate += std::to_string(101 + i + 4 * j + 16 * k) + ", 0.00" + std::to_string(i) + ", 0.00" +
                 std::to_string(j) + ", " + (k == 0 ? "0.0032" : "0.0037") + ", 0\n";
  plate += "*ELEMENT_SOLID\n";
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const int c = 101 + i + 4 * j;
      plate += std::to_string(101 + i + 3 * j) + ", 2, " + std::to_string(c) + ", " + std::to_string(c + 1) + ", " +
               std::to_string(c + 5) + ", " + std::to_string(c + 4) + ", " + std::to_string(c + 16) + ", " +
               std::to_string(c + 17) + ", " + std::to_string(c + 21) + ", " + std::to_string(c + 20) + "\n";
    }
  plate += "*PART\n\"plate\"\n2, 2\n*MAT_ELASTIC\n\"plate\"\n2, 100, 1e7, 0.25, 0\n";
  const std::string contact = "*CONTACT\n\"plate on block\"\n12\n6, 1, 6, 2, 0.2\n";
  const std::string legacy = "*CONTACT_LEGACY\n3, 6, 2, 6, 0.0, 0.0, 0.0, 0.0\n1, 0.0, 0, 0, 0.0, 0.0, 0.0, 0\n0, 0, 0\n";
  // A sensor in the centre element 14, nearest to its corner node 22.
  const std::string sensor = "*OUTPUT_SENSOR\n\"next to node 22\"\n9, 1, 0.0011, 0.0011, 0.0011, 0, 0, 0, 0, 0\n";
  enum class Held { all, not_at_x0, inside, all_but_node_22 };
  struct Case {
    const char* name;
    std::string extra;
    Held held;
    const char* time = "*TIME\n6e-05\n";
  };
  // "*CONTACT" reads the copies of a held group at the group's node: every
  // group is held. With contact mass scaling, and with the legacy contact,
  // the contact sees the copies on the block's surface by their own index:
  // their groups stay tied, the interior ones (on faces the contact lists
  // but skips while they are inside) are held. A sensor reads the copy
  // nearest to it: that copy's group stays tied.
  const Case cases[] = {{"nothing", "", Held::all},
                        {"pressure at x = 0", pressure, Held::not_at_x0},
                        {"symmetry plane", "*BC_SYMMETRY\n7, 0, 0, 0, 0.0\n", Held::inside},
                        {"plate through *CONTACT", plate + contact, Held::all},
                        {"plate through *CONTACT, smallest time step", plate + contact, Held::inside,
                         "*TIME\n6e-05, 0, 1e-12\n"},
                        {"plate through *CONTACT_LEGACY", plate + legacy, Held::inside},
                        {"sensor", sensor, Held::all_but_node_22}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parser_test::fresh_pass_state();
    reset_setup_state();
    set_result_file_names();  // the sensor opens sensor.out at set-up
    std::string deck = block;
    deck.replace(deck.find("*OUTPUT_NODE"), 0, c.extra);
    ASSERT_NE(deck.find("*TIME\n6e-05\n"), std::string::npos);
    deck.replace(deck.find("*TIME\n6e-05\n"), 12, c.time);
    parse(deck);
    setup_model();
    ASSERT_EQ(model_counts.split_group_count, 56);
    int held = 0, surface = 0;
    for (int g = 1; g <= model_counts.split_group_count; ++g) {
      const int base = entry(group_first(g))[0];
      bool on_surface = false;
      for (int r = group_first(g); r < group_end(g); ++r) on_surface = on_surface || pool_i[ip_node_ext + entry(r)[0] - 1] != 0;
      const bool at_x0 = pool_r[ip_node_coord + 3 * std::int64_t{base - 1}] == 0.0;
      const double* at = pool_r + ip_node_coord + 3 * std::int64_t{base - 1};
      const bool node_22 = at[0] == 0.001 && at[1] == 0.001 && at[2] == 0.001;
      const bool expected =
          c.held == Held::all_but_node_22
              ? !node_22
              : !on_surface || c.held == Held::all || (c.held == Held::not_at_x0 && !at_x0);
      EXPECT_EQ(split_detail::group_int(g, 10), expected ? 1 : 0) << "group " << g;
      held += split_detail::group_int(g, 10);
      surface += on_surface ? 1 : 0;
    }
    // The face x = 0 holds 4 groups inside it and 8 on its edges. (Faces on
    // a symmetry plane are not on the surface.)
    if (c.held == Held::all) {
      EXPECT_EQ(held, 56);
    }
    if (c.held == Held::not_at_x0) {
      EXPECT_EQ(held, 44);
    }
    if (c.held == Held::inside) {
      EXPECT_GT(surface, 0);
      EXPECT_EQ(held, 56 - surface);
    }
    if (c.held == Held::all_but_node_22) {
      EXPECT_EQ(held, 55);
    }
  }
}

}  // namespace
