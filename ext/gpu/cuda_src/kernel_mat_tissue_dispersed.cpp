/*
 * Updates the stress at the points of a group on the device and then reduces the shear and bulk
 * stiffness of the points to two entries per element, in that order on one stream because the
 * reduction reads what the point kernel writes.
 */
#include "ext/gpu/cuda_src/kernel_mat_tissue_dispersed.h"

#include "ext/gpu/cuda_src/kernel_mat_global.h"
#include "ext/gpu/runtime/qgpu_launch.h"

void launch_kernel_mat_tissue_dispersed(const RecordKernelParams& p, std::uint64_t points, qgpu::Stream stream) {
  launch_bounded_items<RecordKernelParams, material::kernel_mat_tissue_dispersed, kRecordKernelBlock>(
      "kernel_mat_tissue_dispersed", static_cast<std::int64_t>(points), stream, p, __FILE__, __LINE__);
}

// Entries 0 and 1 of the element stiffness: the largest of its points, kept
// when that is 0.
void run_mat_tissue_dispersed(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  launch_kernel_mat_tissue_dispersed(record_kernel_params(a, info, material::kTissueDispersedHistoryLength),
                                     info.points, stream);
  PointStiffnessRule rules[4];
  // Point values 2, 5, 3 write 5; if all are 0, the element keeps its earlier entry. Slots 2 and 3
  // stay at none and are not written.
  rules[0] = PointStiffnessRule{PointStiffness::largest_nonzero, 0.0, a.stiff_shear};
  rules[1] = PointStiffnessRule{PointStiffness::largest_nonzero, 0.0, a.stiff_bulk};
  launch_kernel_mat_point_stiffness(a.elem_fail, a.elem_stiffness, rules, info.points_per_element, info.points,
                                    info.element_type, stream);
}

MaterialGpuTraits mat_tissue_dispersed_traits() {
  MaterialGpuTraits t;
  t.has_temperature = false;
  t.writes_stiffness = true;
  return t;
}
