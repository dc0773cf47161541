// Mesh regularisation of cubic hexahedra on the device: per element, how
// unevenly it is strained through its thickness, from the mean strain of its
// first eight and its last eight integration points.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/mesh/host_device.h"
#include "ext/gpu/runtime/qgpu.h"

namespace regularization {

// The sum of eight values by the tree of the device (steps of 4, 2, 1).
QGPU_HD inline double tree_sum8(const double* v) {
  const double b0 = v[0] + v[4], b1 = v[1] + v[5], b2 = v[2] + v[6], b3 = v[3] + v[7];
  return (b0 + b2) + (b1 + b3);
}

// min(cap, f 0.125 |Sa - Sb| / max(0.01, |Sa + Sb|)) in single precision, Sa
// and Sb the sums of the strains of points 0-7 and 56-63 of the element's
// strains (6 per point, engineering shears; the norm halves their squares).
QGPU_HD inline float regularization_value(const double* element_strain, double factor, double cap) {
  double sa[6], sb[6];
  for (int k = 0; k < 6; ++k) {
    double a[8], b[8];
    for (int q = 0; q < 8; ++q) {
      a[q] = element_strain[6 * q + k];
      b[q] = element_strain[6 * (56 + q) + k];
    }
    sa[k] = tree_sum8(a);
    sb[k] = tree_sum8(b);
  }
  double d = 0.0, s = 0.0;
  for (int k = 0; k < 3; ++k) {
    d += (sa[k] - sb[k]) * (sa[k] - sb[k]);
    s += (sa[k] + sb[k]) * (sa[k] + sb[k]);
  }
  double dt = 0.0, st = 0.0;
  for (int k = 3; k < 6; ++k) {
    dt += (sa[k] - sb[k]) * (sa[k] - sb[k]);
    st += (sa[k] + sb[k]) * (sa[k] + sb[k]);
  }
  d = std::sqrt(d + 0.5 * dt);
  s = std::sqrt(s + 0.5 * st);
  const float v = static_cast<float>(factor * 0.125 * d / (s > 0.01 ? s : 0.01));
  const float c = static_cast<float>(cap);
  return c < v ? c : v;
}

}  // namespace regularization

// reg_factor of every active element of a hexc group (another element type
// launches nothing).
void launch_kernel_regularization(const std::int32_t* elem_fail, const double* strain, float* reg_factor,
                                  double factor, double cap, std::uint64_t points_per_element,
                                  std::uint64_t elements, std::uint64_t element_type, qgpu::Stream stream);
