// Memory bandwidth of the machine as the element loop sees it: streams over
// arrays far larger than the caches, on the team of OpenMP threads
// (OMP_NUM_THREADS), each thread over its own contiguous range as the
// element stages deal runs of elements. The bytes per second of each kernel
// count what it reads plus what it writes (a written line is also read into
// the cache first, which these figures leave out, as the usual stream
// figures do).
//
//   OMP_NUM_THREADS=8 taskset -c 0-7 ./build/bench/bench_memory_bandwidth
//
// Read: a sum over one array; Write: filling one array; Copy: b = a;
// Triad: a = b + s c. Each array holds 64 M doubles (512 MB).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

constexpr std::size_t kValues = std::size_t{64} << 20;

struct Arrays {
  std::unique_ptr<double[]> a, b, c;
  Arrays() : a(new double[kValues]), b(new double[kValues]), c(new double[kValues]) {
    // First touch on the team, as the solver's arrays are touched.
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(kValues); ++i) {
      a[i] = 1.0;
      b[i] = 2.0;
      c[i] = 0.5;
    }
  }
};

Arrays& arrays() {
  static Arrays held;
  return held;
}

void set_counters(benchmark::State& state, int streams) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * streams *
                          static_cast<std::int64_t>(kValues * sizeof(double)));
  state.counters["threads"] = omp_get_max_threads();
}

void BM_Read(benchmark::State& state) {
  Arrays& m = arrays();
  const double* a = m.a.get();
  for (auto _ : state) {
    // Four sums a thread, so the adds' latency does not bound the stream.
    double sum = 0.0;
#pragma omp parallel for schedule(static) reduction(+ : sum)
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(kValues / 4); ++i) {
      const double* q = a + 4 * i;
      sum += (q[0] + q[1]) + (q[2] + q[3]);
    }
    benchmark::DoNotOptimize(sum);
  }
  set_counters(state, 1);
}
BENCHMARK(BM_Read)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
  Arrays& m = arrays();
  double* a = m.a.get();
  for (auto _ : state) {
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(kValues); ++i) a[i] = 1.0;
    benchmark::ClobberMemory();
  }
  set_counters(state, 1);
}
BENCHMARK(BM_Write)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Copy(benchmark::State& state) {
  Arrays& m = arrays();
  const double* a = m.a.get();
  double* b = m.b.get();
  for (auto _ : state) {
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(kValues); ++i) b[i] = a[i];
    benchmark::ClobberMemory();
  }
  set_counters(state, 2);
}
BENCHMARK(BM_Copy)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Triad(benchmark::State& state) {
  Arrays& m = arrays();
  double* a = m.a.get();
  const double* b = m.b.get();
  const double* c = m.c.get();
  for (auto _ : state) {
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(kValues); ++i) a[i] = b[i] + 0.5 * c[i];
    benchmark::ClobberMemory();
  }
  set_counters(state, 3);
}
BENCHMARK(BM_Triad)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
