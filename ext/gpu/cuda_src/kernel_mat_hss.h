// Device stress update of MAT_HSS (material type code 50): the host model's
// point routine (core/materials/hss_point.h) per point, with the damage
// criterion compiled in as the template argument and the temperature,
// hardening and viscous curves read from the device curve tables. The
// element's viscous stiffness and relaxation factor go to slots 2 and 3 of
// its stiffness record, as on the host.
#pragma once

#include <cstdint>

#include "core/materials/hss_point.h"
#include "ext/gpu/cuda_src/kernel_mat_metal_family.h"

inline constexpr int kHssHistoryLength = 21;

namespace material {

template <int D>
QGPU_HD inline void kernel_mat_hss(const MetalFamilyParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  std::int32_t nf = 0;
  double fac = 0.0, visc = 0.0;
  hss_point(p.strain + 6 * i, p.strain_inc + 6 * i, p.stress + 6 * i, p.history + kHssHistoryLength * i,
            p.block.record, fac, visc, nf, p.block.dt, device_point_env<D>(p, p.block.dt));
  if (nf > 0) p.point_fail[i] = 1;
  p.stiff_aux[i] = fac;
  p.stiff_damp[i] = visc;
}

}  // namespace material

void launch_kernel_mat_hss(const MetalFamilyParams& params, std::uint64_t points, qgpu::Stream stream);
void run_mat_hss(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
MaterialGpuTraits mat_hss_traits();
