/*
 * Updates ceramic stresses point by point, with the damage criterion fixed at compile time, and
 * leaves the element completion and the outputs to the shared geo driver.
 */
#include "ext/gpu/cuda_src/kernel_mat_ceramic.h"

#include "core/mesh/material_codes.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr int kCeramicHistoryLength = 6;
}  // namespace

void launch_kernel_mat_ceramic(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream) {
  const auto n = static_cast<std::int64_t>(points);
  const bool launched = with_damage_code(params.block.damage.code, [&](auto code) {
    launch_bounded_items<GeoKernelParams, material::kernel_mat_ceramic<decltype(code)::value>, kGeoBlock>(
      "kernel_mat_ceramic", n, stream, params, __FILE__, __LINE__);
  });
  // A damage code that matches no compiled criterion launches nothing, so the launch is reported
  // from here.
  if (!launched) check_cuda_kernel("kernel_mat_ceramic", __FILE__, __LINE__);
}

void run_mat_ceramic(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  // With largest_set, slot 1 keeps its old value when no point gives a modulus above 0.
  constexpr GeoModelRun kRun{kCeramicHistoryLength, MAT_CERAMIC, true, {GeoBulkStore::largest_set, false}, true};
  run_geo_model(launch_kernel_mat_ceramic, a, info, stream, kRun);
}
