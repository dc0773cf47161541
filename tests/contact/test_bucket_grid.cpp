// Bucket grids: sizing for a target cell count (also for degenerate, huge
// and non-finite boxes, which must neither hang nor give absurd counts),
// binning of face boxes with the retry rule, and the complete face grid
// with its cell values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/mesh/bucket_grid.h"
#include "core/database/run_state.h"

namespace {

// The sizing rule walked one step at a time, for comparison.
void reference_dims(std::int32_t n, const double* box, std::int32_t* c) {
  const double l[3] = {box[3] - box[0], box[4] - box[1], box[5] - box[2]};
  const double e = std::cbrt(l[0] * l[1] * l[2] / static_cast<float>(n));
  for (int d = 0; d < 3; ++d) {
    const double q = l[d] / e;
    c[d] = std::isfinite(q) && q >= 1.0 ? static_cast<std::int32_t>(q) : 1;
  }
  while (std::int64_t{c[0]} * c[1] * c[2] > n) {
    const std::int32_t m = std::max({c[0], c[1], c[2]});
    for (int d = 0; d < 3; ++d)
      if (c[d] == m) --c[d];
  }
}

TEST(BucketGridDims, MatchesTheStepwiseRuleForBoxesOfManyShapes) {
  struct Case {
    double lx, ly, lz;
    std::int32_t n;
  };
  const Case cases[] = {
      {1, 1, 1, 1},       {1, 1, 1, 27},     {1, 1, 1, 26},     {2, 1, 1, 100},    {1, 1, 1e-6, 8},
      {1e3, 1, 1, 50},    {1, 1e-3, 1e-3, 7}, {3, 5, 7, 1000},  {1, 1, 1e-9, 999}, {10, 0.1, 0.01, 12345},
      {1e4, 1e4, 1, 64},  {0.5, 0.25, 4, 2},  {1, 2, 3, 100000},
  };
  for (const Case& k : cases) {
    const double box[6] = {-1.0, 2.0, 0.5, -1.0 + k.lx, 2.0 + k.ly, 0.5 + k.lz};
    std::int32_t want[3], got[3];
    double size[3];
    reference_dims(k.n, box, want);
    bucket_grid_dims(k.n, box, size, got);
    SCOPED_TRACE(testing::Message() << k.lx << " x " << k.ly << " x " << k.lz << ", n " << k.n);
    for (int d = 0; d < 3; ++d) {
      EXPECT_EQ(got[d], want[d]);
      EXPECT_DOUBLE_EQ(size[d], (box[3 + d] - box[d]) / got[d]);
    }
    EXPECT_LE(std::int64_t{got[0]} * got[1] * got[2], k.n);
  }
}

TEST(BucketGridDims, DegenerateAndNonFiniteBoxesGiveSmallCounts) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double box[6];
    std::int32_t n;
    std::int32_t want[3];
  };
  const Case cases[] = {
      {{0, 0, 0, 1, 1, 1}, 0, {0, 0, 0}},           // no cells asked for
      {{0, 0, 0, 1, 1, 1}, -5, {0, 0, 0}},          // nor here
      {{0, 0, 0, 1, 1, 1}, 1, {1, 1, 1}},           // one cell
      {{0, 0, 0, 1, 1, 0}, 1000, {1, 1, 1}},        // flat box: V = 0
      {{0, 0, 0, 0, 0, 0}, 1000, {1, 1, 1}},        // a point
      {{0, 0, 0, nan, 1, 1}, 1000, {1, 1, 1}},      // not a number
      {{0, 0, 0, inf, 1, 1}, 1000, {1, 1, 1}},      // infinite
      {{-inf, 0, 0, inf, inf, inf}, 8, {1, 1, 1}},  // infinite on every axis
      // Needles and sheets: raw counts far above the target (up to 1e12
      // cells along an axis) come down at once, without a long descent.
      {{0, 0, 0, 1e6, 1e-6, 1e-6}, 1000, {1000, 1, 1}},
      {{0, 0, 0, 1, 1, 1e-30}, 2000000000, {44721, 44721, 1}},
      {{0, 0, 0, 1e9, 1e-9, 1e-9}, 2147483647, {2147483647, 1, 1}},
      {{0, 0, 0, 1, 1, 1}, 2147483647, {1290, 1290, 1290}},
  };
  for (const Case& k : cases) {
    std::int32_t got[3];
    double size[3];
    bucket_grid_dims(k.n, k.box, size, got);
    SCOPED_TRACE(testing::Message() << "n " << k.n << " box " << k.box[3] << " " << k.box[4] << " " << k.box[5]);
    for (int d = 0; d < 3; ++d) EXPECT_EQ(got[d], k.want[d]);
    if (k.n < 1) {
      for (int d = 0; d < 3; ++d) EXPECT_FALSE(std::isinf(size[d]));
    }
  }
}

