// The stress update of the SPH-coupled particles: two half rotations of the
// deviatoric stress with the spin of the step around the material update of
// the particle's SPH group. The metal update below is the particle form of
// the model (a pressure from the volume change of the step, a radial return
// on the deviator); the fluid, the JH ceramic and the HJC concrete run
// through the models' own point updates with the particle's strain or
// volume history.
#include <algorithm>
#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/hjc_point.h"
#include "core/materials/jh_ceramic_point.h"
#include "core/materials/material_point.h"
#include "core/materials/material_record.h"
#include "core/materials/soft_models.h"
#include "core/mesh/tensor_math.h"
#include "core/particles/coupled_sph.h"

namespace {

// a / b, or `otherwise` when b is 0 or the quotient is not finite.
double ratio_or(double a, double b, double otherwise) {
  if (b == 0.0) return otherwise;
  const double q = a / b;
  return std::isfinite(q) ? q : otherwise;
}

// Half of the rotation of the deviator by the spin increments C, E, F (every
// right-hand side with the values before the rotation).
void half_rotation(double* s, double C, double E, double F) {
  const double xx = s[0], yy = s[1], zz = s[2], xy = s[3], yz = s[4], zx = s[5];
  s[0] = xx + 2.0 * (zx * C - xy * E);
  s[1] = yy + 2.0 * (xy * E - yz * F);
  s[2] = zz + 2.0 * (yz * F - zx * C);
  s[3] = xy + (xx - yy) * E + yz * C - zx * F;
  s[4] = yz + (yy - zz) * F + zx * E - xy * C;
  s[5] = zx + (zz - xx) * C + xy * F - yz * E;
}

// History column j (from 1) of the particle.
float& column(float* hist, std::int64_t stride, int j) { return hist[(j - 1) * stride]; }

// *MAT_METAL: pressure from the bulk modulus, radial return on the
// hardening curve (rate-dependent when the rate exponent is set), thermal
// and damage softening, heating by plastic work. Columns: 1 plastic strain,
// 2 equivalent stress, 3 damage (read), 4 temperature, 5 yield stress,
// 6 plastic strain rate, 7 softened yield stress.
void metal(double* s, double& p, const double* de, float* hist, std::int64_t stride, const double* M, double depsv,
           double dt) {
  const double G = M[42], K = M[43], rho0 = M[0];
  const int curve = static_cast<int>(std::lround(M[6]));
  double ep = column(hist, stride, 1), T = column(hist, stride, 4), yield = column(hist, stride, 5);
  double epdot = column(hist, stride, 6);
  const double D = column(hist, stride, 3);
  // A particle that has not yielded yet starts from the curve's first value
  // at the reference temperature.
  if (yield == 0.0) {
    yield = curve != 0 ? load_curve(curve, 0.0) : 0.0;
    if (T == 0.0) T = M[12];
  }
  p -= K * depsv;
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * G * de[i];

  const double m = M[11], T0 = M[12], Tm = M[13];
  double kT = 1.0;
  if (m != 0.0 && T > T0) {
    const double x = std::min(0.9999, ratio_or(T - T0, Tm - T0, 0.9999));
    kT = std::max(1.0 - std::pow(x, m), M[16]);
  }
  const double Dc = M[14];
  double kD = 1.0;
  if (D > Dc) kD = 1.0 + (M[15] - 1.0) * std::min(1.0, ratio_or(std::min(1.0, D) - Dc, 1.0 - Dc, 1.0));
  const double k = kT * kD;
  double sy = k * yield;

  double seq = 0.0, dl_trial = 0.0;
  std::int32_t flag = 0;
  vonmises_1(G, sy, seq, s, dl_trial, flag);
  if (flag == 1 && dl_trial > 0.0) {
    const double sc = curve != 0 ? load_curve(curve, ep + dl_trial) : yield;
    const double H = (sc - yield) / dl_trial;
    double dl = 0.0;
    if (M[9] != 0.0 && dt > 1e-20) {
      vonmises_2_rate(G, sy, k * sc, seq, s, ep, dl, M[9], M[10], dt, epdot);
    } else {
      vonmises_2(sy, k * sc, seq, s, dl_trial, ep, dl);
      epdot = dt > 1e-20 ? dl / dt : 0.0;
    }
    if (dl > 0.0) {
      yield += H * dl;
      seq = von_mises_deviator(s);
      sy = k * yield;
      if (M[71] != 0.0 && rho0 > 0.0) T += dl * M[73] * seq / (rho0 * M[71]);
    }
  }
  if (D >= 1.0)
    for (int i = 0; i < 6; ++i) s[i] = 0.0;
  column(hist, stride, 1) = static_cast<float>(ep);
  column(hist, stride, 2) = static_cast<float>(seq);
  column(hist, stride, 4) = static_cast<float>(T);
  column(hist, stride, 5) = static_cast<float>(yield);
  column(hist, stride, 6) = static_cast<float>(epdot);
  column(hist, stride, 7) = static_cast<float>(sy);
}

// *MAT_HJC_CONCRETE through the element model's point update. The point's
// history maps to columns 1 plastic strain, 3 damage, 4 plastic compaction,
// 6 tensile damage and 5 compression; column 7 keeps the particle's
// volumetric strain (the logarithm of its relative volume, summed step by
// step), which the update reads as the trace of its total strain, and
// column 2 receives the equivalent stress after the update.
void hjc_concrete(double* s, double& p, const double* de, float* hist, std::int64_t stride, const double* M,
                  double depsv, double dt) {
  static constexpr int kColumnOfPoint[5] = {1, 3, 4, 6, 5};
  // The relative volume change of the step is above -1 for any particle
  // that keeps a volume; anything else adds no strain.
  const double dv = std::isfinite(depsv) && depsv > -1.0 ? std::log1p(depsv) : 0.0;
  const double ev = double{column(hist, stride, 7)} + dv;
  const double S[6] = {ev, 0.0, 0.0, 0.0, 0.0, 0.0};
  // Engineering shears for the point update, which takes the deviator of
  // the increment itself.
  const double D[6] = {de[0], de[1], de[2], 2.0 * de[3], 2.0 * de[4], 2.0 * de[5]};
  double H[5];
  for (int k = 0; k < 5; ++k) H[k] = column(hist, stride, kColumnOfPoint[k]);
  double T[6];
  for (int i = 0; i < 3; ++i) T[i] = s[i] - p;
  for (int i = 3; i < 6; ++i) T[i] = s[i];
  // A particle is never taken out of the run, so the law's erosion (stress
  // zeroed once the point is fully damaged) is switched off: a fully damaged
  // particle keeps the pressure of its residual branch and still resists
  // compression instead of letting neighbours pass through it.
  double Mp[kMaterialSlots];
  if (geo_point::rounded(M[25 - 1]) == 1) {
    std::copy(M, M + kMaterialSlots, Mp);
    Mp[25 - 1] = 0.0;
    M = Mp;
  }
  std::int32_t failed = 0;
  double tangent = 0.0;
  MaterialStepValues step;
  step.dt = dt;
  hjc_concrete_point(S, D, T, failed, H, M, tangent, step, HostCurve{});
  p = -(T[0] + T[1] + T[2]) / 3.0;
  for (int i = 0; i < 3; ++i) s[i] = T[i] + p;
  for (int i = 3; i < 6; ++i) s[i] = T[i];
  for (int k = 0; k < 5; ++k) column(hist, stride, kColumnOfPoint[k]) = static_cast<float>(H[k]);
  column(hist, stride, 2) = static_cast<float>(von_mises_deviator(s));
  column(hist, stride, 7) = static_cast<float>(ev);
}

// *MAT_JH_CERAMIC through the model's point update: the particle's relative
// volume (column 7, 1 at the start) follows the volume change of each step.
// The point history maps to columns 1 plastic strain, 2 filtered equivalent
// stress, 3 damage, 4 bulking pressure, 5 relative density, 6 spare.
void jh_ceramic(double* s, double& p, const double* de, float* hist, std::int64_t stride, const double* M,
                double depsv, double dt) {
  static constexpr int kColumnOfPoint[6] = {1, 4, 2, 3, 5, 6};
  double J = column(hist, stride, 7);
  if (J == 0.0) J = 1.0;
  J *= 1.0 + depsv;
  if (!(J > 0.0)) J = 1e-6;
  double H[6];
  for (int k = 0; k < 6; ++k) H[k] = column(hist, stride, kColumnOfPoint[k]);
  // Engineering shears for the point update; the trace does not enter its
  // deviatoric part.
  const double D[6] = {de[0], de[1], de[2], 2.0 * de[3], 2.0 * de[4], 2.0 * de[5]};
  double T[6];
  for (int i = 0; i < 3; ++i) T[i] = s[i] - p;
  for (int i = 3; i < 6; ++i) T[i] = s[i];
  std::int32_t failed = 0;
  double tangent = 0.0;
  MaterialStepValues step;
  step.dt = dt;
  jh_ceramic_point(D, T, failed, H, M, J, 1.0, tangent, step);
  p = -(T[0] + T[1] + T[2]) / 3.0;
  for (int i = 0; i < 3; ++i) s[i] = T[i] + p;
  for (int i = 3; i < 6; ++i) s[i] = T[i];
  for (int k = 0; k < 6; ++k) column(hist, stride, kColumnOfPoint[k]) = static_cast<float>(H[k]);
  column(hist, stride, 7) = static_cast<float>(J);
}

// *MAT_FLUID through the element model's point update: the particle keeps
// its total strain in columns 4 .. 9 (normal strains, then engineering
// shears; the volume change from the density), the increment of the step
// comes from the velocity gradient. The particles carry no temperature:
// the update sees the reference temperature (no thermal pressure).
void fluid(double* s, double& p, const float* L, float* hist, std::int64_t stride, const double* M, double depsv,
           double dt) {
  const double trace = (double{L[0]} + L[4] + L[8]) * dt;
  const double D[6] = {L[0] * dt, L[4] * dt, L[8] * dt, (double{L[1]} + L[3]) * dt, (double{L[5]} + L[7]) * dt,
                       (double{L[2]} + L[6]) * dt};
  double S[6];
  for (int i = 0; i < 6; ++i) S[i] = column(hist, stride, 4 + i);
  for (int i = 0; i < 3; ++i) S[i] += D[i] - trace / 3.0 + depsv / 3.0;
  for (int i = 3; i < 6; ++i) S[i] += D[i];
  for (int i = 0; i < 6; ++i) column(hist, stride, 4 + i) = static_cast<float>(S[i]);
  const double H[1] = {M[mat_slot::reference_temperature - 1]};
  MaterialStepValues step;
  step.dt = dt;
  double T[6];
  update_mat_fluid(S, D, T, H, M, step);
  p = -(T[0] + T[1] + T[2]) / 3.0;
  for (int i = 0; i < 3; ++i) s[i] = T[i] + p;
  for (int i = 3; i < 6; ++i) s[i] = T[i];
}

}  // namespace

void sph_particle_stress(int code, double* s, double& p, const float* L, double depsv, float* hist,
                         std::int64_t stride, const double* M, double dt) {
  const double C = (double{L[2]} - L[6]) * dt / 4.0;
  const double E = (double{L[3]} - L[1]) * dt / 4.0;
  const double F = (double{L[7]} - L[5]) * dt / 4.0;
  half_rotation(s, C, E, F);
  const double m = (double{L[0]} + L[4] + L[8]) / 3.0;
  const double de[6] = {(L[0] - m) * dt,
                        (L[4] - m) * dt,
                        (L[8] - m) * dt,
                        (double{L[1]} + L[3]) / 2.0 * dt,
                        (double{L[5]} + L[7]) / 2.0 * dt,
                        (double{L[2]} + L[6]) / 2.0 * dt};
  switch (code) {
    case 3: metal(s, p, de, hist, stride, M, depsv, dt); break;
    case 8: fluid(s, p, L, hist, stride, M, depsv, dt); break;
    case 20: jh_ceramic(s, p, de, hist, stride, M, depsv, dt); break;
    case 21: hjc_concrete(s, p, de, hist, stride, M, depsv, dt); break;
    default: break;
  }
  half_rotation(s, C, E, F);
}
