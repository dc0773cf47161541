#include "ext/gpu/cuda_src/kernel_mat_glass.h"

#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr int kGlassCode = 47;
constexpr int kGlassHistoryLength = 15;
}  // namespace

void launch_kernel_mat_glass(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream) {
  launch_items<GeoKernelParams, material::kernel_mat_glass>("kernel_mat_glass", static_cast<std::int64_t>(points),
                                                          kGeoBlock, stream, params, __FILE__, __LINE__);
}

void run_mat_glass(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  const GeoKernelParams p = geo_kernel_params(a, info, kGlassHistoryLength);
  launch_kernel_mat_glass(p, info.points, stream);
  launch_kernel_mat_geo_element(p, GeoElementStore{GeoBulkStore::none, true}, info, stream);
  launch_geo_outputs(a, info, kGlassCode, stream);
}