TEST(BucketGridDims, PointsFindTheirCellOnlyInsideTheGrid) {
  BucketGrid grid;
  const double box[6] = {0, 0, 0, 4, 2, 1};
  std::copy(box, box + 6, grid.box);
  bucket_grid_dims(8, grid);
  ASSERT_EQ(grid.cell_count(), 8);
  EXPECT_EQ(grid.counts[0], 4);
  EXPECT_EQ(grid.cell_index(0, 2.5), 3);
  EXPECT_EQ(grid.cell_index(0, -7.0), 1);
  EXPECT_EQ(grid.cell_index(0, 1e300), 4);
  EXPECT_EQ(grid.cell_index(0, std::numeric_limits<double>::quiet_NaN()), 1);
  EXPECT_EQ(grid.cell_number(4, 2, 1), 8);
}

// A strip of unit quads along x in the plane z = 0: face f has the corners
// (f - 1, 0), (f, 0), (f, 1), (f - 1, 1); nodes 1..nf+1 on y = 0, the next
// nf+1 on y = 1.
struct Strip {
  std::int32_t nf;
  std::vector<double> coord, velo, value;
  std::vector<std::int32_t> faces, active, items, use, skip, nodes;
  explicit Strip(std::int32_t count) : nf(count) {
    for (int row = 0; row < 2; ++row)
      for (std::int32_t i = 0; i <= nf; ++i) {
        coord.insert(coord.end(), {double(i), double(row), 0.0});
        velo.insert(velo.end(), {0.0, 0.0, 0.0});
        value.push_back(i + 0.5 * row);
        nodes.push_back(static_cast<std::int32_t>(nodes.size()) + 1);
      }
    for (std::int32_t f = 1; f <= nf; ++f) {
      faces.insert(faces.end(), {f, f + 1, nf + 2 + f, nf + 1 + f, 2, 0});
      active.push_back(1);
      items.push_back(f);
    }
    use.assign(nodes.size(), 1);
    skip.assign(nodes.size(), 0);
  }
};

// The faces listed in cell c (from 1) of compressed heads/entries.
std::vector<std::int32_t> listed(const std::vector<std::int32_t>& heads, const std::vector<std::int32_t>& entries,
                                 std::int64_t c) {
  return {entries.begin() + (heads[c - 1] - 1), entries.begin() + (heads[c] - 1)};
}

// The outputs of face_bucket_grid over all faces of a strip.
struct FaceGrid {
  std::vector<std::int32_t> heads, entries, ranges;
  std::vector<double> cell_value;
  double size[3], box[6], ex, ey, ez, x0, y0, z0;
  std::int32_t nx, ny, nz;
  std::int64_t cells() const { return std::int64_t{nx} * ny * nz; }
  void build(const Strip& s, double fill = 0.0) {
    const std::int32_t nf = s.nf;
    heads.assign(nf + 2, 0);
    entries.assign(40 * nf, 0);
    ranges.assign(6 * nf, 0);
    cell_value.assign(2 * (nf + 1), fill);
    face_bucket_grid(s.coord.data(), s.velo.data(), s.faces.data(), nullptr, nullptr, s.active.data(), s.use.data(),
                     s.skip.data(), s.value.data(), size, box, s.nodes.data(), s.items.data(), ranges.data(),
                     entries.data(), heads.data(), nf, static_cast<std::int32_t>(s.nodes.size()), cell_value.data(), 1,
                     nx, ny, nz, ex, ey, ez, x0, y0, z0);
  }
};

