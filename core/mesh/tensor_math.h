// Small dense linear algebra of the element, material, contact and expression
// code: 3-vectors, 3x3 matrices stored by columns (A11, A21, A31, A12, ...),
// symmetric tensors as six components (xx, yy, zz, xy, yz, zx), a 4x4 inverse
// and the midpoint strain increment.
//
// Every routine is a stateless leaf: results go into caller arrays, nothing is
// allocated or reported, so contact worker threads may call them
// concurrently. The small ones are inline here for the per-point loops;
// `inv_3x3_` is also exported to user-material libraries.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/database/host_device.h"

extern "C" {
// Exported: inverse and determinant of a 3x3 matrix (see inv_3x3).
void inv_3x3_(const double* a, double* ainv, double* det);
}

namespace tensor_detail {
// A choice per value: a where c holds, else b (for doubles; a lane type of
// several points side by side brings its own select for its masks, found
// by argument-dependent lookup).
QGPU_HD inline double select(bool c, double a, double b) { return c ? a : b; }

// The inverse m (by columns) of the 3 x 3 matrix a11 .. a33 by cofactors
// and 1 / det, without a test of det (none for it is 0); returns det. T is
// double or a lane type with the same arithmetic.
template <class T>
QGPU_HD inline T cofactor_inverse(const T& a11, const T& a21, const T& a31, const T& a12, const T& a22, const T& a32,
                                  const T& a13, const T& a23, const T& a33, T* m) {
  const T c11 = a22 * a33 - a23 * a32;
  const T c12 = a23 * a31 - a21 * a33;
  const T c13 = a21 * a32 - a22 * a31;
  const T det = a11 * c11 + a12 * c12 + a13 * c13;
  const T r = T(1.0) / det;
  m[0] = c11 * r;
  m[1] = c12 * r;
  m[2] = c13 * r;
  m[3] = (a32 * a13 - a33 * a12) * r;
  m[4] = (a33 * a11 - a31 * a13) * r;
  m[5] = (a31 * a12 - a32 * a11) * r;
  m[6] = (a23 * a12 - a22 * a13) * r;
  m[7] = (a13 * a21 - a23 * a11) * r;
  m[8] = (a22 * a11 - a21 * a12) * r;
  return det;
}

template <class T>
QGPU_HD inline T symmetric_inverse(const T* t, T* inverse) {
  T m[9];
  const T det = cofactor_inverse(t[0], t[3], t[5], t[3], t[1], t[4], t[5], t[4], t[2], m);
  const T sym[6] = {m[0], m[4], m[8], T(0.5) * (m[1] + m[3]), T(0.5) * (m[5] + m[7]), T(0.5) * (m[2] + m[6])};
  // det - det is 0 only for a finite det.
  for (int i = 0; i < 6; ++i) inverse[i] = select(det == T(0.0), t[i], select(det - det == T(0.0), sym[i], t[i]));
  return det;
}
}  // namespace tensor_detail

// Inverse and determinant by cofactors. det is written first; a determinant
// of exactly 0.0 gives an all-zero inverse (a NaN determinant is inverted).
QGPU_HD inline void inv_3x3(const double* a, double* ainv, double& det) {
  double m[9];
  det = tensor_detail::cofactor_inverse(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], m);
  for (int i = 0; i < 9; ++i) ainv[i] = det == 0.0 ? 0.0 : m[i];
}

// The inverse of a symmetric tensor (6 values, xx, yy, zz, xy, yz, zx) as
// inv_3x3 forms it from the full matrix, symmetrised; its own values when
// singular or not finite. Returns the determinant (the same bits as
// det_3x3 of the full matrix). No branches: T is double, or a lane type
// whose every lane runs the same operations.
template <class T>
QGPU_HD inline T symmetric_inverse(const T* t, T* inverse) {
  return tensor_detail::symmetric_inverse(t, inverse);
}

// Inverse of a 4x4 matrix (by columns) through its adjugate; no test of det.
void inv_4x4(const double* a, double* ainv, double& det);

inline double det_3x3(const double* a) {
  return a[0] * (a[4] * a[8] - a[7] * a[5]) + a[3] * (a[7] * a[2] - a[1] * a[8]) +
         a[6] * (a[1] * a[5] - a[4] * a[2]);
}

inline bool is_nan(double x) { return std::isnan(x); }

