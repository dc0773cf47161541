// Irregularization value of a cubic hexahedron (64 points): how unevenly the
// element is strained through its thickness, from the strains of its first
// and last eight points. One body for the host material stage and the
// device kernels, so both back ends give the same value.
#pragma once

#include <cmath>

#include "core/database/host_device.h"

// min(cap, 0.125 factor |A - B| / max(1e-6, |A + B|)) with A and B the sums
// of the strain 6-vectors of points 1-8 and 57-64 (element_strain: the
// element's 64 x 6 strains) and |X| = sqrt(X11^2 + X22^2 + X33^2 +
// 2 (X12^2 + X23^2 + X31^2)).
QGPU_HD inline double hexc_stress_gradient(const double* element_strain, double factor, double cap) {
  double sa[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, sb[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  for (int k = 0; k < 8; ++k) {
    for (int i = 0; i < 6; ++i) {
      sa[i] += element_strain[6 * k + i];
      sb[i] += element_strain[6 * (56 + k) + i];
    }
  }
  double diff[6], sum[6];
  for (int i = 0; i < 6; ++i) {
    diff[i] = sa[i] - sb[i];
    sum[i] = sa[i] + sb[i];
  }
  const auto norm = [](const double* x) {
    return std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + 2.0 * (x[3] * x[3] + x[4] * x[4] + x[5] * x[5]));
  };
  return std::fmin(cap, 0.125 * factor * norm(diff) / std::fmax(1.0e-6, norm(sum)));
}
