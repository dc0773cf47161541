// The point bodies of the solid internal forces, shared by the host kernels
// (internal_forces.cpp) and the device kernels of GPU element processing.
// Per point the co-rotational stress s is turned to global axes with the
// stored rotation (rotate_sym_tensor_split of tensor_math.h), hexl shifts
// it to the element's volume-weighted mean stress, the tractions
// q_c = V sigma grad(c) follow, and each node a adds sum_c dN_a/dc q_c.
// The host runs the points side by side (one array entry per point), the
// device one after the other; both call these routines in the same order,
// so they form the same forces to the last bit.
#pragma once

#include <cstdint>

#include "core/database/host_device.h"

namespace solid_point {

// Mean of the normal stresses of a point.
QGPU_HD inline double mean_stress(double sxx, double syy, double szz) { return (sxx + syy + szz) / 3.0; }

// The volume-weighted mean of the points' mean stresses (hexl).
QGPU_HD inline double volume_weighted_mean(int points, const double* mean, const double* volume) {
  double weighted = 0.0, total = 0.0;
  for (int p = 0; p < points; ++p) {
    weighted += mean[p] * volume[p];
    total += volume[p];
  }
  return weighted / total;
}

// q = v sigma grad of a point: sigma the global stress (xx .. zx), grad the
// gradient (gx, gy, gz) of one natural coordinate.
QGPU_HD inline void point_traction(double v, double xx, double yy, double zz, double xy, double yz, double zx,
                                   double gx, double gy, double gz, double& q0, double& q1, double& q2) {
  q0 = v * (xx * gx + xy * gy + zx * gz);
  q1 = v * (xy * gx + yy * gy + yz * gz);
  q2 = v * (zx * gx + yz * gy + zz * gz);
}

// out[n os] += d[n ds] q for the `nodes` nodes: one traction component q of
// one natural coordinate spread over the nodes by its shape derivatives d.
QGPU_HD inline void add_node_forces(int nodes, const double* d, int ds, double q, double* out, int os) {
  for (int n = 0; n < nodes; ++n) out[n * os] += d[n * ds] * q;
}

// The assembly of one node: its force f (3 values) less the element force
// vectors slot(k) (3 values each) of its slots k = first .. last - 1, in
// that order.
template <class Slot>
QGPU_HD inline void subtract_slot_forces(double* f, std::int64_t first, std::int64_t last, const Slot& slot) {
  double fx = f[0], fy = f[1], fz = f[2];
  for (std::int64_t k = first; k < last; ++k) {
    const double* q = slot(k);
    fx -= q[0];
    fy -= q[1];
    fz -= q[2];
  }
  f[0] = fx;
  f[1] = fy;
  f[2] = fz;
}

}  // namespace solid_point
