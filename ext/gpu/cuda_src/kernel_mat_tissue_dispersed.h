// Device stress update of MAT_TISSUE_DISPERSED (material type code 30): the host model's point routine per
// point on the material record of the constant block.
#pragma once

#include <cstdint>

#include "core/materials/soft_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/kernel_mat_record.h"

namespace material {

inline constexpr int kTissueDispersedHistoryLength = 12;

// stiff_shear, stiff_bulk: the point's shear and bulk stiffness. The set-up
// refuses the one input the host model stops on (two families at angle 0).
QGPU_HD inline void kernel_mat_tissue_dispersed(const RecordKernelParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  double g = 0.0, k = 0.0;
  soft_point::tissue_dispersed_point(p.stress + 6 * i, p.defgrad + 9 * i, p.stretch + 6 * i,
                                     p.history + p.history_length * i, p.block.parm, g, k);
  p.stiff_shear[i] = g;
  p.stiff_bulk[i] = k;
}

}  // namespace material

// Launcher, driver and traits (kernel_mat_tissue_dispersed.cpp).
void launch_kernel_mat_tissue_dispersed(const RecordKernelParams& p, std::uint64_t points, qgpu::Stream stream);
void run_mat_tissue_dispersed(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
MaterialGpuTraits mat_tissue_dispersed_traits();
