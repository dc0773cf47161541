// The damage fields of a damage-templated model's constant block and the
// device damage step of a compiled-in damage code: the host's point damage
// routine (core/materials/damage_point.h) with that one criterion. Damage
// code 0 compiles no damage at all.
#pragma once

#include <cstdint>

#include "core/materials/damage_point.h"
#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/material_frame.h"

struct MaterialDamageBlock {
  std::int32_t code = 0;          // damage code (record position 80)
  std::int32_t failure_type = 0;  // position 81
  double references[9] = {};      // positions 60 .. 68 (the device takes none: set-up refuses them)
  double parameters[9] = {};      // positions 82 .. 90
};

inline MaterialDamageBlock material_damage_block(const double* record) {
  MaterialDamageBlock b;
  b.code = block_integer(record_value(record, 80));
  b.failure_type = block_integer(record_value(record, 81));
  for (int k = 0; k < 9; ++k) {
    b.references[k] = record_value(record, 60 + k);
    b.parameters[k] = record_value(record, 82 + k);
  }
  return b;
}

// One damage step of criterion D (see damage_point_step); the direction
// matrix is the identity unless the model passes its axes.
template <int D>
QGPU_HD inline void device_damage_step(const MaterialDamageBlock& b, double& dmg, double& dmg2, const double* sdev,
                                       double& seff, double pres, const double* strain, double epsp, double depsp,
                                       double& rate, double temp, double epsv, const double* dirs, double dt) {
  if constexpr (D != 0) {
    damage_point_step<D>(D, b.failure_type, b.references, b.parameters, dmg, dmg2, sdev, seff, pres, strain, epsp,
                         depsp, rate, temp, epsv, dirs, dt, nullptr);
  }
}

// The identity direction matrix of models without material axes.
struct IdentityDirections {
  double m[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
};
