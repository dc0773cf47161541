// Device stress update of MAT_HOEK_BROWN (material type code 42): the host model's point
// routine (core/materials/hoek_brown_point.h) per point on the material record
// of the constant block.
#pragma once

#include <cstdint>

#include "core/materials/hoek_brown_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/kernel_mat_geo.h"

namespace material {

QGPU_HD inline void kernel_mat_hoek_brown(const GeoKernelParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  double* h = p.history + p.history_length * i;
  hoek_brown_point(p.strain + 6 * i, p.strain_inc + 6 * i, p.stress + 6 * i, h, p.block.parm);
}

}  // namespace material

void launch_kernel_mat_hoek_brown(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream);
void run_mat_hoek_brown(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
