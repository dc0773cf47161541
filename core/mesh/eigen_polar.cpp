/*
 * Works on 3x3 tensors: polar decompositions with extra output or by iteration, an eigenvalue
 * range, and small least-squares solvers. The closed-form routines called here come from the
 * header, and the extern C functions only forward to them. The logarithmic variant builds its
 * results from the eigenpairs of F^T F - I, while the iterative one turns a starting rotation
 * until R^T F is symmetric. The solvers reduce their rows to normal equations and then use either
 * eigenpairs or elimination. Nothing is kept between calls; results go to the caller's arrays.
 */
#include "core/mesh/eigen_polar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/database/exit.h"

extern "C" void eigval_3x3_symm_(const double* s, double* lam) { eigval_3x3_symm(s, lam); }

extern "C" void eigvec_3x3_symm_(const double* s, const double* lam, double* v) { eigvec_3x3_symm(s, lam, v); }

extern "C" void polar_decomposition_(const double* f, double* r, double* u, double* uinv) {
  polar_decomposition(f, r, u, uinv);
}

// The eigenvalues arrive as largest, smallest, middle, so lam[2] is not the minimum. Taking max
// and min avoids relying on that order: diag(3, 1, 2) gives 3 - 1 = 2.
double principal_range_symm(const double* s) {
  double lam[3];
  eigval_3x3_symm(s, lam);
  return std::max({lam[0], lam[1], lam[2]}) - std::min({lam[0], lam[1], lam[2]});
}

void polar_decomposition_log(const double* f, double* r, double* h, double* v, double* stretch) {
  const double* f1 = f;
  const double* f2 = f + 3;
  const double* f3 = f + 6;
  const double e2[6] = {dot_product(f1, f1) - 1.0, dot_product(f2, f2) - 1.0, dot_product(f3, f3) - 1.0,
                        dot_product(f1, f2), dot_product(f2, f3), dot_product(f1, f3)};
  double lam[3];
  eigval_3x3_symm(e2, lam);
  eigvec_3x3_symm(e2, lam, v);
  // h and r are sums over the three directions and must start at zero. f is still read inside the
  // loop, so r and h must not overlap it.
  for (int i = 0; i < 6; ++i) h[i] = 0.0;
  for (int i = 0; i < 9; ++i) r[i] = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double* pk = v + 3 * k;
    stretch[k] = std::sqrt(lam[k] + 1.0);
    const double inv = 1.0 / stretch[k];
    const double ln = std::log(stretch[k]);
    h[0] += ln * pk[0] * pk[0];
    h[1] += ln * pk[1] * pk[1];
    h[2] += ln * pk[2] * pk[2];
    // Doubling the off-diagonal product stores engineering shear; halve it before using h as a
    // tensor.
    h[3] += 2.0 * ln * pk[0] * pk[1];
    h[4] += 2.0 * ln * pk[1] * pk[2];
    h[5] += 2.0 * ln * pk[0] * pk[2];
    double fp[3];
    // F p_k divided by its stretch is the rotated unit direction, so summing its outer products
    // with p_k gives R without forming U^-1.
    matvec_3x3(pk, fp, f, 0);
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) r[i + 3 * j] += inv * fp[i] * pk[j];
  }
}

