// Spectral routines of the tensor library: closed-form eigenvalues and
// eigenvectors of symmetric 3x3 tensors, the polar decomposition F = R U of
// a deformation gradient, a fixed-point largest-eigenvalue estimate and small
// least-squares solvers. Storage as in tensor_math.h (matrices by columns,
// symmetric tensors as xx, yy, zz, xy, yz, zx).
//
// No state, no allocation: contact worker threads call the eigen routines
// concurrently. The eigen routines and the polar decomposition run for every
// integration point every step, so their bodies are inline here; the
// exported entry points forward to them.
#pragma once

#include <cmath>

#include "core/database/host_device.h"
#include "core/mesh/tensor_math.h"

extern "C" {
void eigval_3x3_symm_(const double* s, double* lam);
void eigvec_3x3_symm_(const double* s, const double* lam, double* v);
void polar_decomposition_(const double* f, double* r, double* u, double* uinv);
}

namespace eigen_detail {
// std::fmax (the other value when one is NaN) without the library call that
// the compiler emits for it.
QGPU_HD inline double fmax_inline(double x, double y) { return (y != y || x >= y) ? x : y; }

inline constexpr double kThird = 1.0 / 3.0;
inline constexpr double kNinth = 1.0 / 9.0;
inline constexpr double kSixth = 1.0 / 6.0;
inline constexpr double kTwentySeventh = 1.0 / 27.0;
inline constexpr double kHalfSqrt3 = 0.8660254037844386;

// The routines below are templates over the value type V: double for one
// point, or a type holding several points side by side (polar_lanes.h), with
// arithmetic lane by lane, comparisons giving a mask, select(mask, a, b) for
// the choice and sqrt_of for the square root (found by argument-dependent
// lookup). Every lane then gets the same operations in the same order as one
// point, so the same bits.
QGPU_HD inline double select(bool c, double a, double b) { return c ? a : b; }
QGPU_HD inline double sqrt_of(double x) { return std::sqrt(x); }

// Cosine c and sine s of acos(t) / 3 for t in [-1, 1], without
// trigonometric calls: the angle lies in [0, pi/3], so c = cos(theta) is
// the root in [1/2, 1] of the triple-angle cubic 4c^3 - 3c = t and
// s = sin(theta) the root in [0, 1/2] of 4s^3 - 3s = -sqrt(1 - t^2). Each
// cubic is solved where its root is well separated from the others: for
// t <= 1/2, c = 1/2 + d with 4d^3 + 6d^2 = 1 + t (1 + t is exact near
// t = -1, so d keeps its relative accuracy there); above, s itself (1 - t
// is exact near t = 1, so s keeps its relative accuracy as the angle goes
// to 0). The other value follows from c^2 + s^2 = 1. The start is a
// least-squares polynomial of the root (d in q = sqrt((1 + t) / 6),
// relative error below 1.4e-5; s in w = sqrt(1 - t^2), below 7.7e-5), and
// two fixed Newton steps reach a few units in the last place. No branches:
// the selections let a loop over points vectorise, and each branch's start
// and end take one square root of the selected argument. t outside [-1, 1]
// or NaN gives a NaN cosine.
template <class V>
QGPU_HD inline void third_angle_cos_sin(V t, V& c, V& s) {
  const auto low = t <= 0.5;
  const V p = 1.0 + t;
  // q of the low branch, w of the other.
  const V z = sqrt_of(select(low, p * (1.0 / 6.0), (1.0 - t) * p));
  const V z2 = z * z;
  const V da = -0.3325922231257755 + z * (0.2647098602946225 + z * (-0.21288867010655504 + z * 0.0979605394980168));
  const V d0 = z + z * z * da;
  const V sb =
      0.050460808207780476 +
      z2 * (0.007674510505020698 + z2 * (0.0777122276895089 + z2 * (-0.11562452666891317 + z2 * 0.09781799385631443)));
  const V s0 = z * (1.0 / 3.0) + z * z2 * sb;
  V x = select(low, d0, s0);
  // The cubic 4x^3 + k2 x^2 + k1 x + k0 of the branch.
  const V k2 = select(low, 6.0, 0.0);
  const V k1 = select(low, 0.0, -3.0);
  const V k0 = select(low, -p, z);
  for (int step = 0; step < 2; ++step) {
    const V h = ((4.0 * x + k2) * x + k1) * x + k0;
    V slope = (12.0 * x + 2.0 * k2) * x + k1;
    // t = -1: the start d = 0 is the root; no 0 / 0 (the slope becomes 1;
    // added rather than selected, which the compiler would turn into a
    // branch around the division).
    slope = slope + select(slope == 0.0, 1.0, 0.0);
    x = x - h / slope;
  }
  const V sl = (0.5 - x) * (1.5 + x);
  const V cl = (1.0 - x) * (1.0 + x);
  // sqrt(1 - c^2) of the low branch, sqrt(1 - s^2) of the other.
  const V y = sqrt_of(select(low, select(sl > 0.0, sl, 0.0), cl));
  c = select(low, 0.5 + x, y);
  s = select(low, y, x);
}

// The terms of the characteristic cubic of the symmetric tensor (s11, s22,
// s33, s12, s23, s31) that its trigonometric solution takes: the mean of
// the diagonal, the discriminant term Q (at most 0) and R.
template <class V>
QGPU_HD inline void cubic_terms(V s11, V s22, V s33, V s12, V s23, V s31, V& mean, V& q, V& r) {
  const V i1 = s11 + s22 + s33;
  const V i2 = s11 * s22 + s22 * s33 + s33 * s11 - s12 * s12 - s23 * s23 - s31 * s31;
  const V i3 = s11 * s22 * s33 + 2.0 * s12 * s23 * s31 - s11 * s23 * s23 - s22 * s31 * s31 - s33 * s12 * s12;
  const V a2 = -i1;
  const V a0 = -i3;
  q = i2 * kThird - a2 * a2 * kNinth;
  q = select(q > 0.0, 0.0, q);
  r = (i2 * kSixth - a2 * a2 * kTwentySeventh) * a2 - a0 * 0.5;
  mean = i1 * kThird;
}

// The eigenvalues (largest, smallest, middle) from the mean and the terms
// a = 2 sqrt(-Q) sin(theta), b = 2 sqrt(-Q) cos(theta).
template <class V>
QGPU_HD inline void spread_eigenvalues(V mean, V a, V b, V& lam0, V& lam1, V& lam2) {
  lam0 = mean + b;
  lam1 = mean - 0.5 * b - kHalfSqrt3 * a;
  lam2 = mean - 0.5 * b + kHalfSqrt3 * a;
}
}  // namespace eigen_detail

