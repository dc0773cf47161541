// 3x3 tensor and vector mathematics, eigen-solvers, polar decomposition and
// least squares.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "core/mesh/eigen_polar.h"
#include "core/mesh/tensor_math.h"

namespace {

constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Column-major product c = a b.
void mul(const double* a, const double* b, double* c) {
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += a[i + 3 * k] * b[k + 3 * j];
      c[i + 3 * j] = s;
    }
}

// Rotation by angle about a unit axis (Rodrigues), by columns.
void rotation(const double* n, double angle, double* r) {
  const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  const double x = n[0], y = n[1], z = n[2];
  const double m[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                          {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                          {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i + 3 * j] = m[i][j];
}

void sym_to_full(const double* s, double* m) {
  const double full[9] = {s[0], s[3], s[5], s[3], s[1], s[4], s[5], s[4], s[2]};
  for (int i = 0; i < 9; ++i) m[i] = full[i];
}

void expect_near_all(const double* a, const double* b, int n, double tol) {
  for (int i = 0; i < n; ++i) EXPECT_NEAR(a[i], b[i], tol) << "entry " << i;
}

}  // namespace

TEST(Inverse3x3, IdentityRotationAndGeneralMatrix) {
  double inv[9], det = -1;
  inv_3x3_(kIdentity, inv, &det);
  EXPECT_EQ(det, 1.0);
  expect_near_all(inv, kIdentity, 9, 0);

  const double axis[3] = {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)};
  double r[9], rt[9];
  rotation(axis, 0.7, r);
  inv_3x3_(r, inv, &det);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rt[i + 3 * j] = r[j + 3 * i];
  EXPECT_NEAR(det, 1.0, 1e-14);
  expect_near_all(inv, rt, 9, 1e-14);

  const double a[9] = {2, 1, 0, -1, 3, 1, 4, 0, 5};  // by columns
  inv_3x3_(a, inv, &det);
  EXPECT_NEAR(det, det_3x3(a), 1e-12);
  double prod[9];
  mul(a, inv, prod);
  expect_near_all(prod, kIdentity, 9, 1e-14);
}

TEST(Inverse3x3, SingularGivesZerosTinyDeterminantIsInverted) {
  const double singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
  double inv[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7}, det = 5;
  inv_3x3(singular, inv, det);
  EXPECT_EQ(det, 0.0);
  for (double v : inv) EXPECT_EQ(v, 0.0);

  const double tiny[9] = {1e-10, 0, 0, 0, 1e-10, 0, 0, 0, 1e-10};
  inv_3x3(tiny, inv, det);
  EXPECT_GT(det, 0.0);
  EXPECT_NEAR(inv[0], 1e10, 1e-3);
  EXPECT_NEAR(inv[8], 1e10, 1e-3);
}

TEST(Inverse4x4, ProductIsIdentity) {
  const double a[16] = {4, 1, 0, 2, 1, 5, 1, 0, 0, 1, 6, 1, 2, 0, 1, 7};
  double inv[16], det;
  inv_4x4(a, inv, det);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[i + 4 * k] * inv[k + 4 * j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14);
    }
  EXPECT_GT(det, 0.0);
}

