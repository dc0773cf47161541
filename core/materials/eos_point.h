// The Gruneisen pressure of one point shared by the host equation of state
// (eos.cpp) and the device kernel of the GPU layer.
#pragma once

#include <cmath>

#include "core/materials/material_point.h"
#include "core/database/host_device.h"

// The point's pressure from its volume change (Gruneisen with S, gamma and
// the viscosity length of the record eos; a plain log law when S and gamma
// are 0), its internal energy eosdata[1] and the bulk viscosity of a
// compressing point (time not 0); the pressure goes to eosdata[0] and
// replaces the mean stress. stiff_k and stiff_visc take the larger of
// themselves and the tangent bulk modulus and the viscous damping term.
QGPU_HD inline void eos_gruneisen_point(double* stress, const double* deps, double volume, double inivol,
                                        const double* eos, const double* mat, double* eosdata, double& stiff_k,
                                        double& stiff_visc, double time, double dt) {
  using material_point::parm;
  const double rho0 = parm(mat, mat_slot::density);
  const double k = parm(mat, mat_slot::bulk_modulus);
  const double s = eos[0], gamma = eos[1], length = eos[2];
  const double energy = eosdata[1];

  const double eta = 1.0 - volume / inivol;
  double p, kt;
  if (s == 0.0 && gamma == 0.0) {
    p = k * std::log(inivol / volume);
    kt = k;
  } else if (eta > 0.0) {
    const double a = 0.5 * gamma * eta;
    const double b = 1.0 - s * eta;
    const double c = 1.0 / (b * b);
    p = gamma * energy / volume + k * eta * c * (1.0 - a);
    kt = (1.0 - eta) * k * ((1.0 - 2.0 * a) * c + s * 2.0 * eta * c * (1.0 - a) / b) + gamma * (energy / volume + p);
  } else {
    p = k * eta;
    kt = k;
  }
  stiff_k = std::fmax(stiff_k, kt);

  if (time != 0.0) {
    const double rate = (deps[0] + deps[1] + deps[2]) / dt;
    if (rate < 0.0) {
      const double l = length != 0.0 ? length : std::cbrt(volume);
      const double cq = rho0 * l * (0.06 * std::sqrt(k / rho0) + 1.5 * std::fabs(rate) * l);
      p += std::fabs(rate) * cq;
      stiff_visc = std::fmax(stiff_visc,
                             std::sqrt((volume / inivol) / (rho0 * parm(mat, mat_slot::shear_modulus_e))) * cq);
    }
  }

  p += eosdata[2];
  eosdata[0] = p;
  const double mean = -(stress[0] + stress[1] + stress[2]) / 3.0;
  for (int i = 0; i < 3; ++i) stress[i] = stress[i] + mean - p;
}