// Eigenvalues of a symmetric tensor by the trigonometric solution of its
// characteristic cubic, in the order (largest, smallest, middle). When the
// discriminant term Q is not below -1e-50 all three equal the mean of the
// diagonal. Trigonometric = false takes the cosine and sine of the third
// angle from third_angle_cos_sin instead of acos, sin and cos (the same
// values to a few units in the last place, at a fraction of the cost).
template <bool Trigonometric>
QGPU_HD inline void eigval_3x3_symm_cubic(const double* s, double* lam) {
  using namespace eigen_detail;
  double mean, q, r;
  cubic_terms(s[0], s[1], s[2], s[3], s[4], s[5], mean, q, r);
  double a = 0.0, b = 0.0;
  if (q < -1.0e-50) {
    double t = r / std::sqrt(-(q * q * q));
    if (t > 1.0) t = 1.0;
    if (t < -1.0) t = -1.0;
    const double root = 2.0 * std::sqrt(-q);
    if constexpr (Trigonometric) {
      const double theta = std::acos(t) * kThird;
      a = root * std::sin(theta);
      b = root * std::cos(theta);
    } else {
      double cos_third, sin_third;
      third_angle_cos_sin(t, cos_third, sin_third);
      a = root * sin_third;
      b = root * cos_third;
    }
  }
  spread_eigenvalues(mean, a, b, lam[0], lam[1], lam[2]);
}

QGPU_HD inline void eigval_3x3_symm(const double* s, double* lam) { eigval_3x3_symm_cubic<true>(s, lam); }

