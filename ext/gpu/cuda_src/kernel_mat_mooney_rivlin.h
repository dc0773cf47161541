// Device stress update of MAT_MOONEY_RIVLIN (material type code 28): the host model's point routine per
// point on the material record of the constant block.
#pragma once

#include <cstdint>

#include "core/materials/soft_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/kernel_mat_record.h"

namespace material {

inline constexpr int kMooneyRivlinHistoryLength = 62;

// stiff_aux: the point's damping reduction factor (1 lowered to the
// relaxation factors of its active Prony terms).
QGPU_HD inline void kernel_mat_mooney_rivlin(const RecordKernelParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  double s4 = 1.0;
  soft_point::mooney_rivlin_point(p.strain + 6 * i, p.strain_inc + 6 * i, p.stress + 6 * i, p.defgrad + 9 * i,
                                  p.history + p.history_length * i, p.block.parm, s4, p.block.step, device_curve(p));
  p.stiff_aux[i] = s4;
}

}  // namespace material

// Launcher, driver and traits (kernel_mat_mooney_rivlin.cpp).
void launch_kernel_mat_mooney_rivlin(const RecordKernelParams& p, std::uint64_t points, qgpu::Stream stream);
void run_mat_mooney_rivlin(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
MaterialGpuTraits mat_mooney_rivlin_traits();
