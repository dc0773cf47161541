/*
 * Launches the 2018 form's kernel over a group's points and hands the shared geo driver the
 * settings for what follows it.
 */
#include "ext/gpu/cuda_src/kernel_mat_concrete.h"

#include "core/mesh/material_codes.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
}  // namespace

void launch_kernel_mat_concrete(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream) {
  launch_bounded_items<GeoKernelParams, material::kernel_mat_concrete, kGeoBlock>(
      "kernel_mat_concrete", static_cast<std::int64_t>(points), stream, params, __FILE__, __LINE__);
}

void run_mat_concrete(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  // kConcreteStore writes slot 1 even when the largest modulus is 0, and takes the decay factor
  // into slot 3.
  constexpr GeoModelRun kRun{kConcreteHistoryLength, MAT_CONCRETE_2018, true, kConcreteStore, true};
  run_geo_model(launch_kernel_mat_concrete, a, info, stream, kRun);
}
