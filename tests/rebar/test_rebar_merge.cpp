// The rebar node merge: which node every rebar node of the first selection
// merges into (last match in node order, strictly closer than the
// tolerance, nodes in both selections only into lower-numbered ones), the
// chains it forms, and the same targets as the plain pairwise search on a
// large random cloud.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/rebar/rebar_merge.h"

namespace {

constexpr std::uint8_t k1 = kMergeFirst, k2 = kMergeSecond, k12 = kMergeFirst | kMergeSecond;

struct MergeCase {
  const char* name;
  std::vector<std::uint8_t> selection;
  std::vector<double> position;  // 3 per node
  double tolerance;
  std::vector<std::int32_t> targets;  // after the chains, from 0
};

TEST(RebarMerge, TargetsAndChains) {
  const MergeCase cases[] = {
      // Two cages side by side (first selection nodes 0-2, second 3-5):
      // coincident boundary nodes go to the second cage's node.
      {"two cages", {k1, k1, k1, k2, k2, k2},
       {0, 0, 0, 1, 0, 0, 2, 0, 0, 2, 0, 0, 3, 0, 0, 2.0004, 0, 0}, 1e-3, {0, 1, 5, 3, 4, 5}},
      // Both selections one part: of coincident nodes 3 and 7 (from 1),
      // node 7 merges into node 3, never the reverse.
      {"same part", {k12, k12, k12, k12, k12, k12, k12},
       {0, 0, 0, 1, 0, 0, 5, 5, 5, 2, 0, 0, 3, 0, 0, 4, 0, 0, 5, 5, 5}, 1e-3, {0, 1, 2, 3, 4, 5, 2}},
      // A distance exactly equal to the tolerance does not merge.
      {"at the tolerance", {k1, k2}, {0, 0, 0, 0.5, 0, 0}, 0.5, {0, 1}},
      // Chain 9 -> 5 -> 2 (from 1): node 9 ends on node 2.
      {"chain", {k12, k12, k12, k12, k12, k12, k12, k12, k12},
       {10, 0, 0, 0, 0, 0, 20, 0, 0, 30, 0, 0, 0.6, 0, 0, 40, 0, 0, 50, 0, 0, 60, 0, 0, 1.2, 0, 0}, 0.7,
       {0, 1, 2, 3, 1, 5, 6, 7, 1}},
      // Several matches: the last one in node order is the target; a node
      // in neither selection stays.
      {"last match", {k1, k2, k2, 0}, {0, 0, 0, 0.1, 0, 0, -0.1, 0, 0, 0, 0, 0}, 0.5, {2, 1, 2, 3}},
      // Zero tolerance: nothing merges.
      {"zero tolerance", {k1, k2}, {0, 0, 0, 0, 0, 0}, 0.0, {0, 1}},
      // A node without finite coordinates neither merges nor is merged into.
      {"not finite", {k1, k2, k2}, {0, 0, 0, NAN, 0, 0, 0, 0, 1e-4}, 1e-3, {2, 1, 2}},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.selection.size());
    ASSERT_EQ(c.position.size(), 3u * n);
    std::vector<std::int32_t> target(static_cast<std::size_t>(n));
    find_rebar_merge_targets(n, c.selection.data(), c.position.data(), c.tolerance, target.data());
    resolve_merge_chains(n, target.data());
    EXPECT_EQ(target, c.targets);
  }
}

// 4000 nodes in a cloud with many near pairs, both selections overlapping:
// the bucketed search gives the targets of the pairwise double loop.
TEST(RebarMerge, BucketedSearchEqualsPairwiseLoop) {
  constexpr int n = 4000;
  std::vector<std::uint8_t> selection(n);
  std::vector<double> position(3 * n);
  std::uint64_t state = 12345;
  auto draw = [&state]() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int i = 0; i < n; ++i) {
    selection[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(1 + (i % 3));
    for (int c = 0; c < 3; ++c) position[3 * static_cast<std::size_t>(i) + c] = std::floor(draw() * 20.0) * 0.05 + 0.01 * draw();
  }
  const double tolerance = 0.012;
  std::vector<std::int32_t> fast(n), slow(n);
  find_rebar_merge_targets(n, selection.data(), position.data(), tolerance, fast.data());
  for (int i = 0; i < n; ++i) {
    slow[static_cast<std::size_t>(i)] = i;
    if ((selection[static_cast<std::size_t>(i)] & k1) == 0) continue;
    for (int j = 0; j < n; ++j) {
      if (j == i || (selection[static_cast<std::size_t>(j)] & k2) == 0) continue;
      if ((selection[static_cast<std::size_t>(i)] & k2) != 0 && (selection[static_cast<std::size_t>(j)] & k1) != 0 && i < j)
        continue;
      double d = 0.0;
      for (int c = 0; c < 3; ++c) {
        const double e = position[3 * static_cast<std::size_t>(i) + c] - position[3 * static_cast<std::size_t>(j) + c];
        d += e * e;
      }
      if (std::sqrt(d) < tolerance) slow[static_cast<std::size_t>(i)] = j;
    }
  }
  int merged = 0;
  for (int i = 0; i < n; ++i) merged += fast[static_cast<std::size_t>(i)] != i;
  EXPECT_GT(merged, 100);
  EXPECT_EQ(fast, slow);
}

}  // namespace
