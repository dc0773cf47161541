// The point update of MAT_LEE_TARVER shared by the host model
// (lee_tarver.cpp) and the device kernel of the GPU layer: D strain
// increment, T stress (in/out), H history (15 values), M the material's 100
// parameters; stiff_k takes the larger of itself and the phases'
// stiffnesses. The equilibrium relaxation runs at most kLeeTarverPasses
// passes; passes.diagnose(state, pass) sees every pass from
// kLeeTarverFirstDiagnosticPass on and passes.unconverged(passes) is called
// when the limit ends the relaxation (the host writes its diagnostics and
// stops the run; a device kernel keeps the last values). Returns the volume
// closure (history 15).
#pragma once

#include <cmath>

#include "core/extensions/user_helpers.h"
#include "core/materials/geo_point.h"
#include "core/materials/material_point.h"
#include "core/database/host_device.h"

inline constexpr int kLeeTarverPasses = 100;
inline constexpr int kLeeTarverFirstDiagnosticPass = 51;

// Stiffness of a JWL phase at relative volume V, pressure p and energy e.
QGPU_HD inline double jwl_phase_stiffness(double A, double B, double R1, double R2, double omega, double V, double p,
                                          double e) {
  return A * R1 * std::exp(-R1 * V) + B * R2 * std::exp(-R2 * V) + (p + e) * omega;
}

struct LeeTarverJwl {
  double A, B, R1, R2, omega;
  QGPU_HD double pressure(double V, double e) const {
    return A * std::exp(-R1 * V) + B * std::exp(-R2 * V) + omega * e;
  }
  QGPU_HD double stiffness(double V, double p, double e) const {
    return jwl_phase_stiffness(A, B, R1, R2, omega, V, p, e);
  }
};

QGPU_HD inline LeeTarverJwl lee_tarver_unreacted(const double* M) {
  return {M[10 - 1], M[11 - 1], M[12 - 1], M[13 - 1], M[14 - 1]};
}
QGPU_HD inline LeeTarverJwl lee_tarver_reacted(const double* M) {
  return {M[15 - 1], M[16 - 1], M[17 - 1], M[18 - 1], M[19 - 1]};
}

// Energy change of a phase for the work of the pressure difference dp over
// half its volume change dV at volume V.
QGPU_HD inline double lee_tarver_half_work(double e, double dp, double dV, double V) {
  return e - (e + dp) * (dV / 2.0) / V;
}

struct LeeTarverEquilibrium {
  double F, w, factor, Q, dVu, limiter, Vu, Vr, pu, pr, Ku, Kr, Wn, eu, er;
};