TEST(VectorMath, NormalizeCrossMatvecAndNan) {
  double v[3] = {0, 0, 0}, len = -1;
  normalize_vector(v, len);
  EXPECT_EQ(len, 0.0);
  EXPECT_EQ(v[0], 0.0);
  double w[3] = {3, 0, 4};
  normalize_vector(w, len);
  EXPECT_EQ(len, 5.0);
  EXPECT_DOUBLE_EQ(w[2], 0.8);

  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  double z[3];
  cross_product(x, y, z);
  EXPECT_EQ(z[2], 1.0);

  const double m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // by columns
  const double u[3] = {1, 0, 0};
  for (int flag : {0, 2, -1}) {
    double out[3];
    matvec_3x3(u, out, m, flag);
    EXPECT_EQ(out[1], 2.0) << "flag " << flag;  // column 1 of m
  }
  double out[3];
  matvec_3x3(u, out, m, 1);
  EXPECT_EQ(out[1], 4.0);  // row 1 of m
  const double x0[3] = {1, 0, 0};
  matvec_3x3_relative(u, out, x0, m, 0);
  EXPECT_EQ(out[0], 0.0);

  EXPECT_TRUE(is_nan(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_TRUE(is_nan(std::numeric_limits<double>::signaling_NaN()));
  EXPECT_FALSE(is_nan(std::numeric_limits<double>::infinity()));
}

TEST(TensorRotation, MatchesFullMatrixProductAndTraceVariant) {
  const double s[6] = {3, -1, 2, 0.5, -0.7, 1.1};
  double full[9];
  sym_to_full(s, full);
  const double axis[3] = {0, 0.6, 0.8};
  double r[9];
  rotation(axis, 1.1, r);
  for (int flag : {0, 1}) {
    // Reference: m^T S m for flag 1, m S m^T otherwise.
    double rt[9], tmp[9], ref[9];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) rt[i + 3 * j] = r[j + 3 * i];
    if (flag == 1) {
      mul(rt, full, tmp);
      mul(tmp, r, ref);
    } else {
      mul(r, full, tmp);
      mul(tmp, rt, ref);
    }
    const double expected[6] = {ref[0], ref[4], ref[8], ref[3], ref[7], ref[2]};
    double t[6], te[6];
    rotate_sym_tensor(s, r, t, flag);
    rotate_sym_tensor_exact(s, r, te, flag);
    expect_near_all(t, expected, 6, 1e-13);
    expect_near_all(te, expected, 6, 1e-13);
    double split[6];
    rotate_sym_tensor_split(s, r, split[0], split[1], split[2], split[3], split[4], split[5], flag);
    expect_near_all(split, t, 6, 0);
  }
  double t[6];
  rotate_sym_tensor(s, kIdentity, t, 0);
  expect_near_all(t, s, 6, 0);
  rotate_sym_tensor_exact(s, kIdentity, t, 1);
  expect_near_all(t, s, 6, 0);

  // A non-orthogonal matrix: only the exact variant gets zz right.
  const double stretch[9] = {2, 0, 0, 0, 1, 0, 0, 0, 3};
  double tt[6], te[6];
  rotate_sym_tensor(s, stretch, tt, 0);
  rotate_sym_tensor_exact(s, stretch, te, 0);
  EXPECT_DOUBLE_EQ(te[2], 9.0 * s[2]);
  EXPECT_NE(tt[2], te[2]);
}

TEST(StrainIncrement, ZeroAndEngineeringShear) {
  const double id6[6] = {1, 1, 1, 0, 0, 0};
  const double u[6] = {1.1, 0.9, 1.0, 0.05, 0.01, -0.02};
  double de[6];
  midpoint_strain_increment(u, u, id6, id6, de);
  for (double v : de) EXPECT_EQ(v, 0.0);
  const double eps = 1e-3;
  const double unew[6] = {1, 1, 1, eps, 0, 0};
  midpoint_strain_increment(unew, id6, id6, id6, de);
  EXPECT_DOUBLE_EQ(de[3], 2 * eps);
  EXPECT_EQ(de[0], 0.0);
  EXPECT_EQ(de[4], 0.0);
}

TEST(VonMises, PureShear) {
  const double s[6] = {0, 0, 0, 2.0, 0, 0};
  EXPECT_DOUBLE_EQ(von_mises_deviator(s), std::sqrt(3.0) * 2.0);
}

TEST(RotationAxisAngle, IdentityQuarterTurnsAndGeneralRotation) {
  double n[3], angle;
  rotation_axis_angle(kIdentity, n, angle);
  EXPECT_EQ(n[0], 1.0);
  EXPECT_EQ(angle, 0.0);

  const double rz[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // r21 = 1, r12 = -1
  rotation_axis_angle(rz, n, angle);
  EXPECT_NEAR(n[2], 1.0, 1e-15);
  EXPECT_NEAR(angle, std::numbers::pi / 2, 1e-15);
  const double rzt[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  rotation_axis_angle(rzt, n, angle);
  EXPECT_NEAR(n[2], 1.0, 1e-15);
  EXPECT_NEAR(angle, -std::numbers::pi / 2, 1e-15);

  const double axis[3] = {2 / 3.0, -1 / 3.0, 2 / 3.0};
  double r[9];
  rotation(axis, 2.0, r);
  rotation_axis_angle(r, n, angle);
  // The same rotation up to the sign of (axis, angle).
  const double sign = n[0] * axis[0] + n[1] * axis[1] + n[2] * axis[2] > 0 ? 1.0 : -1.0;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(sign * n[i], axis[i], 1e-12);
  EXPECT_NEAR(sign * angle, 2.0, 1e-12);
}

TEST(MatrixProduct, RectangularWithLeadingDimension) {
  const double a[6] = {1, 2, 3, 4, 5, 6};            // 2 x 3 by columns
  const double b[8] = {1, 0, 2, 99, 0, 1, 0, 99};    // 3 x 2, ldb 4
  double c[4] = {9, 9, 9, 9};
  matrix_product(a, b, c, 2, 3, 4, 2);
  EXPECT_EQ(c[0], 1 + 2 * 5.0);
  EXPECT_EQ(c[1], 2 + 2 * 6.0);
  EXPECT_EQ(c[2], 3.0);
  EXPECT_EQ(c[3], 4.0);
  double untouched[4] = {9, 9, 9, 9};
  matrix_product(a, b, untouched, 2, 3, 4, 0);
  EXPECT_EQ(untouched[0], 9.0);
}

TEST(PrecisionConversion, AddAndCopyIgnoreNonPositiveCounts) {
  double y[2] = {1, 2};
  const float x[2] = {0.5f, 0.25f};
  add_floats_to_doubles(y, x, 0);
  add_floats_to_doubles(y, x, -3);
  EXPECT_EQ(y[0], 1.0);
  add_floats_to_doubles(y, x, 2);
  EXPECT_EQ(y[1], 2.25);
  float f[1] = {7};
  const double d[1] = {0.1};
  copy_doubles_to_floats(f, d, 0);
  EXPECT_EQ(f[0], 7.0f);
  copy_doubles_to_floats(f, d, 1);
  EXPECT_EQ(f[0], 0.1f);
}

// ---------------------------------------------------------------------------
// Eigen-solvers.

TEST(Eigenvalues, OrderIsLargestSmallestMiddle) {
  struct Case {
    double s[6];
    double lam[3];
  };
  const Case cases[] = {
      {{1, 2, 3, 0, 0, 0}, {3, 1, 2}},
      {{4, 4, 4, 0, 0, 0}, {4, 4, 4}},
      {{0, 0, 0, 1, 0, 0}, {1, -1, 0}},
      {{2, 2, 0, 1, 0, 0}, {3, 0, 1}},
  };
  for (const Case& c : cases) {
    double lam[3];
    eigval_3x3_symm_(c.s, lam);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(lam[i], c.lam[i], 1e-14) << "component " << i;
  }
}

TEST(Eigenvectors, DiagonalEqualAndGeneralTensors) {
  double v[9];
  const double equal[6] = {5, 5, 5, 0, 0, 0};
  const double lam_equal[3] = {5, 5, 5};
  eigvec_3x3_symm_(equal, lam_equal, v);
  expect_near_all(v, kIdentity, 9, 0);

  const double diag[6] = {1, 2, 3, 0, 0, 0};
  const double lam[3] = {3, 1, 2};
  eigvec_3x3_symm_(diag, lam, v);
  const double expected[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};  // e3, e1, e3 x e1 = e2
  expect_near_all(v, expected, 9, 0);

  const double s[6] = {4, -1, 2, 1.5, 0.3, -0.8};
  double l[3];
  eigval_3x3_symm(s, l);
  eigvec_3x3_symm(s, l, v);
  double full[9];
  sym_to_full(s, full);
  for (int k = 0; k < 3; ++k) {
    double sv[3];
    matvec_3x3(v + 3 * k, sv, full, 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(sv[i], l[k] * v[3 * k + i], 1e-12) << "vector " << k;
  }
  EXPECT_NEAR(det_3x3(v), 1.0, 1e-12);  // proper rotation
}

TEST(Eigen, PrincipalRangeAndLargestEigenvalue) {
  const double s[6] = {1, 2, 3, 0, 0, 0};
  EXPECT_NEAR(principal_range_symm(s), 2.0, 1e-14);
  const double iso[6] = {2, 2, 2, 0, 0, 0};
  EXPECT_EQ(principal_range_symm(iso), 0.0);

  const double d[9] = {1, 0, 0, 0, 5, 0, 0, 0, 2};
  EXPECT_EQ(largest_eigenvalue_3x3(d), 5.0);
  const double zero[9] = {};
  EXPECT_EQ(largest_eigenvalue_3x3(zero), 0.0);
  // A non-symmetric matrix: the estimate (stopped at 1 - cos = 1e-4) comes
  // near the largest eigenvalue of the symmetric part.
  const double m[9] = {3, 0.2, 0, 0.4, 2, 0, 0, 0, 1};
  double sym[6] = {3, 2, 1, 0.3, 0, 0}, lam[3];
  eigval_3x3_symm(sym, lam);
  EXPECT_NEAR(largest_eigenvalue_3x3(m), lam[0], 5e-3);
  EXPECT_LE(largest_eigenvalue_3x3(m), lam[0]);
}

TEST(PolarDecomposition, RotationTimesStretchIsRecovered) {
  const double axis[3] = {0.48, 0.6, 0.64};
  double r0[9];
  rotation(axis, 0.9, r0);
  const double u0[6] = {1.2, 0.9, 1.05, 0.07, -0.03, 0.02};
  double u0full[9], f[9];
  sym_to_full(u0, u0full);
  mul(r0, u0full, f);

  double r[9], u[6], uinv[6];
  polar_decomposition_(f, r, u, uinv);
  expect_near_all(r, r0, 9, 1e-12);
  expect_near_all(u, u0, 6, 1e-12);
  double uinv_full[9], prod[9];
  sym_to_full(uinv, uinv_full);
  mul(u0full, uinv_full, prod);
  expect_near_all(prod, kIdentity, 9, 1e-12);
}

TEST(PolarDecomposition, PureRotationStretchAndIdentity) {
  double r[9], u[6], uinv[6];
  const double id6[6] = {1, 1, 1, 0, 0, 0};
  polar_decomposition(kIdentity, r, u, uinv);
  expect_near_all(r, kIdentity, 9, 0);
  expect_near_all(u, id6, 6, 0);

  const double axis[3] = {0, 0, 1};
  double rot[9];
  rotation(axis, 0.3, rot);
  polar_decomposition(rot, r, u, uinv);
  expect_near_all(r, rot, 9, 1e-14);
  expect_near_all(u, id6, 6, 1e-14);
  expect_near_all(uinv, id6, 6, 1e-14);

  const double f[9] = {2, 0, 0, 0, 1, 0, 0, 0, 1};
  polar_decomposition(f, r, u, uinv);
  const double u_exp[6] = {2, 1, 1, 0, 0, 0}, uinv_exp[6] = {0.5, 1, 1, 0, 0, 0};
  expect_near_all(r, kIdentity, 9, 1e-15);
  expect_near_all(u, u_exp, 6, 1e-15);
  expect_near_all(uinv, uinv_exp, 6, 1e-15);
}

namespace {
// Distance of a from b in units in the last place of b (0 when equal).
double ulps(double a, double b) {
  if (a == b) return 0.0;
  return std::fabs(a - b) / std::fabs(std::nextafter(b, std::numeric_limits<double>::infinity()) - b);
}
}  // namespace

TEST(ThirdAngle, CosineAndSineMatchTheTrigonometricValues) {
  std::vector<double> t = {-1.0,
                           std::nextafter(-1.0, 0.0),
                           -1.0 + 1e-12,
                           -1.0 + 1e-6,
                           -0.5,
                           0.0,
                           0.3,
                           0.5,
                           std::nextafter(0.5, 1.0),
                           0.7,
                           1.0 - 1e-6,
                           1.0 - 1e-12,
                           std::nextafter(1.0, 0.0),
                           1.0};
  for (int i = 0; i <= 4000; ++i) t.push_back(-1.0 + i / 2000.0);
  for (const double x : t) {
    double c, s;
    eigen_detail::third_angle_cos_sin(x, c, s);
    const double theta = std::acos(x) / 3.0;
    EXPECT_LE(ulps(c, std::cos(theta)), 4.0) << "t = " << x;
    if (x == 1.0)
      EXPECT_EQ(s, 0.0);
    else
      EXPECT_LE(ulps(s, std::sin(theta)), 4.0) << "t = " << x;
  }
  for (const double x : {1.5, -1.5, std::numeric_limits<double>::quiet_NaN()}) {
    double c, s;
    eigen_detail::third_angle_cos_sin(x, c, s);
    EXPECT_TRUE(std::isnan(c) || std::isnan(s)) << "t = " << x;
  }
}

// The decomposition in use (eigenvalues without trigonometric calls) against
// the trigonometric solution of the cubic, on the gradients where the
// eigenvalue solution is delicate.
TEST(PolarDecomposition, WithoutTrigonometryMatchesTheTrigonometricRoute) {
  struct Case {
    const char* name;
    double u[6];     // stretch, xx yy zz xy yz zx
    double axis[3];  // rotation axis (unit) and angle
    double angle;
    double tolerance;  // on R, U and U^-1, relative to their largest entry
  };
  const double r3 = 1.0 / std::sqrt(3.0);
  const Case cases[] = {
      {"identity", {1, 1, 1, 0, 0, 0}, {0, 0, 1}, 0.0, 0.0},
      {"uniform stretch (three equal eigenvalues)", {1.1, 1.1, 1.1, 0, 0, 0}, {r3, r3, r3}, 0.4, 1e-14},
      {"uniaxial stretch (two equal eigenvalues)", {1.2, 1, 1, 0, 0, 0}, {0, 0.6, 0.8}, 0.7, 1e-14},
      {"two equal, rotated", {0.9, 1.05, 1.05, 0, 0, 0}, {r3, -r3, r3}, 2.0, 1e-14},
      {"near-repeated eigenvalues", {1.1, 1.1 + 1e-9, 0.95, 1e-10, 0, 0}, {0.48, 0.6, 0.64}, 1.1, 1e-13},
      {"near-identity stretch", {1 + 1e-7, 1 - 2e-7, 1 + 5e-8, 3e-8, -1e-8, 2e-8}, {0.6, 0, 0.8}, 0.3, 1e-14},
      {"large stretch", {6.0, 0.2, 1.5, 0.8, -0.1, 0.3}, {0.48, 0.6, 0.64}, 0.9, 1e-13},
      {"rotation of 180 degrees", {1, 1, 1, 0, 0, 0}, {r3, r3, r3}, std::numbers::pi, 1e-14},
      {"180 degrees with a stretch", {1.3, 0.8, 1.1, 0.05, 0.02, -0.04}, {1, 0, 0}, std::numbers::pi, 1e-14},
      {"nearly singular", {1.0, 1.0, 1e-7, 0, 0, 0}, {0, 0.6, 0.8}, 0.5, 1e-12},
      {"general", {1.2, 0.9, 1.05, 0.07, -0.03, 0.02}, {0.48, 0.6, 0.64}, 0.9, 1e-14},
  };
  for (const Case& c : cases) {
    double rot[9], ufull[9], f[9];
    rotation(c.axis, c.angle, rot);
    sym_to_full(c.u, ufull);
    mul(rot, ufull, f);
    double r[9], u[6], uinv[6], r0[9], u0[6], uinv0[6];
    polar_decomposition(f, r, u, uinv);
    polar_decomposition_cubic<true>(f, r0, u0, uinv0);
    const auto largest = [](const double* a, int n) {
      double m = 0.0;
      for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(a[i]));
      return m;
    };
    SCOPED_TRACE(c.name);
    expect_near_all(r, r0, 9, c.tolerance);
    expect_near_all(u, u0, 6, c.tolerance * largest(u0, 6));
    expect_near_all(uinv, uinv0, 6, c.tolerance * largest(uinv0, 6));
  }
}

namespace {
// Reference polar decomposition in long double: the scaled Newton iteration
// X <- (g X + X^-T / g) / 2, g = |det X|^(-1/3), which converges to R from
// any nonsingular F without eigenvalues; then U = sym(R^T F), U^-1 by
// cofactors. Independent of the closed form under test.
struct LongPolar {
  long double r[9], u[6], uinv[6];
};

long double det3(const long double* m) {
  return m[0] * (m[4] * m[8] - m[7] * m[5]) - m[3] * (m[1] * m[8] - m[7] * m[2]) +
         m[6] * (m[1] * m[5] - m[4] * m[2]);
}

// Cofactor matrix (by columns) of m: the inverse transpose times det m.
void cofactors(const long double* m, long double* c) {
  const auto at = [m](int i, int j) { return m[i + 3 * j]; };
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      c[i + 3 * j] = at(i1, j1) * at(i2, j2) - at(i1, j2) * at(i2, j1);
    }
}

LongPolar long_polar(const double* f) {
  long double x[9];
  for (int i = 0; i < 9; ++i) x[i] = f[i];
  for (int pass = 0; pass < 200; ++pass) {
    long double c[9];
    cofactors(x, c);
    const long double det = det3(x);
    const long double g = std::pow(std::fabs(det), -1.0L / 3.0L);
    long double change = 0.0L;
    for (int i = 0; i < 9; ++i) {
      const long double next = 0.5L * (g * x[i] + c[i] / (det * g));
      change = std::max(change, std::fabs(next - x[i]));
      x[i] = next;
    }
    if (change < 1e-19L) break;
  }
  LongPolar p;
  for (int i = 0; i < 9; ++i) p.r[i] = x[i];
  long double ru[9];  // R^T F
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      long double sum = 0.0L;
      for (int k = 0; k < 3; ++k) sum += x[k + 3 * i] * static_cast<long double>(f[k + 3 * j]);
      ru[i + 3 * j] = sum;
    }
  const int pairs[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {1, 2}, {2, 0}};
  long double full[9];
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) full[i + 3 * j] = 0.5L * (ru[i + 3 * j] + ru[j + 3 * i]);
  long double c[9];
  cofactors(full, c);
  const long double det = det3(full);
  for (int k = 0; k < 6; ++k) {
    p.u[k] = full[pairs[k][0] + 3 * pairs[k][1]];
    p.uinv[k] = c[pairs[k][0] + 3 * pairs[k][1]] / det;
  }
  return p;
}

// midpoint_strain_increment in long double.
void long_increment(const long double* u_new, const long double* u_old, const long double* uinv_new,
                    const long double* uinv_old, long double* de) {
  long double d[6], m[6];
  for (int i = 0; i < 6; ++i) {
    d[i] = u_new[i] - u_old[i];
    m[i] = 0.5L * (uinv_old[i] + uinv_new[i]);
  }
  de[0] = d[0] * m[0] + d[3] * m[3] + d[5] * m[5];
  de[1] = d[3] * m[3] + d[1] * m[1] + d[4] * m[4];
  de[2] = d[5] * m[5] + d[4] * m[4] + d[2] * m[2];
  de[3] = (m[0] + m[1]) * d[3] + (d[0] + d[1]) * m[3] + m[5] * d[4] + d[5] * m[4];
  de[4] = (m[1] + m[2]) * d[4] + (d[1] + d[2]) * m[4] + m[3] * d[5] + d[3] * m[5];
  de[5] = (m[0] + m[2]) * d[5] + (d[0] + d[2]) * m[5] + m[3] * d[4] + d[3] * m[4];
}

template <class A, class B>
double largest_difference(const A* a, const B* b, int n) {
  long double m = 0.0L;
  for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(static_cast<long double>(a[i]) - static_cast<long double>(b[i])));
  return static_cast<double>(m);
}

