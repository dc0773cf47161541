// Device stress update of MAT_JC_FIELD (material type code 29): the host
// model's point routine (core/materials/jc_field_point.h) per point; its
// constants come from each point's history. The model has no damage
// criterion of its own: its work criterion is part of the point routine.
#pragma once

#include <cstdint>

#include "core/materials/jc_field_point.h"
#include "ext/gpu/cuda_src/kernel_mat_metal_family.h"

inline constexpr int kJcFieldHistoryLength = 22;

namespace material {

QGPU_HD inline void kernel_mat_jc_field(const MetalFamilyParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  std::int32_t nf = 0;
  const int mode = static_cast<int>(std::lround(p.block.record[20 - 1]));
  jc_field_point(p.strain + 6 * i, p.strain_inc + 6 * i, p.stress + 6 * i, nf, p.history + kJcFieldHistoryLength * i,
                 mode, p.block.dt);
  if (nf > 0) p.point_fail[i] = 1;
}

}  // namespace material

void launch_kernel_mat_jc_field(const MetalFamilyParams& params, std::uint64_t points, qgpu::Stream stream);
void run_mat_jc_field(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
MaterialGpuTraits mat_jc_field_traits();
