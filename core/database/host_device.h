// Marks a small inline routine that the device kernels of the GPU layer call
// as well as the host code (nvcc compiles it for both sides; the host
// compiler sees a plain inline function), so the two sides share one body.
#pragma once

#if defined(__CUDACC__)
#define QGPU_HD __host__ __device__
#else
#define QGPU_HD
#endif
