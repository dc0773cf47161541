#include "ext/gpu/cuda_src/kernel_mat_glass.h"

#include "core/mesh/material_codes.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr int kGlassHistoryLength = 15;
}  // namespace

void launch_kernel_mat_glass(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream) {
  launch_bounded_items<GeoKernelParams, material::kernel_mat_glass, kGeoBlock>(
      "kernel_mat_glass", static_cast<std::int64_t>(points), stream, params, __FILE__, __LINE__);
}

void run_mat_glass(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  constexpr GeoModelRun kRun{kGlassHistoryLength, MAT_GLASS, true, {GeoBulkStore::none, true}, true};
  run_geo_model(launch_kernel_mat_glass, a, info, stream, kRun);
}
