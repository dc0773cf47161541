// Device kernels of the element pipeline of the nine solid types:
// kinematics, polar decomposition and strain increment,
// volumetric strain correction, internal forces, and the keyed force
// assembly. Each kernel is a QGPU_HD body of one item (element, point,
// slot or node) and an ElementKernelParams record; the launchers of
// element_launch.h run them on either back end.
//
// Device arrays use the host layouts of the element pools (point-major
// records, matrices by columns, symmetric tensors xx, yy, zz, xy, yz, zx with
// engineering shear strains), so a transfer is a plain copy of a range. The
// arithmetic follows the host kernels of core/elements operation by operation
// and calls the same shared routines (inverse, polar decomposition, midpoint
// increment, stress rotation), so one device gives the host's results.
#pragma once

#include <cstdint>

#include "core/elements/damping_point.h"
#include "core/mesh/eigen_polar.h"
#include "core/database/host_device.h"
#include "core/mesh/tensor_math.h"

// Failure flag values: 1 eroded (set by the host), 5 turned inside out in
// the current step (set by the kinematics kernel).
inline constexpr std::int32_t kElementEroded = 1;
inline constexpr std::int32_t kElementInverted = 5;

struct ElementKernelParams {
  int type = 0;             // solid type code 1 .. 9
  int columns = 0;          // natural coordinates of the shape table: 3 or 4
  int nodes = 0;            // N per element
  int points = 0;           // P per element
  int width = 0;            // gradient values per point (tetl: per element) 12 or 9
  std::int64_t elements = 0;
  std::int64_t node_count = 0;  // nodes of the model
  int time_is_zero = 1;     // rigid elements are computed at time 0 only
  const std::int32_t* node_list = nullptr;  // N per element, 1-based
  std::int32_t* fail = nullptr;
  const std::int32_t* rigid = nullptr;
  const std::int32_t* initial_f_flag = nullptr;  // 1: F is composed with the initial F
  // Every type but tetl: dN_n/dxi_c at point p, index (p N + n) M + c (M
  // columns), and the weight of every point.
  const double* shape = nullptr;
  const double* weight = nullptr;
  // hexc: element size (1 per element) and its four size factors.
  double* esize = nullptr;
  const double* size_factors = nullptr;
  const double* coord = nullptr;  // 3 per node
  double* gradient = nullptr;     // current gradients (inverse Jacobians)
  const double* gradient0 = nullptr;
  double* volume = nullptr;
  const double* volume0 = nullptr;
  double* fmat = nullptr;
  const double* fmat0 = nullptr;
  double* rmat = nullptr;
  double* umat = nullptr;
  double* uinv = nullptr;
  double* deps = nullptr;
  double* strain = nullptr;
  const double* stress = nullptr;
  double* slot_forces = nullptr;  // 3 per element-node slot, slot e N + n
  // Assembly (20.121): keys and values of the slots, sorted by key; the
  // slots of node k are node_start[k] .. node_end[k] - 1 (k from 0).
  std::uint32_t* keys = nullptr;
  std::uint32_t* values = nullptr;
  std::uint32_t* node_start = nullptr;
  std::uint32_t* node_end = nullptr;
  double* node_force = nullptr;   // 3 per node
};

namespace element_kernels {

QGPU_HD inline void copy9(const double* a, double* b) {
  for (int i = 0; i < 9; ++i) b[i] = a[i];
}

QGPU_HD inline void identity9(double* f) {
  for (int i = 0; i < 9; ++i) f[i] = (i % 4 == 0) ? 1.0 : 0.0;
}

// c = a b (by columns).
QGPU_HD inline void multiply9(const double* a, const double* b, double* c) {
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) c[i + 3 * j] = a[i] * b[3 * j] + a[i + 3] * b[3 * j + 1] + a[i + 6] * b[3 * j + 2];
}

QGPU_HD inline bool rigid(const ElementKernelParams& p, std::int64_t e) { return p.rigid[e] != 0; }

