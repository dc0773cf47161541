// Device stress update of MAT_MMC (material type code 53): the host model's point
// routine (core/materials/mmc_point.h) per point on the material record
// of the constant block.
#pragma once

#include <cstdint>

#include "core/materials/mmc_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/kernel_mat_geo.h"

namespace material {

QGPU_HD inline void kernel_mat_mmc(const GeoKernelParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  double* h = p.history + p.history_length * i;
  double s2 = 0.0, s4 = 1.0;
  mmc_point(p.strain + 6 * i, p.strain_inc + 6 * i, p.stress + 6 * i, h, p.block.parm, s2, s4, geo_step(p));
  p.stiff_bulk[i] = s2;
  p.stiff_aux[i] = s4;
}

}  // namespace material

void launch_kernel_mat_mmc(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream);
void run_mat_mmc(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
