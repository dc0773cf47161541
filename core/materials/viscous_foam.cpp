// MAT_VISCOUS_FOAM: a crushable foam in principal stretches. Each principal
// direction carries a uniaxial stress from the crush curve (or a linear law
// up to the slope E); beyond full densification the solid answers with a
// logarithmic (Hencky) elastic law; unloading after compaction is softened
// by a power of the volume ratio; tension is limited by a cut-off that
// drives a damage; an optional viscous stress follows a rate curve with an
// exponential memory; an optional shear skeleton with a stress limit is
// added.
//
// History: 1-6 viscous stress, 7 dissipated viscous energy, 8 smallest
// volume ratio reached, 9 volumetric strain 1 - J, 10 damage, 11 stretch at
// the first cut-off, 12-17 stress of the shear skeleton.
#include <algorithm>
#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/soft_models.h"
#include "core/mesh/eigen_polar.h"

using material_point::parm;
using material_point::round_int;

double update_mat_viscous_foam(const double* D, const double* U, double* T, double* H, const double* M,
                               double volume, double& stiff_fac, const MaterialStepValues& step) {
  const double E = parm(M, 2), eta = parm(M, 7), cap = parm(M, 11), gamma = parm(M, 12);
  const double G = parm(M, mat_slot::shear_modulus), K = parm(M, mat_slot::bulk_modulus);
  const int crush = round_int(parm(M, 8)), viscous = round_int(parm(M, 9));
  const double dt = step.dt;
  double f = H[9];
  const double f_old = f;

  // 1. Shear skeleton.
  double* skeleton = H + 11;
  const double limit = parm(M, 15);
  if (limit > 0.0) {
    const double Gs = parm(M, 14);
    const double mean = (D[0] + D[1] + D[2]) / 3.0;
    for (int i = 0; i < 3; ++i) skeleton[i] += 2.0 * Gs * (D[i] - mean);
    for (int i = 3; i < 6; ++i) skeleton[i] += Gs * D[i];
    const double vm = von_mises_deviator(skeleton);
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
  const double u = J > J_min ? std::pow(J_min / std::min(1.0, J), gamma) : 1.0;

  // 3. Densification.
  const double J_d = 1.0 - eta;
  const double r = J < J_d ? std::log(J_d) / std::log(J) : 1.0;

  // 4. Uniaxial stresses per direction (compression positive).
  double s[3];
  const double cap_now = cap * (1.0 - f_old);
  for (int i = 0; i < 3; ++i) {
    const double lr = std::pow(lam[i], r);
    const double e = 1.0 - lr;
    const double v = std::min(eta, std::max(0.0, std::min(1.0, J / lr) - J_d));
    double si;
    if (lam[i] == 1.0) {
      si = 0.0;
    } else if (v == 0.0) {
      si = E * e;
    } else if (v > e) {
      si = load_curve(crush, eta * e / v);
      if (si > E * e) si = E * e;  // secant slope above E
    } else {
      si = std::min((e - v) * E + parm(M, 31), E * e);
    }
    if (si < 0.0) {
      si *= 1.0 - f;
      if (-si > cap * (1.0 - f)) {
        if (H[10] == 0.0) H[10] = lam[i];
        f = parm(M, 13) > 0.0 ? std::min(1.0, std::max(f, (lam[i] - H[10]) / parm(M, 13))) : 1.0;
        si = -cap_now;
      }
    }
    s[i] = si;
  }

  // 5. Beyond densification: the solid's Hencky response.
  if (r < 1.0) {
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
    for (int i = 3; i < 6; ++i) d[i] = 0.5 * D[i] / dt;
    const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + 2.0 * (d[3] * d[3] + d[4] * d[4] + d[5] * d[5]));
    const double sv = load_curve(viscous, R);
    const double cdec = parm(M, 10);
    const double q = cdec != 0.0 ? std::exp(-dt / cdec) : 0.0;
    stiff_fac = q;
    for (int i = 0; i < 6; ++i) visc[i] = q * visc[i] + (1.0 - q) * sv * d[i] / std::max(R, 1.0e-30);
    const double power = visc[0] * d[0] + visc[1] * d[1] + visc[2] * d[2] +
                         2.0 * (visc[3] * d[3] + visc[4] * d[4] + visc[5] * d[5]);
    H[6] += power * volume * dt;
  }

  // 7. Stress.
  double foam[6];
  const double values[3] = {-s[0], -s[1], -s[2]};
  yield_detail::rebuild(values, n, foam);
  for (int i = 0; i < 6; ++i) T[i] = u * (visc[i] + foam[i]) + skeleton[i];

  // 8. History.
  H[7] = std::min(J, J_min);
  H[8] = 1.0 - J;
  H[9] = f;
  return J;
}

void init_mat_viscous_foam(double* M, double* H, double& stiff_g, double& stiff_k, double& stiff_visc) {
  if (M[11 - 1] == 0.0) M[11 - 1] = 1.0e20;
  M[31 - 1] = load_curve(round_int(parm(M, 8)), parm(M, 7));
  H[7] = 1.0;
  stiff_g = parm(M, mat_slot::shear_modulus);
  stiff_k = parm(M, mat_slot::bulk_modulus);
  stiff_visc = 0.0;
  const int viscous = round_int(parm(M, 9));
  if (viscous != 0) {
    double slope = 0.0;
    curve_max_secant_slope(viscous, slope);
    stiff_visc = slope / std::sqrt(2.0 * stiff_k * parm(M, mat_slot::density));
  }
}
