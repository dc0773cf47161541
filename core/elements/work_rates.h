// What the energy booking of the stress update pairs with the stresses, per
// integration point of every solid type, formed by the strain stage.
//
// The internal forces of a step are the stresses of its configuration on the
// gradients of that configuration, f(n) . dx = sum V(n) sigma(n) : dx grad N(n).
// With the kinetic energy centred on the time of the internal energy, the
// velocity update balances the trapezoid work 1/2 (f(n) + f(n+1)) . (x(n+1) -
// x(n)) exactly. The work of a point over the step is therefore booked as
//   1/2 V(n) s(n) : d(n) + 1/2 V(n+1) s(n+1) : d(n+1),
// with s the stress in the unrotated frame of its own time and d the
// displacement gradient of the step in that frame and configuration:
//   d(n)   = sym(Q U(n+1) U(n)^-1) - I,    Q = R(n)^T R(n+1),
//   d(n+1) = I - sym(Q^T U(n) U(n+1)^-1),
// and V(n) = V(n+1) det U(n) / det U(n+1). Pairing the strain increment of the
// model instead (the increment of the logarithmic strain, with the volume
// after the step) books an error of second order in the increment per step
// that adds up over the steps: on coarse meshes that swing by a good part of
// their strain in a step, the booked energy left the energy of the state by
// more than the energy itself.
//
// Per point kWorkRateValues doubles: the first half of the step's work (from
// the stress before the stress update), then d(n+1) (six values, engineering
// shears) for the second half. A point the strain stage skips gets a first
// half of 0 and d(n+1) = its strain increment.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/elements/solid_arrays.h"
#include "core/mesh/element_types.h"
#include "core/mesh/tensor_math.h"

inline constexpr int kWorkRateValues = 7;

// Sizes the buffers for the points of every solid type of the model (outside
// a team region; it allocates only when the model's point count changes)
// and marks them not formed. With old_states also a buffer of each point's
// rotation and stretch before the step (9 + 6 values), for strain stages
// that run on the devices.
void prepare_work_rates(bool old_states = false);
// The rotations and stretches before the step of a type's points (after
// prepare_work_rates(true)), or nullptr.
double* work_rate_old_states(int type);
// The values of point `at` in the work-rate buffer of the arrays.
inline double* point_work_rate(const SolidArrays& a, std::int64_t at) {
  return a.work_rate + kWorkRateValues * (at - a.work_rate_from);
}
// The values of the energy booking of every element of the type from the
// points' rotations and stretches before the step (old, 15 values per point)
// and after it (the type's arrays), for a strain stage on the devices; a
// failed element's points get those of a skipped point.
void form_work_rates_from_states(const SolidArrays& a, const double* old);
// The buffer of a type (nullptr before prepare_work_rates or without points).
double* work_rate_buffer(int type);
// Whether the strain stage formed the values of every type this step (the
// host strain stage did, a GPU strain stage did not); the stress update
// reads them once and marks them used.
void set_work_rates_formed(bool formed);
// The values of a type when formed, else nullptr (the booking then pairs
// the strain increment).
const double* formed_work_rates(int type);

// A choice per value: a where m holds, else b (for doubles and for the
// lane values of the strain stage, whose comparisons give masks).
inline double work_rate_select(bool m, double a, double b) { return m ? a : b; }

