// Device stress update of MAT_JC (material type code 2): the host model's
// point routine (core/materials/jc_point.h) per point, with the damage
// criterion compiled in as the template argument.
#pragma once

#include <cstdint>

#include "core/materials/jc_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/material_damage.h"
#include "ext/gpu/cuda_src/material_frame.h"

inline constexpr int kJcHistoryLength = 7;

// Constant block: the model's constants, the damage fields, the
// irregularization factor and the step.
struct ConstMatJC {
  JohnsonCookConstants c{};
  MaterialDamageBlock damage;
  double irregularization = 0.0;  // position 99
  double dt = 0.0;
};

struct JcKernelParams {
  ConstMatJC block;
  std::int32_t* point_fail = nullptr;
  const std::int32_t* elem_fail = nullptr;
  double* stress = nullptr;
  const double* strain = nullptr;
  const double* strain_inc = nullptr;
  double* history = nullptr;
  std::int64_t points_per_element = 1;
};

namespace material {

template <int D>
struct JcDamage {
  const MaterialDamageBlock& b;
  double dt;
  QGPU_HD void operator()(double& dmg, double& dmg2, const double* s, double& seff, double p, const double* S,
                          double eps_p, double deps_p, double& rate, double temp, double eps_v) const {
    const IdentityDirections axes;
    device_damage_step<D>(b, dmg, dmg2, s, seff, p, S, eps_p, deps_p, rate, temp, eps_v, axes.m, dt);
  }
};

template <int D>
QGPU_HD inline void kernel_mat_jc(const JcKernelParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  JohnsonCookConstants c = p.block.c;
  std::int32_t nf = 0;
  double t[6];
  for (int k = 0; k < 6; ++k) t[k] = p.stress[6 * i + k];
  johnson_cook_point(c, p.strain + 6 * i, p.strain_inc + 6 * i, t, nf, p.history + kJcHistoryLength * i,
                     p.block.dt, JcDamage<D>{p.block.damage, p.block.dt});
  if (nf > 0) p.point_fail[i] = 1;
  for (int k = 0; k < 6; ++k) p.stress[6 * i + k] = t[k];
}

}  // namespace material

void launch_kernel_mat_jc(const JcKernelParams& params, std::uint64_t points, qgpu::Stream stream);
void run_mat_jc(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
// The traits of codes 2 and 41.
MaterialGpuTraits mat_za_traits();