TEST(BinBoxesInGrid, ListsActiveFacesInTheCellsTheyCoverInDescendingOrder) {
  Strip s(4);
  s.active[1] = 0;  // face 2 is left out
  // Face 4 on four nodes of its own, lifted off the grid in z.
  for (int m = 0; m < 4; ++m) {
    s.coord.insert(s.coord.end(), {3.0 + (m == 1 || m == 2), double(m >= 2), 50.0});
    s.velo.insert(s.velo.end(), {0.0, 0.0, 0.0});
    s.faces[6 * 3 + m] = 11 + m;
  }
  const double box[6] = {0, 0, -1, 4, 1, 1};
  const std::int32_t counts[3] = {4, 1, 1};
  const double size[3] = {1, 1, 2};
  std::vector<std::int32_t> heads(5), entries(40 * 4), ranges(6 * 4);
  std::int32_t retry = -1;
  double shrink = 0.0;
  bin_boxes_in_grid(s.faces.data(), nullptr, nullptr, s.active.data(), s.coord.data(), s.velo.data(),
                    s.items.data(), 4, heads.data(), entries.data(), ranges.data(), counts, box, size, 11, 0.0, retry,
                    shrink);
  ASSERT_EQ(retry, 0);
  EXPECT_EQ(heads[0], 1);
  // Face 1 spans x 0..1 and with the margin 0.2 reaches into cell 2; face 3
  // (x 2..3) covers cells 2 to 4. Entries are first + p - 1.
  EXPECT_EQ(listed(heads, entries, 1), (std::vector<std::int32_t>{11}));
  EXPECT_EQ(listed(heads, entries, 2), (std::vector<std::int32_t>{13, 11}));
  EXPECT_EQ(listed(heads, entries, 3), (std::vector<std::int32_t>{13}));
  EXPECT_EQ(listed(heads, entries, 4), (std::vector<std::int32_t>{13}));
  EXPECT_EQ(heads[4], 6);
  EXPECT_EQ(ranges[6 * 2 + 0], 2);
  EXPECT_EQ(ranges[6 * 2 + 3], 4);

  // Moving face 1 along +x by 2 over the horizon sweeps its box to x 3.
  for (int node : {1, 2, 6, 7}) s.velo[3 * (node - 1)] = 2.0;
  bin_boxes_in_grid(s.faces.data(), nullptr, nullptr, s.active.data(), s.coord.data(), s.velo.data(),
                    s.items.data(), 4, heads.data(), entries.data(), ranges.data(), counts, box, size, 1, 1.0, retry,
                    shrink);
  EXPECT_EQ(ranges[3], 4);
  EXPECT_EQ(listed(heads, entries, 4), (std::vector<std::int32_t>{3, 1}));
}

TEST(BinBoxesInGrid, AsksForFewerCellsWhenTheListsOverflow) {
  // Ten faces over the whole 50-cell grid need 500 entries, more than 400.
  Strip s(10);
  const double box[6] = {0, 0, -1, 10, 1, 1};
  const std::int32_t counts[3] = {50, 1, 1};
  const double size[3] = {0.2, 1, 2};
  for (int f = 0; f < 10; ++f) {
    // Every face stretched over the whole strip.
    s.faces[6 * f + 0] = s.faces[6 * f + 3] = 1;
    s.faces[6 * f + 1] = s.faces[6 * f + 2] = 11;
  }
  std::vector<std::int32_t> heads(51), entries(400), ranges(60);
  std::int32_t retry = 0;
  double shrink = 0.0;
  bin_boxes_in_grid(s.faces.data(), nullptr, nullptr, s.active.data(), s.coord.data(), s.velo.data(),
                    s.items.data(), 10, heads.data(), entries.data(), ranges.data(), counts, box, size, 1, 0.0, retry,
                    shrink);
  EXPECT_EQ(retry, 1);
  EXPECT_DOUBLE_EQ(shrink, 0.99 * 400.0 / 500.0);
}

