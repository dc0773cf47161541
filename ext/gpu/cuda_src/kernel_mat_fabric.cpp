/*
 * Runs the fabric stress kernel over a group's points, then an element failure pass on the same
 * stream. The second pass must follow the first, because it reads the point flags that the kernel
 * rewrites for elements still alive.
 */
#include "ext/gpu/cuda_src/kernel_mat_fabric.h"

#include "ext/gpu/cuda_src/kernel_mat_global.h"
#include "ext/gpu/runtime/qgpu_launch.h"

void launch_kernel_mat_fabric(const RecordKernelParams& p, std::uint64_t points, qgpu::Stream stream) {
  launch_bounded_items<RecordKernelParams, material::kernel_mat_fabric, kRecordKernelBlock>(
      "kernel_mat_fabric", static_cast<std::int64_t>(points), stream, p, __FILE__, __LINE__);
}

// The element fails when a quarter of its points have failed.
void run_mat_fabric(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  launch_kernel_mat_fabric(record_kernel_params(a, info, material::kFabricHistoryLength), info.points, stream);
  // Integer division rounds down: 27 points give 6, 8 give 2, and fewer than 8 give the minimum of
  // 1.
  const auto quarter = static_cast<std::int64_t>(info.points_per_element / 4);
  launch_kernel_mat_point_failure(a.point_fail, a.elem_fail, quarter > 1 ? quarter : 1, info.points_per_element,
                                  info.points, info.element_type, stream);
}

MaterialGpuTraits mat_fabric_traits() {
  MaterialGpuTraits t;
  t.has_temperature = false;
  return t;
}
