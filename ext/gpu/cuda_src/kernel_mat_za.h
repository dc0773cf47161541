// Device stress update of MAT_ZA (material type code 41): the host model's
// point routine (core/materials/za_point.h) per point, with the damage
// criterion compiled in as the template argument.
#pragma once

#include <cstdint>

#include "core/materials/za_point.h"
#include "ext/gpu/cuda_src/kernel_mat_metal_family.h"

inline constexpr int kZaHistoryLength = 5;

namespace material {

template <int D>
QGPU_HD inline void kernel_mat_za(const MetalFamilyParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  const double dt = p.block.dt > 0.0 ? p.block.dt : 1.0e-20;
  std::int32_t nf = 0;
  za_point_update(p.strain + 6 * i, p.strain_inc + 6 * i, p.stress + 6 * i, p.history + kZaHistoryLength * i,
                  p.block.record, nf, p.block.dt, device_point_env<D>(p, dt));
  if (nf > 0) p.point_fail[i] = 1;
}

}  // namespace material

void launch_kernel_mat_za(const MetalFamilyParams& params, std::uint64_t points, qgpu::Stream stream);
void run_mat_za(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