TEST(BinBoxesInGrid, FacesWithCoordinatesThatAreNotNumbersStayWithinTheGrid) {
  // Face 1 has x = NaN at every node and covers no cell; face 2 reaches to
  // y = infinity and covers the whole grid, no more. A cell size that is
  // not a number lists nothing.
  Strip s(2);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int node : {1, 2, 4, 5}) s.coord[3 * (node - 1)] = nan;
  s.coord[3 * 5 + 1] = std::numeric_limits<double>::infinity();
  const double box[6] = {0, 0, -1, 2, 1, 1};
  const std::int32_t counts[3] = {2, 1, 1};
  struct Case {
    double size[3];
    std::vector<std::int32_t> cell1, cell2;
  };
  const Case cases[] = {{{1, 1, 2}, {2}, {2}}, {{nan, 0.0, 2}, {}, {}}};
  for (const Case& k : cases) {
    std::vector<std::int32_t> heads(3), entries(80), ranges(12);
    std::int32_t retry = 0;
    double shrink = 0.0;
    bin_boxes_in_grid(s.faces.data(), nullptr, nullptr, s.active.data(), s.coord.data(), s.velo.data(),
                      s.items.data(), 2, heads.data(), entries.data(), ranges.data(), counts, box, k.size, 1, 0.0,
                      retry, shrink);
    EXPECT_EQ(retry, 0);
    EXPECT_EQ(listed(heads, entries, 1), k.cell1);
    EXPECT_EQ(listed(heads, entries, 2), k.cell2);
  }
}

TEST(FaceBucketGrid, BinsEveryFaceWithinTheTargetAndMarksCellValues) {
  run_clock.dt = 1e-3;
  for (std::int32_t nf : {1, 2, 9, 40}) {
    Strip s(nf);
    s.active[0] = 0;
    FaceGrid g;
    g.build(s, -7.0);
    SCOPED_TRACE(nf);
    const std::int64_t cells = g.cells();
    EXPECT_GE(cells, 1);
    EXPECT_LE(cells, std::max(1, nf - 1));
    EXPECT_DOUBLE_EQ(g.x0, -0.001 * nf);
    EXPECT_DOUBLE_EQ(g.ex, g.size[0]);
    EXPECT_EQ(g.heads[0], 1);
    EXPECT_LE(g.heads[cells] - 1, 40 * nf);
    // Every active face is in the cell of its centre; the inactive face 1
    // is nowhere. Cell values: 1.5 x the largest value of the listed faces'
    // nodes (node value of the top row at x = i is i + 0.5).
    std::vector<int> seen(nf + 1, 0);
    for (std::int64_t c = 1; c <= cells; ++c) {
      double top = 0.0;
      for (std::int32_t f : listed(g.heads, g.entries, c)) {
        ++seen[f];
        top = std::max(top, 1.5 * (f + 0.5));
      }
      EXPECT_DOUBLE_EQ(g.cell_value[2 * (c - 1)], top);
      EXPECT_EQ(g.cell_value[2 * (c - 1) + 1], -7.0);
    }
    EXPECT_EQ(seen[1], 0);
    for (std::int32_t f = 2; f <= nf; ++f) EXPECT_GE(seen[f], 1) << f;
  }
}

TEST(FaceBucketGrid, RetriesWithFewerCellsUntilTheListsFit) {
  // Sixty faces stretched over the whole strip: 59 cells would need 59
  // entries per face, so the grid shrinks to at most 40 cells.
  run_clock.dt = 1e-3;
  const std::int32_t nf = 60;
  Strip s(nf);
  for (std::int32_t f = 0; f < nf; ++f) {
    s.faces[6 * f + 0] = s.faces[6 * f + 3] = 1;
    s.faces[6 * f + 1] = nf + 1;
    s.faces[6 * f + 2] = 2 * nf + 2;
  }
  FaceGrid g;
  g.build(s);
  const std::int64_t cells = g.cells();
  EXPECT_LE(cells, 40);
  EXPECT_GE(cells, 30);
  for (std::int64_t c = 1; c <= cells; ++c) EXPECT_EQ(listed(g.heads, g.entries, c).size(), std::size_t(nf));
}

TEST(FaceBucketGrid, BoxComesFromTheSelectedNodesOrAllWithTheMarker) {
  Strip s(4);
  run_clock.dt = 1e-3;
  // Only the nodes up to x = 2 count for the box unless the marker is set.
  for (std::size_t m = 0; m < s.nodes.size(); ++m)
    if (s.coord[3 * m] > 2.0) s.use[m] = 0;
  s.skip[0] = 1;  // node 1 (x = 0, y = 0) skipped, node 6 still spans x = 0
  FaceGrid g;
  g.build(s);
  EXPECT_DOUBLE_EQ(g.box[3], 2.0 + 0.002);
  s.use[0] = -10;
  g.build(s);
  EXPECT_DOUBLE_EQ(g.box[3], 4.0 + 0.004);
}

}  // namespace
