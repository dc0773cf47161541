// load_curve_ on a tabulated curve of 1000 points: abscissae that advance
// a little per call (a time curve read every step, a material curve along a
// loading path) and abscissae in random order (contact pairs, scattered
// points), on one thread (storing the value cache, as the main thread does)
// and on four worker threads at once (without the stores).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/pools.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/curves.h"

namespace {

constexpr int kPoints = 1000;
constexpr int kBatch = 4096;

// Two curves of 1000 pairs over [0, 999] in a fresh store: record 1 evenly
// spaced, record 2 bunched towards its start (abscissae growing as i^3).
void make_store() {
  static std::once_flag made;
  std::call_once(made, [] {
  db_reset_slot_tables();
  db_init();
  reset_curve_store();
  db_extend_long("ip_lc_idat", 1, 2 * kCurveRecordInts, "i");
  db_extend_long("ip_lc_rdat", 1, 2 * kCurveRecordReals, "r");
  db_extend_long("ip_lc_u2i", 1, 2, "i");
  db_extend_long("ip_lc_val", 1, 4 * kPoints, "r");
  for (int k = 1; k <= 2; ++k) {
    std::int32_t* rec = curve_record(k);
    rec[curve_int::id] = k;
    rec[curve_int::first_point] = (k - 1) * kPoints + 1;
    rec[curve_int::last_point] = k * kPoints;
    rec[curve_int::kind] = kCurveTabulated;
    pool_i[ip_lc_u2i + k - 1] = k;
    for (int i = 0; i < kPoints; ++i) {
      const double s = i / (kPoints - 1.0);
      curve_pair(rec[curve_int::first_point] + i)[0] = k == 1 ? i : s * s * s * (kPoints - 1.0);
      curve_pair(rec[curve_int::first_point] + i)[1] = (i * 37) % 101;
    }
  }
  curve_store.curve_count = 2;
  curve_store.record_count = 2;
  curve_store.largest_id = 2;
  });
}

std::vector<double> random_abscissae(std::uint64_t seed) {
  std::vector<double> x(kBatch);
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (double& v : x) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    v = static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0) * (kPoints + 10.0) - 5.0;
  }
  return x;
}

void BM_LoadCurveAdvancing(benchmark::State& state) {
  make_store();
  set_curve_cache_stores(state.threads() == 1);
  const std::int32_t k = 1;
  double x = 0.0, sum = 0.0;
  for (auto _ : state) {
    double y = 0.0;
    load_curve_(&k, &x, &y);
    sum += y;
    x += 0.01;  // about a hundred look-ups per segment
    if (x > kPoints) x = 0.0;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

void BM_LoadCurveRandom(benchmark::State& state) {
  make_store();
  // Worker threads look up without storing into the shared record.
  set_curve_cache_stores(state.threads() == 1);
  const std::vector<double> xs = random_abscissae(static_cast<std::uint64_t>(state.thread_index()) + 1);
  const std::int32_t k = static_cast<std::int32_t>(state.range(0));
  double sum = 0.0;
  std::size_t i = 0;
  for (auto _ : state) {
    double y = 0.0;
    load_curve_(&k, &xs[i], &y);
    sum += y;
    if (++i == xs.size()) i = 0;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_LoadCurveAdvancing);
BENCHMARK(BM_LoadCurveAdvancing)->Threads(4);
// Argument: the record, 1 evenly spaced, 2 uneven.
BENCHMARK(BM_LoadCurveRandom)->Arg(1)->Arg(2);
BENCHMARK(BM_LoadCurveRandom)->Arg(1)->Arg(2)->Threads(4);