template <class A>
double largest_entry(const A* a, int n) {
  long double m = 0.0L;
  for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(static_cast<long double>(a[i])));
  return static_cast<double>(m);
}
}  // namespace

// The closed-form decomposition in use against the long-double reference on
// the hard cases. Errors in units of the double epsilon: U - I and R
// absolute (U - I keeps its precision for tiny strains), U^-1 relative to
// its largest entry. The bounds are about four times the largest of the
// three errors measured (below 1.6 eps on the ordinary cases; the
// eigenvector route the closed form replaced was off by up to 1e7 eps at
// equal and nearly equal stretches). A large stretch and a nearly singular
// F lose what the rounding of C = F^T F loses, on either route: the
// smallest stretch squared, 0.25 or 1e-6, carries an absolute error of
// about 1e-14 or 2e-16.
TEST(PolarDecomposition, ClosedFormMatchesALongDoubleReference) {
  struct Case {
    const char* name;
    double u[6];  // stretch, xx yy zz xy yz zx
    double axis[3];
    double angle;
    double bound;  // on U - I, R and U^-1, in units of the double epsilon
  };
  const double r3 = 1.0 / std::sqrt(3.0);
  const Case cases[] = {
      {"identity", {1, 1, 1, 0, 0, 0}, {0, 0, 1}, 0.0, 0.0},
      {"tiny strain 1e-9", {1 + 1e-9, 1 - 2e-9, 1 + 5e-10, 3e-10, -1e-9, 2e-10}, {0.6, 0, 0.8}, 0.3, 8},
      {"three equal stretches", {1.1, 1.1, 1.1, 0, 0, 0}, {r3, r3, r3}, 0.4, 8},
      {"two equal stretches", {1.2, 1, 1, 0, 0, 0}, {0, 0.6, 0.8}, 0.7, 8},
      {"two equal, rotated", {0.9, 1.05, 1.05, 0, 0, 0}, {r3, -r3, r3}, 2.0, 8},
      {"nearly equal stretches", {1.1, 1.1 + 1e-9, 0.95, 1e-10, 0, 0}, {0.48, 0.6, 0.64}, 1.1, 8},
      {"large rotation", {1.3, 0.8, 1.1, 0.05, 0.02, -0.04}, {0.48, 0.6, 0.64}, 3.1, 8},
      {"rotation of 180 degrees", {1.02, 0.99, 1.0, 0.01, 0, 0}, {1, 0, 0}, std::numbers::pi, 8},
      {"stretch 10", {10.0, 1.0, 0.5, 0.3, 0.0, -0.2}, {0.48, 0.6, 0.64}, 0.9, 1.6e4},
      {"nearly singular", {1.0, 1.0, 1e-3, 0, 0, 0}, {0, 0.6, 0.8}, 0.5, 2.3e6},
  };
  constexpr double eps = std::numeric_limits<double>::epsilon();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double rot[9], ufull[9], f[9];
    rotation(c.axis, c.angle, rot);
    sym_to_full(c.u, ufull);
    mul(rot, ufull, f);
    double r[9], u[6], uinv[6];
    polar_decomposition(f, r, u, uinv);
    const LongPolar ref = long_polar(f);
    EXPECT_LE(largest_difference(u, ref.u, 6), c.bound * eps);
    EXPECT_LE(largest_difference(r, ref.r, 9), c.bound * eps);
    EXPECT_LE(largest_difference(uinv, ref.uinv, 6), c.bound * eps * largest_entry(ref.uinv, 6));
  }
}

