// Device stress update of MAT_LEE_TARVER (material type code 46): the host
// model's point routine (core/materials/lee_tarver_point.h) per point on the
// material record of the constant block. The equilibrium relaxation is
// bounded by the same pass limit; where the host writes its diagnostics of
// a slow relaxation and stops the run when the limit is reached, the device
// keeps the values of the last pass.
#pragma once

#include <cstdint>

#include "core/materials/lee_tarver_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/kernel_mat_geo.h"

namespace material {

// The device's passes: no diagnostics, the last values at the pass limit.
struct LeeTarverDevicePasses {
  QGPU_HD void diagnose(const LeeTarverEquilibrium&, int) const {}
  QGPU_HD void unconverged(int) const {}
};

QGPU_HD inline void kernel_mat_lee_tarver(const GeoKernelParams& p, std::int64_t i) {
  const std::int64_t e = i / p.points_per_element;
  if (p.elem_fail[e] > 0) return;
  // The element's bulk stiffness of the last step, raised by the point.
  double s2 = p.elem_stiffness[6 * e + 1];
  lee_tarver_point(p.strain_inc + 6 * i, p.stress + 6 * i, p.history + p.history_length * i, p.block.parm, s2,
                   geo_step(p), LeeTarverDevicePasses{});
  p.stiff_bulk[i] = s2;
}

}  // namespace material

void launch_kernel_mat_lee_tarver(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream);
void run_mat_lee_tarver(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