void polar_decomposition2(const double* f, double* r, double* u, double* uinv, int mode) {
  auto F = [f](int i, int j) { return f[(i - 1) + 3 * (j - 1)]; };
  if (mode >= 10) {
    // The signs of these cofactors choose a diagonal start close to the rotation. F = diag(-1, -1,
    // 1) has cofactors -1, -1, 1, so r starts as that same matrix and S is already the identity. A
    // zero cofactor counts as positive.
    const double cof[3] = {F(2, 2) * F(3, 3) - F(2, 3) * F(3, 2), F(1, 1) * F(3, 3) - F(1, 3) * F(3, 1),
                           F(1, 1) * F(2, 2) - F(1, 2) * F(2, 1)};
    for (int i = 0; i < 9; ++i) r[i] = 0.0;
    for (int i = 0; i < 3; ++i) r[4 * i] = cof[i] < 0.0 ? -1.0 : 1.0;
  }
  // S = r^T F, held as S[i][j] (0-based row i, column j).
  double s[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s[i][j] = r[3 * i] * f[3 * j] + r[3 * i + 1] * f[3 * j + 1] + r[3 * i + 2] * f[3 * j + 2];

  // Rotates the plane (p, q): columns p and q of r become c col_p - sn col_q and
  // sn col_p + c col_q, and rows p and q of S the same combinations.
  auto rotate = [&](int p, int q, double c, double sn) {
    for (int i = 0; i < 3; ++i) {
      const double rp = r[i + 3 * p], rq = r[i + 3 * q];
      r[i + 3 * p] = c * rp - sn * rq;
      r[i + 3 * q] = sn * rp + c * rq;
    }
    // S must take the same rotation as r, otherwise it would no longer equal r^T F; the product is
    // not formed again later.
    for (int j = 0; j < 3; ++j) {
      const double sp = s[p][j], sq = s[q][j];
      s[p][j] = c * sp - sn * sq;
      s[q][j] = sn * sp + c * sq;
    }
  };

  for (int pass = 1;; ++pass) {
    if (pass == 1000) {
      std::fputs(" Error: Slow convergence in polar_decomposition2\n", stdout);
      std::fflush(stdout);
    }
    // Each ratio is the tangent of the angle that makes its plane symmetric. With s01 = 0.2, s10 =
    // 0 and unit diagonals it is 0.2 / 2 = 0.1. The plane with the largest ratio is rotated in
    // this pass.
    const double a23 = std::fabs((s[1][2] - s[2][1]) / (s[1][1] + s[2][2]));
    const double a31 = std::fabs((s[2][0] - s[0][2]) / (s[0][0] + s[2][2]));
    const double a12 = std::fabs((s[0][1] - s[1][0]) / (s[0][0] + s[1][1]));
    const double h = std::fmax(a23, std::fmax(a31, a12));
    // Written as a negated comparison so that a NaN ends the loop as well as exact symmetry.
    if (!(h > 0.0)) break;
    if (a23 == h) {
      const double k = s[1][2] - s[2][1], l = s[1][1] + s[2][2];
      const double sn = k / std::sqrt(k * k + l * l);
      rotate(1, 2, std::sqrt(1.0 - sn * sn), sn);
    } else if (a31 == h) {
      // Plane (3, 1): col1 -> c col1 + sn col3, col3 -> c col3 - sn col1, which is
      // the (1, 3) rotation with the sine negated.
      const double k = s[2][0] - s[0][2], l = s[0][0] + s[2][2];
      const double sn = k / std::sqrt(k * k + l * l);
      rotate(0, 2, std::sqrt(1.0 - sn * sn), -sn);
    } else {
      const double k = s[0][1] - s[1][0], l = s[0][0] + s[1][1];
      const double sn = k / std::sqrt(k * k + l * l);
      rotate(0, 1, std::sqrt(1.0 - sn * sn), sn);
    }
    // h was measured before this pass's rotation, so one more correction has been applied when the
    // loop stops. Pass 1000 also stops it, and the values reached so far are still returned.
    if (!(h > 1.0e-4) || pass >= 1000) break;
  }

  u[0] = s[0][0];
  u[1] = s[1][1];
  u[2] = s[2][2];
  // S is symmetric only to the loop's tolerance, so the two halves are averaged.
  u[3] = 0.5 * (s[0][1] + s[1][0]);
  u[4] = 0.5 * (s[1][2] + s[2][1]);
  u[5] = 0.5 * (s[0][2] + s[2][0]);
  // Inverse of the symmetric U by cofactors, without a zero test.
  const double xx = u[0], yy = u[1], zz = u[2], xy = u[3], yz = u[4], zx = u[5];
  const double c11 = yy * zz - yz * yz;
  const double c22 = xx * zz - zx * zx;
  const double c33 = xx * yy - xy * xy;
  const double c12 = yz * zx - xy * zz;
  const double c23 = xy * zx - xx * yz;
  const double c13 = xy * yz - yy * zx;
  const double det = xx * c11 + xy * c12 + zx * c13;
  uinv[0] = c11 / det;
  uinv[1] = c22 / det;
  uinv[2] = c33 / det;
  uinv[3] = c12 / det;
  uinv[4] = c23 / det;
  uinv[5] = c13 / det;
}

// Forms a^T a and a^T b, then solves directly. Columns of a lie three doubles apart whatever m is,
// so m may not exceed 3, and the columns must be independent for the divisions to work.
void leastsquare(const double* a, double* x, const double* b, int m, int n) {
  if (n != 2 && n != 3) {
    std::fputs(" Error: leastsquare\n", stdout);
    std::fflush(stdout);
    exit_program(1);
  }
  double nm[3][3] = {}, r[3] = {};
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j)
      for (int l = 0; l < m; ++l) nm[i][j] += a[l + 3 * i] * a[l + 3 * j];
    for (int l = 0; l < m; ++l) r[i] += a[l + 3 * i] * b[l];
  }
  if (n == 2) {
    const double det = nm[0][0] * nm[1][1] - nm[1][0] * nm[0][1];
    x[0] = (nm[1][1] * r[0] - nm[0][1] * r[1]) / det;
    x[1] = (nm[0][0] * r[1] - nm[1][0] * r[0]) / det;
    return;
  }
  // Gaussian elimination in natural order without pivoting.
  for (int p = 0; p < 3; ++p) {
    for (int i = p + 1; i < 3; ++i) {
      const double factor = nm[i][p] / nm[p][p];
      for (int j = p; j < 3; ++j) nm[i][j] -= factor * nm[p][j];
      r[i] -= factor * r[p];
    }
  }
  for (int i = 2; i >= 0; --i) {
    double sum = r[i];
    for (int j = i + 1; j < 3; ++j) sum -= nm[i][j] * x[j];
    x[i] = sum / nm[i][i];
  }
}