// Unit eigenvectors for lam(1) and lam(2) from the largest 2x2 minor of
// S - lam I, the third as their cross product; the identity when all three
// eigenvalues are exactly equal. Degenerate minors fall back to coordinate
// axes (first vector) or a plain perpendicular (second vector).
QGPU_HD inline void eigvec_3x3_symm(const double* s, const double* lam, double* v) {
  if (lam[0] == lam[1] && lam[0] == lam[2]) {
    for (int i = 0; i < 9; ++i) v[i] = (i % 4 == 0) ? 1.0 : 0.0;
    return;
  }
  const double s11 = s[0], s22 = s[1], s33 = s[2], s12 = s[3], s23 = s[4], s31 = s[5];
  int first_choice = 0;
  for (int k = 0; k < 2; ++k) {
    const double d1 = s11 - lam[k], d2 = s22 - lam[k], d3 = s33 - lam[k];
    const double w = d2 * d3 - s23 * s23;
    const double u = d1 * d3 - s31 * s31;
    const double q = d1 * d2 - s12 * s12;
    double aw = std::fabs(w), au = std::fabs(u), aq = std::fabs(q);
    if (k == 1) {
      if (first_choice == 1) aw = 0.0;
      if (first_choice == 2) au = 0.0;
      if (first_choice == 3) aq = 0.0;
    }
    const double big = eigen_detail::fmax_inline(aw, eigen_detail::fmax_inline(au, aq));
    double x, y, z;
    if (big > 1.0e-20) {
      int choice = aw == big ? 1 : (au == big ? 2 : 3);
      if (choice == 1) {
        x = 1.0;
        y = (s23 * s31 - d3 * s12) / w;
        z = (s23 * s12 - d2 * s31) / w;
      } else if (choice == 2) {
        y = 1.0;
        x = (s23 * s31 - d3 * s12) / u;
        z = (s31 * s12 - d1 * s23) / u;
      } else {
        z = 1.0;
        x = (s23 * s12 - d2 * s31) / q;
        y = (s31 * s12 - d1 * s23) / q;
      }
      if (k == 0) first_choice = choice;
    } else if (k == 0) {
      const double e1 = std::fabs(d1), e2 = std::fabs(d2), e3 = std::fabs(d3);
      int axis = 1;
      if (e2 < e1) axis = 2;
      if (e3 < (axis == 1 ? e1 : e2)) axis = 3;
      x = axis == 1 ? 1.0 : 0.0;
      y = axis == 2 ? 1.0 : 0.0;
      z = axis == 3 ? 1.0 : 0.0;
      first_choice = axis;
    } else {
      const double px = v[0], py = v[1], pz = v[2];
      if (std::fabs(px) >= std::fabs(py) && std::fabs(px) >= std::fabs(pz)) {
        x = -py;
        y = px;
        z = 0.0;
      } else {
        x = 0.0;
        y = pz;
        z = -py;
      }
    }
    if (k == 1) {
      const double p = x * v[0] + y * v[1] + z * v[2];
      x -= p * v[0];
      y -= p * v[1];
      z -= p * v[2];
    }
    const double len = std::sqrt(x * x + y * y + z * z);
    v[3 * k] = x / len;
    v[3 * k + 1] = y / len;
    v[3 * k + 2] = z / len;
  }
  cross_product(v, v + 3, v + 6);
}

