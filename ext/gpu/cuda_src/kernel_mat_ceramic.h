// Device stress update of MAT_CERAMIC (material type code 31): the host
// model's point routine (core/materials/ceramic_point.h) per point on the
// material record of the constant block, with the spall damage criterion
// compiled in as the template argument.
#pragma once

#include <cstdint>

#include "core/materials/ceramic_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/kernel_mat_geo.h"

namespace material {

// The damage step of criterion D with the parameters the point hands over
// (the first one reduced by the damage), identity axes.
template <int D>
struct CeramicDamage {
  const MaterialDamageBlock& b;
  double dt;
  QGPU_HD void operator()(const double* dpar, double& spall, double& aux, const double* s, double& seff, double p,
                          const double* strain, double ep, double dep, double& rate) const {
    if constexpr (D != 0) {
      const IdentityDirections axes;
      damage_point_step<D>(D, b.failure_type, b.references, dpar, spall, aux, s, seff, p, strain, ep, dep, rate, 0.0,
                           0.0, axes.m, dt, nullptr);
    }
  }
};

template <int D>
QGPU_HD inline void kernel_mat_ceramic(const GeoKernelParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  double s2 = 0.0;
  ceramic_point(p.strain + 6 * i, p.strain_inc + 6 * i, p.stress + 6 * i, p.history + p.history_length * i,
                p.block.parm, s2, CeramicDamage<D>{p.block.damage, p.block.dt});
  p.stiff_bulk[i] = s2;
}

}  // namespace material

void launch_kernel_mat_ceramic(const GeoKernelParams& params, std::uint64_t points, qgpu::Stream stream);
void run_mat_ceramic(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
