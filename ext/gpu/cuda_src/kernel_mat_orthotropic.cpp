/*
 * Runs the stress updates of two orthotropic material models on the device and turns their
 * per-point results into element results. Each driver packs one parameter record, queues the point
 * kernel, then queues on the same stream the kernels that read its output, so that order must
 * hold. Only the first model writes element stiffness; both end by counting failed points.
 */
#include "ext/gpu/cuda_src/kernel_mat_orthotropic.h"

#include "ext/gpu/cuda_src/kernel_mat_global.h"
#include "ext/gpu/runtime/qgpu_launch.h"

void launch_kernel_mat_orthotropic(const RecordKernelParams& p, std::uint64_t points, qgpu::Stream stream) {
  launch_bounded_items<RecordKernelParams, material::kernel_mat_orthotropic, kRecordKernelBlock>(
      "kernel_mat_orthotropic", static_cast<std::int64_t>(points), stream, p, __FILE__, __LINE__);
}

void launch_kernel_mat_multilayer_orthotropic(const RecordKernelParams& p, std::uint64_t points,
                                              qgpu::Stream stream) {
  launch_bounded_items<RecordKernelParams, material::kernel_mat_multilayer_orthotropic, kRecordKernelBlock>(
      "kernel_mat_multilayer_orthotropic", static_cast<std::int64_t>(points), stream, p,
      __FILE__, __LINE__);
}

// The element fails with one failed point; entry 3 of its stiffness is the
// rate filter's decay factor.
void run_mat_orthotropic(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  const RecordKernelParams p = record_kernel_params(a, info, material::kOrthotropicHistoryLength);
  launch_kernel_mat_orthotropic(p, info.points, stream);
  PointStiffnessRule rules[4];
  // Takes the last value that is not NaN: 0.9, 0.7, NaN gives 0.7. The start value 0.0 is written
  // when all of them are NaN.
  rules[3] = PointStiffnessRule{PointStiffness::last, 0.0, a.stiff_aux};
  launch_kernel_mat_point_stiffness(a.elem_fail, a.elem_stiffness, rules, info.points_per_element, info.points,
                                    info.element_type, stream);
  // Queued after the stiffness kernel, which skips failed elements: an element that fails in this
  // step still gets its entry 3.
  launch_kernel_mat_point_failure(a.point_fail, a.elem_fail, 1, info.points_per_element, info.points,
                                  info.element_type, stream);
}

// The element fails when a quarter of its points have failed.
void run_mat_multilayer_orthotropic(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  const RecordKernelParams p = record_kernel_params(a, info, material::kMultilayerHistoryLength);
  launch_kernel_mat_multilayer_orthotropic(p, info.points, stream);
  launch_record_damage_output(a, info, 26, stream);
  // Integer division rounds down: 64 points need 16 failed ones, 27 need 6. Below 4 points the
  // quotient is 0, so the threshold is raised to 1.
  const auto quarter = static_cast<std::int64_t>(info.points_per_element / 4);
  launch_kernel_mat_point_failure(a.point_fail, a.elem_fail, quarter > 1 ? quarter : 1, info.points_per_element,
                                  info.points, info.element_type, stream);
}

MaterialGpuTraits mat_orthotropic_traits() {
  MaterialGpuTraits t;
  t.has_temperature = false;
  t.writes_stiffness = true;
  return t;
}

MaterialGpuTraits mat_multilayer_orthotropic_traits() {
  MaterialGpuTraits t;
  t.has_temperature = false;
  return t;
}
