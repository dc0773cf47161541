#include "core/mesh/tensor_math.h"

#include <algorithm>
#include <cmath>

extern "C" void inv_3x3_(const double* a, double* ainv, double* det) { inv_3x3(a, ainv, *det); }

void inv_4x4(const double* a, double* ainv, double& det) {
  // a(i, j) is a[i + 4 j] (from 0). Cofactor C(i, j) goes to ainv(j, i).
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      int rows[3], cols[3];
      for (int p = 0, q = 0; p < 4; ++p)
        if (p != i) rows[q++] = p;
      for (int p = 0, q = 0; p < 4; ++p)
        if (p != j) cols[q++] = p;
      auto m = [&](int r, int c) { return a[rows[r] + 4 * cols[c]]; };
      const double minor = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                           m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                           m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
      ainv[j + 4 * i] = ((i + j) % 2 == 0) ? minor : -minor;
    }
  }
  // First-row expansion: cofactor C(0, j) sits at ainv(j, 0).
  det = a[0] * ainv[0] + a[4] * ainv[1] + a[8] * ainv[2] + a[12] * ainv[3];
  for (int i = 0; i < 16; ++i) ainv[i] /= det;
}

void rotation_axis_angle(const double* r, double* n, double& angle) {
  auto R = [r](int i, int j) { return r[(i - 1) + 3 * (j - 1)]; };

  // Axis component fixed at 1: the one of the largest diagonal magnitude
  // (ties to the earlier entry).
  int axis = 1;
  double best = std::fabs(R(1, 1));
  if (std::fabs(R(2, 2)) > best) {
    axis = 2;
    best = std::fabs(R(2, 2));
  }
  if (std::fabs(R(3, 3)) > best) axis = 3;

  // The other two components solve the remaining rows of (r - I) n = 0.
  const int p = axis == 1 ? 2 : 1;
  const int q = axis == 3 ? 2 : 3;
  const double m11 = R(p, p) - 1.0, m12 = R(p, q);
  const double m21 = R(q, p), m22 = R(q, q) - 1.0;
  const double b1 = -R(p, axis), b2 = -R(q, axis);
  const double d = m11 * m22 - m12 * m21;
  double v[4] = {0.0, 0.0, 0.0, 0.0};
  v[axis] = 1.0;
  if (d != 0.0) {
    v[p] = (b1 * m22 - m12 * b2) / d;
    v[q] = (m11 * b2 - m21 * b1) / d;
  }
  n[0] = v[1];
  n[1] = v[2];
  n[2] = v[3];
  double len = 0.0;
  normalize_vector(n, len);

  const double a0 = std::fabs(n[0]), a1 = std::fabs(n[1]), a2 = std::fabs(n[2]);
  // Cosine from the diagonal entry of the smallest component.
  int small = 0;
  if (a1 < a0) small = 1;
  if (a2 < std::fabs(n[small])) small = 2;
  const double ns = n[small];
  const double c = (R(small + 1, small + 1) - ns * ns) / (1.0 - ns * ns);

  // Sign of the sine from the off-diagonal entry opposite the largest component.
  int large = 0;
  if (a1 > a0) large = 1;
  if (a2 > std::fabs(n[large])) large = 2;
  double s;
  if (large == 0)
    s = (R(3, 2) - n[1] * n[2] * (1.0 - c)) / n[0];
  else if (large == 1)
    s = (R(1, 3) - n[0] * n[2] * (1.0 - c)) / n[1];
  else
    s = (R(2, 1) - n[0] * n[1] * (1.0 - c)) / n[2];

  angle = std::acos(std::clamp(c, -1.0, 1.0));
  if (s < 0.0) angle = -angle;
}

void matrix_product(const double* a, const double* b, double* c, int m, int n, int ldb, int k) {
  if (k <= 0 || m <= 0) return;
  for (int i = 0; i < m * k; ++i) c[i] = 0.0;
  for (int i = 0; i < k; ++i) {
    for (int j = 0; j < n; ++j) {
      const double bji = b[j + static_cast<std::int64_t>(ldb) * i];
      for (int l = 0; l < m; ++l) c[l + m * i] += bji * a[l + m * j];
    }
  }
}