namespace eigen_detail {
// Eigenvalues of the symmetric tensor (s11, s22, s33, s12, s23, s31) by the
// solution of its characteristic cubic as in eigval_3x3_symm_cubic, in the
// order (largest, smallest, middle), with the test of the discriminant term
// as a selection: the spread is kept where Q is below -1e-50, elsewhere all
// three are the mean of the diagonal. One square root of -Q serves the
// argument of the angle and the radius.
template <bool Trigonometric, class V>
QGPU_HD inline void eigenvalues_selected(V s11, V s22, V s33, V s12, V s23, V s31, V& lam0, V& lam1, V& lam2) {
  V mean, q, r;
  cubic_terms(s11, s22, s33, s12, s23, s31, mean, q, r);
  const V root_q = sqrt_of(-q);
  V t = r / (-q * root_q);
  t = select(t > 1.0, 1.0, t);
  t = select(t < -1.0, -1.0, t);
  V cos_third, sin_third;
  if constexpr (Trigonometric) {
    const double theta = std::acos(t) * kThird;
    sin_third = std::sin(theta);
    cos_third = std::cos(theta);
  } else {
    third_angle_cos_sin(t, cos_third, sin_third);
  }
  const V root = 2.0 * root_q;
  const auto spread = q < -1.0e-50;
  spread_eigenvalues(mean, select(spread, root * sin_third, 0.0), select(spread, root * cos_third, 0.0), lam0, lam1,
                     lam2);
}

// F = R U of one point (or of each lane) in closed form, without
// eigenvectors. With S = C - I (C = F^T F) and its eigenvalues s1, s2, s3,
// U - I = sqrt(I + S) - I and U^-1 = 1 / sqrt(I + S) are the quadratics in S
// that take the values of g(s) = sqrt(1 + s) - 1 and h(s) = 1 / sqrt(1 + s)
// at the eigenvalues, in Newton's form:
//   U    = I + g1 I + g12 (S - s1 I) + g123 (S - s1 I)(S - s2 I),
//   U^-1 =     h1 I + h12 (S - s1 I) + h123 (S - s1 I)(S - s2 I),
// with the stretches l_i = sqrt(1 + s_i) and the divided differences in
// closed form, free of cancellation also for equal stretches:
//   g1 = l1 - 1 = s1 / (1 + l1),  g12 = 1 / (l1 + l2),
//   g123 = -1 / ((l1 + l2)(l2 + l3)(l3 + l1)),
//   h1 = 1 / l1,  h12 = -1 / (l1 l2 (l1 + l2)),
//   h123 = (l1 + l2 + l3) / (l1 l2 l3 (l1 + l2)(l2 + l3)(l3 + l1)),
// all from one reciprocal. U - I is formed from S, so it keeps its relative
// precision for small strains. An error e in the eigenvalues changes U only
// by about e (s_i - s_j)(s_i - s_k) / 16, so nearly equal eigenvalues (where
// the cubic solution is least accurate) cost no accuracy, and equal ones
// need no special case. R = F U^-1. No branches. The eigenvalues as
// eigval_3x3_symm_cubic of the same flag.
template <bool Trigonometric, class V>
QGPU_HD inline void polar_closed_form(const V (&f)[9], V (&r)[9], V (&u)[6], V (&uinv)[6]) {
  // S = C - I, column i of F is f[3i .. 3i + 2].
  const V sxx = f[0] * f[0] + f[1] * f[1] + f[2] * f[2] - 1.0;
  const V syy = f[3] * f[3] + f[4] * f[4] + f[5] * f[5] - 1.0;
  const V szz = f[6] * f[6] + f[7] * f[7] + f[8] * f[8] - 1.0;
  const V sxy = f[0] * f[3] + f[1] * f[4] + f[2] * f[5];
  const V syz = f[3] * f[6] + f[4] * f[7] + f[5] * f[8];
  const V szx = f[0] * f[6] + f[1] * f[7] + f[2] * f[8];
  V s1, s2, s3;
  eigenvalues_selected<Trigonometric>(sxx, syy, szz, sxy, syz, szx, s1, s2, s3);
  const V l1 = sqrt_of(1.0 + s1), l2 = sqrt_of(1.0 + s2), l3 = sqrt_of(1.0 + s3);
  const V sums = (l1 + l2) * (l2 + l3) * (l3 + l1);
  const V stretches = l1 * l2 * l3;
  const V e1 = 1.0 + l1;
  const V inv = 1.0 / (sums * stretches * e1);
  const V inv_sums = inv * stretches * e1;
  const V inv_stretches = inv * sums * e1;
  const V g1 = s1 * (inv * sums * stretches);
  const V g12 = (l2 + l3) * (l3 + l1) * inv_sums;
  const V g123 = -inv_sums;
  const V h1 = l2 * l3 * inv_stretches;
  const V h12 = -(l3 * inv_stretches) * g12;
  const V h123 = (l1 + l2 + l3) * inv_stretches * inv_sums;
  // A = S - s1 I, B = S - s2 I and P = A B (symmetric: A and B commute),
  // each entry formed so that exchanging two axes of S exchanges the
  // entries exactly (a mirror-symmetric deformation stays symmetric to the
  // last bit).
  const V axx = sxx - s1, ayy = syy - s1, azz = szz - s1;
  const V bxx = sxx - s2, byy = syy - s2, bzz = szz - s2;
  const V s12 = s1 + s2;
  const V pxx = axx * bxx + (sxy * sxy + szx * szx);
  const V pyy = ayy * byy + (sxy * sxy + syz * syz);
  const V pzz = azz * bzz + (szx * szx + syz * syz);
  const V pxy = ((sxx + syy) - s12) * sxy + szx * syz;
  const V pyz = ((syy + szz) - s12) * syz + sxy * szx;
  const V pzx = ((szz + sxx) - s12) * szx + sxy * syz;
  u[0] = 1.0 + (g1 + g12 * axx + g123 * pxx);
  u[1] = 1.0 + (g1 + g12 * ayy + g123 * pyy);
  u[2] = 1.0 + (g1 + g12 * azz + g123 * pzz);
  u[3] = g12 * sxy + g123 * pxy;
  u[4] = g12 * syz + g123 * pyz;
  u[5] = g12 * szx + g123 * pzx;
  uinv[0] = h1 + h12 * axx + h123 * pxx;
  uinv[1] = h1 + h12 * ayy + h123 * pyy;
  uinv[2] = h1 + h12 * azz + h123 * pzz;
  uinv[3] = h12 * sxy + h123 * pxy;
  uinv[4] = h12 * syz + h123 * pyz;
  uinv[5] = h12 * szx + h123 * pzx;
  // R = F U^-1 (U^-1 by columns: xx xy zx, xy yy yz, zx yz zz).
  const V m[9] = {uinv[0], uinv[3], uinv[5], uinv[3], uinv[1], uinv[4], uinv[5], uinv[4], uinv[2]};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) r[i + 3 * j] = f[i] * m[3 * j] + f[i + 3] * m[3 * j + 1] + f[i + 6] * m[3 * j + 2];
}
}  // namespace eigen_detail

