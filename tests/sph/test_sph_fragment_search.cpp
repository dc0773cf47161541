// The fragment search of solid SPH particles on small particle sets: which
// particles are bonded, which groups count as fragments, how they are
// numbered and what the six fragment columns of the history hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ext/module_sph/cplus/sph_fragment_search.h"

namespace {

using namespace sph_module;

// A particle of a case: position on a lattice of spacing 1 (smoothing
// length 1.6, the solid factor), part line, failed flag, mass and velocity z.
struct P {
  float x, y, z;
  std::int32_t line = 1;
  std::int32_t fail = 0;
  float mass = 1.0f;
  float vz = 0.0f;
};

struct Result {
  std::int32_t fragments = 0;
  std::vector<std::vector<float>> columns;  // the six fragment columns
};

std::vector<std::int32_t> in_order_of(std::int32_t n) {
  std::vector<std::int32_t> o(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) o[static_cast<std::size_t>(i)] = i;
  return o;
}

// Searches the particles with a history of `nhist` columns, all particles in
// one cell and handed over in `order` (active particles only); the label
// passes of the device path must find the search's groups. Part line 3 is a
// fluid.
Result search(const std::vector<P>& ps, std::vector<std::int32_t> order, std::int32_t nhist = 8) {
  const auto n = static_cast<std::int32_t>(ps.size());
  std::vector<float> coord, velo;
  std::vector<std::int32_t> fail, geo, cell;
  for (const P& p : ps) {
    coord.insert(coord.end(), {p.x, p.y, p.z, 1.6f});
    velo.insert(velo.end(), {0.0f, 0.0f, p.vz, p.mass});
    fail.push_back(p.fail);
    geo.push_back(p.line);
    cell.push_back(p.fail == 0 ? 0 : -1);
  }
  order.erase(std::remove_if(order.begin(), order.end(), [&](std::int32_t i) { return fail[i] != 0; }), order.end());
  const std::vector<std::int32_t> cell_start = {0, static_cast<std::int32_t>(order.size())};
  const char strength[3] = {1, 1, 0};
  SphGrid grid;
  grid.cell = 100.0f;
  FragmentSearchInput in;
  in.n = n;
  in.coord = coord.data();
  in.velo = velo.data();
  in.fail = fail.data();
  in.geo = geo.data();
  in.strength = strength;
  in.nparts = 3;
  in.factor = 1.6f;
  in.grid = &grid;
  in.cell = cell.data();
  in.cell_start = cell_start.data();
  in.order = order.data();
  std::vector<float> history(static_cast<std::size_t>(nhist) * ps.size(), -7.0f);
  FragmentScratch scratch;
  Result r;
  r.fragments = sph_fragment_search(in, scratch, history.data(), nhist);
  // The label passes of the device path, run here pass after pass until no
  // label drops, end with the union's roots.
  std::vector<std::int32_t> roots;
  sph_fragment_roots(in, roots);
  const FragmentReach reach = sph_fragment_reach(in);
  std::vector<std::int32_t> label[2] = {in_order_of(n), std::vector<std::int32_t>(ps.size())};
  std::int32_t changed = 0;
  FragmentLabelParams lp;
  lp.n = n;
  lp.coord = in.coord;
  lp.fail = in.fail;
  lp.geo = in.geo;
  lp.strength = in.strength;
  lp.nparts = in.nparts;
  lp.spacing = reach.spacing;
  lp.reach = reach.cells;
  lp.grid = grid;
  lp.cell = in.cell;
  lp.cell_start = in.cell_start;
  lp.order = in.order;
  lp.changed = &changed;
  int current = 0;
  for (std::int32_t pass = 0; pass <= n; ++pass) {
    lp.label_in = label[current].data();
    lp.label_out = label[1 - current].data();
    changed = 0;
    for (std::int32_t i = 0; i < n; ++i) fragment_label_point(lp, i);
    current = 1 - current;
    if (changed == 0) break;
  }
  EXPECT_EQ(label[current], roots);
  if (nhist < kFragmentColumns) {
    r.columns.push_back(history);
    return r;
  }
  for (std::int32_t c = nhist - kFragmentColumns; c < nhist; ++c)
    r.columns.emplace_back(history.begin() + std::int64_t{c} * n, history.begin() + std::int64_t{c + 1} * n);
  return r;
}

std::vector<std::int32_t> in_order(std::size_t n) {
  std::vector<std::int32_t> o(n);
  for (std::size_t i = 0; i < n; ++i) o[i] = static_cast<std::int32_t>(i);
  return o;
}

// Fragment numbers per particle for each case; lattice neighbours (1 apart)
// and diagonal neighbours (1.41) are bonded, particles 2 apart (across a
// failed particle) are not.
TEST(SphFragmentSearch, GroupsOfThreeOrMoreAreNumberedByTheirLowestParticle) {
  struct Case {
    const char* name;
    std::vector<P> particles;
    std::vector<float> ids;
  };
  const std::vector<Case> cases = {
      {"a row of three", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {1, 1, 1}},
      {"a pair and a single", {{0, 0, 0}, {1, 0, 0}, {5, 0, 0}}, {0, 0, 0}},
      {"diagonal bonds", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, {1, 1, 1}},
      {"a failed particle cuts a row",
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0, 1, 1}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}},
       {1, 1, 1, 0, 2, 2, 2}},
      {"two groups, the higher listed first",
       {{10, 0, 0}, {11, 0, 0}, {12, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
       {1, 1, 1, 2, 2, 2}},
      {"a group closed by its last particle",
       {{0, 0, 0}, {4, 0, 0}, {1, 0, 0}, {3, 0, 0}, {2, 0, 0}},
       {1, 1, 1, 1, 1}},
      {"part lines are not bonded", {{0, 0, 0}, {1, 0, 0, 2}, {2, 0, 0}, {3, 0, 0, 2}}, {0, 0, 0, 0}},
      {"fluid particles are in no fragment", {{0, 0, 0, 3}, {1, 0, 0, 3}, {2, 0, 0, 3}}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int32_t> order = in_order(c.particles.size());
    const Result a = search(c.particles, order);
    EXPECT_EQ(a.columns[5], c.ids);
    EXPECT_EQ(a.fragments, static_cast<std::int32_t>(*std::max_element(c.ids.begin(), c.ids.end())));
    // The order the particles are met in changes nothing.
    std::reverse(order.begin(), order.end());
    const Result b = search(c.particles, order);
    EXPECT_EQ(b.columns, a.columns);
  }
}

// The columns of a fragment: velocity x, y, z (momentum over mass), its
// magnitude, the mass and the number; zero outside every fragment; nothing
// written into a history of fewer than six columns.
TEST(SphFragmentSearch, ColumnsHoldTheFragmentsMotionAndMass) {
  const std::vector<P> ps = {{0, 0, 0, 1, 0, 1.0f, -10.0f}, {1, 0, 0, 1, 0, 3.0f, 10.0f}, {2, 0, 0, 1, 0, 4.0f, 0.0f},
                             {9, 0, 0, 1, 0, 2.0f, 50.0f}};
  const Result r = search(ps, in_order(ps.size()), 8);
  ASSERT_EQ(r.columns.size(), 6u);
  const std::vector<std::vector<float>> expected = {
      {0, 0, 0, 0}, {0, 0, 0, 0}, {2.5f, 2.5f, 2.5f, 0}, {2.5f, 2.5f, 2.5f, 0}, {8, 8, 8, 0}, {1, 1, 1, 0}};
  EXPECT_EQ(r.columns, expected);
  const Result few = search(ps, in_order(ps.size()), 5);
  EXPECT_EQ(few.fragments, 0);
  for (const float v : few.columns[0]) EXPECT_EQ(v, -7.0f);
}

}  // namespace