// Types of volume (area) coordinates whose gradients are a 4 x 3 matrix D:
// quadratic and cubic tetrahedra and prisms.
QGPU_HD inline bool tangent_form(int type) { return type == 3 || type == 5 || type == 8 || type == 9; }
QGPU_HD inline bool curved_prism(int type) { return type == 8 || type == 9; }

// Elements the kinematics leaves out: eroded ones, and rigid ones once the
// time is not 0 (linear prism: every flagged element, rigid or not).
QGPU_HD inline bool kinematics_skipped(const ElementKernelParams& p, std::int64_t e) {
  if (p.type == 7) return p.fail[e] != 0;
  if (tangent_form(p.type)) return p.fail[e] == kElementEroded;
  return p.fail[e] == kElementEroded || (p.time_is_zero == 0 && rigid(p, e));
}

// The strain and force stages leave out eroded elements (also those
// inverted in this step) and, for hexahedra, rigid ones; the linear
// tetrahedron leaves out rigid ones only, the linear prism none.
QGPU_HD inline bool stage_skipped(const ElementKernelParams& p, std::int64_t e) {
  if (p.type == 7) return false;
  if (p.type == 1) return rigid(p, e);
  if (!tangent_form(p.type) && rigid(p, e)) return true;
  return p.fail[e] == kElementEroded || p.fail[e] == kElementInverted;
}

// Volume of a point from its Jacobian determinant.
QGPU_HD inline double point_volume(const ElementKernelParams& p, double det, int k) {
  if (p.type == 2) return det;
  if (p.type == 3) return det / 24.0;
  if (p.type == 7) return det / 48.0;
  // The prism node order makes det negative for a sound quadratic or cubic
  // prism with the columns (L2 - L1, L3 - L1, zeta).
  if (curved_prism(p.type)) return -p.weight[k] * det;
  return p.weight[k] * det;
}

QGPU_HD inline void gather(const ElementKernelParams& p, std::int64_t e, int n, double* x) {
  const double* c = p.coord + 3 * static_cast<std::int64_t>(p.node_list[e * p.nodes + n] - 1);
  x[0] = c[0];
  x[1] = c[1];
  x[2] = c[2];
}

// 20.110 / 20.111 / 20.112, linear tetrahedron (one item per element):
// Jacobian [x2 - x1, x3 - x1, x4 - x1], its inverse and determinant, the
// volume det / 6 and the shape-function gradients D, and F from the
// reference gradients. An inverted element keeps its previous values and is
// flagged.
QGPU_HD inline void kinematics_tetl(const ElementKernelParams& p, std::int64_t e) {
  if (kinematics_skipped(p, e)) return;
  double x[4][3];
  for (int n = 0; n < 4; ++n) gather(p, e, n, x[n]);
  double j[9];
  for (int i = 0; i < 3; ++i) {
    j[i] = x[1][i] - x[0][i];
    j[i + 3] = x[2][i] - x[0][i];
    j[i + 6] = x[3][i] - x[0][i];
  }
  double jinv[9], det;
  inv_3x3(j, jinv, det);
  if (!(det > 0.0)) {
    p.fail[e] = kElementInverted;
    return;
  }
  p.volume[e] = det / 6.0;
  double* d = p.gradient + 12 * e;
  for (int c = 0; c < 3; ++c) {
    const double r1 = jinv[3 * c], r2 = jinv[3 * c + 1], r3 = jinv[3 * c + 2];
    d[4 * c + 1] = r1;
    d[4 * c + 2] = r2;
    d[4 * c + 3] = r3;
    d[4 * c] = -(r1 + r2 + r3);
  }
  const double* g0 = p.gradient0 + 12 * e;
  double* f = p.fmat + 9 * e;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 3; ++i)
      f[i + 3 * c] = x[0][i] * g0[4 * c] + x[1][i] * g0[4 * c + 1] + x[2][i] * g0[4 * c + 2] + x[3][i] * g0[4 * c + 3];
}

