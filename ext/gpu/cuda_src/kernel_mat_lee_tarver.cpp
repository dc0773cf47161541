#include "ext/gpu/cuda_src/kernel_mat_lee_tarver.h"

#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr unsigned kLeeTarverBlock = 256;
constexpr int kLeeTarverHistoryLength = 15;
constexpr int kLeeTarverCode = 46;
}  // namespace

void launch_kernel_mat_lee_tarver(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream) {
  launch_items<GeoKernelParams, material::kernel_mat_lee_tarver>(
      "kernel_mat_lee_tarver", static_cast<std::int64_t>(points), kLeeTarverBlock, stream, params, __FILE__, __LINE__);
}

void run_mat_lee_tarver(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  const GeoKernelParams p = geo_kernel_params(a, info, kLeeTarverHistoryLength);
  launch_kernel_mat_lee_tarver(p, info.points, stream);
  launch_kernel_mat_geo_element(p, GeoElementStore{GeoBulkStore::largest, false}, info, stream);
  // The plastic strain of the unreacted phase for the element output.
  launch_geo_outputs(a, info, kLeeTarverCode, stream);
}
