// What the device kernels of the metal-family models (metal, HSS,
// Zerilli-Armstrong, Johnson-Cook field, forming with R-values,
// visco-plastic, creep, TRIP) share: the device environment of the point
// updates they share with the host models (curves from the device curve
// tables, the kernel's compiled-in damage criterion; see
// core/materials/host_point_env.h for the host one), the copy of the
// material record in a constant block, and the steps around the model
// kernel that every one of their drivers runs.
#pragma once

#include <cstdint>
#include <utility>

#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/device_curve_inverse.h"
#include "ext/gpu/cuda_src/device_curves.h"
#include "ext/gpu/cuda_src/material_damage.h"
#include "ext/gpu/cuda_src/material_frame.h"

inline constexpr int kMaterialRecordLength = 100;

// The damage codes the metal and HSS kernels are compiled for: all but the
// Hosford-Coulomb (12) and Xue-Wierzbicki (13) criteria, whose code in these
// two large kernels spills registers on the device; the set-up keeps the
// stress update of a run with such a material on the host.
using WideKernelDamageCodes = std::integer_sequence<int, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15>;
inline constexpr bool wide_kernel_damage_code(int code) { return code >= 0 && code < 16 && code != 12 && code != 13; }

// The material's 100 reals, the damage fields and the step: the constant
// block of every metal-family model.
struct ConstMatRecord {
  double record[kMaterialRecordLength] = {};
  MaterialDamageBlock damage;
  double dt = 0.0;
};

inline ConstMatRecord const_mat_record(const double* mat_parm, double dt) {
  ConstMatRecord b;
  for (int k = 0; k < kMaterialRecordLength; ++k) b.record[k] = mat_parm[k];
  b.damage = material_damage_block(mat_parm);
  b.dt = dt;
  return b;
}

// The per-point arrays a metal-family kernel reads and writes.
struct MetalFamilyParams {
  ConstMatRecord block;
  std::int32_t* point_fail = nullptr;
  std::int32_t* elem_fail = nullptr;
  const std::int32_t* curve_idat = nullptr;
  const double* curve_val = nullptr;
  const double* strain = nullptr;
  double* strain_inc = nullptr;
  double* stress = nullptr;
  double* history = nullptr;
  double* stiff_shear = nullptr;  // per-point moduli reduced to the element stiffness record
  double* stiff_bulk = nullptr;
  double* stiff_aux = nullptr;
  double* stiff_damp = nullptr;
  std::int64_t points_per_element = 1;
};

MetalFamilyParams metal_family_params(const MaterialKernelArgs& args, const MaterialRunInfo& info);

// Device environment of a shared point update with damage criterion D.
template <int D>
struct DevicePointEnv {
  const MaterialDamageBlock* damage_block;
  const std::int32_t* idat;
  const double* val;
  double dt;

  // Curve number 0 (none) gives 0, as the host curve store answers it.
  QGPU_HD double curve(int number, double x) const {
    return number >= 1 ? device_curve_value(device_curve_record(idat, number), val, x) : 0.0;
  }
  QGPU_HD void inverse(int number, double y, double& slope, double& x, double) const {
    if (number >= 1) device_curve_inverse(device_curve_record(idat, number), val, y, slope, x);
  }
  QGPU_HD void publish(double, double, double, double, double, double) const {}
  QGPU_HD void set_temperature(double) const {}
  QGPU_HD void report(double) const {}
  QGPU_HD void damage(double& dmg, double& dmg2, const double* dev, double& seff, double p, const double* S,
                      double eps_p, double deps_p, double& rate, double temp, double eps_v,
                      const double* dirs) const {
    device_damage_step<D>(*damage_block, dmg, dmg2, dev, seff, p, S, eps_p, deps_p, rate, temp, eps_v, dirs, dt);
  }
};

template <int D>
QGPU_HD inline DevicePointEnv<D> device_point_env(const MetalFamilyParams& p, double dt) {
  return DevicePointEnv<D>{&p.block.damage, p.curve_idat, p.curve_val, dt};
}

// Which element stiffness slots a model writes from which per-point array
// (-1: none), each the largest value of the element's points.
struct MetalFamilyStiffness {
  int shear_slot = -1;  // from stiff_shear
  int bulk_slot = -1;   // from stiff_bulk
  int aux_slot = -1;    // from stiff_aux
  int damp_slot = -1;   // from stiff_damp
  bool eos = false;     // the part's equation of state follows the model (as on the host)
  bool failure_check = true;  // the element failure check of failure types 1 .. 4
};

// Before the model kernel: the temperature into the history slot of the
// model (thermal runs). After it: the equation of state of the part (models
// that have one), the temperature back, damage output, the element failure
// check of failure types 1 .. 4, the plastic strain output and the element
// stiffness slots the model writes.
void metal_family_before(const MaterialKernelArgs& args, const MaterialRunInfo& info, int code, qgpu::Stream stream);
void metal_family_after(const MaterialKernelArgs& args, const MaterialRunInfo& info, int code,
                        const MetalFamilyStiffness& stiffness, qgpu::Stream stream);
