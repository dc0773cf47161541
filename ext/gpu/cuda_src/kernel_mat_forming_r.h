// Device stress update of MAT_FORMING_R (material type code 33): the host
// model's point routine (core/materials/forming_r_point.h) per point, with
// the damage criterion compiled in as the template argument and the flow,
// R-value and kinematic-share curves read from the device curve tables.
// As on the host, an element with a point that fails under failure mode 1
// is eroded as a material failure (erosion code 4, whatever the number of
// failed points): the points mark themselves, a per-element pass reads the
// marks.
#pragma once

#include <cstdint>

#include "core/materials/forming_r_point.h"
#include "core/materials/strain_erosion.h"
#include "ext/gpu/cuda_src/kernel_mat_metal_family.h"

inline constexpr int kFormingRHistoryLength = 20;

namespace material {

template <int D>
QGPU_HD inline void kernel_mat_forming_r(const MetalFamilyParams& p, std::int64_t i) {
  p.stiff_aux[i] = 0.0;
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  std::int32_t failed = 0;
  forming_r_point(p.strain + 6 * i, p.strain_inc + 6 * i, p.stress + 6 * i, failed,
                  p.history + kFormingRHistoryLength * i, p.block.record, p.block.dt,
                  device_point_env<D>(p, p.block.dt));
  p.stiff_aux[i] = static_cast<double>(failed);
}

// An element with a failure mark (stiff_aux) among its points gets the
// erosion code of a material failure as its flag.
QGPU_HD inline void kernel_mat_forming_r_failures(const MetalFamilyParams& p, std::int64_t e) {
  if (p.elem_fail[e] > 0) return;
  for (std::int64_t k = 0; k < p.points_per_element; ++k)
    if (p.stiff_aux[e * p.points_per_element + k] != 0.0) {
      p.elem_fail[e] = erosion_code::material_failure;
      return;
    }
}

}  // namespace material

void launch_kernel_mat_forming_r(const MetalFamilyParams& params, std::uint64_t points, qgpu::Stream stream);
void run_mat_forming_r(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
MaterialGpuTraits mat_forming_r_traits();
