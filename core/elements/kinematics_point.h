// The point and element bodies of the solid kinematics, shared by the host
// kernels (element_kinematics.cpp) and the device kernels of GPU element
// processing: each side gathers the coordinates and the natural tangents in
// its own layout and loops over elements and points its own way, then hands
// them to these routines, so both form every stored value by the same
// operations in the same order.
//
// Matrices are 3 x 3 by columns, entry (i, j) at i + 3j; the 4 x 3 gradient
// matrix D of the volume-coordinate types is by columns too, entry (m, j) at
// m + 4j. `type` is the solid type code; a caller with a compile-time type
// passes a constant and the type tests fold away.
#pragma once

#include <cmath>

#include "core/database/host_device.h"
#include "core/mesh/element_types.h"
#include "core/mesh/tensor_math.h"

namespace solid_point {

QGPU_HD inline void copy9(const double* from, double* to) {
  for (int i = 0; i < 9; ++i) to[i] = from[i];
}

QGPU_HD inline void set_identity(double* f) {
  for (int i = 0; i < 9; ++i) f[i] = (i % 4 == 0) ? 1.0 : 0.0;
}

// c = a b.
QGPU_HD inline void multiply(const double* a, const double* b, double* c) {
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) c[i + 3 * j] = a[i] * b[3 * j] + a[i + 3] * b[3 * j + 1] + a[i + 6] * b[3 * j + 2];
}

// f = f f0.
QGPU_HD inline void post_multiply(double* f, const double* f0) {
  double c[9];
  multiply(f, f0, c);
  copy9(c, f);
}

// Types of volume (area) coordinates, whose gradients are the 4 x 3 matrix D:
// quadratic and cubic tetrahedra and prisms.
QGPU_HD constexpr bool tangent_form(int type) {
  return type == ELEMENT_TETQ || type == ELEMENT_TETC || type == ELEMENT_PRIQ || type == ELEMENT_PRIC;
}
QGPU_HD constexpr bool curved_prism(int type) { return type == ELEMENT_PRIQ || type == ELEMENT_PRIC; }

// Whether the kinematics leaves the element out: an eroded one (fail flag
// 1; pril: any non-zero flag), and a rigid hexahedron or tetl once the time
// is not 0. rigid() tells whether the element is rigid; it is asked only
// when that matters.
template <class Rigid>
QGPU_HD inline bool kinematics_skips(int type, int fail, bool time_not_zero, const Rigid& rigid) {
  if (type == ELEMENT_PRIL) return fail != 0;
  if (fail == 1) return true;
  if (!tangent_form(type)) return time_not_zero && rigid();  // hexahedra, tetl
  return false;
}

// Whether the strain and force stages leave the element out: tetl when it is
// rigid (its fail flag is not tested), pril never, hexahedra when failed or
// rigid, the other types when failed. `failed`: the element is eroded, also
// by the kinematics of this step.
template <class Rigid>
QGPU_HD inline bool stage_skips(int type, bool failed, const Rigid& rigid) {
  if (type == ELEMENT_PRIL) return false;
  if (type == ELEMENT_TETL) return rigid();
  if (failed) return true;
  if (!tangent_form(type)) return rigid();
  return false;
}

// Volume of a point from its Jacobian determinant; `weight` is the point's
// weight of the integration rule (not read by hexl, tetq and pril).
QGPU_HD inline double point_volume(int type, double det, double weight) {
  if (type == ELEMENT_HEXL) return det;
  if (type == ELEMENT_TETQ) return det / 24.0;
  if (type == ELEMENT_PRIL) return det / 48.0;
  // The prism node order makes det negative for a sound quadratic or cubic
  // prism with the columns (L2 - L1, L3 - L1, zeta).
  if (curved_prism(type)) return -weight * det;
  return weight * det;
}

// The hexc size measure after one more point: the largest of f and
// |grad xi_k|^2 / ((1 + s_k) s4) over the rows k of J^-1 (s1..s4 the
// element's size scale factors).
QGPU_HD inline double hexc_size_measure(const double* jinv, const double* sf, double f) {
  for (int k = 0; k < 3; ++k) {
    const double g2 = jinv[k] * jinv[k] + jinv[k + 3] * jinv[k + 3] + jinv[k + 6] * jinv[k + 6];
    f = std::fmax(f, g2 / ((1.0 + sf[k]) * sf[3]));
  }
  return f;
}

