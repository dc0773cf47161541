// MAT_TISSUE_DISPERSED: a nearly incompressible neo-Hookean matrix with one
// or two families of collagen fibres dispersed about a mean direction (a
// generalised structure tensor per family), with an exponential fibre law
// or a crimped-fibre law that straightens at a critical stretch. The stress
// is computed in total form from the deformation gradient; the model has no
// inelastic state.
//
// History (written by the initialiser only): 1-3, 4-6, 7-9 the material
// axes e1 (mean fibre direction), e2, e3; 10-12 the dispersion values of
// texture 1.
#include <algorithm>
#include <cmath>

#include "core/input/messages.h"
#include "core/materials/soft_models.h"
#include "core/materials/stress_update.h"
#include "core/mesh/tensor_math.h"

using material_point::parm;
using material_point::round_int;

namespace {

constexpr int kTissueCommand = 1030;
constexpr int kMessageZeroAngle = 104;
constexpr double kPi = 3.14159265358979323846;

using Mat3 = double[3][3];

// Pairs of the six components (11, 22, 33, 12, 23, 31).
constexpr int kPair[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {1, 2}, {2, 0}};

double contract(const Mat3& a, const Mat3& b) {
  double s = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += a[i][j] * b[i][j];
  return s;
}

// Structure tensor of a family at angle phi in the material frame, turned to
// global components with the axes q (q[k] is axis k).
void structure_tensor(double D1, double D2, double D3, double phi, const double (&q)[3][3], Mat3& out) {
  const double s = std::sin(phi), c = std::cos(phi);
  Mat3 m = {{D1 * c * c + D2 * s * s, (D2 - D1) * s * c, 0.0},
            {(D2 - D1) * s * c, D2 * c * c + D1 * s * s, 0.0},
            {0.0, 0.0, D3}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double v = 0.0;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) v += q[a][i] * m[a][b] * q[b][j];
      out[i][j] = v;
    }
}

// The crimped law's denominator N at the invariant I.
double crimp_n(double I, double a, double lc) {
  const double p2 = kPi * kPi;
  return (lc * lc - I) * 3.0 * a * a * (I * (8.0 * p2 - 3.0) + 3.0 * lc * lc) +
         8.0 * p2 * (I * (3.0 * p2 - 10.0) + 10.0 * lc * lc);
}

}  // namespace

void init_mat_tissue_dispersed(double* H, const double* M) {
  if (parm(M, 20) == 0.0 && round_int(parm(M, 19)) > 1) {
    input_error(kTissueCommand, 0, 0, 0, kMessageZeroAngle, 1);
  }
  double w1[3] = {H[0], H[1], H[2]}, w2[3] = {H[3], H[4], H[5]};
  double l1 = 0.0, l2 = 0.0;
  normalize_vector(w1, l1);
  normalize_vector(w2, l2);
  double e1[3] = {1.0, 0.0, 0.0}, e2[3] = {0.0, 1.0, 0.0}, e3[3] = {0.0, 0.0, 1.0};
  if (l1 != 0.0 && l2 != 0.0) {
    double len = 0.0;
    for (int i = 0; i < 3; ++i) e1[i] = w1[i];
    cross_product(e1, w2, e3);
    normalize_vector(e3, len);
    cross_product(e3, e1, e2);
  }
  for (int i = 0; i < 3; ++i) {
    H[i] = e1[i];
    H[3 + i] = e2[i];
    H[6 + i] = e3[i];
  }
  H[9] = l1;
  H[10] = l2;
  H[11] = 1.0 - l1 - l2;
}

