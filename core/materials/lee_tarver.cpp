// MAT_LEE_TARVER: a heterogeneous solid explosive as a mixture of unreacted
// explosive and reaction products, each with its own JWL equation of state,
// relative volume and internal energy, kept in pressure equilibrium by a
// relaxation; the reacted fraction grows by the three-term ignition-and-
// growth rate; the unreacted solid is elastic-plastic in shear; a bulk
// viscosity acts in compression.
//
// The equilibrium relaxation runs at most 100 passes. From pass 51 on each
// pass writes its state to the diagnostics file "lee_tarver_diagnostics.txt"
// of the output folder and a line to the console; after pass 100 the point
// asks the time loop to stop (results and the reason are written first).
//
// History: 1 plastic strain, 2 reacted fraction F, 4 ignition flag, 5 and 6
// energies of the unreacted part and of the products (per initial volume),
// 7, 8 their pressures, 9, 10 their relative volumes, 11 initial point
// volume, 12 total energy, 13 viscosity length, 14 bulk viscosity, 15 volume
// closure.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/database/run_paths.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/soft_models.h"
#include "core/materials/stress_update.h"
#include "core/mesh/element_exports.h"

using material_point::parm;

namespace {

constexpr int kEquilibriumPasses = 100;
constexpr int kFirstDiagnosticPass = 51;

struct Jwl {
  double A, B, R1, R2, omega;
  double pressure(double V, double e) const {
    return A * std::exp(-R1 * V) + B * std::exp(-R2 * V) + omega * e;
  }
  double stiffness(double V, double p, double e) const { return jwl_stiffness(A, B, R1, R2, omega, V, p, e); }
};

Jwl unreacted(const double* M) { return {parm(M, 10), parm(M, 11), parm(M, 12), parm(M, 13), parm(M, 14)}; }
Jwl reacted(const double* M) { return {parm(M, 15), parm(M, 16), parm(M, 17), parm(M, 18), parm(M, 19)}; }

// Energy change of a phase for the work of the pressure difference dp over
// half its volume change dV at volume V.
inline double half_work(double e, double dp, double dV, double V) { return e - (e + dp) * (dV / 2.0) / V; }

struct Equilibrium {
  double F, w, factor, Q, dVu, limiter, Vu, Vr, pu, pr, Ku, Kr, Wn, eu, er;
};

// The diagnostic lines of one pass (rare: only a pass beyond the 50th).
void write_diagnostics(const Equilibrium& s, int pass, double time, int element, int point, int type) {
  const std::string path = output_path("lee_tarver_diagnostics.txt");
  std::FILE* f = std::fopen(path.c_str(), "a");
  bool ok = f != nullptr;
  if (ok) {
    ok = std::fprintf(f, " %.9E %d %.9E %.9E %.9E %.9E\n", time, pass, s.F, s.w, s.factor, s.Q) > 0 &&
         std::fprintf(f, " dV: %.9E %.9E\n", s.dVu, s.limiter) > 0 &&
         std::fprintf(f, " V:  %.9E %.9E\n", s.Vu, s.Vr) > 0 &&
         std::fprintf(f, " p:  %.9E %.9E\n", s.pu, s.pr) > 0 &&
         std::fprintf(f, " K:  %.9E %.9E\n", s.Ku, s.Kr) > 0 &&
         std::fprintf(f, " e:  %.9E %.9E %.9E\n", s.Wn, s.eu, s.er) > 0;
    ok = std::fclose(f) == 0 && ok;
  }
  if (!ok) std::printf(" Error writing %s\n", path.c_str());
  const int id = element_i2u_(&element, &type);
  std::printf(" Lee-Tarver equilibrium: time %.6E element %d point %d id %d pass %d F %.6E Q %.6E p_u %.6E"
              " p_r %.6E e %.6E\n",
              time, element, point, id, pass, s.F, s.Q, s.pu, s.pr, s.Vu * s.eu + s.Vr * s.er);
}

}  // namespace

double jwl_stiffness(double A, double B, double R1, double R2, double omega, double V, double p, double e) {
  return A * R1 * std::exp(-R1 * V) + B * R2 * std::exp(-R2 * V) + (p + e) * omega;
}

