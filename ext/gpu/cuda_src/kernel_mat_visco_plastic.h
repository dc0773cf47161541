// Device stress updates of MAT_VISCO_PLASTIC (material type code 32) and
// MAT_CREEP (code 24): the host models' point routines
// (core/materials/visco_plastic_point.h, creep_point.h) per point, with the
// damage criterion compiled in as the template argument and the curves read
// from the device curve tables. The element's moduli go to its stiffness
// record as on the host: visco-plastic shear stiffness, viscous stiffness
// and relaxation factor in slots 0, 2 and 3; creep shear and bulk modulus
// in slots 0 and 1.
#pragma once

#include <cstdint>

#include "core/materials/creep_point.h"
#include "core/materials/visco_plastic_point.h"
#include "ext/gpu/cuda_src/kernel_mat_metal_family.h"

inline constexpr int kViscoPlasticHistoryLength = 20;
inline constexpr int kCreepHistoryLength = 15;

namespace material {

template <int D>
QGPU_HD inline void kernel_mat_visco_plastic(const MetalFamilyParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  std::int32_t nf = 0;
  double fac = 0.0, g = 0.0, visc = 0.0;
  visco_plastic_point(p.strain + 6 * i, p.strain_inc + 6 * i, p.stress + 6 * i, nf,
                      p.history + kViscoPlasticHistoryLength * i, p.block.record, fac, g, visc, p.block.dt,
                      device_point_env<D>(p, p.block.dt));
  if (nf > 0) p.point_fail[i] = 1;
  p.stiff_shear[i] = g;
  p.stiff_damp[i] = visc;
  p.stiff_aux[i] = fac;
}

template <int D>
QGPU_HD inline void kernel_mat_creep(const MetalFamilyParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  double g = 0.0, k = 0.0;
  creep_point(p.strain + 6 * i, p.strain_inc + 6 * i, p.stress + 6 * i, p.history + kCreepHistoryLength * i,
              p.block.record, g, k, p.block.dt, device_point_env<D>(p, p.block.dt));
  p.stiff_shear[i] = g;
  p.stiff_bulk[i] = k;
}

}  // namespace material

void launch_kernel_mat_visco_plastic(const MetalFamilyParams& params, std::uint64_t points, qgpu::Stream stream);
void launch_kernel_mat_creep(const MetalFamilyParams& params, std::uint64_t points, qgpu::Stream stream);
void run_mat_visco_plastic(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
void run_mat_creep(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
MaterialGpuTraits mat_visco_plastic_traits();
