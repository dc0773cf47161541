// Speed of the fragment search of solid SPH particles: a cubic lattice of
// particles (spacing 1 mm, smoothing length 1.6 mm) cut into slabs by
// failed layers, so the search finds one fragment per slab. The grid is
// built once (the engine reuses the step's grid); reported as particles
// searched per second for 10^4, 10^5 and 10^6 particles, which shows the
// work growing linearly with the particle count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ext/module_sph/cplus/sph_fragment_search.h"

namespace {

struct Lattice {
  std::int32_t n = 0;
  std::vector<float> coord, velo, history;
  std::vector<std::int32_t> fail, geo, cell, cell_start, order;
  sph_module::SphGrid grid;
};

// side^3 particles; every eighth layer along z has failed.
Lattice make_lattice(int side) {
  Lattice l;
  l.n = side * side * side;
  const auto n = static_cast<std::size_t>(l.n);
  const float dx = 0.001f, h = 1.6f * dx;
  l.coord.resize(4 * n);
  l.velo.resize(4 * n);
  l.fail.assign(n, 0);
  l.geo.assign(n, 1);
  l.cell.assign(n, -1);
  l.history.assign(11 * n, 0.0f);
  l.grid.cell = h;
  for (int k = 0; k < 3; ++k) l.grid.count[k] = static_cast<std::int32_t>(side * dx / h) + 1;
  std::size_t p = 0;
  for (int z = 0; z < side; ++z)
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x, ++p) {
        const float xyz[3] = {(x + 0.5f) * dx, (y + 0.5f) * dx, (z + 0.5f) * dx};
        for (int k = 0; k < 3; ++k) l.coord[4 * p + k] = xyz[k];
        l.coord[4 * p + 3] = h;
        l.velo[4 * p + 2] = -100.0f;
        l.velo[4 * p + 3] = 7.85e-6f;
        l.fail[p] = z % 8 == 7 ? 1 : 0;
      }
  // Counting sort of the intact particles by cell.
  const std::int64_t cells = std::int64_t{l.grid.count[0]} * l.grid.count[1] * l.grid.count[2];
  l.cell_start.assign(static_cast<std::size_t>(cells) + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (l.fail[i] != 0) continue;
    const float* x = l.coord.data() + 4 * i;
    l.cell[i] = (l.grid.cell_of(2, x[2]) * l.grid.count[1] + l.grid.cell_of(1, x[1])) * l.grid.count[0] +
                l.grid.cell_of(0, x[0]);
    ++l.cell_start[static_cast<std::size_t>(l.cell[i]) + 1];
  }
  for (std::int64_t c = 0; c < cells; ++c)
    l.cell_start[static_cast<std::size_t>(c) + 1] += l.cell_start[static_cast<std::size_t>(c)];
  l.order.assign(static_cast<std::size_t>(l.cell_start.back()), 0);
  std::vector<std::int32_t> fill(l.cell_start.begin(), l.cell_start.end() - 1);
  for (std::size_t i = 0; i < n; ++i)
    if (l.cell[i] >= 0) l.order[static_cast<std::size_t>(fill[static_cast<std::size_t>(l.cell[i])]++)] = static_cast<std::int32_t>(i);
  return l;
}

void BM_SphFragmentSearch(benchmark::State& state) {
  Lattice l = make_lattice(static_cast<int>(state.range(0)));
  const char strength[1] = {1};
  sph_module::FragmentSearchInput in;
  in.n = l.n;
  in.coord = l.coord.data();
  in.velo = l.velo.data();
  in.fail = l.fail.data();
  in.geo = l.geo.data();
  in.strength = strength;
  in.nparts = 1;
  in.factor = 1.6f;
  in.grid = &l.grid;
  in.cell = l.cell.data();
  in.cell_start = l.cell_start.data();
  in.order = l.order.data();
  sph_module::FragmentScratch scratch;
  std::int32_t fragments = 0;
  for (auto _ : state) {
    fragments = sph_module::sph_fragment_search(in, scratch, l.history.data(), 11);
    benchmark::DoNotOptimize(fragments);
  }
  state.counters["fragments"] = fragments;
  state.counters["particles_per_s"] =
      benchmark::Counter(static_cast<double>(l.n) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_SphFragmentSearch)->ArgName("side")->Arg(22)->Arg(47)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
