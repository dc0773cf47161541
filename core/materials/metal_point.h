// Small steps that the point updates of the advanced metal models share.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/expressions/curve_queries.h"
#include "core/database/host_device.h"

namespace metal_point {

// Parameter k of the record M, or the value at x of the curve whose
// internal index parameter curve_slot holds (when it is not 0).
inline double parameter_or_curve(const double* M, int k, int curve_slot, double x) {
  const int curve = static_cast<int>(std::lround(M[curve_slot - 1]));
  return curve != 0 ? load_curve(curve, x) : M[k - 1];
}

// The same through a point environment (host curve store or device curve
// tables).
template <class Env>
QGPU_HD inline double parameter_or_curve(const Env& env, const double* M, int k, int curve_slot, double x) {
  const int curve = static_cast<int>(std::lround(M[curve_slot - 1]));
  return curve != 0 ? env.curve(curve, x) : M[k - 1];
}

// A point whose damage reached 1 with failure mode 0 or 1 loses its
// deviatoric stress; mode 1 counts it for the element erosion.
QGPU_HD inline void fail_by_damage(double* s, double dmg, int mode, std::int32_t& nf) {
  if (dmg < 1.0 || mode >= 2) return;
  for (int i = 0; i < 6; ++i) s[i] = 0.0;
  if (mode == 1) ++nf;
}

// The stress from the deviator s and the pressure p (positive in compression).
QGPU_HD inline void stress_from(const double* s, double p, double* T) {
  for (int i = 0; i < 3; ++i) T[i] = s[i] - p;
  for (int i = 3; i < 6; ++i) T[i] = s[i];
}

}  // namespace metal_point
