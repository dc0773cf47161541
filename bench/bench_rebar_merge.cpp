// The rebar node merge on n rebar nodes: two cages of n/2 grid nodes each,
// the second shifted by a tenth of the tolerance (every node of the first
// finds its twin), and one cage merged with itself (both selections one
// part, no twins). Reports nodes per second; the search is n log n.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/rebar/rebar_merge.h"

namespace {

constexpr double kSpacing = 0.05;
constexpr double kTolerance = 1e-3;

// n nodes on a cubic grid; with `twins` the second half repeats the first
// half's positions shifted by a tenth of the tolerance.
void make_nodes(int n, bool twins, std::vector<std::uint8_t>& selection, std::vector<double>& position) {
  selection.assign(static_cast<std::size_t>(n), 0);
  position.assign(3 * static_cast<std::size_t>(n), 0.0);
  const int grid = twins ? n / 2 : n;
  const int side = static_cast<int>(std::ceil(std::cbrt(static_cast<double>(grid))));
  for (int i = 0; i < n; ++i) {
    const int g = twins ? i % grid : i;
    const double shift = twins && i >= grid ? 0.1 * kTolerance : 0.0;
    position[3 * static_cast<std::size_t>(i)] = kSpacing * (g % side) + shift;
    position[3 * static_cast<std::size_t>(i) + 1] = kSpacing * ((g / side) % side);
    position[3 * static_cast<std::size_t>(i) + 2] = kSpacing * (g / (side * side));
    selection[static_cast<std::size_t>(i)] =
        twins ? (i < grid ? kMergeFirst : kMergeSecond) : static_cast<std::uint8_t>(kMergeFirst | kMergeSecond);
  }
}

void run(benchmark::State& state, bool twins) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::uint8_t> selection;
  std::vector<double> position;
  make_nodes(n, twins, selection, position);
  std::vector<std::int32_t> target(static_cast<std::size_t>(n));
  for (auto _ : state) {
    find_rebar_merge_targets(n, selection.data(), position.data(), kTolerance, target.data());
    resolve_merge_chains(n, target.data());
    benchmark::DoNotOptimize(target.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_MergeTwoCages(benchmark::State& state) { run(state, true); }
void BM_MergeCageWithItself(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_MergeTwoCages)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeCageWithItself)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
