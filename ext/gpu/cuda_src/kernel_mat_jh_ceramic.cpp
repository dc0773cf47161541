#include "ext/gpu/cuda_src/kernel_mat_jh_ceramic.h"

#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr int kJhCeramicCode = 20;
constexpr int kJhCeramicHistoryLength = 6;
}  // namespace

void launch_kernel_mat_jh_ceramic(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream) {
  launch_items<GeoKernelParams, material::kernel_mat_jh_ceramic>("kernel_mat_jh_ceramic", static_cast<std::int64_t>(points),
                                                          kGeoBlock, stream, params, __FILE__, __LINE__);
}

void run_mat_jh_ceramic(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  const GeoKernelParams p = geo_kernel_params(a, info, kJhCeramicHistoryLength);
  launch_kernel_mat_jh_ceramic(p, info.points, stream);
  launch_kernel_mat_geo_element(p, GeoElementStore{GeoBulkStore::largest, false}, info, stream);
  launch_geo_outputs(a, info, kJhCeramicCode, stream);
}
