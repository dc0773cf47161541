#include "ext/gpu/cuda_src/kernel_mat_hjc_concrete.h"

#include "core/mesh/material_codes.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr int kHjcConcreteHistoryLength = 5;
}  // namespace

void launch_kernel_mat_hjc_concrete(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream) {
  launch_bounded_items<GeoKernelParams, material::kernel_mat_hjc_concrete, kGeoBlock>(
      "kernel_mat_hjc_concrete", static_cast<std::int64_t>(points), stream, params, __FILE__, __LINE__);
}

void run_mat_hjc_concrete(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  constexpr GeoModelRun kRun{kHjcConcreteHistoryLength, MAT_HJC_CONCRETE, true, {GeoBulkStore::largest, false}, true};
  run_geo_model(launch_kernel_mat_hjc_concrete, a, info, stream, kRun);
}

MaterialGpuTraits mat_hjc_concrete_traits() {
  MaterialGpuTraits t;
  t.has_temperature = false;
  t.writes_stiffness = true;
  t.temperature_slot = 0;
  return t;
}
