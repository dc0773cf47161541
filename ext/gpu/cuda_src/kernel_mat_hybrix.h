// Device stress update of MAT_HYBRIX (material type code 43): the host model's point routine per
// point on the material record of the constant block.
#pragma once

#include <cstdint>

#include "core/materials/composite_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/kernel_mat_record.h"

namespace material {

inline constexpr int kHybrixHistoryLength = 17;

QGPU_HD inline void kernel_mat_hybrix(const RecordKernelParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  composite_point::hybrix_point(p.strain + 6 * i, p.stress + 6 * i, p.history + p.history_length * i, p.vol[i],
                                p.block.parm);
}

}  // namespace material

// Launcher, driver and traits (kernel_mat_hybrix.cpp).
void launch_kernel_mat_hybrix(const RecordKernelParams& p, std::uint64_t points, qgpu::Stream stream);
void run_mat_hybrix(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
MaterialGpuTraits mat_hybrix_traits();
