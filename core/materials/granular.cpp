// MAT_GRANULAR and MAT_GRANULAR_CAP: curve-driven models of soils and
// granular media.
//
// MAT_GRANULAR parameters: 7 loading curve p(c); 8 strength curve Y(p); 9
// cohesion curve over the largest compaction (0: none); 10 lowest pressure
// over the largest compaction (0: 0); 11 B0; 12 B1; 43 G; 44 K. History: 1
// shear plastic strain; 2 exp(c); 3 largest compaction; 4 its pressure; 5
// cohesion loss B.
//
// MAT_GRANULAR_CAP parameters: 2, 3 E and nu (or curves in 31, 32 over the
// compaction strain); 7 crush pressure curve; 8 cohesion curve; 9 xi; 10 eta;
// 11 strength cap; 12 B0; 13 B1; 14 x0. History: 1 eps_p; 2 relative density
// measure; 3 compaction strain eps_c; 4 shear strength; 5 damage.
#include <algorithm>
#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/materials/geo_models.h"
#include "core/mesh/tensor_math.h"

using material_point::parm;
using material_point::round_int;

void update_mat_granular(const double* S, const double* D, double* T, double* H, const double* M) {
  const double G = parm(M, mat_slot::shear_modulus), K = parm(M, mat_slot::bulk_modulus);
  const int loading = round_int(parm(M, 7)), strength = round_int(parm(M, 8));
  const int cohesion = round_int(parm(M, 9)), lowest = round_int(parm(M, 10));
  const double B0 = parm(M, 11), B1 = parm(M, 12);

  double e[6], s[6];
  material_point::strain_deviator(D, e);
  material_point::stress_deviator(T, s);
  const double c = -(S[0] + S[1] + S[2]);
  const double c_max = std::max(H[2], c);
  double p = load_curve(loading, c);
  double p_max = p;
  if (c_max > c) {
    p = H[3] - K * (c_max - c);
    p_max = H[3];
  }
  double B = H[4];
  const double limit = lowest != 0 ? load_curve(lowest, c_max) : 0.0;
  if (p < limit) {
    p = 0.0;
    B = 1.0;
  }
  const double Y = std::max(0.0, load_curve(strength, p));
  const double Yc = cohesion != 0 && B < 1.0 ? load_curve(cohesion, c_max) : 0.0;
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * G * e[i];
  const double q = von_mises_deviator(s);
  const double bound = Y + Yc;
  if (q > bound) {
    const double scale = bound / q;
    for (double& x : s) x *= scale;
    const double dg = 0.5 * q * (1.0 - scale) / G;
    H[0] += dg;
    if (B0 != 0.0 && p_max > 0.0) B += B1 != 0.0 ? dg * std::pow(1.0 - p / p_max, B1) / B0 : dg / B0;
  }
  if (c == c_max) B = 0.0;
  if (B >= 1.0) {
    B = 1.0;
    p = std::max(0.0, p);
  }
  for (int i = 0; i < 3; ++i) T[i] = s[i] - p;
  for (int i = 3; i < 6; ++i) T[i] = s[i];
  H[1] = std::exp(c);
  H[2] = c_max;
  H[3] = p_max;
  H[4] = B;
}

void init_mat_granular(double* H) { H[1] = 1.0; }