// The strain increment of a step from the decompositions before and after
// it, against the long-double reference: the stored U carries rounding of
// about eps, so an increment of size d is accurate to about eps absolute
// (eps / d relative: 2e-7 for d = 1e-9). Measured below 1.1 eps on
// increments of 1e-3 to 1e-9 of a plain and of a stretched, rotated start;
// the bound is about four times that.
TEST(PolarDecomposition, StrainIncrementOfASmallStepMatchesTheReference) {
  const double axis[3] = {0.48, 0.6, 0.64};
  double rot[9];
  rotation(axis, 1.3, rot);
  const double stretches[2][6] = {{1.0, 1.0, 1.0, 0, 0, 0}, {1.2, 0.85, 1.05, 0.07, -0.03, 0.02}};
  const double step[9] = {0.3, -0.7, 0.2, 0.5, 0.1, -0.4, -0.6, 0.9, 0.25};  // velocity gradient times dt, scaled
  constexpr double eps = std::numeric_limits<double>::epsilon();
  for (const auto& stretch : stretches) {
    for (const double size : {1e-3, 1e-6, 1e-9}) {
      SCOPED_TRACE(size);
      double ufull[9], f0[9], f1[9], l[9];
      sym_to_full(stretch, ufull);
      mul(rot, ufull, f0);
      for (int i = 0; i < 9; ++i) l[i] = kIdentity[i] + size * step[i];
      mul(l, f0, f1);
      double r0[9], u0[6], uinv0[6], r1[9], u1[6], uinv1[6], de[6];
      polar_decomposition(f0, r0, u0, uinv0);
      polar_decomposition(f1, r1, u1, uinv1);
      midpoint_strain_increment(u1, u0, uinv1, uinv0, de);
      const LongPolar p0 = long_polar(f0), p1 = long_polar(f1);
      long double de_ref[6];
      long_increment(p1.u, p0.u, p1.uinv, p0.uinv, de_ref);
      const double size_ref = largest_entry(de_ref, 6);
      EXPECT_LE(largest_difference(de, de_ref, 6), 4.5 * eps) << "increments of " << size_ref;
    }
  }
}