// 20.110 / 20.111 / 20.112, hexahedra and linear prism (one item per
// point): the Jacobian from the shape-derivative table (nodes in order),
// inverse, point volume; a non-positive volume flags the element and leaves
// volume 1e-12 of the initial one, zero gradients and F = I; F is composed
// with the initial F where the element carries one.
QGPU_HD inline void kinematics_inverse_jacobian(const ElementKernelParams& p, std::int64_t at) {
  const std::int64_t e = at / p.points;
  const int k = static_cast<int>(at - e * p.points);
  if (kinematics_skipped(p, e)) return;
  double j[9];
  for (int i = 0; i < 9; ++i) j[i] = 0.0;
  for (int n = 0; n < p.nodes; ++n) {
    double x[3];
    gather(p, e, n, x);
    const double* d = p.shape + 3 * (static_cast<std::int64_t>(k) * p.nodes + n);
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 3; ++i) j[i + 3 * c] += x[i] * d[c];
  }
  double jinv[9], det;
  inv_3x3(j, jinv, det);
  double* g = p.gradient + 9 * at;
  double f[9];
  const double vol = point_volume(p, det, k);
  if (vol > 0.0) {
    p.volume[at] = vol;
    copy9(jinv, g);
    multiply9(j, p.gradient0 + 9 * at, f);
  } else {
    p.fail[e] = kElementInverted;
    p.volume[at] = 1.0e-12 * p.volume0[at];
    for (int i = 0; i < 9; ++i) g[i] = 0.0;
    identity9(f);
  }
  if (p.initial_f_flag != nullptr && p.fmat0 != nullptr && p.initial_f_flag[e] == 1) {
    double c[9];
    multiply9(f, p.fmat0 + 9 * at, c);
    copy9(c, f);
  }
  copy9(f, p.fmat + 9 * at);
}

// 20.110 / 20.111 / 20.112, quadratic and cubic tetrahedra and prisms (one
// item per element): per point the natural tangents X_m = sum x_n dN_n/dc_m,
// the Jacobian [X2 - X1, X3 - X1, X4 - X1] (prisms: [X2 - X1, X3 - X1, X4]),
// its inverse, the volume and D, and F = sum_m X_m D0(m, .) (prisms: times
// the initial F where the element carries one). An inverted point flags
// the element: tetq keeps 0.001 of its initial volume (the element's
// volumes are then scaled back to their computed sum), D = 0 and its F;
// prisms 1e-12 of the initial volume, D = 0, F = I; tetc its volume, D = 0,
// F = I.
QGPU_HD inline void kinematics_tangent_form(const ElementKernelParams& p, std::int64_t e) {
  if (kinematics_skipped(p, e)) return;
  const int N = p.nodes, P = p.points;
  const bool prism = curved_prism(p.type), tetq = p.type == 3;
  const bool initial_f = prism && p.initial_f_flag != nullptr && p.fmat0 != nullptr && p.initial_f_flag[e] == 1;
  double computed_sum = 0.0, deficit = 0.0;
  for (int k = 0; k < P; ++k) {
    const std::int64_t at = e * P + k;
    double xm[4][3];
    for (int m = 0; m < 4; ++m) xm[m][0] = xm[m][1] = xm[m][2] = 0.0;
    for (int n = 0; n < N; ++n) {
      double x[3];
      gather(p, e, n, x);
      const double* d = p.shape + 4 * (static_cast<std::int64_t>(k) * N + n);
      for (int m = 0; m < 4; ++m)
        for (int i = 0; i < 3; ++i) xm[m][i] += x[i] * d[m];
    }
    double j[9];
    for (int i = 0; i < 3; ++i) {
      j[i] = xm[1][i] - xm[0][i];
      j[i + 3] = xm[2][i] - xm[0][i];
      j[i + 6] = prism ? xm[3][i] : xm[3][i] - xm[0][i];
    }
    double jinv[9], det;
    inv_3x3(j, jinv, det);
    const double vol = point_volume(p, det, k);
    double* d = p.gradient + 12 * at;
    const double* d0 = p.gradient0 + 12 * at;
    bool sound = vol > 0.0;
    if (tetq) {
      const double floor = 0.001 * p.volume0[at];
      computed_sum += vol;
      sound = vol > floor;
      if (!sound) deficit += floor - vol;
      p.volume[at] = sound ? vol : floor;
    } else if (sound) {
      p.volume[at] = vol;
    } else if (prism) {
      p.volume[at] = 1.0e-12 * p.volume0[at];
    }
    if (sound) {
      for (int c = 0; c < 3; ++c) {
        const double r1 = jinv[3 * c], r2 = jinv[3 * c + 1], r3 = jinv[3 * c + 2];
        d[4 * c + 1] = r1;
        d[4 * c + 2] = r2;
        d[4 * c + 3] = r3;
        d[4 * c] = prism ? -(r1 + r2) : -(r1 + r2 + r3);
      }
    } else {
      p.fail[e] = kElementInverted;
      for (int i = 0; i < 12; ++i) d[i] = 0.0;
    }
    double f[9];
    if (sound || tetq) {
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i)
          f[i + 3 * c] = xm[0][i] * d0[4 * c] + xm[1][i] * d0[4 * c + 1] + xm[2][i] * d0[4 * c + 2] +
                         xm[3][i] * d0[4 * c + 3];
    } else {
      identity9(f);
    }
    if (initial_f) {
      double c[9];
      multiply9(f, p.fmat0 + 9 * at, c);
      copy9(c, f);
    }
    copy9(f, p.fmat + 9 * at);
  }
  if (tetq && deficit != 0.0) {
    const double scale = computed_sum / (computed_sum + deficit);
    for (int k = 0; k < P; ++k) p.volume[e * P + k] *= scale;
  }
}

