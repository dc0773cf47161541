// Device sums and extrema: one parallel-algorithms call each, on the
// caller's stream, temporary storage from the caller's cache.
#include <thrust/device_ptr.h>
#include <thrust/execution_policy.h>
#include <thrust/extrema.h>
#include <thrust/reduce.h>
#include <thrust/system/cuda/execution_policy.h>

#include "ext/gpu/cuda_src/reductions.h"
#include "ext/gpu/runtime/cached_allocator.h"

namespace {

struct add_type4 {
  __host__ __device__ GpuFloat4 operator()(const GpuFloat4& a, const GpuFloat4& b) const {
    return GpuFloat4{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
  }
};

auto policy(CachedAllocator& allocator, qgpu::Stream stream) {
  return thrust::cuda::par(allocator).on(static_cast<cudaStream_t>(stream));
}

// The extremum an algorithm found, copied to the host; the copy is checked.
template <class T>
T copy_back(const T* device_value) {
  T value{};
  QGPU_CHECK(cudaMemcpy(&value, device_value, sizeof(T), cudaMemcpyDeviceToHost));
  return value;
}

}  // namespace

double gpu_sum_double(const double* data, std::int64_t n, CachedAllocator& allocator, qgpu::Stream stream) {
  return thrust::reduce(policy(allocator, stream), data, data + n, 0.0, thrust::plus<double>());
}

float gpu_sum_float(const float* data, std::int64_t n, CachedAllocator& allocator, qgpu::Stream stream) {
  return thrust::reduce(policy(allocator, stream), data, data + n, 0.0f, thrust::plus<float>());
}

std::uint32_t gpu_sum_uint(const std::uint32_t* data, std::int64_t n, CachedAllocator& allocator,
                           qgpu::Stream stream) {
  return thrust::reduce(policy(allocator, stream), data, data + n, std::uint32_t{0}, thrust::plus<std::uint32_t>());
}

GpuFloat4 gpu_sum_float4(const GpuFloat4* data, std::int64_t n, CachedAllocator& allocator, qgpu::Stream stream) {
  return thrust::reduce(policy(allocator, stream), data, data + n, GpuFloat4{0, 0, 0, 0}, add_type4());
}

float gpu_max_float(const float* data, std::int64_t n, CachedAllocator& allocator, qgpu::Stream stream) {
  check_extrema_count(n, __FILE__, __LINE__);
  return copy_back(thrust::max_element(policy(allocator, stream), data, data + n));
}

float gpu_min_float(const float* data, std::int64_t n, CachedAllocator& allocator, qgpu::Stream stream) {
  check_extrema_count(n, __FILE__, __LINE__);
  return copy_back(thrust::min_element(policy(allocator, stream), data, data + n));
}

std::uint64_t gpu_minmax_float(const float* data, std::int64_t n, CachedAllocator& allocator, qgpu::Stream stream) {
  check_extrema_count(n, __FILE__, __LINE__);
  const auto both = thrust::minmax_element(policy(allocator, stream), data, data + n);
  return pack_minmax(copy_back(both.first), copy_back(both.second));
}

std::int32_t gpu_max_int(const std::int32_t* data, std::int64_t n, CachedAllocator& allocator, qgpu::Stream stream) {
  check_extrema_count(n, __FILE__, __LINE__);
  return copy_back(thrust::max_element(policy(allocator, stream), data, data + n));
}

std::uint32_t gpu_max_uint(const std::uint32_t* data, std::int64_t n, CachedAllocator& allocator,
                           qgpu::Stream stream) {
  check_extrema_count(n, __FILE__, __LINE__);
  return copy_back(thrust::max_element(policy(allocator, stream), data, data + n));
}

std::uint32_t gpu_min_uint(const std::uint32_t* data, std::int64_t n, CachedAllocator& allocator,
                           qgpu::Stream stream) {
  check_extrema_count(n, __FILE__, __LINE__);
  return copy_back(thrust::min_element(policy(allocator, stream), data, data + n));
}
