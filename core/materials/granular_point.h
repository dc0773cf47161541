// The point updates of MAT_GRANULAR and MAT_GRANULAR_CAP shared by the host
// models (granular.cpp) and the device kernels of the GPU layer: S total
// strain, D strain increment, T stress (in/out), H history (5 values), M the
// material's 100 parameters; curve(k, x) is the value of curve k (internal
// number from 1) at x, the curve store on the host, the device copy of the
// curve tables in a kernel.
#pragma once

#include <cmath>

#include "core/materials/geo_point.h"
#include "core/materials/material_point.h"
#include "core/database/host_device.h"
#include "core/mesh/tensor_math.h"

// Advances the stress and history of one soil point through one strain step, in two variants. Both
// add an elastic shear step to the old deviator, find a strength from curves and scale the
// deviator back towards it, with pressure positive in compression. The first reads its pressure
// from a compaction curve with linear unloading; the second integrates it and returns to an
// elliptic cap at high pressure. The compaction and damage stored by one call steer the next.
template <class Curve>
QGPU_HD inline void granular_point(const double* S, const double* D, double* T, double* H, const double* M,
                                   const Curve& curve) {
  using geo_point::larger;
  using geo_point::rounded;
  const double G = M[mat_slot::shear_modulus - 1], K = M[mat_slot::bulk_modulus - 1];
  const int loading = rounded(M[7 - 1]), strength = rounded(M[8 - 1]);
  const int cohesion = rounded(M[9 - 1]), lowest = rounded(M[10 - 1]);
  const double B0 = M[11 - 1], B1 = M[12 - 1];

  double e[6], s[6];
  material_point::strain_deviator(D, e);
  material_point::stress_deviator(T, s);
  const double c = -(S[0] + S[1] + S[2]);
  const double c_max = larger(H[2], c);
  double p = curve(loading, c);
  double p_max = p;
  // Below the largest compaction the point moves on a line of slope K from the stored pressure:
  // with H[3] = 10, K = 100, c_max = 0.05 and c = 0.03, p = 10 - 100 * 0.02 = 8.
  if (c_max > c) {
    p = H[3] - K * (c_max - c);
    p_max = H[3];
  }
  double B = H[4];
  const double limit = lowest != 0 ? curve(lowest, c_max) : 0.0;
  // B must be set before Yc is read, so that the lost cohesion already counts in this step.
  if (p < limit) {
    p = 0.0;
    B = 1.0;
  }
  const double Y = larger(0.0, curve(strength, p));
  const double Yc = cohesion != 0 && B < 1.0 ? curve(cohesion, c_max) : 0.0;
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * G * e[i];
  const double q = von_mises_deviator(s);
  const double bound = Y + Yc;
  if (q > bound) {
    const double scale = bound / q;
    for (double& x : s) x *= scale;
    // With q = 10, bound = 6 and G = 100, dg = (10 - 6) / 200 = 0.02.
    const double dg = 0.5 * q * (1.0 - scale) / G;
    H[0] += dg;
    // The pressure share (1 - p / p_max) needs a pressure reached on the
    // loading curve: without one (p_max <= 0) no damage grows.
    if (B0 != 0.0 && p_max > 0.0) B += B1 != 0.0 ? dg * std::pow(1.0 - p / p_max, B1) / B0 : dg / B0;
  }
  // Loading at the largest compaction discards the loss gathered above, so the next step starts
  // with full cohesion.
  if (c == c_max) B = 0.0;
  if (B >= 1.0) {
    B = 1.0;
    p = larger(0.0, p);
  }
  for (int i = 0; i < 3; ++i) T[i] = s[i] - p;
  for (int i = 3; i < 6; ++i) T[i] = s[i];
  H[1] = std::exp(c);
  H[2] = c_max;
  H[3] = p_max;
  H[4] = B;
}

