// Device stress update of MAT_VISCOUS_FOAM (material type code 45): the host model's point routine per
// point on the material record of the constant block.
#pragma once

#include <cstdint>

#include "core/materials/soft_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/kernel_mat_record.h"

namespace material {

inline constexpr int kViscousFoamHistoryLength = 18;

// stiff_aux: the point's viscous decay factor (1 without the rate term).
QGPU_HD inline void kernel_mat_viscous_foam(const RecordKernelParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  double factor = __builtin_nan("");
  soft_point::viscous_foam_point(p.strain_inc + 6 * i, p.stretch + 6 * i, p.stress + 6 * i,
                                 p.history + p.history_length * i, p.block.parm, p.vol[i], factor, p.block.step,
                                 device_curve(p));
  p.stiff_aux[i] = factor;
}

}  // namespace material

// Launcher, driver and traits (kernel_mat_viscous_foam.cpp).
void launch_kernel_mat_viscous_foam(const RecordKernelParams& p, std::uint64_t points, qgpu::Stream stream);
void run_mat_viscous_foam(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
MaterialGpuTraits mat_viscous_foam_traits();
