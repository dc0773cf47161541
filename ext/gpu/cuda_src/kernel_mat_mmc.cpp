#include "ext/gpu/cuda_src/kernel_mat_mmc.h"

#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr int kMmcCode = 53;
constexpr int kMmcHistoryLength = 13;
}  // namespace

void launch_kernel_mat_mmc(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream) {
  launch_items<GeoKernelParams, material::kernel_mat_mmc>("kernel_mat_mmc", static_cast<std::int64_t>(points),
                                                          kGeoBlock, stream, params, __FILE__, __LINE__);
}

void run_mat_mmc(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  const GeoKernelParams p = geo_kernel_params(a, info, kMmcHistoryLength);
  launch_kernel_mat_mmc(p, info.points, stream);
  launch_kernel_mat_geo_element(p, GeoElementStore{GeoBulkStore::largest, true}, info, stream);
  launch_geo_outputs(a, info, kMmcCode, stream);
}