// 20.114, quadratic tetrahedron (one item per element): the volumetric
// increments pulled towards their volume-weighted mean, with the weight
// (smallest point volume ratio)^0.01 (none for a ratio of 0 or below), then
// the increments added to the strains.
QGPU_HD inline void tetq_pressure_pull(const ElementKernelParams& p, std::int64_t e) {
  if (stage_skipped(p, e)) return;
  constexpr int P = 4;
  const std::int64_t first = e * P;
  double ratio = 1.0, dv[P], v[P], weighted = 0.0, total = 0.0;
  for (int k = 0; k < P; ++k) {
    v[k] = p.volume[first + k];
    const double r = v[k] / p.volume0[first + k];
    ratio = r < ratio ? r : ratio;
    const double* de = p.deps + 6 * (first + k);
    dv[k] = de[0] + de[1] + de[2];
    weighted += dv[k] * v[k];
    total += v[k];
  }
  ratio = 0.0 < ratio ? ratio : 0.0;
  const double w = std::pow(ratio, 0.01);
  if (w != 0.0) {
    const double mean = weighted / total;
    for (int k = 0; k < P; ++k) {
      double* de = p.deps + 6 * (first + k);
      const double shift = w * (mean - dv[k]) / 3.0;
      de[0] += shift;
      de[1] += shift;
      de[2] += shift;
    }
  }
  for (int k = 0; k < P; ++k)
    for (int i = 0; i < 6; ++i) p.strain[6 * (first + k) + i] += p.deps[6 * (first + k) + i];
}

