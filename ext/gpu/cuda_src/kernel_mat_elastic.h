// Device stress update of MAT_ELASTIC (material type code 1): the host
// model's point routine (core/materials/elastic_point.h) per point, with
// the damage criterion compiled in as the template argument.
#pragma once

#include <cstdint>

#include "core/materials/elastic_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/material_damage.h"
#include "ext/gpu/cuda_src/material_frame.h"

inline constexpr int kElasticHistoryLength = 10;

// Constant block: the model's constants, the damage fields and the step.
struct ConstMatElastic {
  ElasticConstants c{};
  MaterialDamageBlock damage;
  double dt = 0.0;
};

struct ElasticKernelParams {
  ConstMatElastic block;
  std::int32_t* point_fail = nullptr;
  const std::int32_t* elem_fail = nullptr;
  const double* strain = nullptr;
  const double* strain_inc = nullptr;
  double* stress = nullptr;
  double* history = nullptr;
  double* stiff_bulk = nullptr;
  double* stiff_shear = nullptr;
  double* stiff_aux = nullptr;
  std::int64_t points_per_element = 1;
};

namespace material {

// The damage step of the elastic point: plastic strain and its increment 0,
// the initial damage of slot 8 as D2 (a copy: not kept), identity axes.
template <int D>
struct ElasticDamage {
  const MaterialDamageBlock& b;
  const double* strain;
  const double* history;
  double dt;
  QGPU_HD void operator()(double& dmg, const double* sdev, double p, double em) const {
    double initial = history[8];
    double seff = 0.0, rate = 0.0;
    const IdentityDirections axes;
    device_damage_step<D>(b, dmg, initial, sdev, seff, p, strain, 0.0, 0.0, rate, history[6], em, axes.m, dt);
  }
};

template <int D>
QGPU_HD inline void kernel_mat_elastic(const ElasticKernelParams& p, std::int64_t i) {
  if (p.elem_fail[i / p.points_per_element] > 0) return;
  double* h = p.history + kElasticHistoryLength * i;
  double t[6];
  std::int32_t nf = 0;
  double s1 = 0.0, s2 = 0.0, s4 = 0.0;
  const double* s = p.strain + 6 * i;
  elastic_point(p.block.c, s, p.strain_inc + 6 * i, t, nf, h, s1, s2, s4, p.block.dt,
                ElasticDamage<D>{p.block.damage, s, h, p.block.dt});
  if (nf > 0) p.point_fail[i] = 1;
  p.stiff_shear[i] = s1;
  p.stiff_bulk[i] = s2;
  p.stiff_aux[i] = s4;
  for (int k = 0; k < 6; ++k) p.stress[6 * i + k] = t[k];
}

}  // namespace material

// Launcher and driver (kernel_mat_elastic.cpp).
void launch_kernel_mat_elastic(const ElasticKernelParams& params, std::uint64_t points, qgpu::Stream stream);
void run_mat_elastic(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream);
MaterialGpuTraits mat_elastic_traits();
