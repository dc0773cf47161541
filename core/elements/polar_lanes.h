// The polar decomposition F = R U of several integration points at once.
//
// polar_decomposition (eigen_polar.h) runs one point as a long chain of
// dependent divisions and square roots, so a core mostly waits on
// latencies. Here the same operations run stage by stage across up to
// kPolarLanes points held side by side (one array entry per point): the
// points' chains interleave and the arithmetic stages vectorise. Every value
// is formed by the same operations in the same order as in
// polar_decomposition, so the results are the same to the last bit; the
// branches of the one-point routine (three equal eigenvalues, a degenerate
// minor, values that are not finite) become selections between values
// computed in every lane.
#pragma once

#include <cmath>
#include <cstring>

#include "core/mesh/eigen_polar.h"

inline constexpr int kPolarLanes = 8;

namespace polar_lanes_detail {
// Unit eigenvector K (0 or 1) of every lane, as eigvec_3x3_symm forms it:
// from the largest 2x2 minor of S - lam I (for eigenvector 1 excluding the
// minor eigenvector 0 took, kept in first_choice), or, where that minor is
// not above 1e-20 (or NaN), from the fallback: the coordinate axis of the
// smallest |S_ii - lam| for eigenvector 0, a plain perpendicular to
// eigenvector 0 for eigenvector 1. Eigenvector 1 is then made orthogonal to
// eigenvector 0. Both paths are computed in every lane and one is selected,
// so the loop has no branches.
template <int N, int K>
inline void eigenvector_lanes(const double (&s11)[N], const double (&s22)[N], const double (&s33)[N],
                              const double (&s12)[N], const double (&s23)[N], const double (&s31)[N],
                              const double (&lam)[N], double (&first_choice)[N], double (&v)[9][N]) {
  // std::fmax (the other value when one is NaN) as selections that the
  // compiler vectorises.
  const auto fmax_lane = [](double x, double y) { return x < y ? y : (x == x ? x : y); };
  // Three short passes rather than one long loop: the vectoriser gives up on
  // a loop with this many selections. Pass 1: the sizes of the minors (for
  // eigenvector 1 without the one eigenvector 0 took).
  double x[N], y[N], z[N], minor[N], axis[N], aw[N], au[N], aq[N];
  for (int l = 0; l < N; ++l) {
    const double d1 = s11[l] - lam[l], d2 = s22[l] - lam[l], d3 = s33[l] - lam[l];
    aw[l] = std::fabs(d2 * d3 - s23[l] * s23[l]);
    au[l] = std::fabs(d1 * d3 - s31[l] * s31[l]);
    aq[l] = std::fabs(d1 * d2 - s12[l] * s12[l]);
    if constexpr (K == 1) {
      aw[l] = first_choice[l] == 1.0 ? 0.0 : aw[l];
      au[l] = first_choice[l] == 2.0 ? 0.0 : au[l];
      aq[l] = first_choice[l] == 3.0 ? 0.0 : aq[l];
    }
  }
  // Pass 2: the vector from the largest minor, whether that minor is usable
  // (1 or 0) and the fallback axis (eigenvector 0).
  for (int l = 0; l < N; ++l) {
    const double d1 = s11[l] - lam[l], d2 = s22[l] - lam[l], d3 = s33[l] - lam[l];
    const double w = d2 * d3 - s23[l] * s23[l];
    const double u = d1 * d3 - s31[l] * s31[l];
    const double q = d1 * d2 - s12[l] * s12[l];
    const double big = fmax_lane(aw[l], fmax_lane(au[l], aq[l]));
    minor[l] = big > 1.0e-20 ? 1.0 : 0.0;
    const double choice = aw[l] == big ? 1.0 : (au[l] == big ? 2.0 : 3.0);
    const double n1 = s23[l] * s31[l] - d3 * s12[l];
    const double n2 = s23[l] * s12[l] - d2 * s31[l];
    const double n3 = s31[l] * s12[l] - d1 * s23[l];
    const double den = choice == 1.0 ? w : (choice == 2.0 ? u : q);
    const double xn = choice == 2.0 ? n1 : n2, yn = choice == 1.0 ? n1 : n3, zn = choice == 1.0 ? n2 : n3;
    const double xd = xn / den, yd = yn / den, zd = zn / den;
    x[l] = choice == 1.0 ? 1.0 : xd;
    y[l] = choice == 2.0 ? 1.0 : yd;
    z[l] = choice == 3.0 ? 1.0 : zd;
    if constexpr (K == 0) {
      const double e1 = std::fabs(d1), e2 = std::fabs(d2), e3 = std::fabs(d3);
      double a = e2 < e1 ? 2.0 : 1.0;
      a = e3 < (a == 1.0 ? e1 : e2) ? 3.0 : a;
      axis[l] = a;
      first_choice[l] = minor[l] != 0.0 ? choice : a;
    }
  }
  // Pass 3: the fallback where the minor is not usable (eigenvector 1 then
  // made orthogonal to eigenvector 0), and the unit length.
  for (int l = 0; l < N; ++l) {
    const bool usable = minor[l] != 0.0;
    double xl = x[l], yl = y[l], zl = z[l];
    if constexpr (K == 0) {
      xl = usable ? xl : (axis[l] == 1.0 ? 1.0 : 0.0);
      yl = usable ? yl : (axis[l] == 2.0 ? 1.0 : 0.0);
      zl = usable ? zl : (axis[l] == 3.0 ? 1.0 : 0.0);
    } else {
      const double px = v[0][l], py = v[1][l], pz = v[2][l];
      const double ax = std::fabs(px), ay = std::fabs(py), az = std::fabs(pz);
      const double along_x = ax < ay ? 0.0 : (ax < az ? 0.0 : 1.0);
      xl = usable ? xl : (along_x != 0.0 ? -py : 0.0);
      yl = usable ? yl : (along_x != 0.0 ? px : pz);
      zl = usable ? zl : (along_x != 0.0 ? 0.0 : -py);
      const double p = xl * px + yl * py + zl * pz;
      xl -= p * px;
      yl -= p * py;
      zl -= p * pz;
    }
    const double len = std::sqrt(xl * xl + yl * yl + zl * zl);
    v[3 * K][l] = xl / len;
    v[3 * K + 1][l] = yl / len;
    v[3 * K + 2][l] = zl / len;
  }
}
}  // namespace polar_lanes_detail

