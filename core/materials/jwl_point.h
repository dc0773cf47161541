// The JWL equation of state of detonation products, shared by every caller
// that needs it (the SPH particles of an explosive charge, and any device
// kernel): pressure and isentropic stiffness from the relative volume V =
// rho0 / rho and the internal energy E per unit reference volume.
#pragma once

#include <cmath>

#include "core/database/host_device.h"

struct JwlForm {
  double A = 0.0, B = 0.0, R1 = 0.0, R2 = 0.0, omega = 0.0;

  // p = A (1 - omega / (R1 V)) e^(-R1 V) + B (1 - omega / (R2 V)) e^(-R2 V)
  //     + omega E / V.
  QGPU_HD double pressure(double V, double E) const {
    return A * (1.0 - omega / (R1 * V)) * std::exp(-R1 * V) + B * (1.0 - omega / (R2 * V)) * std::exp(-R2 * V) +
           omega * E / V;
  }

  // Isentropic stiffness -V dp/dV along dE = -p dV at pressure p: the
  // square of the sound speed is V times this over rho0.
  QGPU_HD double stiffness(double V, double E, double p) const {
    const double a = A * std::exp(-R1 * V) * (R1 - omega / V - omega / (R1 * V * V));
    const double b = B * std::exp(-R2 * V) * (R2 - omega / V - omega / (R2 * V * V));
    return V * (a + b + omega * E / (V * V) + p * omega / V);
  }
};