// The values of one point: r_old, u_old its rotation (by columns) and
// stretch (11, 22, 33, 12, 23, 31) before the step, uinv_old and det_old the
// inverse and determinant of u_old (symmetric_inverse, which the strain
// increment also takes), r, u after it, volume its volume after it, s its
// stress before the stress update. The inverse of the new stretch is formed
// here from u, so that a strain stage on the devices, which hands back R and
// U, books the same values.
// trace_old and volume_old receive tr d(n) and V(n) (for mean_trace_work_rates).
// T is double, or the lane value of the strain stage, which runs several
// points side by side through the same operations (the same results).
template <class T>
inline void point_work_rates(const T* r_old, const T* u_old, const T* uinv_old, const T& det_old, const T* r,
                             const T* u, const T& volume, const T* s, T* out, T& trace_old, T& volume_old) {
  // Entry (i, k) of a symmetric tensor's full matrix, and the products of
  // full 3 x 3 matrices (by columns) with the operands read in place: no
  // copies of the full or transposed matrices.
  constexpr int sym[9] = {0, 3, 5, 3, 1, 4, 5, 4, 2};
  const auto product_sym = [&](const T* x, const T* y, T* z) {  // both symmetric
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        z[i + 3 * j] = x[sym[i]] * y[sym[3 * j]] + x[sym[i + 3]] * y[sym[3 * j + 1]] + x[sym[i + 6]] * y[sym[3 * j + 2]];
  };
  T q[9];
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      q[i + 3 * j] = r_old[3 * i] * r[3 * j] + r_old[3 * i + 1] * r[3 * j + 1] + r_old[3 * i + 2] * r[3 * j + 2];
  T uinv[6];
  const T det_new = symmetric_inverse(u, uinv);
  T t[9], a[9], b[9];
  product_sym(u, uinv_old, t);
  for (int j = 0; j < 3; ++j)  // Q U(n+1) U(n)^-1
    for (int i = 0; i < 3; ++i) a[i + 3 * j] = q[i] * t[3 * j] + q[i + 3] * t[3 * j + 1] + q[i + 6] * t[3 * j + 2];
  product_sym(u_old, uinv, t);
  for (int j = 0; j < 3; ++j)  // Q^T U(n) U(n+1)^-1
    for (int i = 0; i < 3; ++i)
      b[i + 3 * j] = q[3 * i] * t[3 * j] + q[3 * i + 1] * t[3 * j + 1] + q[3 * i + 2] * t[3 * j + 2];
  volume_old = work_rate_select(det_new == T(0.0), volume, volume * det_old / det_new);
  const T d_old[6] = {a[0] - T(1.0), a[4] - T(1.0), a[8] - T(1.0), a[1] + a[3], a[5] + a[7], a[2] + a[6]};
  out[0] = T(0.5) * volume_old *
           (s[0] * d_old[0] + s[1] * d_old[1] + s[2] * d_old[2] + s[3] * d_old[3] + s[4] * d_old[4] + s[5] * d_old[5]);
  out[1] = T(1.0) - b[0];
  out[2] = T(1.0) - b[4];
  out[3] = T(1.0) - b[8];
  out[4] = -(b[1] + b[3]);
  out[5] = -(b[5] + b[7]);
  out[6] = -(b[2] + b[6]);
  trace_old = d_old[0] + d_old[1] + d_old[2];
}

// The linear hexahedron's forces take the element's volume-weighted mean
// stress in place of each point's: its work pairs each point's stress with a
// gradient whose trace is the volume-weighted mean trace of the element's
// points (then sum V s : d over the points is the work of those forces).
// n points with their values (out, kWorkRateValues each), stresses s before
// the update, traces and volumes of time n, and volumes v of time n + 1.
inline void mean_trace_work_rates(int n, const double* s, const double* trace_old, const double* volume_old,
                                  const double* v, double* out) {
  double old_sum = 0.0, old_volume = 0.0, new_sum = 0.0, new_volume = 0.0;
  for (int p = 0; p < n; ++p) {
    const double* o = out + kWorkRateValues * p;
    old_sum += volume_old[p] * trace_old[p];
    old_volume += volume_old[p];
    new_sum += v[p] * (o[1] + o[2] + o[3]);
    new_volume += v[p];
  }
  if (!(old_volume > 0.0) || !(new_volume > 0.0)) return;
  const double old_mean = old_sum / old_volume, new_mean = new_sum / new_volume;
  for (int p = 0; p < n; ++p) {
    double* o = out + kWorkRateValues * p;
    const double* sp = s + 6 * p;
    o[0] += 0.5 * volume_old[p] * (sp[0] + sp[1] + sp[2]) * (old_mean - trace_old[p]) / 3.0;
    const double shift = (new_mean - (o[1] + o[2] + o[3])) / 3.0;
    for (int i = 1; i <= 3; ++i) o[i] += shift;
  }
}

// A point the strain stage skips: no first half, its increment for the second.
inline void skipped_point_work_rates(const double* deps, double* out) {
  out[0] = 0.0;
  for (int i = 0; i < 6; ++i) out[1 + i] = deps[i];
}
