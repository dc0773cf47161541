// Device stress update of MAT_FABRIC (material type code 44): the host model's point routine per
// point on the material record of the constant block.
#pragma once

#include <cstdint>

#include "core/materials/composite_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/kernel_mat_record.h"

namespace material {

inline constexpr int kFabricHistoryLength = 38;

// The host model's count of points whose fibres have all failed is the
// point's failure flag of the step.
QGPU_HD inline void kernel_mat_fabric(const RecordKernelParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  std::int32_t nf = 0;
  composite_point::fabric_point(p.strain + 6 * i, p.strain_inc + 6 * i, p.stress + 6 * i,
                                p.history + p.history_length * i, p.vol[i], p.block.parm, p.stretch + 6 * i, nf,
                                p.block.step);
  p.point_fail[i] = nf > 0 ? 1 : 0;
}

}  // namespace material

// Launcher, driver and traits (kernel_mat_fabric.cpp).
void launch_kernel_mat_fabric(const RecordKernelParams& p, std::uint64_t points, qgpu::Stream stream);
void run_mat_fabric(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
MaterialGpuTraits mat_fabric_traits();