// The full 3 x 3 matrix m (by columns) of a symmetric tensor s (xx, yy, zz,
// xy, yz, zx).
QGPU_HD inline void symmetric_to_full(const double* s, double* m) {
  m[0] = s[0];
  m[4] = s[1];
  m[8] = s[2];
  m[1] = m[3] = s[3];
  m[5] = m[7] = s[4];
  m[2] = m[6] = s[5];
}

QGPU_HD inline void cross_product(const double* a, const double* b, double* c) {
  const double x = a[1] * b[2] - a[2] * b[1];
  const double y = a[2] * b[0] - a[0] * b[2];
  const double z = a[0] * b[1] - a[1] * b[0];
  c[0] = x;
  c[1] = y;
  c[2] = z;
}

QGPU_HD inline double dot_product(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Plain sum of the six products (no weight on the shear terms).
inline double dot_product6(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3] + a[4] * b[4] + a[5] * b[5];
}

// len receives the length; v is scaled to unit length unless len is exactly 0.
QGPU_HD inline void normalize_vector(double* v, double& len) {
  len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len != 0.0) {
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
  }
}

// Unit vector t perpendicular to n, chosen by the component of n of largest
// magnitude (x tested first, then y): (n_y, -n_x, 0), (0, n_z, -n_y) or
// (-n_z, 0, n_x), then normalised (a zero n gives a zero t).
inline void perpendicular_unit_vector(const double* n, double* t) {
  const double ax = std::abs(n[0]), ay = std::abs(n[1]), az = std::abs(n[2]);
  if (ax >= ay && ax >= az) {
    t[0] = n[1], t[1] = -n[0], t[2] = 0.0;
  } else if (ay >= az) {
    t[0] = 0.0, t[1] = n[2], t[2] = -n[1];
  } else {
    t[0] = -n[2], t[1] = 0.0, t[2] = n[0];
  }
  double len = 0.0;
  normalize_vector(t, len);
}

// y = m^T x when flag is 1, else y = m x.
QGPU_HD inline void matvec_3x3(const double* x, double* y, const double* m, int flag) {
  const double x0 = x[0], x1 = x[1], x2 = x[2];
  if (flag == 1) {
    y[0] = m[0] * x0 + m[1] * x1 + m[2] * x2;
    y[1] = m[3] * x0 + m[4] * x1 + m[5] * x2;
    y[2] = m[6] * x0 + m[7] * x1 + m[8] * x2;
  } else {
    y[0] = m[0] * x0 + m[3] * x1 + m[6] * x2;
    y[1] = m[1] * x0 + m[4] * x1 + m[7] * x2;
    y[2] = m[2] * x0 + m[5] * x1 + m[8] * x2;
  }
}

// y = m^T (x - x0) when flag is 1, else m (x - x0).
inline void matvec_3x3_relative(const double* x, double* y, const double* x0, const double* m, int flag) {
  const double d[3] = {x[0] - x0[0], x[1] - x0[1], x[2] - x0[2]};
  matvec_3x3(d, y, m, flag);
}

namespace tensor_detail {
// a^T S b for the symmetric tensor s in six components.
QGPU_HD inline double quadratic_form(const double* s, const double* a, const double* b) {
  return a[0] * (s[0] * b[0] + s[3] * b[1] + s[5] * b[2]) + a[1] * (s[3] * b[0] + s[1] * b[1] + s[4] * b[2]) +
         a[2] * (s[5] * b[0] + s[4] * b[1] + s[2] * b[2]);
}

// The three axis vectors of the rotation: columns of m for flag 1 (T = m^T S m),
// rows of m otherwise (T = m S m^T).
QGPU_HD inline void rotation_axes(const double* m, int flag, double* e1, double* e2, double* e3) {
  if (flag == 1) {
    for (int i = 0; i < 3; ++i) {
      e1[i] = m[i];
      e2[i] = m[3 + i];
      e3[i] = m[6 + i];
    }
  } else {
    for (int i = 0; i < 3; ++i) {
      e1[i] = m[3 * i];
      e2[i] = m[3 * i + 1];
      e3[i] = m[3 * i + 2];
    }
  }
}
}  // namespace tensor_detail

// Rotated tensor T = m^T S m (flag 1) or m S m^T (other flags); zz from the
// trace, exact only for an orthogonal m.
QGPU_HD inline void rotate_sym_tensor_split(const double* s, const double* m, double& txx, double& tyy, double& tzz,
                                    double& txy, double& tyz, double& tzx, int flag) {
  double e1[3], e2[3], e3[3];
  tensor_detail::rotation_axes(m, flag, e1, e2, e3);
  const double xx = tensor_detail::quadratic_form(s, e1, e1);
  const double yy = tensor_detail::quadratic_form(s, e2, e2);
  const double xy = tensor_detail::quadratic_form(s, e1, e2);
  const double yz = tensor_detail::quadratic_form(s, e2, e3);
  const double zx = tensor_detail::quadratic_form(s, e3, e1);
  txx = xx;
  tyy = yy;
  tzz = (s[0] + s[1] + s[2]) - xx - yy;
  txy = xy;
  tyz = yz;
  tzx = zx;
}

