/*
 * Advances the Mooney-Rivlin stress at the points of a group on the device, then reduces the
 * per-point damping factors to one stiffness entry per element; both kernels go to the same stream
 * because the second reads the stiff_aux values the first writes.
 */
#include "ext/gpu/cuda_src/kernel_mat_mooney_rivlin.h"

#include "ext/gpu/cuda_src/kernel_mat_global.h"
#include "ext/gpu/runtime/qgpu_launch.h"

void launch_kernel_mat_mooney_rivlin(const RecordKernelParams& p, std::uint64_t points, qgpu::Stream stream) {
  launch_bounded_items<RecordKernelParams, material::kernel_mat_mooney_rivlin, kRecordKernelBlock>(
      "kernel_mat_mooney_rivlin", static_cast<std::int64_t>(points), stream, p, __FILE__, __LINE__);
}

// Entry 3 of the element stiffness: the smallest factor of its points.
void run_mat_mooney_rivlin(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  launch_kernel_mat_mooney_rivlin(record_kernel_params(a, info, material::kMooneyRivlinHistoryLength), info.points,
                                  stream);
  PointStiffnessRule rules[4];
  // Slots 0 to 2 keep the default rule none, so those entries stay untouched. Starting at 1.0,
  // factors 1.0, 0.8 and 0.9 give 0.8.
  rules[3] = PointStiffnessRule{PointStiffness::smallest, 1.0, a.stiff_aux};
  launch_kernel_mat_point_stiffness(a.elem_fail, a.elem_stiffness, rules, info.points_per_element, info.points,
                                    info.element_type, stream);
}

MaterialGpuTraits mat_mooney_rivlin_traits() {
  MaterialGpuTraits t;
  t.has_temperature = true;
  t.writes_stiffness = true;
  t.temperature_slot = 61;
  return t;
}