// F = R U with U symmetric (eigen_detail::polar_closed_form): stretches
// sqrt(eigenvalue + 1) of C - I (C = F^T F), U and U^-1 as quadratics in
// C - I, R = F U^-1. The eigenvalues as eigval_3x3_symm_cubic of the same
// flag; polar_decomposition below (without trigonometric calls, as it runs
// for every integration point every step) is the one in use. The results
// are formed in local arrays and stored at the end: the caller's arrays
// might overlap F.
template <bool Trigonometric>
QGPU_HD inline void polar_decomposition_cubic(const double* f_in, double* r_out, double* u_out, double* uinv_out) {
  double f[9], r[9], u[6], uinv[6];
  for (int i = 0; i < 9; ++i) f[i] = f_in[i];
  eigen_detail::polar_closed_form<Trigonometric>(f, r, u, uinv);
  for (int i = 0; i < 9; ++i) r_out[i] = r[i];
  for (int i = 0; i < 6; ++i) {
    u_out[i] = u[i];
    uinv_out[i] = uinv[i];
  }
}

QGPU_HD inline void polar_decomposition(const double* f, double* r, double* u, double* uinv) {
  polar_decomposition_cubic<false>(f, r, u, uinv);
}

// Largest minus smallest eigenvalue (0 for a multiple of the identity).
double principal_range_symm(const double* s);

// Fixed-point estimate of the largest eigenvalue of the symmetric part of m.
QGPU_HD inline double largest_eigenvalue_3x3(const double* m) {
  const double m11 = m[0], m22 = m[4], m33 = m[8];
  const double pxy = m[3] + m[1];
  const double pyz = m[7] + m[5];
  const double pzx = m[6] + m[2];
  double v[3] = {0.0, 0.0, 0.0};
  if (m11 >= m22 && m11 >= m33)
    v[0] = 1.0;
  else if (m22 >= m33)
    v[1] = 1.0;
  else
    v[2] = 1.0;
  // The stop tolerance is a single-precision constant widened to double.
  const double tolerance = static_cast<double>(1.0e-4f);
  double lambda = 0.0;
  for (int pass = 0; pass < 50; ++pass) {
    const double x = v[0], y = v[1], z = v[2];
    lambda = x * x * m11 + y * y * m22 + z * z * m33 + x * y * pxy + y * z * pyz + z * x * pzx;
    const double g[3] = {(2.0 * m11 - lambda) * x + pxy * y + pzx * z, (2.0 * m22 - lambda) * y + pxy * x + pyz * z,
                         (2.0 * m33 - lambda) * z + pyz * y + pzx * x};
    double w[3];
    if (lambda != 0.0) {
      const double step = 0.2 * std::sqrt(dot_product(g, g)) / lambda;
      for (int i = 0; i < 3; ++i) w[i] = v[i] + step * g[i];
    } else {
      for (int i = 0; i < 3; ++i) w[i] = g[i];
    }
    double len = 0.0;
    normalize_vector(w, len);
    const bool converged = 1.0 - dot_product(v, w) <= tolerance;
    if (converged) break;
    for (int i = 0; i < 3; ++i) v[i] = w[i];
  }
  return lambda;
}

// Polar decomposition with the logarithmic strain (engineering shear), the
// principal directions (columns of v) and the stretches in eigenvalue order.
void polar_decomposition_log(const double* f, double* r, double* h, double* v, double* stretch);

// Iterative F = R U by plane rotations that symmetrise R^T F. mode < 10 starts
// from the r passed in, mode >= 10 from the signs of F's diagonal cofactors.
void polar_decomposition2(const double* f, double* r, double* u, double* uinv, int mode);

// Least squares of a x = b over the first m rows of the 3 x n matrix a (by
// columns) for n = 2 or 3; any other n ends the run (" Error: leastsquare").
void leastsquare(const double* a, double* x, const double* b, int m, int n);

// Least squares over n rows a_i (three consecutive doubles each) with right
// sides b_i through the eigen decomposition of the normal matrix; flag 1 drops
// eigenvalues up to 1e-9 times the largest magnitude (minimum-norm solution).
void least_squares_3d(const double* a, double* x, const double* b, int n, int flag);

// The same normal equations solved by elimination without pivoting.
void least_squares_3d_direct(const double* a, double* x, const double* b, int n);
