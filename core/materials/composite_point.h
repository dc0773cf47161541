// The point updates of the direction-dependent models that the host models
// (orthotropic.cpp, multilayer_orthotropic.cpp, fabric.cpp, cable.cpp,
// hybrix.cpp) and the device kernels of the GPU layer share: one routine of
// the point's data and the material's 100 parameters M (M[k - 1] is slot k),
// callable from both sides.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/materials/composite_models.h"
#include "core/materials/material_point.h"
#include "core/mesh/eigen_polar.h"
#include "core/database/host_device.h"
#include "core/mesh/tensor_math.h"

namespace composite_point {

using material_point::max_of;
using material_point::min_of;
using material_point::parm;

// A strain with engineering shears as a tensor (shears halved).
QGPU_HD inline void tensor_strain(const double* e, double* t) {
  for (int j = 0; j < 3; ++j) t[j] = e[j];
  for (int j = 3; j < 6; ++j) t[j] = 0.5 * e[j];
}

// MAT_ORTHOTROPIC history positions (from 0).
inline constexpr int kOrthoRates = 0;
inline constexpr int kOrthoFibreTension = 6;
inline constexpr int kOrthoFibreCompression = 7;
inline constexpr int kOrthoMatrixTension = 8;
inline constexpr int kOrthoMatrixCompression = 9;
inline constexpr int kOrthoAxes = 10;  // a1, a2, a3: the columns of Q

// MAT_ORTHOTROPIC: fl the element's fail flag, s4 the decay factor of the
// rate filter; true when the point asks for a rebuild of the surface.
QGPU_HD inline bool orthotropic_point(const double* S, const double* D, double* T, std::int32_t& fl, double* H,
                                      const double* M, double& s4, const MaterialStepValues& step) {
  const double* Q = H + kOrthoAxes;
  double t[6], e[6];
  tensor_strain(S, t);
  rotate_sym_tensor(t, Q, e, 1);

  const double C11 = parm(M, 24), C22 = parm(M, 25), C12 = parm(M, 26), C23 = parm(M, 27);
  const double G12x2 = parm(M, 28), G23x2 = parm(M, 29);
  double s[6];
  s[0] = C11 * e[0] + C12 * (e[1] + e[2]);
  s[1] = C12 * e[0] + C22 * e[1] + C23 * e[2];
  s[2] = C12 * e[0] + C23 * e[1] + C22 * e[2];
  s[3] = G12x2 * e[3];
  s[4] = G23x2 * e[4];
  s[5] = G12x2 * e[5];

  const double c = parm(M, 7);
  if (c != 0.0 && step.dt > 0.0) {
    double dt6[6], d[6];
    tensor_strain(D, dt6);
    rotate_sym_tensor(dt6, Q, d, 1);
    const double cdec = parm(M, 8);
    const double r = cdec != 0.0 ? std::exp(-step.dt / cdec) : 0.0;
    s4 = r;
    for (int j = 0; j < 6; ++j) {
      H[kOrthoRates + j] = r * H[kOrthoRates + j] + (1.0 - r) * d[j] / step.dt;
      s[j] += c * H[kOrthoRates + j];
    }
  } else {
    s4 = 0.0;
  }

  // Failure tests; a mode once flagged stays flagged.
  const double Xt = parm(M, 9), Xc = parm(M, 10), Yt = parm(M, 11), Yc = parm(M, 12);
  const double beta = parm(M, 13), Ss = parm(M, 14);
  const double tau = std::fabs(s[3]);
  if (s[0] > 0.0) {
    const double x = s[0] / Xt;
    if (beta * tau / Ss + x * x >= 1.0) H[kOrthoFibreTension] = 1.0;
  } else {
    const double x = s[0] / Xc;
    if (x * x > 1.0) H[kOrthoFibreCompression] = 1.0;
  }
  if (s[1] > 0.0) {
    const double y = s[1] / Yt;
    if (beta * tau / Ss + y * y > 1.0) H[kOrthoMatrixTension] = 1.0;
  } else if (s[1] < 0.0) {
    const double a = s[1] / (2.0 * Ss), b = Yc / (2.0 * Ss), q = tau / Ss;
    if (a * a + (b * b - 1.0) * s[1] / Yc + q * q > 1.0) H[kOrthoMatrixCompression] = 1.0;
  }

  // Residual strength of the failed directions.
  const double rf = parm(M, 16);
  bool rebuild = false;
  const int type = material_point::round_int(parm(M, mat_slot::failure_mode));
  if (H[kOrthoFibreTension] == 1.0 && (type == 0 || type == 1)) {
    for (double& x : s) x *= rf;
    if (type == 1) {
      fl = 1;
      rebuild = true;
    }
  }
  if (H[kOrthoFibreCompression] == 1.0) {
    s[0] = material_point::fmax_value(s[0], rf * s[0]);
    s[3] *= rf;
  }
  if (H[kOrthoMatrixTension] == 1.0 || H[kOrthoMatrixCompression] == 1.0) {
    s[3] *= rf;
    s[1] = material_point::fmin_value(s[1], rf * s[1]);
  }
  rotate_sym_tensor(s, Q, T, 0);
  return rebuild;
}

// MAT_MULTILAYER_ORTHOTROPIC history positions (from 0).
inline constexpr int kMultilayerFailureIndex = 0;
inline constexpr int kMultilayerFrame = 1;  // Q column by column
inline constexpr int kMultilayerEnergy = 10;
inline constexpr int kMaxPlies = 7;

// MAT_MULTILAYER_ORTHOTROPIC: nfail counts the failed points (erode 1).
QGPU_HD inline void multilayer_orthotropic_point(const double* S, const double* D, double* T, std::int32_t& nfail,
                                                 double* H, const double* M, const MaterialStepValues& step) {
  const int erode = material_point::round_int(parm(M, 14));
  for (int j = 0; j < 6; ++j) {
    if (std::fabs(D[j]) > 1.0) {
      for (int k = 0; k < 6; ++k) T[k] = 0.0;
      H[kMultilayerFailureIndex] = 1.0;
      if (erode == 1) ++nfail;
      return;
    }
  }
  const double* Q = H + kMultilayerFrame;
  const double t[6] = {S[0], S[1], S[2], 0.5 * S[3], 0.5 * S[4], 0.5 * S[5]};
  double e[6];
  rotate_sym_tensor(t, Q, e, 1);
  const double C11 = parm(M, 31), C22 = parm(M, 32), C33 = parm(M, 33), C12 = parm(M, 34), C23 = parm(M, 35),
               C13 = parm(M, 36);
  double F = H[kMultilayerFailureIndex];
  double s[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  if (F != 1.0 || erode == 2) {
    s[0] = C11 * e[0] + C12 * e[1] + C13 * e[2];
    s[1] = C12 * e[0] + C22 * e[1] + C23 * e[2];
    s[2] = C13 * e[0] + C23 * e[1] + C33 * e[2];
    s[3] = parm(M, 37) * e[3];
    s[4] = parm(M, 38) * e[4];
    s[5] = parm(M, 39) * e[5];
    // The ply count is input: kept within the seven directions the record has.
    const double n = parm(M, 15);
    const int plies = n > 0.0 ? (material_point::round_int(min_of(n, 8.0)) < kMaxPlies
                                     ? material_point::round_int(min_of(n, 8.0))
                                     : kMaxPlies)
                              : 0;
    const double eps_t = parm(M, 12), eps_c = parm(M, 13);
    for (int i = 0; i < plies; ++i) {
      const double phi = 2.0 * parm(M, 16 + i);
      const double x = 0.5 * (e[0] + e[1]) + 0.5 * (e[0] - e[1]) * std::cos(phi) + e[3] * std::sin(phi);
      F = min_of(1.0, max_of(F, x > 0.0 ? x / eps_t : x / eps_c));
    }
  }
  if (F == 1.0 && (erode == 0 || erode == 1)) {
    const double p = min_of(min_of(C11, C22), C33) * (e[0] + e[1] + e[2]) / 3.0;
    s[0] = s[1] = s[2] = p;
    s[3] = s[4] = s[5] = 0.0;
    if (erode == 1) ++nfail;
  }
  rotate_sym_tensor(s, Q, T, 0);
  const double W = 0.5 * (e[0] * s[0] + e[1] * s[1] + e[2] * s[2]) + e[3] * s[3] + e[4] * s[4] + e[5] * s[5];
  const double c = parm(M, 23);
  if (c != 0.0 && step.dt > 1e-20) {
    for (int j = 0; j < 6; ++j) T[j] += c * D[j] / step.dt;
  }
  H[kMultilayerFailureIndex] = F;
  H[kMultilayerEnergy] = W;
}

// MAT_CABLE: s1, s2 raised to the point's shear- and bulk-type stiffness.
QGPU_HD inline void cable_point(const double* S, const double* U, double* T, const double* M, double& s1,
                                double& s2) {
  const double G = parm(M, mat_slot::shear_modulus), K = parm(M, mat_slot::bulk_modulus);
  const double Ef = parm(M, 7), Ef2 = parm(M, 8);
  const double ev = S[0] + S[1] + S[2];
  for (int j = 0; j < 3; ++j) T[j] = 2.0 * G * (S[j] - ev / 3.0) + K * ev;
  for (int j = 3; j < 6; ++j) T[j] = G * S[j];

  double lambda[3], n[9];
  eigval_3x3_symm(U, lambda);
  eigvec_3x3_symm(U, lambda, n);
  double e[3], largest = 0.0;
  for (int i = 0; i < 3; ++i) {
    e[i] = lambda[i] > 1.0 ? std::log(lambda[i]) : 0.0;
    largest = max_of(largest, e[i]);
  }
  const double em = Ef2 * largest;
  s1 = max_of(s1, 0.5 * Ef + G + em);
  s2 = max_of(s2, Ef / 3.0 + K + em);
  for (int i = 0; i < 3; ++i) {
    if (e[i] <= 0.0) continue;
    const double s = (Ef2 * e[i] + Ef) * e[i];
    add_fibre_stress(T, s, n + 3 * i);
  }
}

// MAT_HYBRIX history positions (from 0).
inline constexpr int kHybrixAxes = 0;  // first axis, second axis, their cross product
inline constexpr int kHybrixDissipated = 9;
inline constexpr int kHybrixDamage = 11;
inline constexpr int kHybrixCrush = 12;
// Share of the shear and bulk stiffness a fully damaged point keeps.
inline constexpr double kHybrixResidualStiffness = 0.01;

// MAT_HYBRIX: V the point volume.
QGPU_HD inline void hybrix_point(const double* S, double* T, double* H, double V, const double* M) {
  const double G = parm(M, mat_slot::shear_modulus), K = parm(M, mat_slot::bulk_modulus);
  const double kg = parm(M, 7), beta = parm(M, 9), buckling = parm(M, 10);
  const double t0 = parm(M, 11), tmax = parm(M, 12), s0 = parm(M, 13), smax = parm(M, 14), ag = parm(M, 15);
  const double* Q = H + kHybrixAxes;

  // 1. The strain in the material axes (tensor shears) and its principal values.
  const double t[6] = {S[0], S[1], S[2], 0.5 * S[3], 0.5 * S[4], 0.5 * S[5]};
  double e[6], principal[3];
  rotate_sym_tensor(t, Q, e, 1);
  eigval_3x3_symm(e, principal);  // largest, smallest, middle

  // 2. In-plane damage from the largest principal strain.
  const double old_damage = H[kHybrixDamage];
  double D = old_damage;
  if (principal[0] > t0) D = min_of(1.0, max_of(D, (principal[0] - t0) / (tmax - t0)));

  // 3. Crushing through the thickness.
  const double h = -e[2];
  double c = H[kHybrixCrush];
  if (h > 0.0) c = min_of(s0, max_of(c, s0 * h / smax));

  // 4. Shear stiffening with the chain stretch, softening with the damage.
  const double l = std::sqrt((std::exp(2.0 * principal[0]) + std::exp(2.0 * principal[1]) +
                              std::exp(2.0 * principal[2])) / 3.0) - 1.0;
  const double w = max_of(kHybrixResidualStiffness, 1.0 - D * D);
  const double g2 = G * (buckling * max_of(0.0, l) + 1.0) * 2.0 * w;

  // 5. The local stress: deviatoric and volumetric parts.
  const double ev = e[0] + e[1] + e[2], em = ev / 3.0;
  double s[6];
  for (int j = 0; j < 3; ++j) s[j] = g2 * (e[j] - em) + K * ev * w;
  for (int j = 3; j < 6; ++j) s[j] = g2 * e[j];

  // 6. The glue closing its gap under through-thickness compression.
  if (h > 0.0) {
    double glue;
    if (ag > h) {
      glue = -kg * (1.0 - c) * std::pow(h, 1.0 + beta) / ((1.0 + beta) * std::pow(ag, beta));
    } else {
      glue = -kg * (ag / (1.0 + beta) - ag + h) * (1.0 - c);
    }
    s[2] += glue;
  }

  // 7. Energy released by the growth of the damage.
  if (D > old_damage) {
    const double W = s[3] * e[3] + s[4] * e[4] + s[5] * e[5] + 0.5 * (s[0] * e[0] + s[1] * e[1] + s[2] * e[2]);
    H[kHybrixDissipated] += W * V * (D - old_damage);
  }

  // 8. Back to the global axes.
  rotate_sym_tensor(s, Q, T, 0);
  H[kHybrixDamage] = D;
  H[kHybrixCrush] = c;
}

// MAT_FABRIC history positions (from 0) and parameter slots.
inline constexpr int kFabricFamilies = 4;
inline constexpr int kFabricPlasticStrain = 0;
inline constexpr int kFabricDissipated = 1;
inline constexpr int kFabricMatrixDamage = 2;
inline constexpr int kFabricThirdDirection = 3;
inline constexpr int kFabricMatrixStress = 6;
inline constexpr int kFabricFibreDamage = 12;       // one per family
inline constexpr int kFabricFamilyDirections = 16;  // three per family; the point's axes before the initialiser
inline constexpr int kFabricViscousStress = 28;
inline constexpr int kFabricFibreStrain = 34;  // one per family
inline constexpr int kFabricFirstAngle = 15;
inline constexpr int kFabricFirstFraction = 19;
inline constexpr int kFabricActiveFamilies = 30;

QGPU_HD inline double fabric_fill_fraction(const double* M) {
  return parm(M, 19) + parm(M, 20) + parm(M, 21) + parm(M, 22);
}

// Fibre stress S and stored energy W at log strain e: linear with the ratio
// xi of the full stiffness k in compression, a quadratic transition up to
// the locking strain and the full stiffness beyond it.
QGPU_HD inline void fabric_fibre_law(double e, double k, double xi, double eps_l, double& S, double& W) {
  if (e <= 0.0) {
    S = xi * e * k;
    W = 0.5 * e * S;
  } else if (e >= eps_l) {
    S = (e + 0.5 * eps_l * (xi - 1.0)) * k;
    W = (((3.0 + xi) * eps_l + e) * e - eps_l * eps_l * (11.0 + xi) / 3.0) * k / 2.0;
  } else {
    S = (xi - 0.5 * (xi - 1.0) * e / eps_l) * e * k;
    W = k * (0.5 * xi * e * e - (xi - 1.0) * e * e * e / (6.0 * eps_l));
  }
}

// MAT_FABRIC: V the point volume, U the right stretch tensor; nfail counts
// the point when all its fibres have failed at the erosion strain.
QGPU_HD inline void fabric_point(const double* S, const double* D, double* T, double* H, double V, const double* M,
                                 const double* U, std::int32_t& nfail, const MaterialStepValues& step) {
  const double E = parm(M, 2), nu = parm(M, 3), Ef = parm(M, 7), eps_l = parm(M, 8);
  const double sig_y = parm(M, 12), K = parm(M, mat_slot::bulk_modulus);
  const double a = fabric_fill_fraction(M);

  // 1. The matrix deviator, elastic-perfectly plastic; none once damaged.
  const double Gm = min_of(E / (max_of(1.0 - a, 1e-6) * 2.0 * (1.0 + nu)), Ef * a / (2.0 * (1.0 + nu)));
  double* m = H + kFabricMatrixStress;
  double dp = 0.0;
  if (H[kFabricMatrixDamage] < 1.0) {
    double dev[6];
    material_point::strain_deviator(D, dev);
    for (int j = 0; j < 6; ++j) m[j] += 2.0 * Gm * dev[j];
    const double q = von_mises_deviator(m);
    if (q > sig_y) {
      const double scale = sig_y / q;
      for (int j = 0; j < 6; ++j) m[j] *= scale;
      dp = (q - sig_y) / (3.0 * Gm);
      H[kFabricPlasticStrain] += dp;
      H[kFabricDissipated] += sig_y * (1.0 - a) * dp * V;
    }
  } else {
    for (int j = 0; j < 6; ++j) m[j] = 0.0;
  }

  // 2. The pressure, with an extra compaction term in compression.
  const double ev = S[0] + S[1] + S[2];
  double p = -K * ev;
  if (ev < 0.0) p += a * parm(M, 13) * std::pow(std::fabs(ev), parm(M, 14));
  for (int j = 0; j < 6; ++j) T[j] = m[j];
  for (int j = 0; j < 3; ++j) T[j] -= p;

  // 3. Matrix damage from the plastic work of the largest principal stress.
  const double Wc = parm(M, 27);
  if (Wc != 0.0 && H[kFabricMatrixDamage] < 1.0) {
    double principal[3];
    eigval_3x3_symm(T, principal);
    H[kFabricMatrixDamage] = min_of(1.0, H[kFabricMatrixDamage] + max_of(0.0, principal[0]) * dp / Wc);
  }

  // 4. The fibre families: the first n, n the number of families with a
  // fill fraction (the set-up refuses a used family behind an unused one).
  const double xi = parm(M, 24), exponent = parm(M, 25), eps_0 = parm(M, 26);
  const double eps_f0 = parm(M, 9), eps_f1 = parm(M, 10);
  const int counted = material_point::round_int(parm(M, kFabricActiveFamilies));
  const int families = counted < 0 ? 0 : (counted > kFabricFamilies ? kFabricFamilies : counted);
  double e_max = -HUGE_VAL, damage_sum = 0.0;
  for (int i = 0; i < kFabricFamilies; ++i) damage_sum += H[kFabricFibreDamage + i];
  for (int i = 0; i < families; ++i) {
    const double vf = parm(M, kFabricFirstFraction + i);
    double& Di = H[kFabricFibreDamage + i];
    if (vf == 0.0) continue;
    const double* d = H + kFabricFamilyDirections + 3 * i;
    double f[3];
    stretched_direction(U, d, f);
    double lambda = 0.0;
    normalize_vector(f, lambda);
    if (!(lambda > 0.0)) continue;  // a family without a direction
    const double e = std::log(lambda);
    const double e_old = H[kFabricFibreStrain + i];
    H[kFabricFibreStrain + i] = e;
    e_max = max_of(e_max, e);
    if (!((e > 0.0 || xi != 0.0) && Di < 1.0)) continue;
    const double rate = step.dt > 0.0 ? std::fabs(e - e_old) / step.dt / eps_0 : 0.0;
    const double r = std::pow(rate + 1.0, exponent);
    const double e1 = r * eps_f1, e0 = r * eps_f0;
    const double old = Di;
    if (e > e1) {
      Di = 1.0;
    } else if (e > e0) {
      Di = max_of(Di, (e - e0) / (e1 - e0));
    }
    Di = min_of(1.0, max_of(0.0, Di));
    damage_sum += Di - old;
    const double k = vf * Ef * (1.0 - Di * Di);
    double s = 0.0, W = 0.0;
    fabric_fibre_law(e, k, xi, eps_l, s, W);
    add_fibre_stress(T, s, f);
    H[kFabricDissipated] += (Di - old) * V * W;
  }

  // 5. Viscous stress from the deviatoric strain rate.
  const double c = parm(M, 23);
  if (c != 0.0 && step.time > 0.0 && step.dt > 0.0) {
    double dev[6], v[6];
    material_point::strain_deviator(D, dev);
    double work = 0.0;
    for (int j = 0; j < 6; ++j) {
      v[j] = 2.0 * c * dev[j] / step.dt;
      T[j] += v[j];
      work += D[j] * (H[kFabricViscousStress + j] + v[j]);
    }
    H[kFabricDissipated] += 0.5 * V * work;
    for (int j = 0; j < 6; ++j) H[kFabricViscousStress + j] = v[j];
  }

  // 6. Erosion once every family has failed at the erosion strain.
  if (e_max >= parm(M, 11) && damage_sum == parm(M, kFabricActiveFamilies)) ++nfail;
}

}  // namespace composite_point
