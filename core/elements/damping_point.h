// The stiffness damping of one integration point, shared by the host stage
// (core/elements/damping.cpp) and the device kernel of GPU element
// processing, so both sides form the same viscous stress to the last bit.
#pragma once

#include <cmath>

#include "core/database/host_device.h"

// Decay b = exp(-dt/tau) (0 when tau = 0) and rate beta (1 - b) / dt of an
// element with damping coefficient beta and relaxation time tau.
QGPU_HD inline void damping_factors(double beta, double tau, double dt, double& b, double& rate) {
  b = tau != 0.0 ? exp(-dt / tau) : 0.0;
  rate = beta * (1.0 - b) / dt;
}

// s <- b s + rate de (shear: rate/2 of the engineering increment), each
// component kept in single precision, added to the stress; returns the work
// density sum s de of the point.
QGPU_HD inline double damping_point_add(double b, double rate, float* s, const double* de, double* stress) {
  double work = 0.0;
  for (int i = 0; i < 6; ++i) {
    const double factor = i < 3 ? rate : 0.5 * rate;
    s[i] = static_cast<float>(b * static_cast<double>(s[i]) + factor * de[i]);
    const double stored = static_cast<double>(s[i]);
    stress[i] += stored;
    work += stored * de[i];
  }
  return work;
}

// Takes the point's viscous stress out of the stress again.
QGPU_HD inline void damping_point_remove(const float* s, double* stress) {
  for (int i = 0; i < 6; ++i) stress[i] -= static_cast<double>(s[i]);
}
