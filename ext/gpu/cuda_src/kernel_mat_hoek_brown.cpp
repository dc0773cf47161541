/*
 * Updates Hoek-Brown stresses on the device by handing run_geo_model the launcher and a
 * compile-time description of the model.
 */
#include "ext/gpu/cuda_src/kernel_mat_hoek_brown.h"

#include "core/mesh/material_codes.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr int kHoekBrownHistoryLength = 2;
}  // namespace

void launch_kernel_mat_hoek_brown(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream) {
  launch_bounded_items<GeoKernelParams, material::kernel_mat_hoek_brown, kGeoBlock>(
      "kernel_mat_hoek_brown", static_cast<std::int64_t>(points), stream, params, __FILE__, __LINE__);
}

void run_mat_hoek_brown(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  // The stiffness member keeps its defaults, as this kernel writes neither stiff_bulk nor
  // stiff_aux.
  constexpr GeoModelRun kRun{kHoekBrownHistoryLength, MAT_HOEK_BROWN, false, {}, true};
  run_geo_model(launch_kernel_mat_hoek_brown, a, info, stream, kRun);
}
