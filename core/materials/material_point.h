// What a material point update works with: the step values it reads, the
// conventions of the point state and small inline helpers shared by the
// models.
//
// Point state (six components xx, yy, zz, xy, yz, zx): total strain and
// strain increment with engineering shears, stress with tensor shears,
// pressure positive in compression. A model's point update is a plain
// function of one point's data (strain, increment, stress, history, the
// material's 100 parameters, the step values and its counters), so a GPU
// material kernel can share it where the two agree. Parameter k of the
// record is M[k - 1]; history variable k is H[k - 1].
#pragma once

#include <cmath>
#include <cstdint>

#include "core/database/host_device.h"

// Time values a point update reads: the current time and the time step.
struct MaterialStepValues {
  double time = 0.0;
  double dt = 0.0;
};

// Slots of the material record that every model reads.
namespace mat_slot {
inline constexpr int record_reals = 100;  // reals per material record
inline constexpr int density = 1;
inline constexpr int youngs_modulus = 2;
inline constexpr int shear_modulus_e = 42;  // E / (2 (1 + nu))
inline constexpr int shear_modulus = 43;    // G used by the models
inline constexpr int bulk_modulus = 44;     // K used by the models
inline constexpr int damage_references = 60;  // 60 .. 68
inline constexpr int thermal_flag = 70;
inline constexpr int heat_expansion = 71;
inline constexpr int heat_capacity = 72;
inline constexpr int work_conversion = 74;
inline constexpr int reference_temperature = 75;
inline constexpr int expansion_curve = 77;
inline constexpr int damage_criterion = 80;
inline constexpr int failure_mode = 81;
inline constexpr int damage_parameters = 82;  // 82 .. 90
inline constexpr int irregularization_cap = 69;
inline constexpr int irregularization_factor = 99;
}  // namespace mat_slot

namespace material_point {

QGPU_HD inline double parm(const double* m, int k) { return m[k - 1]; }

// Rounded to the nearest integer, halves away from zero.
QGPU_HD inline int round_int(double x) { return static_cast<int>(std::lround(x)); }

QGPU_HD inline double trace(const double* t) { return t[0] + t[1] + t[2]; }

// std::fmax and std::fmin as the library computes them (the second value
// when both are equal, the other one when one is NaN), without the call.
QGPU_HD inline double fmax_value(double x, double y) { return (x > y || y != y) ? x : y; }
QGPU_HD inline double fmin_value(double x, double y) { return (x < y || y != y) ? x : y; }
// std::max and std::min as the library computes them (the first value when
// the two are equal or unordered), callable from device code too.
QGPU_HD inline double max_of(double a, double b) { return a < b ? b : a; }
QGPU_HD inline double min_of(double a, double b) { return b < a ? b : a; }

// std::max and std::min of two values (the first when they are equal).
QGPU_HD inline double larger(double x, double y) { return x < y ? y : x; }
QGPU_HD inline double smaller(double x, double y) { return y < x ? y : x; }
// std::clamp of x to [lo, hi].
QGPU_HD inline double clamped(double x, double lo, double hi) { return x < lo ? lo : (hi < x ? hi : x); }

// The deviator of a stress (tensor shears kept).
QGPU_HD inline void stress_deviator(const double* t, double* s) {
  const double mean = (t[0] + t[1] + t[2]) / 3.0;
  s[0] = t[0] - mean;
  s[1] = t[1] - mean;
  s[2] = t[2] - mean;
  s[3] = t[3];
  s[4] = t[4];
  s[5] = t[5];
}

// The deviatoric tensor of a strain-like 6-vector with engineering shears:
// normal components less a third of the trace, shears halved.
QGPU_HD inline void strain_deviator(const double* d, double* e) {
  const double third = (d[0] + d[1] + d[2]) / 3.0;
  e[0] = d[0] - third;
  e[1] = d[1] - third;
  e[2] = d[2] - third;
  e[3] = 0.5 * d[3];
  e[4] = 0.5 * d[4];
  e[5] = 0.5 * d[5];
}

// sqrt(2/3 e:e) of a deviatoric tensor e (tensor shears).
QGPU_HD inline double equivalent_strain(const double* e) {
  return std::sqrt(2.0 / 3.0 *
                   (e[0] * e[0] + e[1] * e[1] + e[2] * e[2] + 2.0 * (e[3] * e[3] + e[4] * e[4] + e[5] * e[5])));
}

// Effective strain rate sqrt(2/3 e:e) / dt of a deviatoric increment e over
// a step dt. The first step of a run, whose step is still the start value
// 1e-20, evaluates the stress of the configuration at time 0: nothing has
// moved, its increment is rounding alone, and no rate is formed from it.
QGPU_HD inline double equivalent_strain_rate(const double* e, double dt) {
  return dt > 1e-20 ? equivalent_strain(e) / dt : 0.0;
}

// Index (0, 1, 2) of the largest of three values with the ties of the
// models: the first when it exceeds both others, else the second when it
// exceeds the third, else the third.
QGPU_HD inline int largest_index(const double* v) {
  if (v[0] > v[1] && v[0] > v[2]) return 0;
  if (v[1] > v[2]) return 1;
  return 2;
}

}  // namespace material_point
