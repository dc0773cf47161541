#include "ext/gpu/cuda_src/kernel_mat_granular_cap.h"

#include "core/mesh/material_codes.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr int kGranularCapHistoryLength = 5;
}  // namespace

void launch_kernel_mat_granular_cap(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream) {
  launch_bounded_items<GeoKernelParams, material::kernel_mat_granular_cap, kGeoBlock>(
      "kernel_mat_granular_cap", static_cast<std::int64_t>(points), stream, params, __FILE__, __LINE__);
}

void run_mat_granular_cap(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  constexpr GeoModelRun kRun{kGranularCapHistoryLength, MAT_GRANULAR_CAP, false, {}, true};
  run_geo_model(launch_kernel_mat_granular_cap, a, info, stream, kRun);
}

MaterialGpuTraits mat_granular_cap_traits() {
  MaterialGpuTraits t;
  t.has_temperature = false;
  t.writes_stiffness = false;
  t.temperature_slot = 0;
  return t;
}