QGPU_HD inline void rotate_sym_tensor(const double* s, const double* m, double* t, int flag) {
  double r[6];
  rotate_sym_tensor_split(s, m, r[0], r[1], r[2], r[3], r[4], r[5], flag);
  for (int i = 0; i < 6; ++i) t[i] = r[i];
}

// As rotate_sym_tensor with zz computed as a quadratic form like xx and yy.
QGPU_HD inline void rotate_sym_tensor_exact(const double* s, const double* m, double* t, int flag) {
  double e1[3], e2[3], e3[3];
  tensor_detail::rotation_axes(m, flag, e1, e2, e3);
  double r[6];
  r[0] = tensor_detail::quadratic_form(s, e1, e1);
  r[1] = tensor_detail::quadratic_form(s, e2, e2);
  r[2] = tensor_detail::quadratic_form(s, e3, e3);
  r[3] = tensor_detail::quadratic_form(s, e1, e2);
  r[4] = tensor_detail::quadratic_form(s, e2, e3);
  r[5] = tensor_detail::quadratic_form(s, e3, e1);
  for (int i = 0; i < 6; ++i) t[i] = r[i];
}

// Strain increment in the unrotated frame from the right stretch before and
// after the step and their inverses: the diagonal of D M and the off-diagonal
// of D M + M D (engineering shear), D = u_new - u_old, M = (uinv_old + uinv_new)/2.
// T is double, or a group of lanes with the same arithmetic (the polar
// decomposition of several points side by side).
template <typename T>
QGPU_HD inline void midpoint_strain_increment(const T* u_new, const T* u_old, const T* uinv_new, const T* uinv_old,
                                              T* de) {
  T d[6], m[6];
  for (int i = 0; i < 6; ++i) {
    d[i] = u_new[i] - u_old[i];
    m[i] = 0.5 * (uinv_old[i] + uinv_new[i]);
  }
  const T &dxx = d[0], &dyy = d[1], &dzz = d[2], &dxy = d[3], &dyz = d[4], &dzx = d[5];
  const T &mxx = m[0], &myy = m[1], &mzz = m[2], &mxy = m[3], &myz = m[4], &mzx = m[5];
  de[0] = dxx * mxx + dxy * mxy + dzx * mzx;
  de[1] = dxy * mxy + dyy * myy + dyz * myz;
  de[2] = dzx * mzx + dyz * myz + dzz * mzz;
  de[3] = (mxx + myy) * dxy + (dxx + dyy) * mxy + mzx * dyz + dzx * myz;
  de[4] = (myy + mzz) * dyz + (dyy + dzz) * myz + mxy * dzx + dxy * mzx;
  de[5] = (mxx + mzz) * dzx + (dxx + dzz) * mzx + mxy * dyz + dxy * myz;
}

// sqrt(1.5 (sxx^2 + syy^2 + szz^2) + 3 (sxy^2 + syz^2 + szx^2)); the caller
// passes a deviator.
QGPU_HD inline double von_mises_deviator(const double* s) {
  return std::sqrt(1.5 * (s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) + 3.0 * (s[3] * s[3] + s[4] * s[4] + s[5] * s[5]));
}

// Unit axis n and signed angle in [-pi, pi] of a rotation matrix.
void rotation_axis_angle(const double* r, double* n, double& angle);

// c (m x k) = a (m x n, leading dimension m) * b (n x k, leading dimension ldb);
// nothing when k <= 0 or m <= 0.
void matrix_product(const double* a, const double* b, double* c, int m, int n, int ldb, int k);

// y(i) += x(i) for i = 1..n (nothing for n <= 0).
inline void add_floats_to_doubles(double* y, const float* x, int n) {
  for (int i = 0; i < n; ++i) y[i] += static_cast<double>(x[i]);
}

// y(i) = x(i) rounded to single precision (nothing for n <= 0).
inline void copy_doubles_to_floats(float* y, const double* x, int n) {
  for (int i = 0; i < n; ++i) y[i] = static_cast<float>(x[i]);
}