double update_mat_lee_tarver(const double* D, double* T, double* H, const double* M, double& stiff_k, int element,
                             int point, int type, const MaterialStepValues& step) {
  const Jwl ju = unreacted(M), jr = reacted(M);
  const double rho0 = parm(M, mat_slot::density), G = parm(M, mat_slot::shear_modulus);
  const double e0r = parm(M, 20);
  const double dt = step.dt;
  double F = H[1];
  double Vu = H[8], Vr = H[9];
  double pu = H[6], pr = H[7];

  // 1. Both phases strain alike at first.
  const double dev = D[0] + D[1] + D[2];
  const double r = std::exp(dev);
  Vu *= r;
  Vr *= r;
  if (parm(M, 23) <= 1.0 - Vu) H[3] = 1.0;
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
    const double sy = parm(M, 7) + parm(M, 8) * std::pow(ep, parm(M, 9));
    double seq = 0.0, dep1 = 0.0, dep = 0.0;
    std::int32_t yielding = 0;
    vonmises_1(G, sy, seq, s, dep1, yielding);
    if (yielding == 1) {
      const double sy1 = parm(M, 7) + parm(M, 8) * std::pow(ep + dep1, parm(M, 9));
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
    Equilibrium st{};
    st.F = F;
    st.w = 0.2;
    double Q0 = 1.0;
    const double P = 0.001 * e0r + std::max(std::fabs(pu), std::fabs(pr));
    const double W = (1.0 - F) * Vu * eu + F * Vr * er;
    for (int pass = 1; W > 0.0; ++pass) {
      if (pass > kEquilibriumPasses) {
        material_stop_request(kStopLeeTarverEquilibrium, element, point, type, pass - 1);
        break;
      }
      const double Ku = ju.stiffness(Vu, pu, eu), Kr = jr.stiffness(Vr, pr, er);
      double dVu = F * (pu - pr) * st.w / (F * Ku / Vu + (1.0 - F) * Kr / Vr);
      double dVr = -(1.0 - F) / F * dVu;
      double limiter = 1.0;
      if (std::fabs(dVu) > 0.1 * Vu) limiter = 0.1 * Vu / std::fabs(dVu);
      if (std::fabs(dVr) > 0.1 * Vr) limiter = std::min(limiter, 0.1 * Vr / std::fabs(dVr));
      dVu *= limiter;
      dVr *= limiter;
      double dp = std::fabs(pu - pr);
      er = std::max(0.0, half_work(er, dp, dVr, Vr));
      eu = half_work(eu, dp, dVu, Vu);
      Vu += dVu;
      Vr += dVr;
      pu = ju.pressure(Vu, eu);
      pr = jr.pressure(Vr, er);
      dp = std::fabs(pu - pr);
      er = std::max(0.0, half_work(er, dp, dVr, Vr));
      eu = half_work(eu, dp, dVu, Vu);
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
      if (pass >= kFirstDiagnosticPass) {
        st = {F, st.w, factor, Q, dVu, limiter, Vu, Vr, pu, pr, Ku, Kr, Wn, eu, er};
        write_diagnostics(st, pass, step.time, element, point, type);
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
  stiff_k = std::max({stiff_k, Ku, Kr});

  // 6. Bulk viscosity and the mixture pressure.
  const double L = H[12];
  const double rate = dt > 0.0 ? dev / dt : 0.0;
  double q = 0.0;
  if (rate < 0.0 && step.time != 0.0) {
    const double c = std::sqrt(std::max(0.0, ((1.0 - F) * Ku + F * Kr) / rho0));
    q = rho0 * L * std::fabs(rate) * (0.06 * c + 1.5 * L * std::fabs(rate));
  }
  const double p = (1.0 - F) * pu + F * pr + q;
  const double dq = 0.5 * dev * (H[13] + q);
  double Eu = (eu - dq) * Vu * (1.0 - F);
  double Er = (er - dq) * Vr * F;

  // 7. Reaction.
  if (H[3] == 1.0 && F < 1.0) {
    const double a = parm(M, 23);
    const double eta1 = 1.0 / Vmix - 1.0;
    double burn = 0.0;
    if (F < parm(M, 33) && eta1 > a) {
      burn += parm(M, 29) * std::pow(1.0 - F, parm(M, 24)) * std::pow(eta1 - a, parm(M, 30));
    }
    if (F < parm(M, 34) && p > 0.0) {
      burn += parm(M, 36) * std::pow(1.0 - F, parm(M, 25)) * std::pow(F, parm(M, 26)) * std::pow(p, parm(M, 31));
    }
    if (F >= parm(M, 35) && pr > 0.0) {
      burn += parm(M, 37) * std::pow(1.0 - F, parm(M, 27)) * std::pow(F, parm(M, 28)) * std::pow(p, parm(M, 32));
    }
    const double dF = std::min(1.0 - F, dt * burn);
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

void init_mat_lee_tarver(double* M, double* H, double point_volume, double& stiff_g, double& stiff_k, int element,
                         int type) {
  const double eu0 = -(parm(M, 10) * std::exp(-parm(M, 12)) + parm(M, 11) * std::exp(-parm(M, 13))) / parm(M, 14);
  M[39 - 1] = eu0;
  if (M[21 - 1] == 0.0) M[21 - 1] = 1.0;
  double length = parm(M, 38);
  if (length == 0.0) length = std::cbrt(element_volume_(&element, &type));
  H[4] = eu0;
  H[11] = eu0 * point_volume;
  H[12] = length;
  H[8] = 1.0;
  H[9] = 1.0;
  H[10] = point_volume;
  stiff_g = parm(M, mat_slot::shear_modulus);
  stiff_k = parm(M, mat_slot::bulk_modulus);
}