// 20.110 / 20.111 / 20.112 / 20.144, cubic hexahedron (one item per
// element): the points as kinematics_inverse_jacobian computes them, and the
// element size 1.4 / sqrt(f), f the largest |grad xi_k|^2 / ((1 + s_k) s4)
// over the points (s1 .. s4 the element's size factors). An inverted point
// flags the element, keeps 1e-12 of its initial volume and zero gradients,
// and ends the element's point loop.
QGPU_HD inline void kinematics_hexc(const ElementKernelParams& p, std::int64_t e) {
  if (kinematics_skipped(p, e)) return;
  const int N = p.nodes, P = p.points;
  const bool initial_f = p.initial_f_flag != nullptr && p.fmat0 != nullptr && p.initial_f_flag[e] == 1;
  const double* sf = p.size_factors + 4 * e;
  double size_measure = 1.0e-20;
  for (int k = 0; k < P; ++k) {
    const std::int64_t at = e * P + k;
    double j[9];
    for (int i = 0; i < 9; ++i) j[i] = 0.0;
    for (int n = 0; n < N; ++n) {
      double x[3];
      gather(p, e, n, x);
      const double* d = p.shape + 3 * (static_cast<std::int64_t>(k) * N + n);
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i) j[i + 3 * c] += x[i] * d[c];
    }
    double jinv[9], det;
    inv_3x3(j, jinv, det);
    for (int r = 0; r < 3; ++r) {
      const double g2 = jinv[r] * jinv[r] + jinv[r + 3] * jinv[r + 3] + jinv[r + 6] * jinv[r + 6];
      size_measure = std::fmax(size_measure, g2 / ((1.0 + sf[r]) * sf[3]));
    }
    const double vol = point_volume(p, det, k);
    double* g = p.gradient + 9 * at;
    if (!(vol > 0.0)) {
      p.fail[e] = kElementInverted;
      p.volume[at] = 1.0e-12 * p.volume0[at];
      for (int i = 0; i < 9; ++i) g[i] = 0.0;
      break;
    }
    p.volume[at] = vol;
    copy9(jinv, g);
    double f[9];
    multiply9(j, p.gradient0 + 9 * at, f);
    if (initial_f) {
      double c[9];
      multiply9(f, p.fmat0 + 9 * at, c);
      copy9(c, f);
    }
    copy9(f, p.fmat + 9 * at);
  }
  p.esize[e] = 1.4 / std::sqrt(size_measure);
}

// 20.112: polar decomposition F = R U of one point, the midpoint strain
// increment from the previous U and U^-1, which the new ones replace.
QGPU_HD inline void polar_increment(const ElementKernelParams& p, std::int64_t at) {
  const std::int64_t e = at / p.points;
  if (stage_skipped(p, e)) {
    // A cubic hexahedron left out has no increment.
    if (p.type == 6)
      for (int i = 0; i < 6; ++i) p.deps[6 * at + i] = 0.0;
    return;
  }
  double r[9], u[6], uinv[6];
  polar_decomposition(p.fmat + 9 * at, r, u, uinv);
  double* u_old = p.umat + 6 * at;
  double* uinv_old = p.uinv + 6 * at;
  midpoint_strain_increment(u, u_old, uinv, uinv_old, p.deps + 6 * at);
  for (int i = 0; i < 9; ++i) p.rmat[9 * at + i] = r[i];
  for (int i = 0; i < 6; ++i) {
    u_old[i] = u[i];
    uinv_old[i] = uinv[i];
  }
}

// 20.101 strain += increment for the points of elements the stage keeps.
QGPU_HD inline void add_increment(const ElementKernelParams& p, std::int64_t at) {
  const std::int64_t e = at / p.points;
  if (stage_skipped(p, e)) return;
  for (int i = 0; i < 6; ++i) p.strain[6 * at + i] += p.deps[6 * at + i];
}

