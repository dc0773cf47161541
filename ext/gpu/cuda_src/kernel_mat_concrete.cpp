#include "ext/gpu/cuda_src/kernel_mat_concrete.h"

#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr int kConcrete2018Code = 51;
}  // namespace

void launch_kernel_mat_concrete(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream) {
  launch_items<GeoKernelParams, material::kernel_mat_concrete>("kernel_mat_concrete", static_cast<std::int64_t>(points),
                                                               kGeoBlock, stream, params, __FILE__, __LINE__);
}

void run_mat_concrete(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  const GeoKernelParams p = geo_kernel_params(a, info, kConcreteHistoryLength);
  launch_kernel_mat_concrete(p, info.points, stream);
  launch_kernel_mat_geo_element(p, kConcreteStore, info, stream);
  launch_geo_outputs(a, info, kConcrete2018Code, stream);
}