namespace {
// Normal matrix (six components) and right side of n rows of three doubles.
void normal_equations(const double* a, const double* b, int n, double* nm, double* r) {
  for (int i = 0; i < 6; ++i) nm[i] = 0.0;
  for (int i = 0; i < 3; ++i) r[i] = 0.0;
  for (int i = 0; i < n; ++i) {
    const double* ai = a + 3 * i;
    nm[0] += ai[0] * ai[0];
    nm[1] += ai[1] * ai[1];
    nm[2] += ai[2] * ai[2];
    nm[3] += ai[0] * ai[1];
    nm[4] += ai[1] * ai[2];
    // The slots follow xx, yy, zz, xy, yz, zx, the order the eigen routines expect.
    nm[5] += ai[2] * ai[0];
    for (int j = 0; j < 3; ++j) r[j] += b[i] * ai[j];
  }
}
}  // namespace

void least_squares_3d(const double* a, double* x, const double* b, int n, int flag) {
  double nm[6], r[3], lam[3], p[9];
  normal_equations(a, b, n, nm, r);
  eigval_3x3_symm(nm, lam);
  eigvec_3x3_symm(nm, lam, p);
  double inv[3];
  if (flag == 1) {
    // The cutoff is relative, so scaling the rows does not change which directions are dropped.
    // Eigenvalues 4, 0, 1 give inverses 0.25, 0, 1; an all-zero matrix gives x = 0.
    const double tol = 1.0e-9 * std::max({std::fabs(lam[0]), std::fabs(lam[1]), std::fabs(lam[2])});
    for (int k = 0; k < 3; ++k) inv[k] = std::fabs(lam[k]) > tol ? 1.0 / lam[k] : 0.0;
  } else {
    for (int k = 0; k < 3; ++k) inv[k] = 1.0 / lam[k];
  }
  x[0] = x[1] = x[2] = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double* pk = p + 3 * k;
    // Projects the right side on one eigenvector and divides by its eigenvalue; a dropped
    // direction adds nothing to x.
    const double c = inv[k] * dot_product(pk, r);
    for (int j = 0; j < 3; ++j) x[j] += c * pk[j];
  }
}

void least_squares_3d_direct(const double* a, double* x, const double* b, int n) {
  double nm6[6], r[3];
  normal_equations(a, b, n, nm6, r);
  // Spreads the six components over both triangles. No rank test follows, so the rows must span
  // three dimensions.
  double nm[3][3] = {{nm6[0], nm6[3], nm6[5]}, {nm6[3], nm6[1], nm6[4]}, {nm6[5], nm6[4], nm6[2]}};
  for (int p = 0; p < 3; ++p) {
    for (int i = p + 1; i < 3; ++i) {
      const double factor = nm[i][p] / nm[p][p];
      for (int j = p; j < 3; ++j) nm[i][j] -= factor * nm[p][j];
      r[i] -= factor * r[p];
    }
  }
  for (int i = 2; i >= 0; --i) {
    double sum = r[i];
    for (int j = i + 1; j < 3; ++j) sum -= nm[i][j] * x[j];
    x[i] = sum / nm[i][i];
  }
}
