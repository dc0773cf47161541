/*
 * Updates MAT_LEE_TARVER stresses on the device through run_geo_model, which receives the launcher
 * and the model's compile-time description.
 */
#include "ext/gpu/cuda_src/kernel_mat_lee_tarver.h"

#include "core/mesh/material_codes.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr unsigned kLeeTarverBlock = 256;
constexpr int kLeeTarverHistoryLength = 15;
}  // namespace

void launch_kernel_mat_lee_tarver(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream) {
  launch_bounded_items<GeoKernelParams, material::kernel_mat_lee_tarver, kLeeTarverBlock>(
      "kernel_mat_lee_tarver", static_cast<std::int64_t>(points), stream, params, __FILE__, __LINE__);
}

void run_mat_lee_tarver(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  // The outputs carry the plastic strain of the unreacted phase.
  constexpr GeoModelRun kRun{kLeeTarverHistoryLength, MAT_LEE_TARVER, true, {GeoBulkStore::largest, false}, true};
  // Each point starts from its element's stored bulk stiffness, entry 1 of 6, so a point of
  // element 3 reads index 19 of elem_stiffness.
  run_geo_model(launch_kernel_mat_lee_tarver, a, info, stream, kRun);
}
