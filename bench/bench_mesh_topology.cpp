// The mesh stage of model set-up on generated blocks of linear hexahedra:
// face and edge lists, face connectivity, node arrays, external surface,
// smoothing and surface data, node-face lists, face geometry, the bucket
// grid and the node normals. The arguments are the block dimensions
// (nx x ny x nz elements); the block is built outside the timed region.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/setup/mesh_stage.h"
#include "core/setup/setup_driver.h"

namespace {

// Writes a box of unit hexahedra straight into the global pools and counters, with no input deck,
// and times the set-up stages on it. The ip_ names are offsets into pool_i and pool_r, so
// build_block extends each array before filling it. The stages take no arguments and work on this
// shared state, which is why the block is rebuilt for every iteration.
void extend(const char* name, std::int64_t n, const char* letter) { db_extend_long(name, 0, n, letter); }

// Nodes, node tables, the hexl store and the corner connectivity of a block.
void build_block(int nx, int ny, int nz) {
  db_reset_slot_tables();
  db_init();
  reset_setup_state();
  echo_enabled = 0;
  const int nodes = (nx + 1) * (ny + 1) * (nz + 1);
  const int elements = nx * ny * nz;
  model_counts.node_count = nodes;
  model_counts.max_node_id = nodes;
  model_counts.element_type_counts[ELEMENT_HEXL - 1] = elements;
  model_counts.solid_element_total = elements;
  extend("ip_node_i2u", nodes, "i");
  extend("ip_node_u2i", nodes, "i");
  extend("ip_node_u2k", nodes, "i");
  extend("ip_node_bc", nodes, "i");
  extend("ip_node_coord", 3 * std::int64_t{nodes}, "r");
  // One-based node number, i running fastest, then j, then k. With nx = 25 and ny = 20, id(0, 1,
  // 0) is 27 and id(0, 0, 1) is 1 + 26 * 21 = 547.
  auto id = [&](int i, int j, int k) { return 1 + i + (nx + 1) * (j + (ny + 1) * k); };
  for (int k = 0; k <= nz; ++k)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        const int n = id(i, j, k);
        pool_i[ip_node_i2u + n - 1] = n;
        pool_i[ip_node_u2i + n - 1] = n;
        pool_i[ip_node_u2k + n - 1] = n;
        double* x = pool_r + ip_node_coord + 3 * std::int64_t{n - 1};
        x[0] = i;
        x[1] = j;
        x[2] = k;
      }
  for (const char* name : {"ip_hexl_pid", "ip_hexl_i2u", "ip_hexl_fail", "ip_hexl_ext"}) extend(name, elements, "i");
  extend("ip_hexl_node", 8 * std::int64_t{elements}, "i");
  extend("ip_hexl_size_sf", 4 * std::int64_t{elements}, "r");
  extend("ip_hexl_volume", 8 * std::int64_t{elements}, "r");
  extend("ip_node_ccon1", nodes + 1, "i");
  // Two integers (element, type) for each of the 8 corners of an element, hence 16 per element.
  extend("ip_node_ccon2", 16 * std::int64_t{elements}, "i");
  int e = 0;
  std::vector<std::int32_t> count(static_cast<std::size_t>(nodes) + 2, 0);
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        // Corners run round the lower k face, then round the upper one in the same sense, so
        // corner c + 4 lies above corner c.
        const int list[8] = {id(i, j, k),     id(i + 1, j, k),     id(i + 1, j + 1, k),     id(i, j + 1, k),
                             id(i, j, k + 1), id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)};
        ++e;
        pool_i[ip_hexl_pid + e - 1] = 1;
        pool_i[ip_hexl_i2u + e - 1] = e;
        for (int c = 0; c < 8; ++c) {
          pool_i[ip_hexl_node + 8 * std::int64_t{e - 1} + c] = list[c];
          // Elements of node n are tallied at n + 1, so that the running sum below turns count[n]
          // into the start of node n's list. The index reaches nodes + 1, hence the vector's size
          // of nodes + 2.
          ++count[list[c] + 1];
        }
      }
  // Starts are one-based. In a block with nx = 25, node 1 touches one element and node 2 touches
  // two, so the starts of nodes 1, 2 and 3 are 1, 2 and 4. The entry at nodes + 1 closes the last
  // node's list.
  count[1] = 1;
  for (int n = 2; n <= nodes + 1; ++n) count[n] += count[n - 1];
  for (int n = 1; n <= nodes + 1; ++n) pool_i[ip_node_ccon1 + n - 1] = count[n];
  std::vector<std::int32_t> cursor(count.begin(), count.end());
  for (int el = 1; el <= elements; ++el)
    for (int c = 0; c < 8; ++c) {
      const int node = pool_i[ip_hexl_node + 8 * std::int64_t{el - 1} + c];
      // The cursor moves past each pair it hands out, and since elements are visited in rising
      // order, each node's list is sorted by element number.
      const int s = cursor[node]++;
      pool_i[ip_node_ccon2 + 2 * std::int64_t{s - 1}] = el;
      pool_i[ip_node_ccon2 + 2 * std::int64_t{s - 1} + 1] = ELEMENT_HEXL;
    }
}

void BM_MeshStage(benchmark::State& state) {
  const int nx = static_cast<int>(state.range(0)), ny = static_cast<int>(state.range(1)),
            nz = static_cast<int>(state.range(2));
  for (auto _ : state) {
    state.PauseTiming();
    build_block(nx, ny, nz);
    state.ResumeTiming();
    setup_face_edge_tables();
    setup_face_connectivity();
    setup_higher_order_nodes();
    setup_split_nodes_and_surface();
    setup_surface_data();
    setup_surface_search();
    benchmark::DoNotOptimize(model_counts.face_count);
  }
  state.counters["elements"] = static_cast<double>(nx) * ny * nz;
  // The counts are left by the last iteration's stages.
  state.counters["faces"] = model_counts.face_count;
  state.counters["edges"] = model_counts.edge_count;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(nx) * ny * nz);
}

// Blocks of 10,000, 100,000 and 1,000,000 elements, one pass each.
BENCHMARK(BM_MeshStage)
    ->Args({25, 20, 20})
    ->Args({50, 50, 40})
    ->Args({100, 100, 100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
