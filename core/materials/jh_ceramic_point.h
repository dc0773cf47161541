// The point update of MAT_JH_CERAMIC shared by the host model
// (jh_ceramic.cpp) and the device kernel of the GPU layer: D strain
// increment, T stress (in/out), fl the element's failure flag (set when the
// point fails with failure option 1), H history (6 values), M the
// material's 100 parameters, V and V0 the current and initial point volume
// (the start of the volume ratio while history 5 is not set);
// s2 takes the larger of itself and the point's tangent bulk modulus.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/materials/geo_point.h"
#include "core/materials/material_point.h"
#include "core/database/host_device.h"
#include "core/mesh/tensor_math.h"

QGPU_HD inline void jh_ceramic_point(const double* D, double* T, std::int32_t& fl, double* H, const double* M,
                                     double V, double V0, double& s2, const MaterialStepValues& step) {
  using geo_point::larger;
  using geo_point::rounded;
  using geo_point::smaller;
  const double G = M[mat_slot::shear_modulus - 1];
  const double A = M[7 - 1], B = M[8 - 1], C = M[9 - 1], m = M[10 - 1], n = M[11 - 1];
  const double eps0 = M[12 - 1], tension = M[13 - 1], p_hel = M[16 - 1], beta = M[17 - 1];
  const double D1 = M[18 - 1], D2 = M[19 - 1], K1 = M[20 - 1], K2 = M[21 - 1], K3 = M[22 - 1];
  const int erode = rounded(M[23 - 1]);
  const double b = M[24 - 1], sigma_hel = M[25 - 1];
  const double dt = step.dt;

  // The compression follows the volume ratio V0 / V of history 5 carried on
  // by the volumetric strain increment, the strain whose work the energy
  // ledger books, rather than the point's own volume: an element whose
  // strain differs from the change of its point volumes (a distorted
  // hexahedron) would otherwise take its pressure from one measure and do
  // work with the other, and a compressed ceramic that fails and unloads
  // gave the motion energy it never took. A ratio not yet set starts from
  // the volumes.
  const double ratio = (H[4] > 0.0 ? H[4] : V0 / V) * std::exp(-(D[0] + D[1] + D[2]));
  const double mu = ratio - 1.0;
  double s[6], s_old[6];
  material_point::stress_deviator(T, s);
  for (int i = 0; i < 6; ++i) s_old[i] = s[i];
  double P;
  if (mu > 0.0) {
    P = K1 * mu + K2 * mu * mu + K3 * mu * mu * mu;
    s2 = larger(s2, (K1 + 2.0 * K2 * mu + 3.0 * K3 * mu * mu) * std::exp(mu));
  } else {
    P = K1 * mu;
    s2 = larger(s2, K1);
  }
  double de[6];
  material_point::strain_deviator(D, de);
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * G * de[i];
  const double q = von_mises_deviator(s);
  double q_f = q;
  if (b != 0.0) {
    const double z = std::exp(-b * dt);
    q_f = z * H[2] + (1.0 - z) * q;
  }
  const double rate = material_point::equivalent_strain_rate(de, dt) / eps0;
  const double R = 1.0 + C * std::log(larger(1.0, rate));

  double dP = H[1], damage = H[3];
  const double p_star = (P + dP) / p_hel;
  const double h = larger(0.0, tension / p_hel + p_star);
  const double sigma_i = sigma_hel * A * std::pow(h, n) * R;
  const double sigma_f = erode < 2 ? sigma_hel * B * std::pow(larger(0.0, p_star), m) * R : sigma_i;
  const double eps_f = D2 != 0.0 ? D1 * std::pow(h, D2) : D1;
  const double df = sigma_f - sigma_i;
  const double sigma = sigma_i + damage * df;

  if (q_f > sigma && q > sigma) {
    double a;
    if (damage < 1.0) {
      const double numerator = 3.0 * G * eps_f * sigma + q * df;
      if (numerator > 0.0) {
        a = numerator / (3.0 * G * eps_f * q + q * df);
      } else {
        a = sigma > 0.0 ? sigma_f / sigma : 0.0;
      }
    } else {
      a = sigma / q;
    }
    for (double& c : s) c *= a;
    const double dep = q * (1.0 - a) / (3.0 * G);
    // No strain to failure left (h = 0): the first plastic step fails it.
    damage = eps_f > 0.0 ? smaller(1.0, damage + dep / eps_f) : 1.0;
    H[0] += dep;
    if (mu > 0.0) {
      const double sigma_new = sigma_i + damage * df;
      const double base = dP + K1 * mu;
      // The bulking takes the share beta of the elastic energy the loss of
      // strength releases, but never more than the step dissipates: the
      // deviator's work over the step less the change of its elastic
      // energy s:s / 4G. A point that a single step takes far past its
      // strength released less than the drop of the strength suggests, and
      // the pressure would otherwise give the motion more energy than the
      // step took from it.
      double work = 0.0, stored = 0.0;
      for (int i = 0; i < 6; ++i) {
        const double w = i < 3 ? 1.0 : 2.0;
        work += w * 0.5 * (s_old[i] + s[i]) * de[i];
        stored += w * (s[i] * s[i] - s_old[i] * s_old[i]);
      }
      const double dissipated = larger(0.0, work - stored / (4.0 * G));
      const double released = smaller((sigma * sigma - sigma_new * sigma_new) / (6.0 * G), dissipated);
      const double radicand = base * base + 2.0 * beta * K1 * released;
      dP = std::sqrt(larger(0.0, radicand)) - K1 * mu;
    }
    H[1] = dP;
    H[3] = damage;
  }
  H[4] = mu + 1.0;
  H[2] = q_f;

  double p_total = P + dP;
  if (erode < 2 && damage == 1.0) p_total = larger(0.0, p_total);
  for (int i = 0; i < 3; ++i) T[i] = s[i] - p_total;
  for (int i = 3; i < 6; ++i) T[i] = s[i];
  if (erode == 1 && damage == 1.0) fl = 1;
}
