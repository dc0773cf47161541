/*
 * Runs the foam stress kernel for the material's damage criterion, then extracts damage and fails
 * elements from the point flags. Both later passes follow the kernel on the same stream because
 * they depend on its results.
 */
#include "ext/gpu/cuda_src/kernel_mat_foam.h"

#include "ext/gpu/cuda_src/kernel_mat_global.h"
#include "ext/gpu/runtime/qgpu_launch.h"

void launch_kernel_mat_foam(const FoamKernelParams& p, std::uint64_t points, qgpu::Stream stream) {
  const auto n = static_cast<std::int64_t>(points);
  // The run-time damage code becomes a template argument here, so each criterion has its own
  // kernel instance.
  const bool launched = with_damage_code(p.damage.code, [&](auto code) {
    launch_bounded_items<FoamKernelParams, material::kernel_mat_foam<decltype(code)::value>, kRecordKernelBlock>(
      "kernel_mat_foam", n, stream, p, __FILE__, __LINE__);
  });
  if (!launched) check_cuda_kernel("kernel_mat_foam", __FILE__, __LINE__);
}

// The element fails when a quarter of its points have failed.
void run_mat_foam(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  FoamKernelParams p;
  p.r = record_kernel_params(a, info, kFoamHistoryLength);
  p.damage = material_damage_block(a.mat_parm);
  p.elem_size = a.elem_size;
  launch_kernel_mat_foam(p, info.points, stream);
  launch_record_damage_output(a, info, 22, stream);
  // The lower limit of 1 keeps an element with fewer than four points from getting a limit of 0.
  const auto quarter = static_cast<std::int64_t>(info.points_per_element / 4);
  launch_kernel_mat_point_failure(a.point_fail, a.elem_fail, quarter > 1 ? quarter : 1, info.points_per_element,
                                  info.points, info.element_type, stream);
}

MaterialGpuTraits mat_foam_traits() {
  MaterialGpuTraits t;
  t.has_temperature = false;
  return t;
}