// 20.114, linear hexahedron and prism (one item per element): the strain
// increments are added, then every point's strain trace is set to
// ln(sum V / sum V0) and the normal increments (prism: all six) become the
// change of the corrected strain.
QGPU_HD inline void average_dilatation(const ElementKernelParams& p, std::int64_t e) {
  if (stage_skipped(p, e)) return;
  const int P = p.points;
  const std::int64_t first = e * P;
  constexpr int kMaxPoints = 8;
  const int components = p.type == 7 ? 6 : 3;
  double old[kMaxPoints][6];
  double v = 0.0, v0 = 0.0;
  for (int k = 0; k < P && k < kMaxPoints; ++k) {
    double* eps = p.strain + 6 * (first + k);
    const double* de = p.deps + 6 * (first + k);
    for (int i = 0; i < 6; ++i) old[k][i] = eps[i];
    for (int i = 0; i < 6; ++i) eps[i] += de[i];
  }
  for (int k = 0; k < P; ++k) {
    v += p.volume[first + k];
    v0 += p.volume0[first + k];
  }
  const double ev = std::log(v / v0);
  for (int k = 0; k < P && k < kMaxPoints; ++k) {
    double* eps = p.strain + 6 * (first + k);
    double* de = p.deps + 6 * (first + k);
    const double d = (ev - (eps[0] + eps[1] + eps[2])) / 3.0;
    eps[0] += d;
    eps[1] += d;
    eps[2] += d;
    for (int i = 0; i < components; ++i) de[i] = eps[i] - old[k][i];
  }
}

// 20.113 / 20.120 (one item per element): the co-rotational stress of each
// point turned to the global frame (hexl: the element's volume-weighted mean
// stress replaces each point's), the point's contributions v sigma grad N
// summed per node over the points in order, written to the element's node
// slots. A skipped element writes zeros.
QGPU_HD inline void internal_forces(const ElementKernelParams& p, std::int64_t e) {
  const int N = p.nodes, P = p.points;
  double* out = p.slot_forces + 3 * e * N;
  for (int i = 0; i < 3 * N; ++i) out[i] = 0.0;
  if (stage_skipped(p, e)) return;
  const bool hexl = p.type == 2;
  const bool tetl = p.type == 1;
  double mean_stress = 0.0;
  if (hexl) {
    double weighted = 0.0, total = 0.0;
    for (int k = 0; k < P; ++k) {
      const std::int64_t at = e * P + k;
      const double* s = p.stress + 6 * at;
      weighted += (s[0] + s[1] + s[2]) / 3.0 * p.volume[at];
      total += p.volume[at];
    }
    mean_stress = weighted / total;
  }
  for (int k = 0; k < P; ++k) {
    const std::int64_t at = e * P + k;
    const double* s = p.stress + 6 * at;
    double xx, yy, zz, xy, yz, zx;
    rotate_sym_tensor_split(s, p.rmat + 9 * at, xx, yy, zz, xy, yz, zx, 0);
    if (hexl) {
      const double shift = mean_stress - (s[0] + s[1] + s[2]) / 3.0;
      xx += shift;
      yy += shift;
      zz += shift;
    }
    const double v = p.volume[at];
    const int C = tetl || tangent_form(p.type) ? 4 : 3;
    const double* g = p.gradient + static_cast<std::int64_t>(p.width) * at;
    double q[4][3];
    for (int c = 0; c < C; ++c) {
      const double gx = g[c], gy = g[c + C], gz = g[c + 2 * C];
      q[c][0] = v * (xx * gx + xy * gy + zx * gz);
      q[c][1] = v * (xy * gx + yy * gy + yz * gz);
      q[c][2] = v * (zx * gx + yz * gy + zz * gz);
    }
    if (tetl) {
      for (int n = 0; n < 4; ++n)
        for (int i = 0; i < 3; ++i) out[3 * n + i] += q[n][i];
    } else {
      const int M = p.columns;
      for (int c = 0; c < C; ++c)
        for (int i = 0; i < 3; ++i)
          for (int n = 0; n < N; ++n) out[3 * n + i] += p.shape[M * (static_cast<std::int64_t>(k) * N + n) + c] * q[c][i];
    }
  }
}

// 20.121: key and value of every element-node slot (the node, from 0, and
// the slot number).
QGPU_HD inline void key_index(const ElementKernelParams& p, std::int64_t slot) {
  p.keys[slot] = static_cast<std::uint32_t>(p.node_list[slot] - 1);
  p.values[slot] = static_cast<std::uint32_t>(slot);
}

