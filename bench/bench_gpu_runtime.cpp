// The host back end of the GPU layer: what a device task costs on a worker
// thread (push and wait), and the stable key sort and the sum of the
// whole-array operations on an emulated device.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdint>
#include <vector>

#include "ext/gpu/cuda_src/reductions.h"
#include "ext/gpu/runtime/cached_allocator.h"
#include "ext/gpu/src/thread_worker.h"

namespace {

// The emulation setting is placed in the environment during static initialisation, before any
// benchmark calls the runtime, and replaces a value set in the shell. The array benchmarks select
// device 0, fill device memory through device_copy, keep one CachedAllocator across their
// iterations and free the arrays after the loop.
const bool emulation_set = setenv("QUENTAR_GPU_EMULATION", "devices=1,memory_mb=1024", 1) == 0;

void BM_WorkerTaskRoundTrip(benchmark::State& state) {
  ThreadWorker worker(0);
  for (auto _ : state) worker.run([] { return 0; });
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorkerTaskRoundTrip)->UseRealTime();

// The caller owns the returned device memory and releases it with qgpu::free_device.
template <class T>
T* device_copy(const std::vector<T>& host) {
  void* d = nullptr;
  qgpu::malloc_device(&d, host.size() * sizeof(T));
  qgpu::memcpy(d, host.data(), host.size() * sizeof(T), qgpu::CopyKind::HostToDevice);
  return static_cast<T*>(d);
}

void BM_SortByKey(benchmark::State& state) {
  qgpu::set_device(0);
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint32_t> keys(n), values(n);
  std::uint32_t x = 12345;
  for (std::size_t k = 0; k < n; ++k) {
    // The unsigned product wraps modulo 2^32, so the fixed seed gives the same keys every run. The
    // shift drops the weak low bits and leaves keys below 2^24.
    x = x * 1664525u + 1013904223u;
    keys[k] = x >> 8;
    values[k] = static_cast<std::uint32_t>(k);
  }
  std::uint32_t* dk = device_copy(keys);
  std::uint32_t* dv = device_copy(values);
  CachedAllocator cache;
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass restores the unsorted keys off the clock; otherwise later iterations would time a
    // sort of ordered input.
    qgpu::memcpy(dk, keys.data(), n * 4, qgpu::CopyKind::HostToDevice);
    state.ResumeTiming();
    gpu_sort_by_key_uint(dk, dv, static_cast<std::int64_t>(n), cache, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
  qgpu::free_device(dk);
  qgpu::free_device(dv);
}
BENCHMARK(BM_SortByKey)->Arg(1 << 20);

void BM_SumDouble(benchmark::State& state) {
  qgpu::set_device(0);
  const auto n = static_cast<std::size_t>(state.range(0));
  double* d = device_copy(std::vector<double>(n, 0.5));
  CachedAllocator cache;
  for (auto _ : state) benchmark::DoNotOptimize(gpu_sum_double(d, static_cast<std::int64_t>(n), cache, nullptr));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
  qgpu::free_device(d);
}
BENCHMARK(BM_SumDouble)->Arg(1 << 20);

}  // namespace
