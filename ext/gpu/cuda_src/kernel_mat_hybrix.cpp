/*
 * Updates MAT_HYBRIX stresses on the device with one kernel over the points, then queues the
 * damage output on the same stream so that it follows the history update.
 */
#include "ext/gpu/cuda_src/kernel_mat_hybrix.h"

#include "ext/gpu/cuda_src/kernel_mat_global.h"
#include "ext/gpu/runtime/qgpu_launch.h"

void launch_kernel_mat_hybrix(const RecordKernelParams& p, std::uint64_t points, qgpu::Stream stream) {
  launch_bounded_items<RecordKernelParams, material::kernel_mat_hybrix, kRecordKernelBlock>(
      "kernel_mat_hybrix", static_cast<std::int64_t>(points), stream, p, __FILE__, __LINE__);
}

void run_mat_hybrix(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  // Point i owns 17 history reals starting at 17 * i, so point 2 starts at 34.
  launch_kernel_mat_hybrix(record_kernel_params(a, info, material::kHybrixHistoryLength), info.points, stream);
  launch_record_damage_output(a, info, 43, stream);
}

MaterialGpuTraits mat_hybrix_traits() {
  MaterialGpuTraits t;
  t.has_temperature = false;
  return t;
}
