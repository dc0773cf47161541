// The point updates of the soft materials that the host models
// (foam.cpp, viscous_foam.cpp, mooney_rivlin.cpp, tissue_dispersed.cpp,
// bergstrom_boyce.cpp) and the device kernels of the GPU layer share: one
// routine of the point's data and the material's 100 parameters M (M[k - 1]
// is slot k), callable from both sides. Curves are read through `curve(k,
// x)` (k the curve number from 1): the host passes its curve look-up, a
// device kernel its copy of the curve tables.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/extensions/user_helpers.h"
#include "core/materials/material_point.h"
#include "core/mesh/eigen_polar.h"
#include "core/database/host_device.h"
#include "core/mesh/tensor_math.h"

namespace soft_point {

using material_point::max_of;
using material_point::min_of;
using material_point::parm;
using material_point::round_int;

// The largest of three values as std::max of a list gives it (the first of
// equal values).
QGPU_HD inline double max3(double a, double b, double c) { return max_of(max_of(a, b), c); }

// MAT_FOAM. h: the element size; nf: failed points of the element.
// damage_step(dmg, dmg2, sdev, seff, p, strain, epsp, depsp, rate, epsv) is the
// damage step of the material's criterion; it runs only when the material
// has one.
template <class Curve, class Damage>
QGPU_HD inline void foam_point(const double* S, const double* D, double* T, double* H, const double* M, double h,
                               std::int32_t& nf, const MaterialStepValues& step, const Curve& curve,
                               const Damage& damage_step) {

  const double G = parm(M, mat_slot::shear_modulus), K = parm(M, mat_slot::bulk_modulus);
  const double dt = step.dt;
  const double trD = D[0] + D[1] + D[2];
  // H[0..5] is the viscous stress that the previous step added at its end. It comes off first, so
  // the elastic increment starts from the elastic stress alone. The shear entries of D are
  // engineering strains, hence G * D and not 2 G * D.
  for (int i = 0; i < 3; ++i) T[i] = (T[i] - H[i]) + K * trD + 2.0 * G * (D[i] - trD / 3.0);
  for (int i = 3; i < 6; ++i) T[i] = (T[i] - H[i]) + G * D[i];

  const double ev = S[0] + S[1] + S[2];
  // Crush measure, positive in compression: ev = -0.5 gives c = 0.393. The curve is read at the
  // largest value reached so far (H[6]), so unloading does not move the point back along it.
  const double c = 1.0 - std::exp(ev);
  const double c_max = max_of(H[6], c);
  const double sc = curve(round_int(parm(M, 7)), c_max);
  const double cutoff = parm(M, 8);

  double lam[3], v[9];
  eigval_3x3_symm(T, lam);
  eigvec_3x3_symm(T, lam, v);
  double crush = 0.0;
  // Each principal stress is clipped to the range -sc .. sc, and the strain cut off is summed.
  // With G = 10, sc = 2 and a value of -5, the excess of 3 adds 3 / 20 = 0.15 to crush and the
  // value becomes -2. The cutoff then bounds the value from above only.
  for (int i = 0; i < 3; ++i) {
    const double a = std::fabs(lam[i]);
    if (a > sc) {
      crush += a * (1.0 - sc / a) / (2.0 * G);
      lam[i] = std::copysign(sc, lam[i]);
    }
    lam[i] = min_of(lam[i], cutoff);
  }
  H[7] += crush;
  // lam and v stay valid after this and are used again if the point fails below.
  yield_detail::rebuild(lam, v, T);

  // Viscous stress of this step.
  const double rho0 = parm(M, mat_slot::density);
  const double r = rho0 / std::exp(ev);
  // Viscosity as coefficient times current density times the elastic wave speed sqrt((K + 4G/3) /
  // r) times element size. The wave speed makes the damping scale with the stiffness and size of
  // the element.
  const double eta = parm(M, 9) * r * std::sqrt((K + 4.0 * G / 3.0) / r) * h;
  double visc[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  if (eta != 0.0 && dt > 0.0) {
    for (int i = 0; i < 6; ++i) visc[i] = eta * D[i] / dt;
  }

  double damage = H[8];
  const int damage_type = round_int(parm(M, mat_slot::damage_criterion));
  const int failure = round_int(parm(M, mat_slot::failure_mode));
  if (damage_type != 0 && !(damage >= 1.0 && failure < 2)) {
    // The damage step is handed the deviator and a pressure that is positive in compression, so p
    // is added to the normal stresses here and taken off again after the call.
    const double p = -(T[0] + T[1] + T[2]) / 3.0;
    for (int i = 0; i < 3; ++i) T[i] += p;
    const double q = std::sqrt(1.5 * (T[0] * T[0] + T[1] * T[1] + T[2] * T[2]) +
                               3.0 * (T[3] * T[3] + T[4] * T[4] + T[5] * T[5]));
    double seff = q, rate = 0.0, initial = H[9];
    damage_step(damage, initial, T, seff, p, S, H[7], crush, rate, c_max - c);
    for (int i = 0; i < 3; ++i) T[i] -= p;
  }
  // This also applies in the step in which the damage reaches 1. T is rebuilt from the clipped
  // principal values, for example {3, 1, -2} leaves {0, 1, -2}.
  if (damage >= 1.0 && failure < 2) {
    // The largest principal value is removed; every value different from
    // it is kept (equal largest values all go: a point failed in equal
    // biaxial or hydrostatic tension carries nothing).
    const double largest = max3(lam[0], lam[1], lam[2]);
    for (double& l : lam) {
      if (l == largest) l = 0.0;
    }
    yield_detail::rebuild(lam, v, T);
    if (failure == 1) ++nf;
  }
  // The viscous part is added after clipping and failure, so neither the curve nor the cutoff
  // bounds it. The stored copy must equal what was added, because the next step subtracts it.
  for (int i = 0; i < 6; ++i) {
    T[i] += visc[i];
    H[i] = visc[i];
  }
  H[6] = c_max;
  H[8] = damage;
}

// MAT_VISCOUS_FOAM. U the right stretch tensor, volume the point volume;
// stiff_fac the decay factor of the viscous memory. Returns the volume ratio.
template <class Curve>
QGPU_HD inline double viscous_foam_point(const double* D, const double* U, double* T, double* H, const double* M,
                                         double volume, double& stiff_fac, const MaterialStepValues& step,
                                         const Curve& curve) {

  const double E = parm(M, 2), eta = parm(M, 7), cap = parm(M, 11), gamma = parm(M, 12);
  const double G = parm(M, mat_slot::shear_modulus), K = parm(M, mat_slot::bulk_modulus);
  const int crush = round_int(parm(M, 8)), viscous = round_int(parm(M, 9));
  const double dt = step.dt;
  double f = H[9];
  const double f_old = f;

  // 1. Shear skeleton.
  double* skeleton = H + 11;
  // The skeleton is an elastic-perfectly plastic deviatoric stress kept in H[11..16]; a limit of 0
  // switches it off.
  const double limit = parm(M, 15);
  if (limit > 0.0) {
    const double Gs = parm(M, 14);
    const double mean = (D[0] + D[1] + D[2]) / 3.0;
    for (int i = 0; i < 3; ++i) skeleton[i] += 2.0 * Gs * (D[i] - mean);
    for (int i = 3; i < 6; ++i) skeleton[i] += Gs * D[i];
    const double vm = von_mises_deviator(skeleton);
    // f is still the previous step's value here, as part 4 updates it later. With limit = 2 and f
    // = 0.25 the skeleton may carry 1.5, so a von Mises stress of 3 is scaled by 0.5. The division
    // is reached only for vm above a limit that is not negative.
    const double allowed = limit * (1.0 - f);
    if (vm > allowed) {
      const double scale = allowed / vm;
      for (int i = 0; i < 6; ++i) skeleton[i] *= scale;
    }
  }

  // 2. Principal stretches and the unloading factor.
  double lam[3], n[9];
  eigval_3x3_symm(U, lam);
  eigvec_3x3_symm(U, lam, n);
  const double J = lam[0] * lam[1] * lam[2];
  const double J_min = H[7];
  // Below 1 once the volume has opened up from its smallest value: J_min = 0.5, J = 0.8 and gamma
  // = 2 give 0.39. J is capped at 1 so that expansion past the initial volume lowers the factor no
  // further.
  const double u = J > J_min ? std::pow(J_min / min_of(1.0, J), gamma) : 1.0;

  // 3. Densification.
  const double J_d = 1.0 - eta;
  // Past full densification r is chosen so that J to the power r equals J_d: eta = 0.8 and J = 0.1
  // give r = 0.70. The foam law below then sees stretches whose product stays at J_d, and part 5
  // gives the rest to the solid. step_mat_viscous_foam admits only eta between 0 and 1, which
  // keeps both logarithms negative.
  const double r = J < J_d ? std::log(J_d) / std::log(J) : 1.0;

  // 4. Uniaxial stresses per direction (compression positive).
  double s[3];
  const double cap_now = cap * (1.0 - f_old);
  for (int i = 0; i < 3; ++i) {
    const double lr = std::pow(lam[i], r);
    const double e = 1.0 - lr;
    // J / lr is the area ratio of the two other directions, so v is the crush range left to this
    // one. In uniaxial crushing the ratio is 1 and v = eta. If the sides have shrunk to a ratio of
    // 0.6 with eta = 0.8, v is 0.4.
    const double v = min_of(eta, max_of(0.0, min_of(1.0, J / lr) - J_d));
    double si;
    // An unstretched direction carries no stress, whatever the curve gives at 0.
    if (lam[i] == 1.0) {
      si = 0.0;
    } else if (v == 0.0) {
      si = E * e;
    } else if (v > e) {
      // The strain is stretched to the curve's full range: e = 0.3 reads the curve at 0.3 for v =
      // eta = 0.8, but at 0.6 for v = 0.4. In tension e is negative, and the bound E * e below
      // makes the stress tensile even where the curve gives 0.
      si = curve(crush, eta * e / v);
      if (si > E * e) si = E * e;  // secant slope above E
    } else {
      // The crush range is used up: the stress rises with slope E from slot 31 at e = v, but not
      // above the elastic line.
      si = min_of((e - v) * E + parm(M, 31), E * e);
    }
    // Tension. Reaching the cap records the stretch in H[10], where 0 means not yet reached, and
    // starts the damage f. With H[10] = 1.1 and slot 13 = 0.2, a stretch of 1.15 gives f = 0.25;
    // with slot 13 at 0 f jumps to 1. f never falls, and the cap of this step uses f_old so that
    // it is the same in the three directions.
    if (si < 0.0) {
      si *= 1.0 - f;
      if (-si > cap * (1.0 - f)) {
        if (H[10] == 0.0) H[10] = lam[i];
        f = parm(M, 13) > 0.0 ? min_of(1.0, max_of(f, (lam[i] - H[10]) / parm(M, 13))) : 1.0;
        si = -cap_now;
      }
    }
    s[i] = si;
  }

  // 5. Beyond densification: the solid's Hencky response.
  if (r < 1.0) {
    // The logarithms of lam / lam^r add up to lv, so h is a true deviator and lv the volume part;
    // J = 0.1 with J_d = 0.2 gives lv = -0.69. Both terms are subtracted because s counts
    // compression as positive.
    const double lv = std::log(J / J_d);
    for (int i = 0; i < 3; ++i) {
      const double h = std::log(lam[i] / std::pow(lam[i], r)) - lv / 3.0;
      s[i] = s[i] - 2.0 * G * h - K * lv;
    }
  }

  // 6. Viscous stress with memory.
  double* visc = H;
  if (viscous != 0 && dt > 1.0e-20) {
    double d[6];
    for (int i = 0; i < 3; ++i) d[i] = D[i] / dt;
    // Halving turns the engineering shear into tensor shear, which the factor 2 in R and in the
    // power relies on.
    for (int i = 3; i < 6; ++i) d[i] = 0.5 * D[i] / dt;
    const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + 2.0 * (d[3] * d[3] + d[4] * d[4] + d[5] * d[5]));
    const double sv = curve(viscous, R);
    const double cdec = parm(M, 10);
    const double q = cdec != 0.0 ? std::exp(-dt / cdec) : 0.0;
    stiff_fac = q;
    // Exponential filter towards a stress of size sv along the strain rate. A cdec of 0 gives q =
    // 0, so the stress follows the rate without memory. The floor on R keeps a zero rate from
    // dividing 0 by 0.
    for (int i = 0; i < 6; ++i) visc[i] = q * visc[i] + (1.0 - q) * sv * d[i] / max_of(R, 1.0e-30);
    const double power = visc[0] * d[0] + visc[1] * d[1] + visc[2] * d[2] +
                         2.0 * (visc[3] * d[3] + visc[4] * d[4] + visc[5] * d[5]);
    // Running sum of the viscous work of the point, not a value per step.
    H[6] += power * volume * dt;
  }

  // 7. Stress.
  double foam[6];
  const double values[3] = {-s[0], -s[1], -s[2]};
  yield_detail::rebuild(values, n, foam);
  // The stress is built anew and not incremented. The unloading factor acts on the foam and
  // viscous parts; the skeleton has its own history and is left out of it.
  for (int i = 0; i < 6; ++i) T[i] = u * (visc[i] + foam[i]) + skeleton[i];

  // 8. History.
  H[7] = min_of(J, J_min);
  H[8] = 1.0 - J;
  H[9] = f;
  return J;
}

// MAT_MOONEY_RIVLIN. s4: damping reduction factor (lowered to the
// relaxation factors of the active Prony terms).
template <class Curve>
QGPU_HD inline void mooney_rivlin_point(const double* S, const double* D, double* T, const double* F, double* H,
                                        const double* M, double& s4, const MaterialStepValues& step,
                                        const Curve& curve) {
  constexpr int kPronyTerms = 10;

  // K must come from its own slot: slot 2, where the card gives it, holds 6 (C1 + C2) after
  // step_mat_mooney_rivlin.
  const double K = parm(M, mat_slot::bulk_modulus);
  const double C1 = parm(M, 7), C2 = parm(M, 8);
  const double t_ref = parm(M, mat_slot::reference_temperature);
  const int expansion_curve = round_int(parm(M, 77)), capacity_curve = round_int(parm(M, 78));
  double temperature = H[61];
  double cp = parm(M, mat_slot::heat_capacity);
  if (capacity_curve != 0) cp = curve(capacity_curve, temperature);
  double ev = S[0] + S[1] + S[2];
  if (expansion_curve != 0) {
    // The thermal volume strain is taken off ev, so free heating builds no pressure. The curve is
    // read as total linear expansion, so its difference from the reference temperature counts
    // three times.
    ev += 3.0 * (curve(expansion_curve, t_ref) - curve(expansion_curve, temperature));
  } else {
    ev -= parm(M, mat_slot::heat_expansion) * (temperature - t_ref);
  }
  const double p = -K * ev;

  // C = F^T F: entry ij is the dot product of columns i and j of F.
  auto col_dot = [F](int i, int j) {
    return F[3 * i] * F[3 * j] + F[3 * i + 1] * F[3 * j + 1] + F[3 * i + 2] * F[3 * j + 2];
  };
  const double C[6] = {col_dot(0, 0), col_dot(1, 1), col_dot(2, 2), col_dot(0, 1), col_dot(1, 2), col_dot(2, 0)};
  double c[3], n[9];
  eigval_3x3_symm(C, c);
  eigvec_3x3_symm(C, c, n);
  // g removes the volume change, so b1 * b2 * b3 = 1 and the terms below respond to shape change
  // alone.
  const double g = std::pow(c[0] * c[1] * c[2], -1.0 / 3.0);
  const double b1 = g * c[0], b2 = g * c[1], b3 = g * c[2];
  // d1 and d2 are the stress differences to the third direction, and the three values in s follow
  // from a zero deviatoric sum. C1 = 1, C2 = 0 and b = {2, 1, 0.5} give d1 = 3 and d2 = 1, hence
  // 1.67, -0.33 and -1.33 before the pressure.
  const double d1 = 2.0 * C1 * (b1 - b3) - 2.0 * C2 * (1.0 / b1 - 1.0 / b3);
  const double d2 = 2.0 * C1 * (b2 - b3) - 2.0 * C2 * (1.0 / b2 - 1.0 / b3);
  const double s[3] = {(2.0 * d1 - d2) / 3.0 - p, (2.0 * d2 - d1) / 3.0 - p, -(d1 + d2) / 3.0 - p};
  yield_detail::rebuild(s, n, T);

  const double dt = step.dt;
  // Without a time step there is no rate: T stays purely elastic, and the memory, temperature and
  // s4 are left as they were.
  if (!(dt > 1.0e-20)) return;
  double d[6];
  material_point::strain_deviator(D, d);
  double sv[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  for (int i = 0; i < kPronyTerms; ++i) {
    const double Gi = parm(M, 9 + 2 * i);
    // The first zero modulus ends the series, so terms must be given without gaps.
    if (Gi == 0.0) break;
    const double beta = parm(M, 10 + 2 * i);
    const double y = beta != 0.0 ? std::exp(-dt / beta) : 0.0;
    double* h = H + 6 * i;
    for (int k = 0; k < 6; ++k) {
      // Each term filters the deviatoric strain rate in its own six history values; ten terms fill
      // H[0..59], which is why the work and temperature sit at 60 and 61. dt = beta keeps 37 % of
      // the old value, and beta = 0 keeps none.
      h[k] = y * h[k] + (1.0 - y) * d[k] / dt;
      sv[k] += 2.0 * Gi * h[k];
    }
    s4 = min_of(s4, y);
  }
  for (int k = 0; k < 6; ++k) T[k] += sv[k];
  // d is the strain increment, not the rate, so w is already the viscous work per volume of this
  // step. It heats the point, and the new temperature acts on the pressure from the next step on.
  const double w = sv[0] * d[0] + sv[1] * d[1] + sv[2] * d[2] + 2.0 * (sv[3] * d[3] + sv[4] * d[4] + sv[5] * d[5]);
  if (cp != 0.0) temperature += w / (parm(M, mat_slot::density) * cp);
  H[61] = temperature;
  H[60] += w;
}

// MAT_TISSUE_DISPERSED helpers.
inline constexpr double kTissuePi = 3.14159265358979323846;
using Mat3 = double[3][3];

// Row and column of component p (11, 22, 33, 12, 23, 31).
QGPU_HD inline int pair_row(int p) { return p < 3 ? p : (p == 3 ? 0 : (p == 4 ? 1 : 2)); }
// Together with pair_row this gives 31 as row 2, column 0, matching the packed order of the
// stress.
QGPU_HD inline int pair_col(int p) { return p < 3 ? p : (p == 3 ? 1 : (p == 4 ? 2 : 0)); }

QGPU_HD inline double contract(const Mat3& a, const Mat3& b) {
  double s = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += a[i][j] * b[i][j];
  return s;
}

// Structure tensor of a family at angle phi in the material frame, turned to
// global components with the axes q (q[k] is axis k).
QGPU_HD inline void structure_tensor(double D1, double D2, double D3, double phi, const double (&q)[3][3],
                                     Mat3& out) {
  const double s = std::sin(phi), c = std::cos(phi);
  // Turning the diagonal tensor by phi keeps its trace. D1 = 1 with D2 = D3 = 0 at 45 degrees
  // gives 0.5 on the first two diagonal entries and -0.5 between them.
  const Mat3 m = {{D1 * c * c + D2 * s * s, (D2 - D1) * s * c, 0.0},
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
QGPU_HD inline double crimp_n(double I, double a, double lc) {
  const double p2 = kTissuePi * kTissuePi;
  // At I = lc * lc the first product vanishes and the second reduces to 24 pi^4 lc^2, so the
  // denominator stays positive where the crimp runs out.
  return (lc * lc - I) * 3.0 * a * a * (I * (8.0 * p2 - 3.0) + 3.0 * lc * lc) +
         8.0 * p2 * (I * (3.0 * p2 - 10.0) + 10.0 * lc * lc);
}

// MAT_TISSUE_DISPERSED. Fm the deformation gradient (by columns), U the
// right stretch tensor; stiff_g, stiff_k raised to the point's shear and
// bulk stiffness. False (nothing computed) for two fibre families at angle
// 0, which the run cannot go on with.
QGPU_HD inline bool tissue_dispersed_point(double* T, const double* Fm, const double* U, const double* H,
                                           const double* M, double& stiff_g, double& stiff_k) {
  constexpr double kPi = kTissuePi;

  const double mu = parm(M, 2), zeta = parm(M, 7), f = parm(M, 8), kappa = parm(M, 9);
  const int families = round_int(parm(M, 19)) == 2 ? 2 : 1;
  const double theta = parm(M, 20);
  // Tested before T or the stiffnesses are written, so the caller finds them unchanged on false.
  if (families == 2 && theta == 0.0) return false;
  double D1, D2, D3;
  if (round_int(parm(M, 23)) == 1) {
    D1 = H[9];
    D2 = H[10];
    D3 = H[11];
  } else {
    // The three weights add up to 1. zeta = 0 gives {1, 0, 0}, with the fibres fully aligned; a
    // large zeta tends to 1/2 for the first, while f splits the other half between the second and
    // third axes.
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
  // Inverse by cofactors. C is symmetric, so the lower entries are copied; detC must not be zero.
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
      // With F = k1 (e - 1) as the fibre force, s is F / lam and t is dF/dlam. Both vanish or
      // start correctly at I = 1: s = 0 and t = k1 * k2.
      const double e = std::exp(k2 * (I[k] - 1.0) / 2.0);
      s[k] = k1 * (e - 1.0) / lam[k];
      t[k] = k1 * k2 * lam[k] * e;
    }
  } else {
    const double a = k1, b = k2, Ef = parm(M, 18);
    const double p2 = kPi * kPi;
    // L is the length of the crimped fibre per turn and lc the stretch at which it is straight: a
    // = 10 and b = 1 give L = 11.8 and lc = 1.18.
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
        // Straightened fibre, linear with modulus Ef. At lam = lc the crimped law has Q = 1, and
        // both laws give s = (lc - 1) Gf / lc^2, so the stress does not jump at the change.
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
      // Contracting the bracket with C gives HC - HC = 0, so the fibres add no pressure; that
      // comes from the kappa term alone.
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
  for (int p = 0; p < 6; ++p) T[p] = sig[pair_row(p)][pair_col(p)];

  // Time-step stiffness.
  stiff_k = max_of(stiff_k, kappa);
  stiff_g = max3(stiff_g, t[0], t[1]);
  // Slot 21 at 1 settles for kappa and the fibre slopes and skips the costly scan of the tangent.
  if (round_int(parm(M, 21)) == 1) return true;
  double vmax = 0.0, mmax = 0.0;
  // Scans the upper triangle of the symmetric 6 x 6 material tangent, 21 entries, for its largest
  // volumetric part V and isochoric part Mx. The maxima start at 0, so negative entries do not
  // count. At J = 1, V is simply kappa * cc.
  for (int P = 0; P < 6; ++P) {
    const int i = pair_row(P), j = pair_col(P);
    for (int R = P; R < 6; ++R) {
      const int k = pair_row(R), l = pair_col(R);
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
      vmax = max_of(vmax, V);
      mmax = max_of(mmax, Mx);
    }
  }
  stiff_k = max_of(stiff_k, vmax);
  stiff_g = max_of(stiff_g, mmax);
  return true;
}

// MAT_BERGSTROM_BOYCE.
inline constexpr int kBergstromBoyceRelaxationPasses = 40;

// The approximation of the inverse Langevin function the model uses.
QGPU_HD inline double inverse_langevin_point(double x) {
  const double ax = std::fabs(x);
  // Tangent fit up to about 0.84, then the pole form near locking, where x = 0.9 gives 10. The
  // constants are deliberately single-precision values widened to double; written as plain doubles
  // they would change the results slightly.
  if (ax < static_cast<double>(0.8413599729537964f)) {
    return static_cast<double>(1.314460039138794f) * std::tan(static_cast<double>(1.589859962463379f) * x) +
           static_cast<double>(0.912090003490448f) * x;
  }
  if (ax < 1.0) return 1.0 / (std::copysign(1.0, x) - x);
  return 100.0;
}

// The network-B stress of the elastic log strains e (principal values)
// relaxed by the fraction a.
QGPU_HD inline double bb_network_b_stress(const double* e, double a, double mu_B, double lam_L, double beta_L) {
  double x[3], c = 0.0;
  for (int i = 0; i < 3; ++i) {
    // a = 0 keeps the whole elastic strain. a = 1 makes the three values 1, so the norm and the
    // stress are 0.
    x[i] = std::exp(2.0 * e[i] * (1.0 - a));
    c += x[i] / 3.0;
  }
  const double norm = std::sqrt((x[0] - c) * (x[0] - c) + (x[1] - c) * (x[1] - c) + (x[2] - c) * (x[2] - c));
  const double sc = std::sqrt(c);
  return std::sqrt(1.5) * mu_B * inverse_langevin_point(sc / lam_L) / (sc * beta_L) * norm;
}

// MAT_BERGSTROM_BOYCE. F the deformation gradient (by columns), volume the
// point volume; stiff_fac the decay factor of the rate filter; nf failed
// points of the element.
QGPU_HD inline void bergstrom_boyce_point(const double* S, const double* D, double* T, const double* F, double* H,
                                          const double* M, double volume, double& stiff_fac, std::int32_t& nf,
                                          const MaterialStepValues& step) {

  // The bulk modulus is not read from slot 2, which step_mat_bergstrom_boyce overwrites with 3 mu.
  const double K = parm(M, mat_slot::bulk_modulus), mu = parm(M, 7), lam_L = parm(M, 8);
  const double beta_L = parm(M, 30), W0 = parm(M, 31);
  const double gamma0 = parm(M, 12), xi = parm(M, 13), Bexp = parm(M, 14), m = parm(M, 18);
  const double b0 = parm(M, 23), b1 = parm(M, 24), b2 = parm(M, 25), mu_B = parm(M, 26);
  const int failure = round_int(parm(M, mat_slot::failure_mode));
  const double dt = step.dt;

  // 1. Pressure term.
  const double ev = S[0] + S[1] + S[2];
  const double sm = K * ev;
  // 2. A fully damaged point keeps only the pressure.
  double damage = H[1];
  // The exact comparison works because the damage is clamped to 1 when it is updated. The return
  // leaves the history and stiff_fac untouched.
  if (damage == 1.0 && (failure == 0 || failure == 1)) {
    T[0] = T[1] = T[2] = sm;
    T[3] = T[4] = T[5] = 0.0;
    if (failure == 1) ++nf;
    return;
  }

  // 3. Network A on the isochoric C = F^T F (the co-rotated left tensor).
  double C[6];
  auto col_dot = [F](int i, int j) {
    return F[3 * i] * F[3 * j] + F[3 * i + 1] * F[3 * j + 1] + F[3 * i + 2] * F[3 * j + 2];
  };
  C[0] = col_dot(0, 0);
  C[1] = col_dot(1, 1);
  C[2] = col_dot(2, 2);
  C[3] = col_dot(0, 1);
  C[4] = col_dot(1, 2);
  C[5] = col_dot(2, 0);
  const double J = F[0] * (F[4] * F[8] - F[7] * F[5]) - F[3] * (F[1] * F[8] - F[7] * F[2]) +
                   F[6] * (F[1] * F[5] - F[4] * F[2]);
  const double jf = std::pow(J, -2.0 / 3.0);
  // Removes the volume change; a third of the trace is then the squared chain stretch.
  for (double& c : C) c *= jf;
  const double lam2 = (C[0] + C[1] + C[2]) / 3.0;
  const double lam = std::sqrt(lam2);
  const double x = lam / lam_L;
  double v = H[0];
  // Softening grows only while the chain stretch exceeds that of the previous step (H[2]), and
  // stops at slot 11.
  v = min_of(parm(M, 11), v + parm(M, 9) * (parm(M, 11) - v) * max_of(0.0, lam - H[2]) * std::pow(x, parm(M, 10)));
  const double N = inverse_langevin_point(x);
  const double fa = mu * (1.0 - v) * N / (J * lam * beta_L);
  double sA[6];
  for (int i = 0; i < 3; ++i) sA[i] = fa * (C[i] - lam2);
  for (int i = 3; i < 6; ++i) sA[i] = fa * C[i];
  double R = 2.25 * mu * (1.0 - v) * ((N * lam + lam_L * std::log(N / std::sinh(N))) * lam_L - W0) / (W0 * W0) +
             0.5 * ev * sm;
  const double cdec = parm(M, 19);
  stiff_fac = cdec > 0.0 ? std::exp(-dt / cdec) : 0.0;

  // eB points into the history, so changes to it persist. It holds elastic log strain when mu_B is
  // set and a filtered strain rate otherwise.
  double* eB = H + 6;
  double sB[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  double rate = 0.0;
  // Flow resistance that moves from slot 15 towards slot 15 + slot 16 as the creep strain summed
  // in H[4] grows.
  const double Qe = parm(M, 15) + parm(M, 16) * (1.0 - std::exp(-parm(M, 17) * H[4]));
  if (mu_B != 0.0) {
    // 4. Large-strain network B with creep flow.
    double de[6];
    material_point::strain_deviator(D, de);
    for (int i = 0; i < 6; ++i) eB[i] += de[i];
    double e[3];
    eigval_3x3_symm(eB, e);
    double inel[6];
    for (int i = 0; i < 3; ++i) inel[i] = S[i] - eB[i];
    // S holds engineering shear and eB tensor shear, so the total is halved before the elastic
    // part is taken off.
    for (int i = 3; i < 6; ++i) inel[i] = 0.5 * S[i] - eB[i];
    double p[3];
    eigval_3x3_symm(inel, p);
    const double pm = (p[0] + p[1] + p[2]) / 3.0;
    const double lam_p =
        std::sqrt((std::exp(2.0 * (p[0] - pm)) + std::exp(2.0 * (p[1] - pm)) + std::exp(2.0 * (p[2] - pm))) / 3.0);
    const double s_p = max_of(0.0, lam_p - 1.0 + xi);
    const double e_eq = material_point::equivalent_strain(eB);
    if (e_eq > 0.0) {
      const double w = std::sqrt(1.5) * e_eq / max_of(dt, 1.0e-30);
      // The stress that drives creep at the rate r. A nonzero b0 selects its law ahead of the one
      // with exponent 1 / m.
      auto creep_stress = [&](double r) {
        if (!(r > 0.0) || !(gamma0 > 0.0)) return 0.0;
        if (b0 != 0.0) return b0 * std::pow(s_p, b1) * std::pow(r / gamma0, b2);
        if (m != 0.0) return std::pow(r / (gamma0 * std::pow(lam - 1.0 + xi, Bexp)), 1.0 / m) * Qe;
        return 0.0;
      };
      double a = 0.0, lo = 0.0, hi = 1.0, r_lo = 0.0, r_hi = 0.0;
      bool have_lo = false, have_hi = false;
      double sigma_B = 0.0;
      // Seeks the relaxed fraction a at which the network stress equals the creep stress for the
      // rate w * a. At a = 0 the creep stress is 0, so the residual is not negative there and the
      // lower bound comes first. The negated test also leaves the loop on a NaN.
      for (int pass = 0; pass < kBergstromBoyceRelaxationPasses; ++pass) {
        rate = w * a;
        const double tau = creep_stress(rate);
        sigma_B = bb_network_b_stress(e, a, mu_B, lam_L, beta_L);
        const double res = (sigma_B - tau) / max_of(mu_B * 1.0e-5, tau + sigma_B);
        if (!(std::fabs(res) > 0.001)) break;
        if (res > 0.0) {
          lo = a;
          r_lo = res;
          have_lo = true;
        } else {
          hi = a;
          r_hi = res;
          have_hi = true;
        }
        // Halves the interval until both signs are known, then interpolates: residuals of 1 at 0
        // and -0.5 at 0.5 give a = 0.333.
        a = have_lo && have_hi ? lo - r_lo * (hi - lo) / (r_hi - r_lo) : 0.5 * (lo + hi);
      }
      for (int i = 0; i < 6; ++i) {
        eB[i] *= 1.0 - a;
        sB[i] = (2.0 / 3.0) * sigma_B * eB[i] / e_eq;
      }
      R += 0.5 * e_eq * sigma_B;
    }
  } else {
    // 5. Small-strain network B: a stress of the filtered deviatoric rate.
    double r[6];
    material_point::strain_deviator(D, r);
    const double rdt = max_of(1.0e-10, dt);
    // Here dt is floored, since a zero step would otherwise divide by zero.
    for (int i = 0; i < 6; ++i) eB[i] = stiff_fac * eB[i] + (1.0 - stiff_fac) * r[i] / rdt;
    const double V = material_point::equivalent_strain(eB);
    if (V > 0.0 && gamma0 > 0.0) {
      double tau = 0.0;
      if (b0 != 0.0) {
        tau = b0 * std::pow(max_of(0.0, lam - 1.0), b1) * std::pow(V / gamma0, b2);
      } else if (m != 0.0) {
        tau = std::pow(V / (gamma0 * std::pow(lam - 1.0 + xi, Bexp)), 1.0 / m) * Qe;
      }
      // This scaling along eB gives a stress whose equivalent value is tau.
      for (int i = 0; i < 6; ++i) sB[i] = (2.0 / 3.0) * tau * eB[i] / V;
      rate = V;
    }
  }

  // 6. Damage from the dissipation in tension.
  const double Wc = parm(M, 21);
  if (Wc != 0.0) {
    double pv[3];
    eigval_3x3_symm(sB, pv);
    // Only a tensile largest principal stress, pressure term included, adds damage. A creep
    // increment of 0.01 at a stress of 5 with Wc = 1 adds 0.05.
    damage = min_of(1.0, damage + rate * dt * max_of(0.0, max3(pv[0], pv[1], pv[2]) + sm) / Wc);
  }

  // 7. Stress.
  for (int i = 0; i < 6; ++i) T[i] = sA[i] + sB[i];
  for (int i = 0; i < 3; ++i) T[i] += sm;
  // A point that fails in this step loses its deviator at once. H[1] = 1 then sends it through the
  // early return from the next step on.
  if (damage == 1.0 && (failure == 0 || failure == 1)) {
    T[0] = T[1] = T[2] = sm;
    T[3] = T[4] = T[5] = 0.0;
    if (failure == 1) ++nf;
  }

  // 8. History.
  H[0] = v;
  H[1] = damage;
  H[2] = lam;
  H[4] += rate * dt;
  // The energy is assigned and not summed, unlike the creep strain in H[4].
  H[5] = R * volume;
}

}  // namespace soft_point
