// Whole-array operations on device data: sums, extrema and the stable sort
// of 32-bit keys with their values. Each runs on the caller's stream, takes
// its temporary device memory from the caller's CachedAllocator and returns
// once the result is on the host. The device build uses the CUDA parallel
// algorithms library; the host build walks the arrays in index order.
#pragma once

#include <cstdint>

#include "ext/gpu/runtime/qgpu.h"
#include "ext/gpu/runtime/gpu_checks.h"

class CachedAllocator;

struct GpuFloat4 {
  float x, y, z, w;
};

double gpu_sum_double(const double* data, std::int64_t n, CachedAllocator& allocator, qgpu::Stream stream);
float gpu_sum_float(const float* data, std::int64_t n, CachedAllocator& allocator, qgpu::Stream stream);
std::uint32_t gpu_sum_uint(const std::uint32_t* data, std::int64_t n, CachedAllocator& allocator,
                           qgpu::Stream stream);
GpuFloat4 gpu_sum_float4(const GpuFloat4* data, std::int64_t n, CachedAllocator& allocator, qgpu::Stream stream);
// The extrema need n >= 1; a smaller n is reported as a bad argument (status
// 1) and ends the process.
float gpu_max_float(const float* data, std::int64_t n, CachedAllocator& allocator, qgpu::Stream stream);
float gpu_min_float(const float* data, std::int64_t n, CachedAllocator& allocator, qgpu::Stream stream);
// Smallest in the low 32 bits, largest in the high 32 bits.
std::uint64_t gpu_minmax_float(const float* data, std::int64_t n, CachedAllocator& allocator, qgpu::Stream stream);
std::int32_t gpu_max_int(const std::int32_t* data, std::int64_t n, CachedAllocator& allocator, qgpu::Stream stream);
std::uint32_t gpu_max_uint(const std::uint32_t* data, std::int64_t n, CachedAllocator& allocator,
                           qgpu::Stream stream);
std::uint32_t gpu_min_uint(const std::uint32_t* data, std::int64_t n, CachedAllocator& allocator,
                           qgpu::Stream stream);
// Keys ascending in place, values permuted with them, equal keys in their
// order. Out of memory: "Ran out of memory while sorting", exit -1; any
// other failure: "Some other error happened during sort: <text>", exit -1.
void gpu_sort_by_key_uint(std::uint32_t* keys, std::uint32_t* values, std::int64_t n, CachedAllocator& allocator,
                          qgpu::Stream stream);

// The count check of the extrema (both back ends).
inline void check_extrema_count(std::int64_t n, const char* file, int line) {
  if (n < 1) check_cuda_call(qgpu::kErrorInvalidValue, file, line);
}

// Packs two floats as gpu_minmax_float returns them.
inline std::uint64_t pack_minmax(float low, float high) {
  std::uint32_t a = 0, b = 0;
  __builtin_memcpy(&a, &low, 4);
  __builtin_memcpy(&b, &high, 4);
  return static_cast<std::uint64_t>(a) | (static_cast<std::uint64_t>(b) << 32);
}