// 20.121: the first and one-past-last sorted slot of every node that has
// slots (the others keep 0 .. 0).
QGPU_HD inline void find_node_start(const ElementKernelParams& p, std::int64_t i) {
  const std::int64_t last = p.elements * p.nodes - 1;
  const std::uint32_t key = p.keys[i];
  if (i == 0 || p.keys[i - 1] != key) p.node_start[key] = static_cast<std::uint32_t>(i);
  if (i == last || p.keys[i + 1] != key) p.node_end[key] = static_cast<std::uint32_t>(i + 1);
}

// 20.121 (one item per node): the node's slot forces subtracted from its
// force in sorted (element) order, without atomics.
QGPU_HD inline void sum_forces(const ElementKernelParams& p, std::int64_t node) {
  const std::uint32_t start = p.node_start[node], end = p.node_end[node];
  if (start == end) return;
  double* f = p.node_force + 3 * node;
  double fx = f[0], fy = f[1], fz = f[2];
  for (std::uint32_t s = start; s < end; ++s) {
    const double* q = p.slot_forces + 3 * static_cast<std::int64_t>(p.values[s]);
    fx -= q[0];
    fy -= q[1];
    fz -= q[2];
  }
  f[0] = fx;
  f[1] = fy;
  f[2] = fz;
}

}  // namespace element_kernels

// 20.101: a[i] += b[i].
struct VectorAddParams {
  double* a = nullptr;
  const double* b = nullptr;
};

QGPU_HD inline void vector_add_item(const VectorAddParams& p, std::int64_t i) { p.a[i] += p.b[i]; }

// Stiffness damping around the force kernels: a relaxing viscous stress per
// point added to the stress before the forces and taken out after them, its
// work per point in `values` and summed per element and per chunk of
// kDampingChunk elements in element order (the host stage's order).
inline constexpr std::int64_t kDampingChunk = 256;

struct DampingKernelParams {
  int points = 0;  // P per element
  std::int64_t elements = 0;
  const std::int32_t* fail = nullptr;
  const std::int32_t* rigid = nullptr;
  const float* data = nullptr;  // beta, tau per element
  const double* deps = nullptr;
  const double* volume = nullptr;
  double* values = nullptr;        // work of each point (0: not damped)
  float* damp_stress = nullptr;    // 6 per point, kept from step to step
  double* stress = nullptr;
  double* chunk_sums = nullptr;    // one per chunk of kDampingChunk elements
  double dt = 0.0;
};

namespace element_kernels {

// Eroded and rigid elements get no viscous stress.
QGPU_HD inline bool damping_skipped(const DampingKernelParams& p, std::int64_t e) {
  return p.fail[e] > 0 || p.rigid[e] != 0;
}

QGPU_HD inline void stiffness_damping_add(const DampingKernelParams& p, std::int64_t i) {
  const std::int64_t e = i / p.points;
  if (damping_skipped(p, e)) return;
  const double beta = p.data[2 * e], tau = p.data[2 * e + 1];
  if (beta == 0.0) return;
  double b = 0.0, rate = 0.0;
  damping_factors(beta, tau, p.dt, b, rate);
  p.values[i] = p.volume[i] * damping_point_add(b, rate, p.damp_stress + 6 * i, p.deps + 6 * i, p.stress + 6 * i);
}

QGPU_HD inline void stiffness_damping_remove(const DampingKernelParams& p, std::int64_t i) {
  const std::int64_t e = i / p.points;
  if (damping_skipped(p, e)) return;
  damping_point_remove(p.damp_stress + 6 * i, p.stress + 6 * i);
}

QGPU_HD inline void damping_chunk_sum(const DampingKernelParams& p, std::int64_t c) {
  const std::int64_t first = c * kDampingChunk;
  const std::int64_t last = first + kDampingChunk < p.elements ? first + kDampingChunk : p.elements;
  double sum = 0.0;
  for (std::int64_t e = first; e < last; ++e) {
    double element = 0.0;
    for (int k = 0; k < p.points; ++k) element += p.values[e * p.points + k];
    sum += element;
  }
  p.chunk_sums[c] = sum;
}

}  // namespace element_kernels