void update_mat_granular_cap(const double* S, const double* D, double* T, double* H, const double* M) {
  const int e_curve = round_int(parm(M, 31)), nu_curve = round_int(parm(M, 32));
  const int crush = round_int(parm(M, 7)), cohesion_curve = round_int(parm(M, 8));
  const double xi = parm(M, 9), eta = parm(M, 10), sig_cap = parm(M, 11), B0 = parm(M, 12);
  const int B1 = round_int(parm(M, 13));
  const double x0 = parm(M, 14);
  double eps_p = H[0], eps_c = H[2], damage = H[4];

  const double E = e_curve != 0 ? load_curve(e_curve, eps_c) : parm(M, 2);
  const double nu = nu_curve != 0 ? load_curve(nu_curve, eps_c) : parm(M, 3);
  const double K = E / (3.0 * (1.0 - 2.0 * nu));
  const double G = E / (2.0 * (1.0 + nu));

  double P = -(T[0] + T[1] + T[2]) / 3.0 - K * (D[0] + D[1] + D[2]);
  double s[6], e[6];
  material_point::stress_deviator(T, s);
  material_point::strain_deviator(D, e);
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * G * e[i];
  double q = von_mises_deviator(s);

  const double x = eps_c + x0;
  const double S_c = std::max(1.0e-10, load_curve(crush, x));
  const double tau_max = std::min(sig_cap, eta * S_c);
  const double c = cohesion_curve != 0 && damage < 1.0 ? load_curve(cohesion_curve, x) : 0.0;
  const double r = xi != 0.0 ? P / (xi * S_c) : 0.0;
  double stored;
  if (r >= 1.0) {
    const double a = std::max(1.0e-10, (1.0 - xi) * S_c);
    double b = P - xi * S_c;
    const double Y = std::max(1.0e-10, tau_max + c);
    double f = (b / a) * (b / a) + (q / Y) * (q / Y);
    if (f > 1.0) {
      const float total_compaction = static_cast<float>(-(S[0] + S[1] + S[2]));
      for (int pass = 0; pass < 10 && std::sqrt(f) - 1.0 > 0.001; ++pass) {
        const double z = std::sqrt(f);
        const double A = q / (z * Y * Y);
        const double Bn = b / (z * a * a);
        const double d = (z - 1.0) / (A * A + Bn * Bn);
        if (q != 0.0) {
          const double k = std::max(0.0, 1.0 - A * d / q);
          q *= k;
          for (double& v : s) v *= k;
          eps_p += (1.0 - k) * q / (3.0 * G);
        }
        if (b != 0.0) {
          const double dc = b * std::min(1.0, Bn * d / b) / K;
          eps_c += dc;
          P -= K * dc;
          if (static_cast<float>(eps_c) < total_compaction) damage = 0.0;
          b = P - xi * S_c;
        }
        f = (b / a) * (b / a) + (q / Y) * (q / Y);
      }
    }
    stored = Y;
  } else {
    double tau;
    if (r >= 0.0) {
      tau = c + tau_max * r;
    } else if (c != 0.0) {
      tau = (1.0 - std::min(1.0, std::fabs(P) / std::fabs(c))) * c;
    } else {
      tau = H[3];
    }
    tau = std::max(0.0, tau);
    if (q > tau) {
      const double k = tau / q;
      const double dep = q * (1.0 - k) / (3.0 * G);
      eps_p += dep;
      for (double& v : s) v *= k;
      if (B0 != 0.0 && S_c > 0.0) {
        if (B1 == 0) {
          damage += dep / B0;
        } else {
          double factor = 1.0;
          const double base = 1.0 - P / S_c;
          for (int i = 0; i < std::abs(B1); ++i) factor *= base;
          if (B1 < 0) factor = factor != 0.0 ? 1.0 / factor : 0.0;
          damage += dep * factor / B0;
        }
      }
    }
    stored = tau;
  }
  if (P <= -c) damage = 1.0;
  if (damage >= 1.0) {
    damage = 1.0;
    P = std::max(0.0, P);
  }
  for (int i = 0; i < 3; ++i) T[i] = s[i] - P;
  for (int i = 3; i < 6; ++i) T[i] = s[i];
  H[0] = eps_p;
  H[1] = static_cast<double>(std::exp(static_cast<float>(-(S[0] + S[1] + S[2])))) - P / K;
  H[2] = eps_c;
  H[3] = stored;
  H[4] = damage;
}

void init_mat_granular_cap(const double* M, double* H, double& stiff_g, double& stiff_k) {
  const int e_curve = round_int(parm(M, 31)), nu_curve = round_int(parm(M, 32));
  const double E = e_curve != 0 ? curve_max_ordinate(e_curve) : parm(M, 2);
  const double nu = nu_curve != 0 ? curve_max_ordinate(nu_curve) : parm(M, 3);
  H[1] = 1.0;
  stiff_g = E / 2.0;
  stiff_k = E / (3.0 * (1.0 - 2.0 * nu));
}
