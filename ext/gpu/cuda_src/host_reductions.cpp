// Host build of the whole-array operations: the data live in an emulated
// device's arena (host memory), so they are read in place after the
// caller's stream has run its queued work.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "ext/gpu/cuda_src/reductions.h"
#include "ext/gpu/runtime/cached_allocator.h"

namespace {

// Applies op from left to right, starting with init, so floating-point sums depend on the order of
// the data but repeat exactly for the same input. With n of zero or less the loop does not run and
// init is returned.
template <class T, class Op>
T fold(const T* data, std::int64_t n, T init, qgpu::Stream stream, Op op) {
  // Work still queued on the stream may write data, so it has to finish before the first read.
  qgpu::stream_synchronize(stream);
  T value = init;
  for (std::int64_t k = 0; k < n; ++k) value = op(value, data[k]);
  return value;
}

template <class T>
T largest(const T* data, std::int64_t n, qgpu::Stream stream) {
  // The count is checked before anything is read: on an empty range max_element returns data + n,
  // which must not be dereferenced.
  check_extrema_count(n, __FILE__, __LINE__);
  qgpu::stream_synchronize(stream);
  return *std::max_element(data, data + n);
}

template <class T>
T smallest(const T* data, std::int64_t n, qgpu::Stream stream) {
  check_extrema_count(n, __FILE__, __LINE__);
  qgpu::stream_synchronize(stream);
  return *std::min_element(data, data + n);
}

}  // namespace

double gpu_sum_double(const double* data, std::int64_t n, CachedAllocator&, qgpu::Stream stream) {
  return fold(data, n, 0.0, stream, [](double a, double b) { return a + b; });
}

float gpu_sum_float(const float* data, std::int64_t n, CachedAllocator&, qgpu::Stream stream) {
  return fold(data, n, 0.0f, stream, [](float a, float b) { return a + b; });
}

// Unsigned addition wraps modulo 2^32, so 4294967295 + 2 gives 1.
std::uint32_t gpu_sum_uint(const std::uint32_t* data, std::int64_t n, CachedAllocator&, qgpu::Stream stream) {
  return fold(data, n, std::uint32_t{0}, stream, [](std::uint32_t a, std::uint32_t b) { return a + b; });
}

GpuFloat4 gpu_sum_float4(const GpuFloat4* data, std::int64_t n, CachedAllocator&, qgpu::Stream stream) {
  return fold(data, n, GpuFloat4{0, 0, 0, 0}, stream, [](GpuFloat4 a, GpuFloat4 b) {
    return GpuFloat4{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
  });
}

float gpu_max_float(const float* data, std::int64_t n, CachedAllocator&, qgpu::Stream stream) {
  return largest(data, n, stream);
}

float gpu_min_float(const float* data, std::int64_t n, CachedAllocator&, qgpu::Stream stream) {
  return smallest(data, n, stream);
}

// Finds both extremes in a single pass and returns them packed in one 64-bit word, smallest first
// in the call to pack_minmax. It needs at least one value, like the single extremes.
std::uint64_t gpu_minmax_float(const float* data, std::int64_t n, CachedAllocator&, qgpu::Stream stream) {
  check_extrema_count(n, __FILE__, __LINE__);
  qgpu::stream_synchronize(stream);
  const auto [low, high] = std::minmax_element(data, data + n);
  return pack_minmax(*low, *high);
}

std::int32_t gpu_max_int(const std::int32_t* data, std::int64_t n, CachedAllocator&, qgpu::Stream stream) {
  return largest(data, n, stream);
}

std::uint32_t gpu_max_uint(const std::uint32_t* data, std::int64_t n, CachedAllocator&, qgpu::Stream stream) {
  return largest(data, n, stream);
}

std::uint32_t gpu_min_uint(const std::uint32_t* data, std::int64_t n, CachedAllocator&, qgpu::Stream stream) {
  return smallest(data, n, stream);
}

// Sorts both arrays in place by ascending key. Keys and values are joined into pairs, sorted and
// split again, so each value stays with its key. Keys {2, 1, 2} with values {0, 1, 2} become {1,
// 2, 2} and {1, 0, 2}.
void gpu_sort_by_key_uint(std::uint32_t* keys, std::uint32_t* values, std::int64_t n, CachedAllocator& allocator,
                          qgpu::Stream stream) {
  if (n <= 0) return;
  qgpu::stream_synchronize(stream);
  struct Pair {
    std::uint32_t key, value;
  };
  try {
    // The pairs live in the module's cached temporary storage, as the
    // device sort's buffers do.
    const auto bytes = static_cast<std::ptrdiff_t>(n * static_cast<std::int64_t>(sizeof(Pair)));
    char* storage = allocator.allocate(bytes);
    auto* pairs = reinterpret_cast<Pair*>(storage);
    for (std::int64_t k = 0; k < n; ++k) pairs[k] = {keys[k], values[k]};
    // The sort has to be stable so that values with equal keys keep their input order; the
    // comparison looks at the key alone.
    std::stable_sort(pairs, pairs + n, [](const Pair& a, const Pair& b) { return a.key < b.key; });
    for (std::int64_t k = 0; k < n; ++k) {
      keys[k] = pairs[k].key;
      values[k] = pairs[k].value;
    }
    allocator.deallocate(storage, static_cast<std::size_t>(bytes));
  } catch (const std::bad_alloc&) {
    // Both handlers end the process, so a caller never continues with arrays that were left
    // unsorted.
    std::fputs("Ran out of memory while sorting\n", stderr);
    std::exit(-1);
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "Some other error happened during sort: %s\n", e.what());
    std::exit(-1);
  }
}
