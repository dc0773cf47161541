// The critical step of a solid element from its size, moduli and density:
// the element pass of the time-step control and the contact step estimate
// (which adds the contact's stiffness to that of the element under a face)
// use the same formula.
#pragma once

#include <algorithm>
#include <cmath>

// Wave-speed factor of an element (shear modulus g, bulk modulus k, density
// rho, selective-mass-scaling value s): its step is the size times this.
inline double wave_speed_factor(double g, double k, double rho, double s) {
  const double q = std::min(2.0, std::max(1.0, 0.2 * k / g));
  return std::sqrt(1.0 + 0.9 * s) / std::sqrt((1.333333 * g + q * k) / rho);
}

// Step of an element of size h and wave-speed factor f; stiffness damping
// (xi, bfac) slows the admissible step.
inline double damped_step(double h, double f, double xi, double bfac) {
  double d = h * f;
  if (xi != 0.0) {
    const double z = (1.0 - bfac) * xi / h;
    d *= std::sqrt(z * z + 1.0) - z;
  }
  return d;
}