// Internal energy of the points: half the product of stress and strain
// increment times the point volume added to each point's energy (single
// precision), and the points of each element summed into its energy.
struct EnergyKernelParams {
  int type = 0;
  int points = 0;
  std::int64_t elements = 0;
  const std::int32_t* fail = nullptr;
  const std::int32_t* rigid = nullptr;
  const double* stress = nullptr;
  const double* deps = nullptr;
  const double* volume = nullptr;
  float* point_energy = nullptr;
  float* element_energy = nullptr;
};

namespace element_kernels {

// Products of the six components, or false when one is NaN (the point's
// energy is then left alone).
QGPU_HD inline bool energy_products(const EnergyKernelParams& p, std::int64_t i, double* w) {
  for (int k = 0; k < 6; ++k) {
    const double s = p.stress[6 * i + k], d = p.deps[6 * i + k];
    if (s != s || d != d) return false;
    w[k] = s * d;
  }
  return true;
}

QGPU_HD inline bool energy_skipped(const EnergyKernelParams& p, std::int64_t i) {
  const std::int64_t e = i / p.points;
  return p.rigid[e] != 0 || p.fail[e] != 0;
}

// One thread per point: the products summed in component order.
QGPU_HD inline void compute_energy(const EnergyKernelParams& p, std::int64_t i) {
  double w[6];
  if (energy_skipped(p, i) || !energy_products(p, i, w)) return;
  double sum = 0.0;
  for (int k = 0; k < 6; ++k) sum += w[k];
  p.point_energy[i] = static_cast<float>(static_cast<double>(p.point_energy[i]) + p.volume[i] * 0.5 * sum);
}

// The pairwise order of six threads per point: (w0 + w3) + (w1 + w4), then
// + (w2 + w5).
QGPU_HD inline void compute_energy_pairwise(const EnergyKernelParams& p, std::int64_t i) {
  double w[6];
  if (energy_skipped(p, i) || !energy_products(p, i, w)) return;
  double sum = w[0] + w[3];
  sum += w[1] + w[4];
  sum += w[2] + w[5];
  p.point_energy[i] = static_cast<float>(static_cast<double>(p.point_energy[i]) + (sum * p.volume[i]) * 0.5);
}

// a[j] += a[j + k] for j < k.
QGPU_HD inline void fold(float* a, int k) {
  for (int j = 0; j < k; ++j) a[j] += a[j + k];
}

// Sum of the element's point energies as a tree in single precision:
// halves for 4, 8 and 64 points, thirds for 9 and 27, and for 6, 10 and 28
// points folds down to a few slots added last.
QGPU_HD inline void sum_energy(const EnergyKernelParams& p, std::int64_t e) {
  const int n = p.points;
  float a[64] = {};
  for (int k = 0; k < n && k < 64; ++k) a[k] = p.point_energy[e * n + k];
  float total = a[0];
  if (n == 4 || n == 8 || n == 64) {
    for (int k = n / 2; k >= 1; k /= 2) fold(a, k);
    total = a[0];
  } else if (n == 9 || n == 27) {
    for (int k = n / 3; k >= 1; k /= 3)
      for (int j = 0; j < k; ++j) a[j] = a[j] + a[j + k] + a[j + 2 * k];
    total = a[0];
  } else if (n == 6) {
    fold(a, 3);
    total = a[0] + a[1] + a[2];
  } else if (n == 10) {
    fold(a, 5);
    fold(a, 2);
    total = a[0] + a[1] + a[4];
  } else if (n == 28) {
    fold(a, 14);
    fold(a, 7);
    fold(a, 3);
    total = a[0] + a[1] + a[2] + a[6];
  }
  p.element_energy[e] = total;
}

}  // namespace element_kernels
