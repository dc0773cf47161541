// Kernel launches of the GPU layer, written once for both back ends: a
// kernel is a QGPU_HD body of one item index and a parameter record. The
// CUDA build wraps the body in a __global__ function (one thread per item);
// the host build queues a loop over the items, in index order, on the
// stream of the emulated device (so it runs at once or at the stream's next
// synchronisation, as the stream mode says). Both check the launch
// configuration as a device does and report a failed launch by name.
#pragma once

#include <cstdint>

#include "core/database/host_device.h"
#include "ext/gpu/runtime/qgpu.h"
#include "ext/gpu/runtime/gpu_checks.h"

#if defined(__CUDACC__)
template <class Params, void (*Body)(const Params&, std::int64_t)>
__global__ void qgpu_items_kernel(Params params, std::int64_t n) {
  const std::int64_t i = static_cast<std::int64_t>(blockIdx.x) * blockDim.x + threadIdx.x;
  if (i < n) Body(params, i);
}
// The same for a kernel whose blocks never exceed MaxBlock threads: the
// device compiler fits its registers to one such block per multiprocessor
// (left free to aim at more blocks, it capped large bodies such as the
// particle-face search at 128 registers and spilled).
template <class Params, void (*Body)(const Params&, std::int64_t), unsigned MaxBlock>
__global__ void __launch_bounds__(MaxBlock, 1) qgpu_bounded_items_kernel(Params params, std::int64_t n) {
  const std::int64_t i = static_cast<std::int64_t>(blockIdx.x) * blockDim.x + threadIdx.x;
  if (i < n) Body(params, i);
}
#else
#include <functional>
namespace qgpu {
// Host back end: runs `work` on the stream of the current emulated device.
void enqueue_host_work(Stream stream, std::function<void()> work);
}  // namespace qgpu
#endif

// Body(params, i) for every i < n, `block` threads per block, on `stream`;
// nothing for n <= 0.
template <class Params, void (*Body)(const Params&, std::int64_t)>
void launch_items(const char* name, std::int64_t n, unsigned block, qgpu::Stream stream, const Params& params,
                  const char* file, int line) {
  if (n <= 0) return;
  const std::int64_t blocks = (n + block - 1) / block;
#if defined(__CUDACC__)
  qgpu_items_kernel<Params, Body>
      <<<dim3(static_cast<unsigned>(blocks)), dim3(block), 0, static_cast<cudaStream_t>(stream)>>>(params, n);
#else
  qgpu::Dim3 grid, threads;
  grid.x = blocks > 0xffffffffLL ? 0xffffffffu : static_cast<unsigned>(blocks);
  threads.x = block;
  if (blocks < (std::int64_t{1} << 31) && qgpu::launch_check(grid, threads, 0))
    qgpu::enqueue_host_work(stream, [params, n] {
      for (std::int64_t i = 0; i < n; ++i) Body(params, i);
    });
  else if (blocks >= (std::int64_t{1} << 31))
    qgpu::launch_check(qgpu::Dim3{0x80000000u, 1, 1}, threads, 0);
#endif
  check_cuda_kernel(name, file, line);
}

// launch_items with blocks of MaxBlock threads, for kernels compiled for at
// most that block (large per-point bodies such as the material models).
template <class Params, void (*Body)(const Params&, std::int64_t), unsigned MaxBlock>
void launch_bounded_items(const char* name, std::int64_t n, qgpu::Stream stream, const Params& params,
                          const char* file, int line) {
#if defined(__CUDACC__)
  if (n <= 0) return;
  const std::int64_t blocks = (n + MaxBlock - 1) / MaxBlock;
  qgpu_bounded_items_kernel<Params, Body, MaxBlock>
      <<<dim3(static_cast<unsigned>(blocks)), dim3(MaxBlock), 0, static_cast<cudaStream_t>(stream)>>>(params, n);
  check_cuda_kernel(name, file, line);
#else
  launch_items<Params, Body>(name, n, MaxBlock, stream, params, file, line);
#endif
}
