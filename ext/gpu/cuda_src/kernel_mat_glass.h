// Device stress update of MAT_GLASS (material type code 47): the host model's point
// routine (core/materials/glass_point.h) per point on the material record
// of the constant block.
#pragma once

#include <cstdint>

#include "core/materials/glass_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/kernel_mat_geo.h"

namespace material {

QGPU_HD inline void kernel_mat_glass(const GeoKernelParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  double* h = p.history + p.history_length * i;
  double s4 = 1.0;
  glass_point(p.strain + 6 * i, p.strain_inc + 6 * i, p.stress + 6 * i, h, p.block.parm, s4, geo_step(p));
  p.stiff_aux[i] = s4;
}

}  // namespace material

void launch_kernel_mat_glass(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream);
void run_mat_glass(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
