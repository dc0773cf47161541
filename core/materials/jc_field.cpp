#include "core/materials/layout_helpers.h"
#include "core/materials/jc_field.h"

#include <algorithm>
#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/expressions/curves.h"
#include "core/extensions/user_helpers.h"
#include "core/input/messages.h"
#include "core/materials/material_record.h"
#include "core/materials/metal_point.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/element_exports.h"

using material_point::parm;
using material_point::round_int;

void update_mat_jc_field(const double* S, const double* D, double* T, std::int32_t& nf, double* H, const double* M,
                         const MaterialStepValues& step) {
  const double rho = H[0], G = H[1], K = H[2];
  const double A = H[3], B = H[4], n = H[5], C = H[6], m = H[7], t0 = H[8], tm = H[9], eps0 = H[10];
  const double cp = H[11], kq = H[12], wc0 = H[13], c1 = H[14], c2 = H[15];
  const double dt = step.dt;
  double eps_p = H[16], dmg = H[17], temp = H[18];

  // 1. Deviatoric trial stress and the volumetric part.
  double s[6], d[6];
  material_point::stress_deviator(T, s);
  material_point::strain_deviator(D, d);
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * G * d[i];
  const double p_v = K * (S[0] + S[1] + S[2]);

  // 2-3. Filtered strain rate, rate and thermal factors.
  const double rate = 0.9 * H[19] + 0.1 * material_point::equivalent_strain_rate(d, dt);
  const double R = (C != 0.0 && rate > eps0) ? 1.0 + C * std::log(rate / eps0) : 1.0;
  double W = 1.0;
  if (m != 0.0) W = 1.0 - std::pow(std::clamp((temp - t0) / (tm - t0), 0.0, 0.99), m);

  // 4-5. Yield test and the secant return, heating.
  const double sigma_y = (A + B * std::pow(eps_p, n)) * R * W;
  double q = 0.0, dlam = 0.0, dep = 0.0;
  std::int32_t yielding = 0;
  vonmises_1(G, sigma_y, q, s, dlam, yielding);
  if (yielding == 1) {
    const double sigma_y1 = (A + B * std::pow(eps_p + dlam, n)) * R * W;
    vonmises_2(sigma_y, sigma_y1, q, s, dlam, eps_p, dep);
    if (cp != 0.0) temp = std::min(tm, temp + kq * q * dep / (rho * cp));
  }

  // 6. Work criterion with the largest principal stress.
  double wc = 0.0;
  if (wc0 != 0.0) {
    wc = (c1 != 0.0 && dt > 0.0) ? wc0 * std::pow(1.0 + c1 * dep / dt, c2) : wc0;
    double lam[3];
    eigval_3x3_symm(s, lam);
    dmg += std::max(0.0, lam[0] + p_v) * dep / wc;
  }

  // 7-8. Failure and stress.
  metal_point::fail_by_damage(s, dmg, round_int(parm(M, 20)), nf);
  metal_point::stress_from(s, -p_v, T);

  // 9. History.
  H[16] = eps_p;
  H[17] = dmg;
  H[18] = temp;
  H[19] = rate;
  H[20] = wc;
  H[21] = W * (A + B * std::pow(eps_p, n));
}


void init_mat_jc_field(const double* M, const std::int32_t* fcn, double* H, double& g, double& k, int element,
                       int point, int type, const double* field, int field_count) {
  // A function of the position that set-up turned into a field has its
  // value in the point's field values; any other is evaluated at the point.
  double x[3] = {0.0, 0.0, 0.0};
  if (std::any_of(fcn + 1, fcn + 19, [](std::int32_t f) { return f != 0; })) ip_coord_(&element, &type, &point, x);
  auto value_of = [&](std::int32_t f) {
    const std::int32_t slot = curve_kind(f) != 0 ? curve_record(f)[curve_int::external_slot] : 0;
    if (slot >= 1 && slot <= field_count && field != nullptr) return field[slot - 1];
    return curve_density_function(f, x);
  };
  double v[20];
  for (int l = 2; l <= 19; ++l) v[l] = fcn[l - 1] != 0 ? value_of(fcn[l - 1]) : M[l - 1];
  if (v[14] == 0.0) v[14] = 1.0;
  if (v[16] == 0.0) v[16] = 0.9;
  if (H[0] == 0.0) H[0] = M[0];
  const double E = v[2], nu = v[3];
  // Constants were checked at set-up; a field function is checked where it
  // is evaluated, with the same messages.
  if (!(E > 0.0)) input_error(material_command(MAT_JC_FIELD), 0, 0, 0, layout::kMessageInvalidModulus, 1);
  if (!(nu >= 0.0 && nu < 0.5)) input_error(material_command(MAT_JC_FIELD), 0, 0, 0, layout::kMessageInvalidPoisson, 1);
  H[1] = E / (2.0 * (1.0 + nu));
  H[2] = E / (3.0 * (1.0 - 2.0 * nu));
  for (int l = 7; l <= 19; ++l) H[l - 4] = v[l];
  H[18] = v[12];
  H[21] = v[7];
  g = std::max(g, H[1]);
  k = std::max(k, H[2]);
}