TEST(PolarDecomposition, LogarithmicStrainOfAStretch) {
  const double f[9] = {1.5, 0, 0, 0, 1, 0, 0, 0, 0.8};
  double r[9], h[6], v[9], stretch[3];
  polar_decomposition_log(f, r, h, v, stretch);
  EXPECT_NEAR(h[0], std::log(1.5), 1e-14);
  EXPECT_NEAR(h[2], std::log(0.8), 1e-14);
  EXPECT_NEAR(h[3], 0.0, 1e-15);
  EXPECT_NEAR(stretch[0], 1.5, 1e-14);  // largest first
  expect_near_all(r, kIdentity, 9, 1e-15);
}

TEST(PolarDecomposition2, IterativeAgreesAndSignStart) {
  const double axis[3] = {0.6, 0, 0.8};
  double r0[9];
  rotation(axis, 0.5, r0);
  const double u0[6] = {1.1, 0.95, 1.0, 0.02, 0.0, -0.01};
  double u0full[9], f[9];
  sym_to_full(u0, u0full);
  mul(r0, u0full, f);
  double r[9], u[6], uinv[6];
  for (int i = 0; i < 9; ++i) r[i] = kIdentity[i];
  polar_decomposition2(f, r, u, uinv, 0);
  expect_near_all(r, r0, 9, 1e-3);
  expect_near_all(u, u0, 6, 1e-3);

  const double flip[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
  polar_decomposition2(flip, r, u, uinv, 10);
  expect_near_all(r, flip, 9, 0);
  const double id6[6] = {1, 1, 1, 0, 0, 0};
  expect_near_all(u, id6, 6, 0);
}

// ---------------------------------------------------------------------------
// Least squares.

TEST(LeastSquares, ExactSystemsAndMinimumNorm) {
  // a x = b with a by columns (3 x n).
  const double a3[9] = {2, 0, 1, 1, 3, 0, 0, 1, 4};
  const double x_true[3] = {1, -2, 0.5};
  double b[3] = {0, 0, 0};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) b[i] += a3[i + 3 * j] * x_true[j];
  double x[3];
  leastsquare(a3, x, b, 3, 3);
  expect_near_all(x, x_true, 3, 1e-13);
  leastsquare(a3, x, b, 3, 2);  // over-determined in two unknowns: residual orthogonal
  double res[3];
  for (int i = 0; i < 3; ++i) res[i] = b[i] - a3[i] * x[0] - a3[i + 3] * x[1];
  EXPECT_NEAR(res[0] * a3[0] + res[1] * a3[1] + res[2] * a3[2], 0.0, 1e-12);

  // Rows a_i (three doubles each).
  const double rows[12] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 1, 1, 1};
  const double rhs[4] = {1, 4, 9, 6};
  least_squares_3d(rows, x, rhs, 4, 1);
  const double exact[3] = {1, 2, 3};
  expect_near_all(x, exact, 3, 1e-12);
  least_squares_3d_direct(rows, x, rhs, 4);
  expect_near_all(x, exact, 3, 1e-12);

  // All rows parallel to d: the minimum-norm solution along d.
  const double par[6] = {1, 2, 2, 2, 4, 4};
  const double prhs[2] = {3, 6};
  least_squares_3d(par, x, prhs, 2, 1);
  const double along[3] = {1 / 3.0, 2 / 3.0, 2 / 3.0};
  expect_near_all(x, along, 3, 1e-12);

  least_squares_3d(par, x, prhs, 0, 1);
  for (double v : x) EXPECT_EQ(v, 0.0);
}

TEST(LeastSquaresDeathTest, FourUnknownsEndTheRun) {
  const double a[12] = {};
  const double b[3] = {};
  double x[4];
  EXPECT_EXIT(leastsquare(a, x, b, 3, 4), ::testing::ExitedWithCode(1), "");
}
