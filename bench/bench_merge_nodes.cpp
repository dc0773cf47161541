// The partner search of "*MERGE_DUPLICATED_NODES" on its cell grid: two
// lattices of n x n x n nodes, the second shifted by 1e-7 of the lattice
// spacing, whose every node finds its twin. The argument is n (2 n^3 nodes
// in all); the lattices are built outside the timed region. Items per
// second are nodes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/mesh_tools/merge_nodes.h"

namespace {

void BM_MergeTargets(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::int32_t> ids;
  std::vector<double> coords;
  std::vector<std::uint8_t> first, second;
  for (int copy = 0; copy < 2; ++copy)
    for (int k = 0; k < n; ++k)
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          ids.push_back(1 + copy * n * n * n + i + n * (j + n * k));
          coords.insert(coords.end(), {i + copy * 1e-7, static_cast<double>(j), static_cast<double>(k)});
          first.push_back(copy == 1);
          second.push_back(copy == 0);
        }
  std::vector<std::int32_t> target;
  for (auto _ : state) {
    find_merge_targets({ids, coords, first, second}, 1e-3, target);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ids.size()));
}
BENCHMARK(BM_MergeTargets)->Arg(50)->Arg(80)->Unit(benchmark::kMillisecond);

}  // namespace