// n (1 .. kPolarLanes) consecutive points: f holds n deformation gradients
// (9 values each, by columns), r receives n rotations (9 each), u and uinv
// n stretches and their inverses (6 each). The outputs may not overlap f.
//
// With Increment, u_out and uinv_out hold the points' previous U and U^-1 on
// entry, and deps_out receives each point's strain increment from them to the
// new ones, as midpoint_strain_increment forms it (6 values per point).
template <bool Increment = false>
inline void polar_decomposition_lanes(int n, const double* f_in, double* r_out, double* u_out, double* uinv_out,
                                      double* deps_out = nullptr) {
  using namespace eigen_detail;
  constexpr int N = kPolarLanes;
  // Unused lanes hold the identity; their results are not stored.
  double f[9][N];
  if (n == N) {
    // All lanes in use: a copy of fixed length, which the compiler turns
    // into whole-register loads and shuffles.
    for (int l = 0; l < N; ++l)
      for (int i = 0; i < 9; ++i) f[i][l] = f_in[9 * l + i];
  } else {
    for (int l = 0; l < N; ++l)
      for (int i = 0; i < 9; ++i) f[i][l] = l < n ? f_in[9 * l + i] : ((i % 4 == 0) ? 1.0 : 0.0);
  }

  // C - I = F^T F - I.
  double s11[N], s22[N], s33[N], s12[N], s23[N], s31[N];
  for (int l = 0; l < N; ++l) {
    s11[l] = f[0][l] * f[0][l] + f[1][l] * f[1][l] + f[2][l] * f[2][l] - 1.0;
    s22[l] = f[3][l] * f[3][l] + f[4][l] * f[4][l] + f[5][l] * f[5][l] - 1.0;
    s33[l] = f[6][l] * f[6][l] + f[7][l] * f[7][l] + f[8][l] * f[8][l] - 1.0;
    s12[l] = f[0][l] * f[3][l] + f[1][l] * f[4][l] + f[2][l] * f[5][l];
    s23[l] = f[3][l] * f[6][l] + f[4][l] * f[7][l] + f[5][l] * f[8][l];
    s31[l] = f[0][l] * f[6][l] + f[1][l] * f[7][l] + f[2][l] * f[8][l];
  }

  // Eigenvalues: invariants and the argument of the trigonometric solution.
  double mean[N], qv[N], tv[N];
  for (int l = 0; l < N; ++l) {
    const double i1 = s11[l] + s22[l] + s33[l];
    const double i2 = s11[l] * s22[l] + s22[l] * s33[l] + s33[l] * s11[l] - s12[l] * s12[l] - s23[l] * s23[l] -
                      s31[l] * s31[l];
    const double i3 = s11[l] * s22[l] * s33[l] + 2.0 * s12[l] * s23[l] * s31[l] - s11[l] * s23[l] * s23[l] -
                      s22[l] * s31[l] * s31[l] - s33[l] * s12[l] * s12[l];
    const double a2 = -i1;
    const double a0 = -i3;
    double q = i2 * kThird - a2 * a2 * kNinth;
    q = q > 0.0 ? 0.0 : q;
    const double r = (i2 * kSixth - a2 * a2 * kTwentySeventh) * a2 - a0 * 0.5;
    double t = r / std::sqrt(-(q * q * q));
    t = t > 1.0 ? 1.0 : t;
    t = t < -1.0 ? -1.0 : t;
    mean[l] = i1 * kThird;
    qv[l] = q;
    tv[l] = t;
  }
  // The cosine and sine of the third angle in every lane, kept where the
  // discriminant term is below -1e-50.
  double av[N], bv[N];
  for (int l = 0; l < N; ++l) {
    double cos_third, sin_third;
    third_angle_cos_sin(tv[l], cos_third, sin_third);
    const double root = 2.0 * std::sqrt(-qv[l]);
    const bool spread = qv[l] < -1.0e-50;
    av[l] = spread ? root * sin_third : 0.0;
    bv[l] = spread ? root * cos_third : 0.0;
  }
  double lam[3][N];
  for (int l = 0; l < N; ++l) {
    lam[0][l] = mean[l] + bv[l];
    lam[1][l] = mean[l] - 0.5 * bv[l] - kHalfSqrt3 * av[l];
    lam[2][l] = mean[l] - 0.5 * bv[l] + kHalfSqrt3 * av[l];
  }

  // Eigenvectors of lam(1) and lam(2), the third as their cross product;
  // the identity where the three eigenvalues are equal.
  double v[9][N], first_choice[N];
  polar_lanes_detail::eigenvector_lanes<N, 0>(s11, s22, s33, s12, s23, s31, lam[0], first_choice, v);
  polar_lanes_detail::eigenvector_lanes<N, 1>(s11, s22, s33, s12, s23, s31, lam[1], first_choice, v);
  for (int l = 0; l < N; ++l) {
    v[6][l] = v[1][l] * v[5][l] - v[2][l] * v[4][l];
    v[7][l] = v[2][l] * v[3][l] - v[0][l] * v[5][l];
    v[8][l] = v[0][l] * v[4][l] - v[1][l] * v[3][l];
  }
  for (int l = 0; l < N; ++l) {
    const bool equal = lam[0][l] == lam[1][l] ? lam[0][l] == lam[2][l] : false;
    for (int i = 0; i < 9; ++i) v[i][l] = equal ? ((i % 4 == 0) ? 1.0 : 0.0) : v[i][l];
  }

  // U and U^-1 over the principal directions, R = F U^-1 (sums from 0.0 in
  // the order of polar_decomposition).
  double u[6][N], uinv[6][N], r[9][N];
  for (int i = 0; i < 6; ++i)
    for (int l = 0; l < N; ++l) {
      u[i][l] = 0.0;
      uinv[i][l] = 0.0;
    }
  for (int i = 0; i < 9; ++i)
    for (int l = 0; l < N; ++l) r[i][l] = 0.0;
  for (int k = 0; k < 3; ++k) {
    double stretch[N], inv[N];
    for (int l = 0; l < N; ++l) {
      stretch[l] = std::sqrt(lam[k][l] + 1.0);
      inv[l] = 1.0 / stretch[l];
    }
    const double* p0 = v[3 * k];
    const double* p1 = v[3 * k + 1];
    const double* p2 = v[3 * k + 2];
    for (int l = 0; l < N; ++l) {
      const double outer[6] = {p0[l] * p0[l], p1[l] * p1[l], p2[l] * p2[l],
                               p0[l] * p1[l], p1[l] * p2[l], p0[l] * p2[l]};
      for (int i = 0; i < 6; ++i) {
        u[i][l] += stretch[l] * outer[i];
        uinv[i][l] += inv[l] * outer[i];
      }
    }
    for (int i = 0; i < 3; ++i) {
      for (int l = 0; l < N; ++l) {
        const double fp = f[i][l] * p0[l] + f[i + 3][l] * p1[l] + f[i + 6][l] * p2[l];
        const double g = inv[l] * fp;
        r[i][l] += g * p0[l];
        r[i + 3][l] += g * p1[l];
        r[i + 6][l] += g * p2[l];
      }
    }
  }
  if constexpr (Increment) {
    // midpoint_strain_increment lane by lane: D = U_new - U_old,
    // M = (U^-1_old + U^-1_new) / 2.
    // The previous values side by side (unused lanes: zeros, not stored).
    double u_old[6][N], uinv_old[6][N], de[6][N];
    for (int i = 0; i < 6; ++i)
      for (int l = 0; l < N; ++l) {
        u_old[i][l] = 0.0;
        uinv_old[i][l] = 0.0;
      }
    for (int l = 0; l < n; ++l)
      for (int i = 0; i < 6; ++i) {
        u_old[i][l] = u_out[6 * l + i];
        uinv_old[i][l] = uinv_out[6 * l + i];
      }
    for (int l = 0; l < N; ++l) {
      double d[6], m[6];
      for (int i = 0; i < 6; ++i) {
        d[i] = u[i][l] - u_old[i][l];
        m[i] = 0.5 * (uinv_old[i][l] + uinv[i][l]);
      }
      const double dxx = d[0], dyy = d[1], dzz = d[2], dxy = d[3], dyz = d[4], dzx = d[5];
      const double mxx = m[0], myy = m[1], mzz = m[2], mxy = m[3], myz = m[4], mzx = m[5];
      de[0][l] = dxx * mxx + dxy * mxy + dzx * mzx;
      de[1][l] = dxy * mxy + dyy * myy + dyz * myz;
      de[2][l] = dzx * mzx + dyz * myz + dzz * mzz;
      de[3][l] = (mxx + myy) * dxy + (dxx + dyy) * mxy + mzx * dyz + dzx * myz;
      de[4][l] = (myy + mzz) * dyz + (dyy + dzz) * myz + mxy * dzx + dxy * mzx;
      de[5][l] = (mxx + mzz) * dzx + (dxx + dzz) * mzx + mxy * dyz + dxy * myz;
    }
    for (int l = 0; l < n; ++l)
      for (int i = 0; i < 6; ++i) deps_out[6 * l + i] = de[i][l];
  }
  for (int l = 0; l < n; ++l) {
    for (int i = 0; i < 9; ++i) r_out[9 * l + i] = r[i][l];
    for (int i = 0; i < 6; ++i) {
      u_out[6 * l + i] = u[i][l];
      uinv_out[6 * l + i] = uinv[i][l];
    }
  }
}
