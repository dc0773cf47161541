/*
 * Updates MAT_JH_CERAMIC stresses on the device through run_geo_model, which receives the launcher
 * and the model's compile-time description.
 */
#include "ext/gpu/cuda_src/kernel_mat_jh_ceramic.h"

#include "core/mesh/material_codes.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr int kJhCeramicHistoryLength = 6;
}  // namespace

void launch_kernel_mat_jh_ceramic(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream) {
  launch_bounded_items<GeoKernelParams, material::kernel_mat_jh_ceramic, kGeoBlock>(
      "kernel_mat_jh_ceramic", static_cast<std::int64_t>(points), stream, params, __FILE__, __LINE__);
}

void run_mat_jh_ceramic(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  // The kernel fills stiff_bulk but not stiff_aux, which matches the false second stiffness flag;
  // s2 starts at zero for each point.
  constexpr GeoModelRun kRun{kJhCeramicHistoryLength, MAT_JH_CERAMIC, true, {GeoBulkStore::largest, false}, true};
  run_geo_model(launch_kernel_mat_jh_ceramic, a, info, stream, kRun);
}
