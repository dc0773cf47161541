/*
 * Advances the stress of one plastic point whose yield test depends on the principal values of its
 * accumulated plastic strain, with mixed isotropic and kinematic hardening, heating by plastic
 * work and damage softening. init_mat_forming has to run first, because the update relies on the
 * yield stress, back stress, temperature and directions it leaves in H. Each step reads the old
 * stress from T and overwrites it at the end.
 */
#include "core/materials/forming.h"

#include <algorithm>
#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/damage.h"
#include "core/materials/material_variables.h"
#include "core/materials/metal_point.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/tensor_math.h"

using material_point::parm;
using material_point::round_int;

namespace {

constexpr int kReturnPasses = 100;
constexpr double kNoLimit = 1.0e20;
// 25/54: the size of a plastic strain from its principal values.
constexpr double kStrainSize = 0.46296296296296297;

// sqrt(1.5 sum w_k x_k^2) over the six components (tensor shears).
double weighted_equivalent(const double* w, const double* x) {
  // With normal weights 1 and shear weights 2 this is the von Mises stress: the uniaxial deviator
  // (200, -100, -100) gives sqrt(1.5 * 60000) = 300.
  double sum = 0.0;
  for (int i = 0; i < 6; ++i) sum += w[i] * x[i] * x[i];
  return std::sqrt(1.5 * sum);
}

// The tensor of principal values p along the rows of the direction matrix.
void from_principal(const double* p, const double* dirs, double* t) {
  const double diagonal[6] = {p[0], p[1], p[2], 0.0, 0.0, 0.0};
  rotate_sym_tensor(diagonal, dirs, t, 0);
}

}  // namespace

