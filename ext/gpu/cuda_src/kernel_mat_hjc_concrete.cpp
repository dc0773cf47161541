#include "ext/gpu/cuda_src/kernel_mat_hjc_concrete.h"

#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr int kHjcConcreteCode = 21;
constexpr int kHjcConcreteHistoryLength = 5;
}  // namespace

void launch_kernel_mat_hjc_concrete(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream) {
  launch_items<GeoKernelParams, material::kernel_mat_hjc_concrete>("kernel_mat_hjc_concrete", static_cast<std::int64_t>(points),
                                                          kGeoBlock, stream, params, __FILE__, __LINE__);
}

void run_mat_hjc_concrete(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  const GeoKernelParams p = geo_kernel_params(a, info, kHjcConcreteHistoryLength);
  launch_kernel_mat_hjc_concrete(p, info.points, stream);
  launch_kernel_mat_geo_element(p, GeoElementStore{GeoBulkStore::largest, false}, info, stream);
  launch_geo_outputs(a, info, kHjcConcreteCode, stream);
}

MaterialGpuTraits mat_hjc_concrete_traits() {
  MaterialGpuTraits t;
  t.has_temperature = false;
  t.writes_stiffness = true;
  t.temperature_slot = 0;
  return t;
}
