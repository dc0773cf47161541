/*
 * Runs one material model over a group's points and then derives the element results from it. The
 * material kernel, the damage output, the element stiffness and the element failure are queued on
 * one stream in that order, so the steps that take a.stiff_aux and a.point_fail come after the
 * material kernel.
 */
#include "ext/gpu/cuda_src/kernel_mat_bergstrom_boyce.h"

#include "ext/gpu/cuda_src/kernel_mat_global.h"
#include "ext/gpu/runtime/qgpu_launch.h"

void launch_kernel_mat_bergstrom_boyce(const RecordKernelParams& p, std::uint64_t points, qgpu::Stream stream) {
  launch_bounded_items<RecordKernelParams, material::kernel_mat_bergstrom_boyce, kRecordKernelBlock>(
      "kernel_mat_bergstrom_boyce", static_cast<std::int64_t>(points), stream, p, __FILE__, __LINE__);
}

// Entry 3 of the element stiffness: the factor of its last point that set
// one (1 when none did); the element fails when a quarter of its points
// have failed.
void run_mat_bergstrom_boyce(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  launch_kernel_mat_bergstrom_boyce(record_kernel_params(a, info, material::kBergstromBoyceHistoryLength),
                                    info.points, stream);
  launch_record_damage_output(a, info, 40, stream);
  PointStiffnessRule rules[4];
  // Only entry 3 gets a rule; the other three keep their default.
  rules[3] = PointStiffnessRule{PointStiffness::last, 1.0, a.stiff_aux};
  launch_kernel_mat_point_stiffness(a.elem_fail, a.elem_stiffness, rules, info.points_per_element, info.points,
                                    info.element_type, stream);
  // The integer division rounds down and the limit is held at 1 or more: 8 points give 2, 4 give
  // 1, and a single point gives 0, raised to 1.
  const auto quarter = static_cast<std::int64_t>(info.points_per_element / 4);
  launch_kernel_mat_point_failure(a.point_fail, a.elem_fail, quarter > 1 ? quarter : 1, info.points_per_element,
                                  info.points, info.element_type, stream);
}

MaterialGpuTraits mat_bergstrom_boyce_traits() {
  MaterialGpuTraits t;
  t.has_temperature = false;
  t.writes_stiffness = true;
  return t;
}
