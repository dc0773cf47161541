#include "ext/gpu/cuda_src/kernel_mat_granular.h"

#include "core/mesh/material_codes.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr int kGranularHistoryLength = 5;
}  // namespace

void launch_kernel_mat_granular(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream) {
  launch_bounded_items<GeoKernelParams, material::kernel_mat_granular, kGeoBlock>(
      "kernel_mat_granular", static_cast<std::int64_t>(points), stream, params, __FILE__, __LINE__);
}

void run_mat_granular(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  constexpr GeoModelRun kRun{kGranularHistoryLength, MAT_GRANULAR, false, {}, true};
  run_geo_model(launch_kernel_mat_granular, a, info, stream, kRun);
}
