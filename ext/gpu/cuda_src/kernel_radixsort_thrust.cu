// Device sort of 32-bit keys with their values (radix sort, stable).
#include <thrust/sort.h>
#include <thrust/system/cuda/execution_policy.h>
#include <thrust/system_error.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "ext/gpu/cuda_src/reductions.h"
#include "ext/gpu/runtime/cached_allocator.h"

void gpu_sort_by_key_uint(std::uint32_t* keys, std::uint32_t* values, std::int64_t n, CachedAllocator& allocator,
                          qgpu::Stream stream) {
  if (n <= 0) return;
  try {
    thrust::sort_by_key(thrust::cuda::par(allocator).on(static_cast<cudaStream_t>(stream)), keys, keys + n, values);
  } catch (const std::bad_alloc&) {
    std::fputs("Ran out of memory while sorting\n", stderr);
    std::exit(-1);
  } catch (const thrust::system_error& e) {
    std::fprintf(stderr, "Some other error happened during sort: %s\n", e.what());
    std::exit(-1);
  }
}
