// Equations of state of SPH part lines whose particles carry no strength:
// an explosive charge of the JWL form, lit by a detonation point. A
// particle burns when the detonation front, running from the point at the
// detonation velocity after the delay, reaches it; before that it is the
// unreacted charge of its part's linear pressure (the bulk modulus of its
// material), afterwards it carries the JWL pressure of its density and
// internal energy. The chemical energy is the particles' internal energy
// from the start, so burning converts it into work without a source term.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/materials/jwl_point.h"
#include "core/database/host_device.h"

namespace sph_module {

// Equation-of-state codes of the part record.
inline constexpr int kEosNone = 0;
inline constexpr int kEosJwl = 4;

struct SphEosPart {
  int code = kEosNone;
  JwlForm jwl;
  float energy = 0.0f;       // chemical energy per unit mass, E0 / rho0
  float point[3] = {};       // detonation point
  float velocity = 0.0f;     // detonation velocity
  float delay = 0.0f;        // time the point fires
};

// The equation of state of a part record (0-based words: 9 the code, 10 to
// 15 its first six coefficients, 16 the detonation velocity, 17 the delay,
// 21 to 23 the detonation point; 3-D and plane records keep them at the
// same positions). `z_word` false for a plane record, whose point lies in
// z = 0.
SphEosPart sph_eos_part(const float* record, bool z_word);

// The time the detonation front reaches a particle at x (the distance over
// the dim axes); host and device.
QGPU_HD inline double sph_eos_ignition(const SphEosPart& e, const float* x, int dim) {
  if (!(e.velocity > 0.0f)) return HUGE_VAL;
  const int axes = dim < 1 ? 1 : (dim > 3 ? 3 : dim);
  double d2 = 0.0;
  for (int k = 0; k < axes; ++k) {
    const double d = static_cast<double>(x[k]) - e.point[k];
    d2 += d * d;
  }
  return std::sqrt(d2) / e.velocity + e.delay;
}

// Pressure of a particle of density rho and internal energy e per unit mass
// at the end of a step ending at `time`; rho0, bulk and floor from its part.
// `sound` takes the particle's sound speed when it is above its value. Host
// and device.
QGPU_HD inline float sph_eos_pressure(const SphEosPart& e, float rho, float rho0, float bulk, float floor, float eint,
                                      double time, double ignition, float& sound) {
  if (e.code != kEosJwl || time < ignition) {
    const float linear = bulk * (rho / rho0 - 1.0f);
    return linear < floor ? floor : linear;
  }
  const double V = static_cast<double>(rho0) / rho;
  const double E = static_cast<double>(rho0) * eint;
  const double jwl = e.jwl.pressure(V, E);
  const double p = jwl < static_cast<double>(floor) ? static_cast<double>(floor) : jwl;
  const double c2 = e.jwl.stiffness(V, E, p) * V / rho0;
  if (c2 > static_cast<double>(sound) * sound) sound = static_cast<float>(std::sqrt(c2));
  return static_cast<float>(p);
}

// The sound speed of the burnt charge at its reference density and
// chemical energy (the part's sound speed for the artificial viscosity and
// the step estimate).
float sph_eos_reference_sound(const SphEosPart& e, float rho0);

}  // namespace sph_module
