// Device stress update of MAT_CABLE (material type code 35): the host model's point routine per
// point on the material record of the constant block.
#pragma once

#include <cstdint>

#include "core/materials/composite_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/kernel_mat_record.h"

namespace material {

QGPU_HD inline void kernel_mat_cable(const RecordKernelParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  double s1 = 0.0, s2 = 0.0;
  composite_point::cable_point(p.strain + 6 * i, p.stretch + 6 * i, p.stress + 6 * i, p.block.parm, s1, s2);
  p.stiff_shear[i] = s1;
  p.stiff_bulk[i] = s2;
}

}  // namespace material

// Launcher, driver and traits (kernel_mat_cable.cpp).
void launch_kernel_mat_cable(const RecordKernelParams& p, std::uint64_t points, qgpu::Stream stream);
void run_mat_cable(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
MaterialGpuTraits mat_cable_traits();