void update_mat_tissue_dispersed(double* T, const double* Fm, const double* U, const double* H, const double* M,
                                 double& stiff_g, double& stiff_k, int element, int point, int type) {
  const double mu = parm(M, 2), zeta = parm(M, 7), f = parm(M, 8), kappa = parm(M, 9);
  const int families = round_int(parm(M, 19)) == 2 ? 2 : 1;
  const double theta = parm(M, 20);
  if (families == 2 && theta == 0.0) {
    material_stop_request(kStopTissueAngle, element, point, type, 0);
    return;
  }
  double D1, D2, D3;
  if (round_int(parm(M, 23)) == 1) {
    D1 = H[9];
    D2 = H[10];
    D3 = H[11];
  } else {
    const double e = std::exp(-2.0 * zeta * zeta);
    D1 = (1.0 + e) / 2.0;
    D2 = f * (1.0 - e) / 2.0;
    D3 = (1.0 - f) * (1.0 - e) / 2.0;
  }
  const double q[3][3] = {{H[0], H[1], H[2]}, {H[3], H[4], H[5]}, {H[6], H[7], H[8]}};
  Mat3 Hk[2] = {};
  if (families == 1) {
    structure_tensor(D1, D2, D3, 0.0, q, Hk[0]);
  } else {
    structure_tensor(D1, D2, D3, theta, q, Hk[0]);
    structure_tensor(D1, D2, D3, -theta, q, Hk[1]);
  }

  // C = F^T F (F by columns: entry (i, j) at 3 j + i).
  Mat3 C, Ci;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      C[i][j] = Fm[3 * i] * Fm[3 * j] + Fm[3 * i + 1] * Fm[3 * j + 1] + Fm[3 * i + 2] * Fm[3 * j + 2];
  const double I1 = C[0][0] + C[1][1] + C[2][2];
  const double detC = C[0][0] * (C[1][1] * C[2][2] - C[1][2] * C[2][1]) -
                      C[0][1] * (C[1][0] * C[2][2] - C[1][2] * C[2][0]) +
                      C[0][2] * (C[1][0] * C[2][1] - C[1][1] * C[2][0]);
  Ci[0][0] = (C[1][1] * C[2][2] - C[1][2] * C[2][1]) / detC;
  Ci[0][1] = (C[0][2] * C[2][1] - C[0][1] * C[2][2]) / detC;
  Ci[0][2] = (C[0][1] * C[1][2] - C[0][2] * C[1][1]) / detC;
  Ci[1][0] = Ci[0][1];
  Ci[1][1] = (C[0][0] * C[2][2] - C[0][2] * C[2][0]) / detC;
  Ci[1][2] = (C[0][2] * C[1][0] - C[0][0] * C[1][2]) / detC;
  Ci[2][0] = Ci[0][2];
  Ci[2][1] = Ci[1][2];
  Ci[2][2] = (C[0][0] * C[1][1] - C[0][1] * C[1][0]) / detC;
  const double J = std::sqrt(detC);
  const double g = std::pow(detC, -1.0 / 3.0);

  // Fibre invariants, stress and stiffness factors.
  double HC[2] = {0.0, 0.0}, I[2] = {0.0, 0.0}, lam[2] = {0.0, 0.0}, s[2] = {0.0, 0.0}, t[2] = {0.0, 0.0};
  for (int k = 0; k < families; ++k) {
    HC[k] = contract(Hk[k], C);
    I[k] = g * HC[k];
    lam[k] = std::sqrt(I[k]);
  }
  const double k1 = parm(M, 16), k2 = parm(M, 17);
  if (round_int(parm(M, 15)) != 1) {
    for (int k = 0; k < families; ++k) {
      const double e = std::exp(k2 * (I[k] - 1.0) / 2.0);
      s[k] = k1 * (e - 1.0) / lam[k];
      t[k] = k1 * k2 * lam[k] * e;
    }
  } else {
    const double a = k1, b = k2, Ef = parm(M, 18);
    const double p2 = kPi * kPi;
    const double L = std::sqrt(a * a + (2.0 * kPi * b) * (2.0 * kPi * b));
    const double lc = L / a;
    const double Gf = Ef / ((a / L) * (a / L) +
                            a * (L - a) / (L * L) * (37.0 / (6.0 * p2) + 1.0 + 2.0 * (L / kPi) * (L / kPi)));
    if (lam[0] < lc) {
      const double N = crimp_n(I[0], a, lc);
      const double Q = 6.0 * p2 * lam[0] * ((4.0 * p2 - 1.0) * I[0] + lc * lc) / (lc * N);
      for (int k = 0; k < families; ++k) {
        const double Ik = I[k], Nk = crimp_n(Ik, a, lc);
        s[k] = Q * (lam[k] - 1.0) * Gf / Ik;
        const double P1 = ((Ik * (28.0 * p2 - 3.0) + 3.0 * lc * lc) * lc * lc + Ik * Ik * ((32.0 * p2 - 8.0) * p2 - 3.0)) *
                              lc * lc +
                          Ik * Ik * Ik * (3.0 + (32.0 * p2 - 20.0) * p2);
        const double P2 = (Ik * (117.0 * p2 - 2.0) + 10.0 * lc * lc) * lc * lc + Ik * Ik * (10.0 + (12.0 * p2 - 43.0) * p2);
        t[k] = Gf * (Q / Ik + (lam[k] - 1.0) * p2 * (18.0 * a * a * P1 + 48.0 * p2 * P2) / (lc * Nk * Nk * lam[k]));
      }
    } else {
      for (int k = 0; k < families; ++k) {
        s[k] = Ef * (lam[k] - lc) / lam[k] + (lc - 1.0) * Gf / (lam[k] * lc);
        t[k] = Ef;
      }
    }
  }

  // Second Piola-Kirchhoff stress.
  Mat3 S;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const double id = i == j ? 1.0 : 0.0;
      double v = 2.0 * mu * g * (id - I1 / 3.0 * Ci[i][j]) + kappa * (J * J - 1.0) * Ci[i][j];
      for (int k = 0; k < families; ++k) v += g * s[k] * (Hk[k][i][j] - HC[k] / 3.0 * Ci[i][j]);
      S[i][j] = v;
    }
  // Cauchy stress in the rotated frame: (1/J) U S U.
  const Mat3 Um = {{U[0], U[3], U[5]}, {U[3], U[1], U[4]}, {U[5], U[4], U[2]}};
  Mat3 US, sig;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double v = 0.0;
      for (int a = 0; a < 3; ++a) v += Um[i][a] * S[a][j];
      US[i][j] = v;
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double v = 0.0;
      for (int a = 0; a < 3; ++a) v += US[i][a] * Um[a][j];
      sig[i][j] = v / J;
    }
  for (int p = 0; p < 6; ++p) T[p] = sig[kPair[p][0]][kPair[p][1]];

  // Time-step stiffness.
  stiff_k = std::max(stiff_k, kappa);
  stiff_g = std::max({stiff_g, t[0], t[1]});
  if (round_int(parm(M, 21)) == 1) return;
  double vmax = 0.0, mmax = 0.0;
  for (int P = 0; P < 6; ++P) {
    const int i = kPair[P][0], j = kPair[P][1];
    for (int R = P; R < 6; ++R) {
      const int k = kPair[R][0], l = kPair[R][1];
      const double cc = Ci[i][j] * Ci[k][l];
      const double cs = 0.5 * (Ci[i][k] * Ci[j][l] + Ci[i][l] * Ci[j][k]);
      const double V = kappa * (2.0 * J * J - 1.0) * cc - 2.0 * kappa * (J * J - 1.0) * cs;
      const double idi = i == j ? 1.0 : 0.0, idk = k == l ? 1.0 : 0.0;
      double Mx = (4.0 / 3.0) * mu * g * I1 * (cs + cc / 3.0) - (4.0 / 3.0) * mu * g * (idi * Ci[k][l] + Ci[i][j] * idk);
      for (int q2 = 0; q2 < families; ++q2) {
        const Mat3& Hq = Hk[q2];
        const double A_ij = Hq[i][j] - HC[q2] / 3.0 * Ci[i][j];
        const double A_kl = Hq[k][l] - HC[q2] / 3.0 * Ci[k][l];
        Mx += (2.0 / 3.0) * g * s[q2] * (HC[q2] * (cs + cc / 3.0) - Hq[i][j] * Ci[k][l] - Ci[i][j] * Hq[k][l]) +
              g * (t[q2] - s[q2]) / HC[q2] * A_ij * A_kl;
      }
      vmax = std::max(vmax, V);
      mmax = std::max(mmax, Mx);
    }
  }
  stiff_k = std::max(stiff_k, vmax);
  stiff_g = std::max(stiff_g, mmax);
}
