// Device stress update of MAT_GRANULAR (material type code 7): the host model's point
// routine (core/materials/granular_point.h) per point on the material record
// of the constant block.
#pragma once

#include <cstdint>

#include "core/materials/granular_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/kernel_mat_geo.h"

namespace material {

QGPU_HD inline void kernel_mat_granular(const GeoKernelParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  double* h = p.history + p.history_length * i;
  granular_point(p.strain + 6 * i, p.strain_inc + 6 * i, p.stress + 6 * i, h, p.block.parm,
                 DeviceCurve{p.curve_idat, p.curve_val});
}

}  // namespace material

void launch_kernel_mat_granular(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream);
void run_mat_granular(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