// Moduli, crush strength and cohesion are taken at the compaction strain of the start of the step
// and held during the return, so hardening acts from the next call.
template <class Curve>
QGPU_HD inline void granular_cap_point(const double* S, const double* D, double* T, double* H, const double* M,
                                       const Curve& curve) {
  using geo_point::larger;
  using geo_point::rounded;
  using geo_point::smaller;
  const int e_curve = rounded(M[31 - 1]), nu_curve = rounded(M[32 - 1]);
  const int crush = rounded(M[7 - 1]), cohesion_curve = rounded(M[8 - 1]);
  const double xi = M[9 - 1], eta = M[10 - 1], sig_cap = M[11 - 1], B0 = M[12 - 1];
  const int B1 = rounded(M[13 - 1]);
  const double x0 = M[14 - 1];
  double eps_p = H[0], eps_c = H[2], damage = H[4];

  const double E = e_curve != 0 ? curve(e_curve, eps_c) : M[2 - 1];
  const double nu = nu_curve != 0 ? curve(nu_curve, eps_c) : M[3 - 1];
  const double K = E / (3.0 * (1.0 - 2.0 * nu));
  const double G = E / (2.0 * (1.0 + nu));

  double P = -(T[0] + T[1] + T[2]) / 3.0 - K * (D[0] + D[1] + D[2]);
  double s[6], e[6];
  material_point::stress_deviator(T, s);
  material_point::strain_deviator(D, e);
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * G * e[i];
  double q = von_mises_deviator(s);

  const double x = eps_c + x0;
  const double S_c = larger(1.0e-10, curve(crush, x));
  const double tau_max = smaller(sig_cap, eta * S_c);
  const double c = cohesion_curve != 0 && damage < 1.0 ? curve(cohesion_curve, x) : 0.0;
  // With xi = 0.5 and S_c = 10 the cap begins at P = 5 (r = 1) and closes at P = 10. With xi = 0,
  // r stays 0 and the cap is not entered.
  const double r = xi != 0.0 ? P / (xi * S_c) : 0.0;
  double stored;
  if (r >= 1.0) {
    const double a = larger(1.0e-10, (1.0 - xi) * S_c);
    double b = P - xi * S_c;
    const double Y = larger(1.0e-10, tau_max + c);
    double f = (b / a) * (b / a) + (q / Y) * (q / Y);
    if (f > 1.0) {
      const float total_compaction = static_cast<float>(-(S[0] + S[1] + S[2]));
      for (int pass = 0; pass < 10 && std::sqrt(f) - 1.0 > 0.001; ++pass) {
        const double z = std::sqrt(f);
        const double A = q / (z * Y * Y);
        const double Bn = b / (z * a * a);
        // A and Bn are the slopes of z = sqrt(f) in q and b, so d is the linearised step along the
        // gradient that brings z to 1; the ellipse is curved, hence the repeated passes.
        const double d = (z - 1.0) / (A * A + Bn * Bn);
        if (q != 0.0) {
          const double k = larger(0.0, 1.0 - A * d / q);
          q *= k;
          for (double& v : s) v *= k;
          eps_p += (1.0 - k) * q / (3.0 * G);
        }
        if (b != 0.0) {
          // The limit of 1 keeps the pressure drop K * dc within b, so P cannot fall below the
          // start of the cap.
          const double dc = b * smaller(1.0, Bn * d / b) / K;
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
      // The strength rises linearly to c + tau_max at r = 1, where it meets the top of the cap.
      tau = c + tau_max * r;
    } else if (c != 0.0) {
      // Tension uses up the cohesion: with c = 2 and P = -0.5, tau = 0.75 * 2 = 1.5, and it is
      // zero from P = -2 on.
      tau = (1.0 - smaller(1.0, std::fabs(P) / std::fabs(c))) * c;
    } else {
      tau = H[3];
    }
    tau = larger(0.0, tau);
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
          const int count = B1 < 0 ? -B1 : B1;
          for (int i = 0; i < count; ++i) factor *= base;
          // A negative B1 takes the reciprocal of the power: at P = S_c / 2, B1 = 2 gives 0.25 and
          // B1 = -1 gives 2. A zero power yields no damage instead of a division by zero.
          if (B1 < 0) factor = factor != 0.0 ? 1.0 / factor : 0.0;
          damage += dep * factor / B0;
        }
      }
    }
    stored = tau;
  }
  if (P <= -c) damage = 1.0;
  // This also catches damage carried in from earlier steps: a fully damaged point keeps its
  // compression but bears no tension.
  if (damage >= 1.0) {
    damage = 1.0;
    P = larger(0.0, P);
  }
  for (int i = 0; i < 3; ++i) T[i] = s[i] - P;
  for (int i = 3; i < 6; ++i) T[i] = s[i];
  H[0] = eps_p;
  H[1] = static_cast<double>(std::exp(static_cast<float>(-(S[0] + S[1] + S[2])))) - P / K;
  H[2] = eps_c;
  H[3] = stored;
  H[4] = damage;
}
