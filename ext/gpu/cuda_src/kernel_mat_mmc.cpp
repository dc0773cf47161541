/*
 * Updates MAT_MMC stresses on the device through run_geo_model, which receives the launcher and
 * the model's compile-time description.
 */
#include "ext/gpu/cuda_src/kernel_mat_mmc.h"

#include "core/mesh/material_codes.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr int kMmcHistoryLength = 13;
}  // namespace

void launch_kernel_mat_mmc(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream) {
  launch_bounded_items<GeoKernelParams, material::kernel_mat_mmc, kGeoBlock>(
      "kernel_mat_mmc", static_cast<std::int64_t>(points), stream, params, __FILE__, __LINE__);
}

void run_mat_mmc(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  // The second stiffness flag is true because the kernel also writes stiff_aux, from s4, which
  // starts at 1 for each point.
  constexpr GeoModelRun kRun{kMmcHistoryLength, MAT_MMC, true, {GeoBulkStore::largest, true}, true};
  run_geo_model(launch_kernel_mat_mmc, a, info, stream, kRun);
}