void update_mat_forming(const double* S, const double* D, double* T, std::int32_t& nf, double* H, const double* M,
                        const MaterialStepValues& step) {
  const double G = parm(M, mat_slot::shear_modulus);
  const double K = parm(M, mat_slot::bulk_modulus);
  const int curve = round_int(parm(M, 7));
  const double xi_f = parm(M, 8), a0 = parm(M, 9), a1 = parm(M, 10), s0 = parm(M, 11), s1 = parm(M, 12);
  double temp = H[16];
  double dmg = H[14];
  const int mode = round_int(parm(M, mat_slot::failure_mode));

  // 1-2. Pressure and deviatoric trial stress.
  const double eps_v = S[0] + S[1] + S[2] -
                       parm(M, mat_slot::heat_expansion) * (temp - parm(M, mat_slot::reference_temperature));
  const double p = -K * eps_v;
  double s[6], de[6];
  material_point::stress_deviator(T, s);
  material_point::strain_deviator(D, de);
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * G * de[i];

  // 3. Principal frame of the plastic strain.
  double lam[3], v[9];
  eigval_3x3_symm(H + 1, lam);
  eigvec_3x3_symm(H + 1, lam, v);
  double sp[6], bp[6];
  rotate_sym_tensor(s, v, sp, 1);
  rotate_sym_tensor(H + 7, v, bp, 1);

  // 4-5. Weights, with damage softening.
  const double q = std::max(1.0e-6, std::sqrt(kStrainSize * (lam[0] * lam[0] + lam[1] * lam[1] + lam[2] * lam[2])));
  double w[6];
  for (int k = 0; k < 3; ++k) w[k] = std::max(0.0, 1.0 + a1 * std::atan(q) * (1.0 - std::fabs(lam[k]) / q));
  const double shear = 2.0 * (1.0 + a0 * q);
  w[3] = w[4] = w[5] = shear;
  const double lmax = std::max({lam[0], lam[1], lam[2]});
  if (dmg > s0 && lmax > 0.0) {
    double r[3];
    for (int k = 0; k < 3; ++k) r[k] = std::max(0.0, lam[k]) / lmax;
    // f falls from 1 at dmg = s0 to s1 at dmg = 1, and g makes the uniaxial strength along the
    // most stretched direction scale with f: f = 0.5 gives g = 4.5, a weight factor of 5.5 and,
    // from base weights of 1, twice the equivalent stress. Directions with compressive plastic
    // strain have r = 0 and keep their weights.
    const double f = 1.0 - (1.0 - s1) * (dmg - s0) / (1.0 - s0);
    const double g = 1.5 / (f * f) - 1.5;
    for (int k = 0; k < 3; ++k) w[k] *= 1.0 + r[k] * r[k] * g;
    w[3] = shear * (1.0 + r[0] * r[1] * g);
    w[4] = shear * (1.0 + r[1] * r[2] * g);
    w[5] = shear * (1.0 + r[0] * r[2] * g);
  }

  // 6. Yield test on the relative stress.
  double x[6];
  for (int i = 0; i < 6; ++i) x[i] = sp[i] - bp[i];
  double F = weighted_equivalent(w, x);
  double sigma_y = H[13];
  if (F > sigma_y) {
    // 7. Return in the principal frame.
    double eps_p = H[0], deps_p = 0.0, hs = 0.0;
    // Scales the trial relative stress back onto the current yield surface; the curve slope hs
    // found from that point stays fixed through all passes below.
    double ref[6];
    for (int i = 0; i < 6; ++i) ref[i] = bp[i] + sigma_y / F * x[i];
    curve_inverse(curve, von_mises_deviator(ref), hs, H[17], 0.01, material_variable::plastic_strain);
    double d[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    if (sigma_y * 1.0e-6 < kNoLimit) {
      for (int pass = 0; pass < kReturnPasses && std::fabs(F - sigma_y) > 1.0e-6 * sigma_y; ++pass) {
        double n[6];
        for (int i = 0; i < 6; ++i) n[i] = 1.5 * w[i] * x[i] / F;
        // Unequal weights can give the flow direction a trace; removing its mean Q keeps the
        // plastic strain free of volume change, so p needs no correction.
        const double P = n[0] + n[1] + n[2], Q = P / 3.0;
        const double a = 0.5 * (n[3] * n[3] + n[4] * n[4] + n[5] * n[5]);
        const double Sn = std::sqrt(2.0 / 3.0 *
                                    ((n[0] - Q) * (n[0] - Q) + (n[1] - Q) * (n[1] - Q) + (n[2] - Q) * (n[2] - Q) + a));
        // For a uniaxial state with weights 1 and xi_f = 0 the divisor is 3G + hs, as in the usual
        // radial return.
        const double dl = (F - sigma_y) / ((n[0] * n[0] + n[1] * n[1] + n[2] * n[2] - P * Q + a) *
                                               (xi_f * hs + 2.0 * G) +
                                           (1.0 - xi_f) * hs * Sn);
        for (int i = 0; i < 3; ++i) {
          sp[i] -= 2.0 * G * dl * (n[i] - Q);
          bp[i] += 2.0 / 3.0 * xi_f * hs * dl * (n[i] - Q);
          d[i] += dl * (n[i] - Q);
        }
        for (int i = 3; i < 6; ++i) {
          // Each shear is stored once but counts twice in the tensor, so its flow is half of n: 2G
          // becomes G and 2/3 becomes 1/3.
          sp[i] -= G * dl * n[i];
          bp[i] += 1.0 / 3.0 * xi_f * hs * dl * n[i];
          d[i] += 0.5 * dl * n[i];
        }
        eps_p += Sn * dl;
        deps_p += Sn * dl;
        sigma_y += (1.0 - xi_f) * hs * Sn * dl;
        for (int i = 0; i < 6; ++i) x[i] = sp[i] - bp[i];
        F = weighted_equivalent(w, x);
      }
    }
    const double heat = parm(M, mat_slot::density) * parm(M, mat_slot::heat_capacity);
    // The new temperature reaches the pressure only in the next step, since p is already formed.
    if (heat != 0.0 && deps_p != 0.0) temp += parm(M, mat_slot::work_conversion) * sigma_y * deps_p / heat;

    // Back to the global frame.
    double dg[6];
    rotate_sym_tensor(sp, v, s, 0);
    rotate_sym_tensor(bp, v, H + 7, 0);
    rotate_sym_tensor(d, v, dg, 0);
    for (int i = 0; i < 6; ++i) H[1 + i] += dg[i];

    const int criterion = round_int(parm(M, mat_slot::damage_criterion));
    double dmg2 = H[15];
    if (criterion != 0 && dmg < 1.0) {
      double seff = 0.0, rate = 0.0;
      damage_update(criterion, mode, M + (mat_slot::damage_references - 1), M + (mat_slot::damage_parameters - 1),
                    dmg, dmg2, s, seff, p, S, eps_p, deps_p, rate, temp, eps_v, H + 18, step.dt);
    }
    H[0] = eps_p;
    H[13] = sigma_y;
    H[14] = dmg;
    H[15] = dmg2;
    H[16] = temp;
  }

  // 8-9. Failure and stress.
  metal_point::fail_by_damage(s, dmg, mode, nf);
  metal_point::stress_from(s, p, T);
}

void init_mat_forming(double* M, double* T, double* H) {
  const double y0 = load_curve(round_int(M[7 - 1]), 0.0);
  // Two zeros mean no softening. Left as they are, f would reach 0 at full damage and g would
  // divide by it.
  if (M[11 - 1] == 0.0 && M[12 - 1] == 0.0) {
    M[11 - 1] = kNoLimit;
    M[12 - 1] = 1.0;
  }
  double* dirs = H + 18;
  if (dirs[0] == 0.0 && dirs[3] == 0.0 && dirs[6] == 0.0) {
    for (int i = 0; i < 9; ++i) dirs[i] = (i % 4 == 0) ? 1.0 : 0.0;
  }
  // A point without a temperature of its own starts at the reference temperature.
  const double t_ref = M[mat_slot::reference_temperature - 1];
  if (H[16] == 0.0) H[16] = t_ref;
  const double thermal = -M[mat_slot::bulk_modulus - 1] * M[mat_slot::heat_expansion - 1] * (H[16] - t_ref);
  for (int i = 0; i < 3; ++i) T[i] = thermal;
  const double* b = M + (18 - 1);
  // Lowers the starting yield stress by the size of the back stress, so that the two together make
  // up y0: y0 = 300 with b = (40, -20, -20) gives 300 - 60 = 240.
  H[13] = y0 - std::sqrt(1.5 * (b[0] * b[0] + b[1] * b[1] + b[2] * b[2]));
  from_principal(M + (15 - 1), dirs, H + 1);
  from_principal(b, dirs, H + 7);
  H[0] = 0.0;
}