// The hexc element size from the largest size measure of its points.
QGPU_HD inline double hexc_element_size(double f) { return 1.4 / std::sqrt(f); }

// D (4 x 3 by columns): rows 2-4 the rows of J^-1, row 1 minus the sum of
// the rows of the volume (area) coordinates (prisms: the first two).
QGPU_HD inline void gradient_matrix(bool prism, const double* jinv, double* d) {
  for (int c = 0; c < 3; ++c) {
    const double r1 = jinv[3 * c], r2 = jinv[3 * c + 1], r3 = jinv[3 * c + 2];
    d[4 * c + 1] = r1;
    d[4 * c + 2] = r2;
    d[4 * c + 3] = r3;
    d[4 * c] = prism ? -(r1 + r2) : -(r1 + r2 + r3);
  }
}

// F(i, j) = sum_m X_m,i D0(m, j).
QGPU_HD inline void gradient_from_tangents(const double (&xm)[4][3], const double* d0, double* f) {
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      f[i + 3 * j] =
          xm[0][i] * d0[4 * j] + xm[1][i] * d0[4 * j + 1] + xm[2][i] * d0[4 * j + 2] + xm[3][i] * d0[4 * j + 3];
}

// The natural tangents of one point from its derivative table d (4 values
// per node, nodes in order): X_m = sum_n x_n dN_n/dc_m, x(n) the
// coordinates of node n.
template <class Coordinates>
QGPU_HD inline void natural_tangents(int nodes, const double* d, const Coordinates& x, double (&xm)[4][3]) {
  for (int m = 0; m < 4; ++m) xm[m][0] = xm[m][1] = xm[m][2] = 0.0;
  for (int n = 0; n < nodes; ++n) {
    const double* xn = x(n);
    const double* dn = d + 4 * n;
    for (int m = 0; m < 4; ++m)
      for (int i = 0; i < 3; ++i) xm[m][i] += xn[i] * dn[m];
  }
}

// The Jacobian sum_n x_n dN_n/dxi of one point of a hexahedron or the linear
// prism from its derivative table d (3 values per node, nodes in order).
template <class Coordinates>
QGPU_HD inline void natural_jacobian(int nodes, const double* d, const Coordinates& x, double* j) {
  for (int i = 0; i < 9; ++i) j[i] = 0.0;
  for (int n = 0; n < nodes; ++n) {
    const double* xn = x(n);
    const double* dn = d + 3 * n;
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 3; ++i) j[i + 3 * c] += xn[i] * dn[c];
  }
}

// Jacobian from the natural tangents X_m: tetrahedra [X2 - X1, X3 - X1,
// X4 - X1], prisms [X_L2 - X_L1, X_L3 - X_L1, X_zeta].
QGPU_HD inline void tangent_jacobian(bool prism, const double (&xm)[4][3], double* j) {
  for (int i = 0; i < 3; ++i) {
    j[i] = xm[1][i] - xm[0][i];
    j[i + 3] = xm[2][i] - xm[0][i];
    j[i + 6] = prism ? xm[3][i] : xm[3][i] - xm[0][i];
  }
}

// The linear tetrahedron from its four node coordinates: Jacobian
// [x2 - x1, x3 - x1, x4 - x1], the volume det / 6, the shape-function
// gradients d (4 x 3) and F from the reference gradients g0. Returns true
// for an element turned inside out, whose volume, gradients and F keep
// their values.
QGPU_HD inline bool tetl_kinematics(const double (&x)[4][3], const double* g0, double& volume, double* d, double* f) {
  double j[9];
  for (int i = 0; i < 3; ++i) {
    j[i] = x[1][i] - x[0][i];
    j[i + 3] = x[2][i] - x[0][i];
    j[i + 6] = x[3][i] - x[0][i];
  }
  double jinv[9], det;
  inv_3x3(j, jinv, det);
  if (!(det > 0.0)) return true;
  volume = det / 6.0;
  gradient_matrix(false, jinv, d);
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 3; ++i)
      f[i + 3 * c] = x[0][i] * g0[4 * c] + x[1][i] * g0[4 * c + 1] + x[2][i] * g0[4 * c + 2] + x[3][i] * g0[4 * c + 3];
  return false;
}

