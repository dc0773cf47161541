// MAT_HJC_CONCRETE, Holmquist-Johnson-Cook concrete: a three-regime pressure
// law (elastic, crushing with permanent compaction, fully compacted,
// optionally from a curve), a tensile limit that shrinks with damage, and a
// normalised strength of a cohesive part reduced by damage, a pressure part
// and a rate factor, capped at sfmax. Damage grows with plastic shear and
// volumetric strain.
//
// Parameters: 7 A; 8 B; 9 n; 10 C; 11 f_c; 12 T; 13 eps0; 14 efmin; 15 sfmax;
// 16 p_c; 17 mu_c; 18 p_l; 19 mu_l; 20 D1; 21 D2; 22-24 K1-K3; 25 failure
// option; 26 pressure curve (internal index); 27 crushing slope; 28 mu_pl;
// 43 G. History: 1 eps_p, 2 D, 3 mu_p, 4 tensile damage, 5 mu.
#include <algorithm>
#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/input/messages.h"
#include "core/materials/geo_models.h"
#include "core/materials/material_record.h"
#include "core/mesh/tensor_math.h"

using material_point::parm;
using material_point::round_int;

namespace {
constexpr int kMessageBulkModuli = 250;
}

void update_mat_hjc_concrete(const double* S, const double* D, double* T, std::int32_t& fl, double* H,
                             const double* M, double& s2, const MaterialStepValues& step) {
  const double G = parm(M, mat_slot::shear_modulus);
  const double A = parm(M, 7), B = parm(M, 8), n = parm(M, 9), C = parm(M, 10), fc = parm(M, 11);
  const double tension = parm(M, 12), eps0 = parm(M, 13), efmin = parm(M, 14), sfmax = parm(M, 15);
  const double p_c = parm(M, 16), mu_c = parm(M, 17), p_l = parm(M, 18), mu_l = parm(M, 19);
  const double D1 = parm(M, 20), D2 = parm(M, 21), K1 = parm(M, 22), K2 = parm(M, 23), K3 = parm(M, 24);
  const int erode = round_int(parm(M, 25));
  const int curve = round_int(parm(M, 26));
  const double K_l = parm(M, 27), mu_pl = parm(M, 28);
  const double K_e = p_c / mu_c;

  double damage = H[1], mu_p = H[2], damage_t = H[3];
  const double p_old = -(T[0] + T[1] + T[2]) / 3.0;
  double s[6];
  for (int i = 0; i < 3; ++i) s[i] = T[i] + p_old;
  for (int i = 3; i < 6; ++i) s[i] = T[i];
  const double mu = 1.0 - static_cast<double>(std::exp(static_cast<float>(S[0] + S[1] + S[2])));
  const double p_t = -tension * (1.0 - damage);

  const double xi = std::max(0.0, mu_p / mu_l);
  double K_u = K_e * (1.0 - xi) + K1 * xi;
  if (mu > mu_c && K_u < K_l) {
    mu_p += p_old / K_u - p_old / K_l;
    K_u = K_l;
  }
  double P, tangent, dmu = 0.0;
  bool in_tension = false;
  if (xi < 1.0) {
    P = (mu - mu_p) * K_u;
    const double P_c = curve == 0 ? (1.0 - xi) * p_c + xi * p_l : std::max(p_c, load_curve(curve, mu));
    if (P > P_c) {
      dmu = (P - P_c) / K_u;
      const double r = P_c - K_e * mu;
      P = P_c;
      const double a = (K1 - K_e) * mu_l;
      if (r >= 0.0 || a == 0.0) {
        mu_p += dmu;
      } else {
        const double bq = (K_e * (mu + mu_l) - K1 * mu) / a;
        mu_p = (std::sqrt(std::max(0.0, bq * bq / 4.0 - r / a)) - bq / 2.0) * mu_l;
      }
    } else if (P < p_t) {
      dmu = (p_t - P) / K_e;
      mu_p -= dmu;
      P = p_t;
      in_tension = true;
    }
    tangent = K_u;
  } else {
    const double m = mu - mu_l;
    if (curve == 0 || mu < mu_pl) {
      P = K1 * m + K2 * m * m + K3 * m * m * m;
      tangent = K1 + 2.0 * K2 * m + 3.0 * K3 * m * m;
    } else {
      P = load_curve(curve, mu);
      tangent = (load_curve(curve, mu + 0.001) - P) / 0.001;
    }
    if (P < p_t) in_tension = true;
    P = std::max(p_t, P);
  }
  s2 = std::max(s2, tangent);

  double de[6];
  material_point::strain_deviator(D, de);
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * G * de[i];
  double q = von_mises_deviator(s);
  double dq = q / (3.0 * G);
  const double rate = material_point::equivalent_strain_rate(de, step.dt) / eps0;
  const double R = 1.0 + C * static_cast<double>(std::log(static_cast<float>(std::max(1.0, rate))));

  const double p_star = P / fc;
  const double c = p_star > 0.0 ? A * R : (P / tension + 1.0) * A * R;
  const double h = p_star > 0.0 ? B * R * std::pow(p_star, n) : 0.0;
  double sigma_star = (1.0 - damage) * c + h;
  const double eps_f = std::max(efmin, D1 * std::pow(std::max(1.0e-20, tension / fc + p_star), D2));
  // Damage increment of a strain; without a strain to fracture any growth
  // completes it.
  auto grown = [eps_f](double d, double increment) {
    return eps_f > 0.0 ? std::min(1.0, d + increment / eps_f) : 1.0;
  };

  if (dmu > 0.0) {
    if (erode < 2 || !in_tension) {
      damage = grown(damage, dmu);
      sigma_star = (1.0 - damage) * c + h;
    } else if (damage < 1.0) {
      damage_t = grown(damage_t, dmu);
    }
  }
  double dep = 0.0;
  const double cap = sfmax * fc;
  if (q > cap) {
    const double g = cap / q;
    dep = (1.0 - g) * dq;
    for (double& x : s) x *= g;
    q *= g;
    dq *= g;
    damage = grown(damage, dep);
  }
  if (q > fc * sigma_star) {
    const double denominator = 3.0 * G * eps_f - A * fc * R;
    damage = denominator > 0.0 ? std::min(1.0, damage + (q - fc * sigma_star) / denominator) : 1.0;
    const double g = fc * ((1.0 - damage) * c + h) / q;
    for (double& x : s) x *= g;
    dep += dq * (1.0 - g);
  }

  for (int i = 0; i < 3; ++i) T[i] = s[i] - P;
  for (int i = 3; i < 6; ++i) T[i] = s[i];
  H[0] += dep;
  H[1] = damage;
  H[2] = mu_p;
  H[3] = damage_t;
  H[4] = mu;
  if (damage >= 1.0 && erode == 1) {
    ++fl;
    for (int i = 0; i < 6; ++i) T[i] = 0.0;
  }
}

void init_mat_hjc_concrete(double* M) {
  if (M[13 - 1] == 0.0) M[13 - 1] = 1.0;
  if (M[20 - 1] == 0.0 && M[21 - 1] == 0.0) M[20 - 1] = 1.0e20;
  const double p_c = M[16 - 1], mu_c = M[17 - 1], p_l = M[18 - 1], mu_l = M[19 - 1];
  const int curve = material_point::round_int(M[26 - 1]);
  double mu_pl = 0.0;
  if (curve != 0) {
    curve_inverse_table(curve, p_l, mu_pl);
    // A curve that never reaches p_l beyond mu_l (or a function, which has
    // no inverse table) leaves no compacted branch: the polynomial is kept.
    if (mu_pl > mu_l) {
      M[22 - 1] = p_l / (mu_pl - mu_l);
      M[23 - 1] = 0.0;
      M[24 - 1] = 0.0;
    } else {
      mu_pl = 0.0;
    }
  }
  M[27 - 1] = (p_l - p_c) / (mu_l - mu_c);
  M[28 - 1] = mu_pl;
  if (p_c / mu_c > M[22 - 1]) input_error(material_command(MAT_HJC_CONCRETE), 0, 3, 8, kMessageBulkModuli, 1);
}
