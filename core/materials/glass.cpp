// MAT_GLASS: linear elastic brittle material whose failure measure grows when
// the largest principal stress exceeds the strength, or the stress intensity
// at a surface flaw exceeds the toughness, at once or at a rate that follows
// a power of the overload; an optional viscous stress. The stress itself is
// never reduced by the model.
//
// Parameters: 1 rho; 2 E; 7 c; 8 c_dec; 9 sig_c; 10 K_c; 11 t_c; 12 a_c;
// 43 G; 44 K. History: 1 failure measure; 2-7 viscous stress; 8 flaw depth;
// 9-11 flaw normal; 12 flaw shape factor (aspect ratio on input); 13 K_I.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/materials/geo_models.h"
#include "core/mesh/eigen_polar.h"

using material_point::parm;

namespace {

// Growth of the failure measure for an overload ratio above 1.
double grown(double measure, double ratio, double dt, double t_c, double a_c) {
  if (t_c != 0.0) return measure + (dt / t_c) * std::pow(ratio, a_c);
  return std::trunc(measure + 1.0);
}

}  // namespace

void update_mat_glass(const double* S, const double* Dinc, double* T, double* H, const double* M, double& s4,
                      const MaterialStepValues& step) {
  const double G = parm(M, mat_slot::shear_modulus), K = parm(M, mat_slot::bulk_modulus);
  const double c = parm(M, 7), c_dec = parm(M, 8), sig_c = parm(M, 9), K_c = parm(M, 10);
  const double t_c = parm(M, 11), a_c = parm(M, 12);
  const double dt = step.dt;

  const double eps_v = S[0] + S[1] + S[2];
  for (int i = 0; i < 3; ++i) T[i] = 2.0 * G * (S[i] - eps_v / 3.0) + K * eps_v;
  for (int i = 3; i < 6; ++i) T[i] = 2.0 * G * 0.5 * S[i];

  double lam[3];
  eigval_3x3_symm(T, lam);
  const double s_max = std::max({lam[0], lam[1], lam[2]});
  if (s_max > sig_c) H[0] = grown(H[0], s_max / sig_c, dt, t_c, a_c);

  const double a = H[7];
  if (a > 0.0) {
    const double* n = H + 8;
    const double t[3] = {T[0] * n[0] + T[3] * n[1] + T[5] * n[2], T[3] * n[0] + T[1] * n[1] + T[4] * n[2],
                         T[5] * n[0] + T[4] * n[1] + T[2] * n[2]};
    const double normal = t[0] * n[0] + t[1] * n[1] + t[2] * n[2];
    const double K_I = std::max(0.0, std::sqrt(std::numbers::pi * a) * H[11] * normal);
    H[12] = K_I;
    if (K_I > K_c) H[0] = grown(H[0], K_c > 0.0 ? K_I / K_c : 1.0, dt, t_c, a_c);
  }

  if (c > 0.0 && dt > 0.0) {
    const double d = c_dec != 0.0 ? std::exp(-dt / c_dec) : 0.0;
    s4 = d;
    double r[6];
    material_point::strain_deviator(Dinc, r);
    double* v = H + 1;
    for (int i = 0; i < 6; ++i) {
      v[i] = d * v[i] + 2.0 * c * (1.0 - d) * r[i] / dt;
      T[i] += v[i];
    }
  }
}

void init_mat_glass(const double* M, double* H, double& stiff_g, double& stiff_k, double& stiff_visc) {
  if (H[7] != 0.0) {
    const double e = H[11];
    const double g = (1.13 - 0.09 * e) / std::sqrt(1.0 + 1.464 * std::pow(e, 1.65));
    double largest = -1.0e300;
    for (int deg = 0; deg <= 90; ++deg) {
      const double phi = deg * std::numbers::pi / 180.0;
      const double sp = std::sin(phi), cp = std::cos(phi);
      const double value =
          g * (1.0 + 0.1 * (1.0 - sp) * (1.0 - sp)) * std::pow(sp * sp + e * e * cp * cp, 0.25);
      largest = std::max(largest, value);
    }
    H[11] = largest;
  } else {
    H[11] = 0.0;
  }
  stiff_g = parm(M, mat_slot::shear_modulus);
  stiff_k = parm(M, mat_slot::bulk_modulus);
  stiff_visc = parm(M, 7) / std::sqrt(2.0 * parm(M, mat_slot::youngs_modulus) * parm(M, mat_slot::density));
}