// One point of a hexahedron or of the linear prism from its Jacobian j: the
// inverse Jacobian into g, the point volume, and F = j g0 into f (g0 the
// reference gradients, read after g is written: at set-up they are the same
// array); the caller composes F with the initial F where the element
// carries one and stores it. hexc also raises its size measure by the point
// (sf its size factors). Returns false for an inverted point (a
// non-positive or undefined volume): it keeps 1e-12 of its initial volume
// *vol0 (read only then) and zero gradients, and F = I; for hexc f is not
// written, its point loop stops there.
QGPU_HD inline bool inverse_jacobian_point(int type, double weight, const double* j, const double* vol0,
                                           const double* g0, const double* sf, double& size_measure, double& volume,
                                           double* g, double* f) {
  double jinv[9], det;
  inv_3x3(j, jinv, det);
  if (type == ELEMENT_HEXC) size_measure = hexc_size_measure(jinv, sf, size_measure);
  const double vol = point_volume(type, det, weight);
  if (vol > 0.0) {
    volume = vol;
    copy9(jinv, g);
    multiply(j, g0, f);
    return true;
  }
  volume = 1.0e-12 * *vol0;
  for (int i = 0; i < 9; ++i) g[i] = 0.0;
  if (type != ELEMENT_HEXC) set_identity(f);
  return false;
}

// One point of a quadratic or cubic tetrahedron or prism from its natural
// tangents xm: the Jacobian, the point volume, D into d and F from the
// reference gradients d0 (times initial_f when it is not null) into f.
// Returns false for an inverted point, which gets D = 0 and, by type (vol0
// is read by tetq and by an inverted prism point only):
//   tetq    volume 0.001 x initial *vol0 (the shortfall added to deficit,
//           the computed volume to computed_sum: tetq_scale_volumes then
//           scales the element's volumes), F still computed
//   tetc    volume kept, F = I
//   prisms  volume 1e-12 x initial, F = I (times initial_f)
QGPU_HD inline bool tangent_form_point(int type, double weight, const double (&xm)[4][3], const double* vol0,
                                       const double* d0, const double* initial_f, double& computed_sum,
                                       double& deficit, double& volume, double* d, double* f) {
  const bool prism = curved_prism(type);
  double j[9], jinv[9], det;
  tangent_jacobian(prism, xm, j);
  inv_3x3(j, jinv, det);
  const double vol = point_volume(type, det, weight);
  double fp[9];
  bool sound;
  if (type == ELEMENT_TETQ) {
    const double floor = 0.001 * *vol0;
    computed_sum += vol;
    sound = vol > floor;
    if (sound) {
      volume = vol;
      gradient_matrix(prism, jinv, d);
    } else {
      deficit += floor - vol;
      volume = floor;
      for (int i = 0; i < 12; ++i) d[i] = 0.0;
    }
    gradient_from_tangents(xm, d0, fp);
  } else if (vol > 0.0) {
    sound = true;
    volume = vol;
    gradient_matrix(prism, jinv, d);
    gradient_from_tangents(xm, d0, fp);
  } else {
    sound = false;
    if (prism) volume = 1.0e-12 * *vol0;
    for (int i = 0; i < 12; ++i) d[i] = 0.0;
    set_identity(fp);
  }
  if (initial_f != nullptr) post_multiply(fp, initial_f);
  copy9(fp, f);
  return sound;
}

// tetq: the raised volumes of the element's P points (volume[0 .. P - 1])
// scaled back so that they sum to the element's computed volume.
QGPU_HD inline void tetq_scale_volumes(int points, double computed_sum, double deficit, double* volume) {
  if (deficit == 0.0) return;
  const double scale = computed_sum / (computed_sum + deficit);
  for (int p = 0; p < points; ++p) volume[p] *= scale;
}

}  // namespace solid_point
