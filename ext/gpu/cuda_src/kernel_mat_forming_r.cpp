#include "ext/gpu/cuda_src/kernel_mat_forming_r.h"

#include "core/mesh/material_codes.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr unsigned kFormingRBlock = 128;
}  // namespace

void launch_kernel_mat_forming_r(const MetalFamilyParams& params, std::uint64_t points, qgpu::Stream stream) {
  const auto n = static_cast<std::int64_t>(points);
  const bool launched = with_damage_code(params.block.damage.code, [&](auto code) {
    launch_bounded_items<MetalFamilyParams, material::kernel_mat_forming_r<decltype(code)::value>, kFormingRBlock>(
        "kernel_mat_forming_r", n, stream, params, __FILE__, __LINE__);
  });
  if (!launched) check_cuda_kernel("kernel_mat_forming_r", __FILE__, __LINE__);
}

// The model's element failure is its own count (see the header), not the
// quarter rule of the shared failure check: the shared steps run without a
// failure type.
void run_mat_forming_r(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  const MetalFamilyParams p = metal_family_params(a, info);
  metal_family_before(a, info, MAT_FORMING_R, stream);
  launch_kernel_mat_forming_r(p, info.points, stream);
  launch_items<MetalFamilyParams, material::kernel_mat_forming_r_failures>(
      "kernel_mat_forming_r_failures", static_cast<std::int64_t>(info.elements), kFormingRBlock, stream, p, __FILE__,
      __LINE__);
  MetalFamilyStiffness after;
  after.failure_check = false;
  metal_family_after(a, info, MAT_FORMING_R, after, stream);
}

// No temperature in its history, no stiffness written.
MaterialGpuTraits mat_forming_r_traits() {
  MaterialGpuTraits t;
  t.has_temperature = false;
  t.writes_stiffness = false;
  t.temperature_slot = 0;
  return t;
}
