// Device stress update of MAT_BERGSTROM_BOYCE (material type code 40): the host model's point routine per
// point on the material record of the constant block.
#pragma once

#include <cstdint>

#include "core/materials/soft_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/kernel_mat_record.h"

namespace material {

inline constexpr int kBergstromBoyceHistoryLength = 12;

// stiff_aux: the point's rate-filter factor, or NaN for a fully damaged
// point, which leaves the element's factor as the points before it set it.
QGPU_HD inline void kernel_mat_bergstrom_boyce(const RecordKernelParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  double factor = __builtin_nan("");
  std::int32_t nf = 0;
  soft_point::bergstrom_boyce_point(p.strain + 6 * i, p.strain_inc + 6 * i, p.stress + 6 * i, p.defgrad + 9 * i,
                                    p.history + p.history_length * i, p.block.parm, p.vol[i], factor, nf,
                                    p.block.step);
  p.stiff_aux[i] = factor;
  p.point_fail[i] = nf > 0 ? 1 : 0;
}

}  // namespace material

// Launcher, driver and traits (kernel_mat_bergstrom_boyce.cpp).
void launch_kernel_mat_bergstrom_boyce(const RecordKernelParams& p, std::uint64_t points, qgpu::Stream stream);
void run_mat_bergstrom_boyce(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
MaterialGpuTraits mat_bergstrom_boyce_traits();
