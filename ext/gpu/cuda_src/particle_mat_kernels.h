// Bodies of the stress updates of material particles (kind 4), one per
// model: fluid (type 8), metal (type 3), Johnson-Holmquist ceramic (type 20)
// and Holmquist-Johnson-Cook concrete (type 21). Each updates the
// deviatoric stress, the pressure (positive in compression) and the history
// of one particle of a group from the deviatoric strain increment and the
// volume change of the step; the constant block of the model travels in the
// parameter record. Both back ends run them through launch_items
// (particle_mat_launch.cpp).
#pragma once

#include <cmath>
#include <cstdint>

#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/device_curves.h"
#include "ext/gpu/cuda_src/particle_kernels.h"

namespace particles {

// ------------------------------------------------------------ constant blocks

struct ConstSphMatFluid {
  // Every block holds single-precision copies of a group's material record, and the kernel
  // receives it by value inside its parameter record.
  float density;    // parameter 1 (not read by the kernel)
  float bulk;       // parameter 2
  float viscosity;  // parameter 3
  // Lower bound on pressure, which is positive in compression. A value of 0 allows no tension,
  // while -5 lets the fluid carry a pull of up to 5.
  float cutoff;     // parameter 4, pressure cut-off
  float dt;
};

struct ConstSphMatMetal {
  float density;        // parameter 1
  // Counted from 0 here but from 1 in the record, so a record value of 0 becomes -1, which
  // metal_curve treats as no curve.
  std::int32_t curve;   // hardening curve index (parameter 7 rounded, minus 1)
  // As read by mat_metal: p[0] is the exponent and p[1] the reference rate of the rate factor;
  // p[2] is the exponent, p[3] and p[4] the temperature bounds and p[7] the floor of the thermal
  // factor; p[5] is the damage at which softening starts and p[6] the strength factor left at full
  // damage.
  float p[8];           // parameters 10 .. 17
  float shear;          // parameter 43
  float bulk;           // parameter 44
  float specific_heat;  // parameter 72
  float heat_fraction;  // parameter 74
  float p75;            // carried, not read
  std::int32_t p80;     // carried, not read
  float dt;
};

struct ConstSphMatJHCeramic {
  // The order of these sixteen floats is part of the contract: pack_sph_mat_jh_ceramic fills them
  // by position, starting at A. Inserting, removing or reordering a field shifts the later
  // parameters into the wrong members.
  float A, B, C, m, n, eps0, T, sfmax, hel, phel, beta, D1, D2, K1, K2, K3;  // parameters 7 .. 22
  float filter_rate;                                                         // parameter 24
  float strength;                                                            // parameter 25
  float shear;                                                               // parameter 43
  float dt;
};

struct ConstSphMatHJCConcrete {
  // Filled by position from A as well, eighteen floats in record order. The order differs from the
  // ceramic block (n comes before C here), so the two lists cannot be swapped.
  float A, B, n, C, fc, T, eps0, efmin, sfmax, pc, uc, pl, ul, D1, D2, K1, K2, K3;  // parameters 7 .. 24
  float K26;                                                                        // parameter 26
  float shear;                                                                      // parameter 43
  float dt;
};

// ------------------------------------------------------------------ helpers

// a / b, or `otherwise` when the quotient is not a finite number.
QGPU_HD inline double ratio_or(double a, double b, double otherwise) {
  // A zero divisor is caught first. For the rest, infinity minus itself and NaN minus itself are
  // both NaN, so the comparison with 0 holds for finite quotients alone. A build that lets the
  // compiler assume finite math would defeat this test.
  if (b == 0.0) return otherwise;
  const double q = a / b;
  return q - q == 0.0 ? q : otherwise;
}

// Trial deviator dev(s + 2 G de) of particle i (stride n) into t[6].
QGPU_HD inline void trial_deviator(const float* s, const float* de, float G, std::int64_t n, std::int64_t i,
                                   float t[6]) {
  // Components run xx, yy, zz, xy, yz, zx. The shear increments are tensor components (already
  // halved by the strain kernel), so the same factor 2 G serves all six.
  for (int c = 0; c < 6; ++c) t[c] = s[c * n + i] + 2.0f * G * de[c * n + i];
  const float m = (t[0] + t[1] + t[2]) / 3.0f;
  // Removing the mean from the three normal components keeps rounding or a small trace in the
  // increment from building up as hidden pressure in the deviator.
  for (int c = 0; c < 3; ++c) t[c] -= m;
}

QGPU_HD inline double equivalent6(const float t[6]) { return equivalent_stress(t[0], t[1], t[2], t[3], t[4], t[5]); }

// -------------------------------------------------------------------- fluid

struct FluidKernelParams {
  // The array pointers already start at the group's first particle, so i runs from 0 to count.
  // Component c of particle i sits at c * n_mat + i; the stride is n_mat, not count.
  ConstSphMatFluid c;
  const std::uint32_t* state;
  float* deviatoric_stress;
  const float* strain_increment;
  const float* density_change;
  float* history;
  float* pressure;
  std::int64_t n_mat;
  std::int64_t count;
};

// Pressure from the accumulated volume change (held at the cut-off); with
// viscosity (V = 1) a Newtonian deviatoric stress from the strain rate.
template <int V>
QGPU_HD inline void mat_fluid(const FluidKernelParams& p, std::int64_t i) {
  // A nonzero state skips the particle in each of the material bodies, leaving its stress,
  // pressure and history as they were.
  if (p.state[i] != 0) return;
  const float eps = p.history[i] + p.density_change[i];
  // The sum is stored before the cut-off is applied, so expansion beyond the cut-off is remembered
  // and must be closed again before the pressure rises. With bulk 1000, eps 0.002 and cut-off -1,
  // the raw -2 is held at -1.
  p.history[i] = eps;
  p.pressure[i] = fmaxf(-p.c.bulk * eps, p.c.cutoff);
  if (V == 1) {
    // The increment is strain rate times dt, so dividing by dt recovers the rate. A zero step
    // gives zero viscous stress instead of a division by zero.
    const float f = p.c.dt > 0.0f ? 2.0f * p.c.viscosity / p.c.dt : 0.0f;
    for (int c = 0; c < 6; ++c) p.deviatoric_stress[c * p.n_mat + i] = f * p.strain_increment[c * p.n_mat + i];
  }
}

// -------------------------------------------------------------------- metal

struct MetalKernelParams {
  ConstSphMatMetal c;
  const std::uint32_t* state;
  const std::int32_t* curve_records;
  const double* curve_values;
  std::int64_t curve_count;
  const float* strain_increment;
  float* deviatoric_stress;
  float* pressure;
  const float* density_change;
  float* history;
  std::int64_t n_mat;
  std::int64_t count;
};

// The hardening curve's record, or null when the block names no usable
// curve.
QGPU_HD inline const std::int32_t* metal_curve(const MetalKernelParams& p) {
  // The index is tested against curve_count before the record is addressed. A null result is a
  // normal case: mat_metal then keeps the particle's flow stress constant, without hardening.
  if (p.curve_records == nullptr || p.curve_values == nullptr || p.c.curve < 0 || p.c.curve >= p.curve_count)
    return nullptr;
  const std::int32_t* r = device_curve_record_at_index(p.curve_records, p.c.curve);
  return r[1] >= 1 && r[2] > r[1] ? r : nullptr;
}

// Rate factor (1 + q / reference rate) ^ exponent.
QGPU_HD inline double metal_rate(const ConstSphMatMetal& c, double q) {
  // A reference rate that is zero, negative or NaN turns rate dependence off. With p[1] = 100,
  // p[0] = 0.5 and q = 300, the factor is 4 ^ 0.5 = 2.
  if (!(c.p[1] > 0.0f)) return 1.0;
  const double b = 1.0 + q / c.p[1];
  return b > 0.0 ? pow(b, double{c.p[0]}) : 1.0;
}

QGPU_HD inline void mat_metal(const MetalKernelParams& p, std::int64_t i) {
  if (p.state[i] != 0) return;
  const ConstSphMatMetal& c = p.c;
  const std::int64_t n = p.n_mat;
  float* h = p.history;
  const float G = c.shear;
  const float dt = c.dt;
  // History slots: 0 plastic strain, 1 equivalent stress, 2 damage, 3 temperature, 4 unsoftened
  // flow stress, 5 plastic strain rate, 6 softened flow stress. Damage is read here but not
  // written back.
  float ep = h[i], D = h[2 * n + i], T = h[3 * n + i], flow = h[4 * n + i];
  double rate = h[5 * n + i];
  const std::int32_t* curve = metal_curve(p);
  // A particle whose flow stress was never set starts from the hardening
  // curve at its plastic strain (and at the reference temperature), as the
  // CPU particle update does; a zero flow stress would make the first step
  // fully plastic.
  if (flow == 0.0f) {
    if (curve != nullptr) flow = static_cast<float>(device_curve_value(curve, p.curve_values, double{ep}));
    if (T == 0.0f) T = c.p[3];
  }
  float t[6];
  trial_deviator(p.deviatoric_stress, p.strain_increment, G, n, i, t);
  const float trial = static_cast<float>(equivalent6(t));
  float theta = 1.0f;
  // Thermal softening: Ts runs from 0 at p[3] towards 1 at p[4], capped just below 1. With p[2] =
  // 1 and T halfway between the two, theta is 0.5 unless the floor p[7] is higher.
  if (c.p[2] != 0.0f && T > c.p[3]) {
    const float Ts = fminf(0.9999f, static_cast<float>(ratio_or(T - c.p[3], c.p[4] - c.p[3], 0.9999)));
    theta = fmaxf(1.0f - powf(Ts, c.p[2]), c.p[7]);
  }
  float phi = 1.0f;
  // Strength falls linearly from 1 at damage p[5] to p[6] at damage 1. With p[5] = 0.2, p[6] = 0.1
  // and D = 0.6, d is 0.5 and phi is 0.55.
  if (D > c.p[5]) {
    const double d = fmin(1.0, ratio_or(fmin(1.0, double{D}) - c.p[5], 1.0 - double{c.p[5]}, 1.0));
    phi = static_cast<float>(1.0 + d * (double{c.p[6]} - 1.0));
  }
  const float soft = theta * phi;
  const float sy = soft * flow;
  float eq = trial;
  float dep = 0.0f;
  // The small margin keeps rounding at the yield surface from counting as flow. The tests on trial
  // and G protect the divisions by 3 G and by trial below.
  if (trial > 1.00001f * sy && trial > 0.0f && G > 0.0f) {
    // Plastic strain that would bring the trial stress back to the present yield stress without
    // hardening. The curve is read at ep + de0 to get the hardening over that span.
    const float de0 = (trial - sy) / (3.0f * G);
    const float cv = curve != nullptr ? static_cast<float>(device_curve_value(curve, p.curve_values, double{ep} + de0))
                                      : flow;
    const float s1 = soft * cv;
    float snew;
    if (c.p[0] == 0.0f || dt <= 1e-20f) {
      const float e = trial - sy;
      // Secant return. With 3 G = 300, trial 600, sy 300 and s1 400, e is 300, den 400 and r 0.75,
      // so dep is 0.75 and snew 375, which is also the hardened yield stress at that strain. The
      // floor e / 2 limits r to 2 when the curve softens.
      const float den = fmaxf(e + s1 - sy, e / 2.0f);
      const float r = den > 0.0f ? e / den : 0.0f;
      dep = de0 * r;
      snew = trial - e * r;
      // Without rate dependence the stored rate is a running average: an old 100 and a new 200
      // give 101.
      if (dt > 0.0f) rate = 0.99 * rate + 0.01 * double{dep} / dt;
    } else {
      double R = metal_rate(c, rate);
      // If last step's rate puts the yield stress above the trial stress, no flow could follow, so
      // the search restarts from rate zero, where the factor is 1.
      if (sy * R > trial) {
        rate = 0.0;
        R = 1.0;
      }
      // The unknown rate is bracketed by [lo, hi]; hi is the rate at which the overshoot above the
      // static yield stress would vanish within dt without hardening.
      double lo = 0.0, hi = (double{trial} - sy) / (3.0 * G * dt);
      double e = 0.0, dE = 0.0, r = 0.0;
      for (int it = 0; it < 100; ++it) {
        double change;
        // The guessed rate is too high to allow flow: it becomes the upper bound, the next guess
        // moves close to lo, and change = 1 forces another pass.
        if (sy * R > trial) {
          hi = fmin(hi, rate);
          rate = 0.9 * lo + 0.1 * hi;
          change = 1.0;
        } else {
          e = trial - sy * R;
          dE = e / (3.0 * G);
          const double den = fmax(s1 * R - sy * R + e, e / 2.0);
          r = den > 0.0 ? e / den : 0.0;
          // Rate implied by the stress return under the current factor. The solution is sought
          // between q and the guess, so both tighten the bracket and its midpoint is tried next.
          const double q = dE * r / dt;
          lo = fmax(lo, fmin(q, rate));
          hi = fmin(hi, fmax(q, rate));
          change = fabs(ratio_or(metal_rate(c, q), R, 1.0) - 1.0);
          rate = 0.5 * (lo + hi);
        }
        R = metal_rate(c, rate);
        // Converged once the factor at the implied rate is within 0.1% of the one used. The loop
        // bound ends the search if that does not happen.
        if (!(change > 0.001)) break;
      }
      const double rp = fmax(0.0, r);
      dep = static_cast<float>(dE * rp);
      snew = static_cast<float>(trial - e * rp);
    }
    // Scaling all six components by one factor shrinks the deviator to the new equivalent stress
    // without changing its direction.
    const float k = snew / trial;
    for (int a = 0; a < 6; ++a) t[a] *= k;
    ep += dep;
    eq = snew;
    if (dep > 0.0f) {
      // Moves the flow stress along the chord towards cv by the share dep / de0, matching the
      // hardening assumed in the return. de0 is positive here because trial exceeds sy.
      flow += dep * (cv - flow) / de0;
      eq = static_cast<float>(equivalent6(t));
      // Plastic work eq * dep, times the fraction turned into heat, over the heat capacity per
      // volume. The new temperature softens the material from the next step on, since theta was
      // fixed above.
      if (c.specific_heat != 0.0f && c.density > 0.0f)
        T += eq * c.heat_fraction * dep / (c.specific_heat * c.density);
    }
  }
  for (int a = 0; a < 6; ++a) p.deviatoric_stress[a * n + i] = t[a];
  // The metal pressure is incremental: a positive density_change means expansion and lowers it.
  // The other three models rebuild their pressure from an accumulated volume change.
  p.pressure[i] -= c.bulk * p.density_change[i];
  h[i] = ep;
  h[n + i] = eq;
  h[3 * n + i] = T;
  h[4 * n + i] = flow;
  h[5 * n + i] = static_cast<float>(rate);
  h[6 * n + i] = soft * flow;
}

// ------------------------------------------------------------------ ceramic

// The arrays and counts of a stress update without curves; `C` is the
// group's constant block.
template <class C>
struct StressKernelParams {
  // stress_params fills this record by position, so the member order must match the initialiser
  // there.
  C c;
  const std::uint32_t* state;
  const float* strain_increment;
  float* deviatoric_stress;
  float* pressure;
  const float* density_change;
  float* history;
  std::int64_t n_mat;
  std::int64_t count;
};

using CeramicKernelParams = StressKernelParams<ConstSphMatJHCeramic>;

// The strength scale: parameter 25, or, when it is not given, the
// equivalent stress at the Hugoniot elastic limit, 1.5 (hel - phel).
QGPU_HD inline float ceramic_strength_scale(const ConstSphMatJHCeramic& c) {
  // With hel = 10 and phel = 4 the fallback is 9. If hel does not exceed phel the scale is 0, and
  // so are both strength surfaces.
  if (c.strength != 0.0f) return c.strength;
  return c.hel > c.phel ? 1.5f * (c.hel - c.phel) : 0.0f;
}

// The volumetric strain comes from the particle's volume change (the strain
// increment handed in is deviatoric, its trace is zero); the normalised
// fractured strength is capped at sfmax when sfmax is given.
QGPU_HD inline void mat_jh_ceramic(const CeramicKernelParams& p, std::int64_t i) {
  if (p.state[i] != 0) return;
  const ConstSphMatJHCeramic& c = p.c;
  const std::int64_t n = p.n_mat;
  float* h = p.history;
  const float G = c.shear;
  float de[6];
  for (int a = 0; a < 6; ++a) de[a] = p.strain_increment[a * n + i];
  const float dm = (de[0] + de[1] + de[2]) / 3.0f;
  for (int a = 0; a < 3; ++a) de[a] -= dm;
  float t[6];
  for (int a = 0; a < 6; ++a) t[a] = p.deviatoric_stress[a * n + i] + 2.0f * G * de[a];
  const float tm = (t[0] + t[1] + t[2]) / 3.0f;
  for (int a = 0; a < 3; ++a) t[a] -= tm;
  const float trial = static_cast<float>(equivalent6(t));
  const float ev = h[5 * n + i] + p.density_change[i];
  // Compression measured against the initial density, positive when compressed: an accumulated
  // volume change of -0.1 gives about 0.105. The quadratic and cubic terms of the pressure apply
  // in compression alone.
  const float mu = expf(-ev) - 1.0f;
  const float peos = mu <= 0.0f ? c.K1 * mu : c.K1 * mu + c.K2 * mu * mu + c.K3 * mu * mu * mu;
  float filtered = trial;
  if (c.filter_rate != 0.0f) {
    // Exponential low-pass filter on the trial stress; its weight depends on dt, so the smoothing
    // follows time and not the number of steps.
    const float w = expf(-c.filter_rate * c.dt);
    filtered = w * h[4 * n + i] + (1.0f - w) * trial;
  }
  const double deq = sqrt(2.0 / 3.0 *
                          (double{de[0]} * de[0] + double{de[1]} * de[1] + double{de[2]} * de[2] +
                           2.0 * (double{de[3]} * de[3] + double{de[4]} * de[4] + double{de[5]} * de[5])));
  const double ratio = ratio_or(ratio_or(deq, c.dt, 0.0), c.eps0, 0.0);
  // Rates below eps0 are raised to ratio 1, so the logarithm is not negative and slow loading
  // leaves R at 1. A zero dt or eps0 also ends there.
  const float R = static_cast<float>(1.0 + c.C * log(fmax(1.0, ratio)));
  float D = h[2 * n + i], dP = h[3 * n + i], ep = h[i];
  const float Ps = static_cast<float>(ratio_or(peos + dP, c.phel, 0.0));
  const float Ts = static_cast<float>(ratio_or(c.T, c.phel, 0.0));
  const float S = ceramic_strength_scale(c);
  // Intact strength; sf below is the fractured one, and sD lies between them by damage. With si =
  // 4, sf = 2 and D = 0.25, sD is 3.5. Clamping the base at 0 keeps powf from returning NaN in
  // strong tension.
  const float si = R * S * c.A * powf(fmaxf(0.0f, Ps + Ts), c.n);
  float fractured = R * c.B * powf(fmaxf(0.0f, Ps), c.m);
  if (c.sfmax > 0.0f) fractured = fminf(fractured, c.sfmax);
  const float sf = S * fractured;
  const float sD = si + D * (sf - si);
  const float ef = c.D2 == 0.0f ? c.D1 : c.D1 * powf(fmaxf(0.0f, Ps + Ts), c.D2);
  // The filtered stress decides when yielding starts, so a short spike passes; the raw stress must
  // exceed the strength too, or k would be above 1 and raise the stress.
  if (filtered > sD && trial > sD && G > 0.0f) {
    float k;
    if (D < 1.0f) {
      // Closed form of the return with the strength dropping as damage grows in the same step.
      // With trial 10, si = sD = 8, sf = 4 and 3 G ef = 20, num is 120, den 160 and k 0.75: the
      // stress becomes 7.5, damage rises by 0.125, and the strength at that damage is also 7.5.
      const float num = trial * (sf - si) + 3.0f * G * ef * sD;
      const float den = trial * (sf - si) + 3.0f * G * ef * trial;
      k = num > 0.0f && den > 0.0f ? num / den : 0.0f;
    } else {
      k = sD / trial;
    }
    const float dep = trial * (1.0f - k) / (3.0f * G);
    // This D2 is the damage after the step, not the material constant c.D2. With no failure
    // strain, plastic flow breaks the particle at once.
    const float D2 = ef > 0.0f ? fminf(1.0f, D + dep / ef) : (dep > 0.0f ? 1.0f : D);
    for (int a = 0; a < 6; ++a) t[a] *= k;
    ep += dep;
    if (mu > 0.0f) {
      const float sD2 = si + D2 * (sf - si);
      // Elastic energy released by the loss of strength, part of which (beta) becomes extra
      // bulking pressure. With K1 mu = 3, dP = 0 and 2 beta K1 dU = 16, dP becomes -3 + 5 = 2;
      // with dU = 0 it stays unchanged.
      const float dU = (sD * sD - sD2 * sD2) / (6.0f * G);
      const float b = c.K1 * mu + dP;
      dP = -c.K1 * mu + sqrtf(fmaxf(0.0f, b * b + 2.0f * c.beta * c.K1 * dU));
    }
    D = D2;
  }
  double pr = double{peos} + dP;
  // A fully damaged particle carries no tension. The test follows the damage update, so it acts in
  // the step in which D reaches 1.
  if (D >= 1.0f) pr = fmax(0.0, pr);
  for (int a = 0; a < 6; ++a) p.deviatoric_stress[a * n + i] = t[a];
  p.pressure[i] = static_cast<float>(pr);
  h[i] = ep;
  h[n + i] = trial;
  h[2 * n + i] = D;
  h[3 * n + i] = dP;
  h[4 * n + i] = filtered;
  h[5 * n + i] = ev;
}

// ----------------------------------------------------------------- concrete

using ConcreteKernelParams = StressKernelParams<ConstSphMatHJCConcrete>;

// Damage grown by a strain over the failure strain, at most 1.
QGPU_HD inline float grow_damage(float D, double strain, float failure) {
  // D = 0.4, a strain of 0.001 and a failure strain of 0.004 give 0.65. Without a positive failure
  // strain, a positive strain means full damage.
  const double q = failure > 0.0f ? strain / failure : (strain > 0.0 ? 1.0 : 0.0);
  return static_cast<float>(fmin(1.0, double{D} + q));
}

QGPU_HD inline void mat_hjc_concrete(const ConcreteKernelParams& p, std::int64_t i) {
  if (p.state[i] != 0) return;
  const ConstSphMatHJCConcrete& c = p.c;
  const std::int64_t n = p.n_mat;
  float* h = p.history;
  const float G = c.shear;
  float t[6];
  trial_deviator(p.deviatoric_stress, p.strain_increment, G, n, i, t);
  float trial = static_cast<float>(equivalent6(t));
  // Equivalent strain that corresponds to the trial stress; each later cut by a factor k turns the
  // share 1 - k of it into plastic strain.
  float de0 = G > 0.0f ? trial / (3.0f * G) : 0.0f;
  const float ev = h[4 * n + i] + p.density_change[i];
  // exp(ev) acts as the ratio of current to initial volume, so mu is positive in compression: ev =
  // -0.1 gives about 0.095. The ceramic uses a different measure.
  const float mu = 1.0f - expf(ev);
  float D = h[2 * n + i], mup = h[3 * n + i];
  const float pin = p.pressure[i];
  const float Ke = static_cast<float>(ratio_or(c.pc, c.uc, 0.0));
  // Compaction reached so far: 0 for virgin material, 1 once the pores are closed. It blends the
  // modulus from pc / uc to K1 and selects the pressure branch below.
  const float F = fmaxf(0.0f, static_cast<float>(ratio_or(mup, c.ul, 0.0)));
  // Tension limit, which shrinks with the damage left from the previous step and is zero at D = 1.
  const float pmin = -(1.0f - D) * c.T;
  float K = (1.0f - F) * Ke + F * c.K1;
  if (mu > c.uc && c.K26 > K) {
    mup += static_cast<float>(ratio_or(pin, K, 0.0) - ratio_or(pin, c.K26, 0.0));
    K = c.K26;
  }
  float dmu = 0.0f, pr;
  if (F < 1.0f) {
    const float ptrial = K * (mu - mup);
    const float pcrush = (1.0f - F) * c.pc + F * c.pl;
    if (ptrial > pcrush) {
      dmu = static_cast<float>(ratio_or(ptrial - pcrush, K, 0.0));
      const double dK = (double{c.K1} - Ke) * c.ul;
      if (pcrush < Ke * mu && dK != 0.0) {
        // Finds the compaction Fr at which the blended modulus times (mu - ul Fr) equals the crush
        // pressure, the larger root of a quadratic. With Ke = 1, K1 = 3, ul = mu = 0.1 and pcrush
        // = 0.0625, q1 is -0.5, q0 is -0.1875 and Fr is 0.75, so mup is 0.075 and 2.5 * 0.025
        // gives 0.0625 again.
        const double q1 = (double{Ke} * (double{mu} + c.ul) - double{c.K1} * mu) / dK;
        const double q0 = (double{pcrush} - double{Ke} * mu) / dK;
        const double Fr = -q1 / 2.0 + sqrt(fmax(0.0, q1 * q1 / 4.0 - q0));
        mup = static_cast<float>(c.ul * Fr);
      } else {
        mup += dmu;
      }
      pr = pcrush;
    } else if (ptrial >= pmin) {
      pr = ptrial;
    } else {
      // Below the tension limit the pressure is held at pmin and the excess becomes volumetric
      // plastic strain, which lowers mup and counts as damage through dmu.
      dmu = static_cast<float>(ratio_or(pmin - ptrial, Ke, 0.0));
      mup -= dmu;
      pr = pmin;
    }
  } else {
    // With the pores closed the trial pressure is a cubic in the compression beyond ul and no
    // longer depends on mup.
    const float mb = mu - c.ul;
    const float ptrial = c.K1 * mb + c.K2 * mb * mb + c.K3 * mb * mb * mb;
    if (ptrial >= pmin) {
      pr = ptrial;
    } else {
      dmu = static_cast<float>(ratio_or(pmin - ptrial, Ke, 0.0));
      mup -= dmu;
      pr = pmin;
    }
  }
  const double edot =
      ratio_or(sqrt(2.0 / 3.0 *
                    (double{p.strain_increment[i]} * p.strain_increment[i] +
                     double{p.strain_increment[n + i]} * p.strain_increment[n + i] +
                     double{p.strain_increment[2 * n + i]} * p.strain_increment[2 * n + i] +
                     2.0 * (double{p.strain_increment[3 * n + i]} * p.strain_increment[3 * n + i] +
                            double{p.strain_increment[4 * n + i]} * p.strain_increment[4 * n + i] +
                            double{p.strain_increment[5 * n + i]} * p.strain_increment[5 * n + i]))),
               c.dt, 0.0);
  const float R = static_cast<float>(1.0 + c.C * log(fmax(1.0, ratio_or(edot, c.eps0, 0.0))));
  const float Ps = static_cast<float>(ratio_or(pr, c.fc, 0.0));
  float a, b;
  // The strength uses the pressure just computed, so the pressure block must run first. Under
  // compression b adds friction that damage does not reduce; in tension the cohesive part a falls
  // linearly, reaching zero at pr = -T.
  if (Ps > 0.0f) {
    a = R * c.A;
    b = R * c.B * powf(Ps, c.n);
  } else {
    a = R * c.A * (1.0f + static_cast<float>(ratio_or(pr, c.T, 0.0)));
    b = 0.0f;
  }
  const float ef =
      fmaxf(c.efmin, c.D1 * powf(fmaxf(1e-20f, Ps + static_cast<float>(ratio_or(c.T, c.fc, 0.0))), c.D2));
  // Volumetric damage is added before the strength is evaluated, so crushing already weakens the
  // shear strength of this step.
  if (dmu > 0.0f) D = grow_damage(D, dmu, ef);
  const double sn = double{a} * (1.0 - D) + b;
  float dec = 0.0f;
  const float cap = c.fc * c.sfmax;
  if (trial > cap && trial > 0.0f) {
    // trial and de0 shrink together with the stress, so the yield test below starts from the
    // capped state. A trial of 120 against a cap of 90 gives k = 0.75 and books a quarter of de0
    // as plastic strain.
    const float k = cap / trial;
    dec = de0 * (1.0f - k);
    D = grow_damage(D, dec, ef);
    for (int q = 0; q < 6; ++q) t[q] *= k;
    trial *= k;
    de0 *= k;
  }
  const float sy = static_cast<float>(c.fc * sn);
  if (trial > sy && trial > 0.0f) {
    // Solves for stress return and damage softening together. With 3 G ef = 250, R fc A = 50,
    // trial 100 and sy 80, den is 200 and damage grows by 0.1; with Ps > 0 the strength is then
    // 75, which equals 100 - 250 * 0.1. A den of zero or less means softening outruns unloading,
    // so damage goes straight to 1.
    const double den = 3.0 * double{G} * ef - double{R} * c.fc * c.A;
    D = den > 0.0 ? static_cast<float>(fmin(1.0, double{D} + (double{trial} - sy) / den)) : 1.0f;
    const float kk = fmaxf(0.0f, c.fc * (a * (1.0f - D) + b) / trial);
    for (int q = 0; q < 6; ++q) t[q] *= kk;
    // Adds to the plastic strain of the cap, hence += on a value that may already be set.
    dec += de0 * (1.0f - kk);
  }
  if (D >= 1.0f) pr = fmaxf(0.0f, pr);
  for (int q = 0; q < 6; ++q) p.deviatoric_stress[q * n + i] = t[q];
  p.pressure[i] = pr;
  h[i] = h[i] + dec;
  h[n + i] = trial;
  h[2 * n + i] = D;
  h[3 * n + i] = mup;
  h[4 * n + i] = ev;
}

}  // namespace particles
