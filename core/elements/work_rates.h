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

#include <cstdint>

#include "core/mesh/element_types.h"
#include "core/mesh/tensor_math.h"

inline constexpr int kWorkRateValues = 7;

// Sizes the buffers for the points of every solid type of the model (outside
// a team region; it allocates only when the model has more points than
// before) and marks them not formed.
void prepare_work_rates();
// The buffer of a type (nullptr before prepare_work_rates or without points).
double* work_rate_buffer(int type);
// Whether the strain stage formed the values of every type this step (the
// host strain stage did, a GPU strain stage did not); the stress update
// reads them once and marks them used.
void set_work_rates_formed(bool formed);
// The values of a type when formed, else nullptr (the booking then pairs
// the strain increment).
const double* formed_work_rates(int type);

// The values of one point: r_old, u_old, uinv_old its rotation (by columns),
// stretch and inverse stretch (11, 22, 33, 12, 23, 31) before the step, r, u,
// uinv after it, volume its volume after it, s its stress before the stress
// update.
inline void point_work_rates(const double* r_old, const double* u_old, const double* uinv_old, const double* r,
                             const double* u, const double* uinv, double volume, const double* s, double* out) {
  const auto product = [](const double* x, const double* y, double* z) {
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) z[i + 3 * j] = x[i] * y[3 * j] + x[i + 3] * y[3 * j + 1] + x[i + 6] * y[3 * j + 2];
  };
  double q[9], qt[9];
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      q[i + 3 * j] = r_old[3 * i] * r[3 * j] + r_old[3 * i + 1] * r[3 * j + 1] + r_old[3 * i + 2] * r[3 * j + 2];
      qt[j + 3 * i] = q[i + 3 * j];
    }
  double un[9], uo[9], un_inv[9], uo_inv[9], t[9], a[9], b[9];
  symmetric_to_full(u, un);
  symmetric_to_full(u_old, uo);
  symmetric_to_full(uinv, un_inv);
  symmetric_to_full(uinv_old, uo_inv);
  product(un, uo_inv, t);
  product(q, t, a);  // Q U(n+1) U(n)^-1
  product(uo, un_inv, t);
  product(qt, t, b);  // Q^T U(n) U(n+1)^-1
  const double det_new = det_3x3(un);
  const double volume_old = det_new != 0.0 ? volume * det_3x3(uo) / det_new : volume;
  const double d_old[6] = {a[0] - 1.0, a[4] - 1.0, a[8] - 1.0, a[1] + a[3], a[5] + a[7], a[2] + a[6]};
  out[0] = 0.5 * volume_old *
           (s[0] * d_old[0] + s[1] * d_old[1] + s[2] * d_old[2] + s[3] * d_old[3] + s[4] * d_old[4] + s[5] * d_old[5]);
  out[1] = 1.0 - b[0];
  out[2] = 1.0 - b[4];
  out[3] = 1.0 - b[8];
  out[4] = -(b[1] + b[3]);
  out[5] = -(b[5] + b[7]);
  out[6] = -(b[2] + b[6]);
}

// A point the strain stage skips: no first half, its increment for the second.
inline void skipped_point_work_rates(const double* deps, double* out) {
  out[0] = 0.0;
  for (int i = 0; i < 6; ++i) out[1 + i] = deps[i];
}
