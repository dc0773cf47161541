// Device stress update of MAT_JH_CERAMIC (material type code 20): the host model's point
// routine (core/materials/jh_ceramic_point.h) per point on the material record
// of the constant block.
#pragma once

#include <cstdint>

#include "core/materials/jh_ceramic_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/kernel_mat_geo.h"

namespace material {

QGPU_HD inline void kernel_mat_jh_ceramic(const GeoKernelParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  double* h = p.history + p.history_length * i;
  std::int32_t nf = 0;
  double s2 = 0.0;
  jh_ceramic_point(p.strain_inc + 6 * i, p.stress + 6 * i, nf, h, p.block.parm, p.vol[i], p.vol0[i], s2,
                   geo_step(p));
  if (nf > 0) p.point_fail[i] = 1;
  p.stiff_bulk[i] = s2;
}

}  // namespace material

void launch_kernel_mat_jh_ceramic(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream);
void run_mat_jh_ceramic(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