template <class Passes>
QGPU_HD inline double lee_tarver_point(const double* D, double* T, double* H, const double* M, double& stiff_k,
                                       const MaterialStepValues& step, const Passes& passes) {
  using geo_point::larger;
  using geo_point::smaller;
  const LeeTarverJwl ju = lee_tarver_unreacted(M), jr = lee_tarver_reacted(M);
  const double rho0 = M[mat_slot::density - 1], G = M[mat_slot::shear_modulus - 1];
  const double e0r = M[20 - 1];
  const double dt = step.dt;
  double F = H[1];
  double Vu = H[8], Vr = H[9];
  double pu = H[6], pr = H[7];

  // 1. Both phases strain alike at first.
  const double dev = D[0] + D[1] + D[2];
  const double r = std::exp(dev);
  Vu *= r;
  Vr *= r;
  if (M[23 - 1] <= 1.0 - Vu) H[3] = 1.0;
  const double Vmix = (1.0 - F) * Vu + F * Vr;

  // 2. Unreacted phase.
  double eu = 0.0;
  double s[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  if (F < 1.0) {
    eu = H[4] / ((1.0 - F) * Vu);
    eu -= (pu + eu) * dev / 2.0;
    pu = ju.pressure(Vu, eu);
    eu -= (dev / 2.0) * (eu + pu);
    double t[6], d[6];
    for (int i = 0; i < 6; ++i) t[i] = T[i] / (1.0 - F);
    material_point::stress_deviator(t, s);
    material_point::strain_deviator(D, d);
    for (int i = 0; i < 6; ++i) s[i] += 2.0 * G * d[i];
    double ep = H[0];
    const double sy = floored_flow_stress(M[7 - 1] + M[8 - 1] * std::pow(ep, M[9 - 1]));
    double seq = 0.0, dep1 = 0.0, dep = 0.0;
    std::int32_t yielding = 0;
    vonmises_1(G, sy, seq, s, dep1, yielding);
    if (yielding == 1) {
      const double sy1 = M[7 - 1] + M[8 - 1] * std::pow(ep + dep1, M[9 - 1]);
      vonmises_2(sy, sy1, seq, s, dep1, ep, dep);
      H[0] = ep;
    }
  } else {
    pu = 0.0;
  }

  // 3. Products.
  double er = 0.0;
  if (F > 0.0) {
    er = H[5] / (F * Vr);
    er -= (pr + er) * dev / 2.0;
    pr = jr.pressure(Vr, er);
    er -= (dev / 2.0) * (er + pr);
  }

  // 4. Pressure equilibrium of the two phases.
  if (F > 0.001 && F < 1.0) {
    LeeTarverEquilibrium st{};
    st.F = F;
    st.w = 0.2;
    double Q0 = 1.0;
    const double P = 0.001 * e0r + larger(std::fabs(pu), std::fabs(pr));
    const double W = (1.0 - F) * Vu * eu + F * Vr * er;
    for (int pass = 1; W > 0.0; ++pass) {
      if (pass > kLeeTarverPasses) {
        passes.unconverged(pass - 1);
        break;
      }
      const double Ku = ju.stiffness(Vu, pu, eu), Kr = jr.stiffness(Vr, pr, er);
      double dVu = F * (pu - pr) * st.w / (F * Ku / Vu + (1.0 - F) * Kr / Vr);
      double dVr = -(1.0 - F) / F * dVu;
      double limiter = 1.0;
      if (std::fabs(dVu) > 0.1 * Vu) limiter = 0.1 * Vu / std::fabs(dVu);
      if (std::fabs(dVr) > 0.1 * Vr) limiter = smaller(limiter, 0.1 * Vr / std::fabs(dVr));
      dVu *= limiter;
      dVr *= limiter;
      double dp = std::fabs(pu - pr);
      er = larger(0.0, lee_tarver_half_work(er, dp, dVr, Vr));
      eu = lee_tarver_half_work(eu, dp, dVu, Vu);
      Vu += dVu;
      Vr += dVr;
      pu = ju.pressure(Vu, eu);
      pr = jr.pressure(Vr, er);
      dp = std::fabs(pu - pr);
      er = larger(0.0, lee_tarver_half_work(er, dp, dVr, Vr));
      eu = lee_tarver_half_work(eu, dp, dVu, Vu);
      const double Wn = (1.0 - F) * Vu * eu + F * Vr * er;
      double factor = 1.0;
      if (Wn != 0.0) {
        factor = W / Wn;
        eu *= factor;
        er *= factor;
      }
      const double Q = std::fabs(pu - pr) / P;
      st.w *= Q > Q0 ? 0.5 : 1.1;
      Q0 = Q;
      if (pass >= kLeeTarverFirstDiagnosticPass) {
        st = {F, st.w, factor, Q, dVu, limiter, Vu, Vr, pu, pr, Ku, Kr, Wn, eu, er};
        passes.diagnose(st, pass);
      }
      // A pressure that is not a number never converges: the pass limit
      // ends it.
      if (Q <= 0.01) break;
      if (er == 0.0 || (pass > 20 && pu < 0.0)) break;
    }
  }

  // 5. Largest phase stiffness.
  const double Ku = ju.stiffness(Vu, pu, eu);
  const double Kr = F > 0.0 ? jr.stiffness(Vr, pr, er) : 0.0;
  stiff_k = larger(larger(stiff_k, Ku), Kr);

  // 6. Bulk viscosity and the mixture pressure.
  const double L = H[12];
  const double rate = dt > 0.0 ? dev / dt : 0.0;
  double q = 0.0;
  if (rate < 0.0 && step.time != 0.0) {
    const double c = std::sqrt(larger(0.0, ((1.0 - F) * Ku + F * Kr) / rho0));
    q = rho0 * L * std::fabs(rate) * (0.06 * c + 1.5 * L * std::fabs(rate));
  }
  const double p = (1.0 - F) * pu + F * pr + q;
  const double dq = 0.5 * dev * (H[13] + q);
  double Eu = (eu - dq) * Vu * (1.0 - F);
  double Er = (er - dq) * Vr * F;

  // 7. Reaction.
  if (H[3] == 1.0 && F < 1.0) {
    const double a = M[23 - 1];
    const double eta1 = 1.0 / Vmix - 1.0;
    double burn = 0.0;
    if (F < M[33 - 1] && eta1 > a) {
      burn += M[29 - 1] * std::pow(1.0 - F, M[24 - 1]) * std::pow(eta1 - a, M[30 - 1]);
    }
    if (F < M[34 - 1] && p > 0.0) {
      burn += M[36 - 1] * std::pow(1.0 - F, M[25 - 1]) * std::pow(F, M[26 - 1]) * std::pow(p, M[31 - 1]);
    }
    if (F >= M[35 - 1] && pr > 0.0) {
      burn += M[37 - 1] * std::pow(1.0 - F, M[27 - 1]) * std::pow(F, M[28 - 1]) * std::pow(p, M[32 - 1]);
    }
    const double dF = smaller(1.0 - F, dt * burn);
    if (dF > 0.0) {
      H[11] += e0r * H[10] * dF;
      const double J = -Eu * dF / (1.0 - F);
      const double F_old = F;
      F += dF;
      Eu += J;
      Er += e0r * dF - J;
      Vr = (F_old * Vr + dF * Vu) / F;
    }
  }

  // 8. Stress and history.
  for (int i = 0; i < 6; ++i) T[i] = s[i] * (1.0 - F);
  for (int i = 0; i < 3; ++i) T[i] -= p;
  H[1] = F;
  H[4] = Eu;
  H[5] = Er;
  H[6] = pu;
  H[7] = pr;
  H[8] = Vu;
  H[9] = Vr;
  H[13] = q;
  H[14] = 1.0 - (1.0 - F) * Vu - F * Vr;
  return H[14];
}
