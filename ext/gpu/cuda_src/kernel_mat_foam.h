// Device stress update of MAT_FOAM (material type code 22): the host
// model's point routine per point on the material record of the constant
// block, with the damage criterion compiled in as the template argument.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/materials/soft_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/kernel_mat_record.h"
#include "ext/gpu/cuda_src/material_damage.h"

inline constexpr int kFoamHistoryLength = 10;

struct FoamKernelParams {
  RecordKernelParams r;
  MaterialDamageBlock damage;
  const double* elem_size = nullptr;  // per element; null: the cube root of the point volume
};

namespace material {

// The damage step of a foam point: temperature 0, identity axes.
template <int D>
struct FoamDamage {
  const MaterialDamageBlock& b;
  double dt;
  QGPU_HD void operator()(double& dmg, double& dmg2, const double* sdev, double& seff, double p, const double* strain,
                          double epsp, double depsp, double& rate, double epsv) const {
    const IdentityDirections axes;
    device_damage_step<D>(b, dmg, dmg2, sdev, seff, p, strain, epsp, depsp, rate, 0.0, epsv, axes.m, dt);
  }
};

// The host model's count of failed points is the point's failure flag of
// the step.
template <int D>
QGPU_HD inline void kernel_mat_foam(const FoamKernelParams& p, std::int64_t i) {
  const RecordKernelParams& r = p.r;
  const std::int64_t e = i / r.points_per_element;
  if (r.elem_fail[e] > 0) return;
  const double h = p.elem_size != nullptr ? p.elem_size[e] : std::cbrt(r.vol[i]);
  std::int32_t nf = 0;
  soft_point::foam_point(r.strain + 6 * i, r.strain_inc + 6 * i, r.stress + 6 * i, r.history + r.history_length * i,
                         r.block.parm, h, nf, r.block.step, device_curve(r),
                         FoamDamage<D>{p.damage, r.block.step.dt});
  r.point_fail[i] = nf > 0 ? 1 : 0;
}

}  // namespace material

// Launcher, driver and traits (kernel_mat_foam.cpp).
void launch_kernel_mat_foam(const FoamKernelParams& p, std::uint64_t points, qgpu::Stream stream);
void run_mat_foam(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
MaterialGpuTraits mat_foam_traits();
