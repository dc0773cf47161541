// Small helpers of the point updates of the brittle and pressure-dependent
// materials that the host models and the device kernels of the GPU layer
// share (granular_point.h, concrete_point.h, ...): the larger and smaller
// of two values as std::max and std::min pick them, rounding of integer
// parameters, and the curve look-up of the host models.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/database/host_device.h"

namespace geo_point {

// std::max(a, b) and std::min(a, b): the first value on ties.
QGPU_HD inline double larger(double a, double b) { return a < b ? b : a; }
QGPU_HD inline double smaller(double a, double b) { return b < a ? b : a; }
// std::clamp(v, lo, hi).
QGPU_HD inline double clamped(double v, double lo, double hi) { return v < lo ? lo : (hi < v ? hi : v); }
// Nearest integer, halves away from zero (as std::lround).
QGPU_HD inline int rounded(double x) {
  return static_cast<int>(x < 0.0 ? -std::floor(0.5 - x) : std::floor(x + 0.5));
}
// Neither infinite nor not a number.
QGPU_HD inline bool finite(double x) { return x - x == 0.0; }

}  // namespace geo_point

// The value of curve k (internal number from 1) at x on the host: the
// curve store's look-up. The device kernels pass their own look-up of the
// device curve tables with the same call.
struct HostCurve {
  double operator()(std::int32_t k, double x) const;
};
