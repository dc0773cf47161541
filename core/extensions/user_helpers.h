// Plasticity return helpers and registration routines that user-material
// libraries call back by name, and that the built-in material models share.
//
// Three yield criteria in elastic-predictor form:
//   von Mises   seq = sqrt(1.5 (s1^2 + s2^2 + s3^2) + 3 (s4^2 + s5^2 + s6^2))
//               of a deviatoric stress s (xx, yy, zz, xy, yz, zx);
//   Tresca-type seq = ((|p1 - p2|^n + |p2 - p3|^n + |p3 - p1|^n) / 2)^(1/n)
//               of the principal values p of a stress, integer n >= 1
//               (n = 2 is von Mises, large n approaches Tresca);
//   Hosford     the same sum, phi = sum / 2 and seq = phi^(1/n).
// The sums take absolute differences and the flow directions use
// sign(x) |x|^(n-1), so odd exponents give the outward normal as even ones
// do. Only differences of principal values enter, so pressure never yields.
//
// A 1-routine tests the trial stress (yield when seq > 1.00001 sy, then
// dep1 = (seq - sy) / (3 G), the perfectly plastic estimate); the caller then
// evaluates its hardening at ep + dep1 and calls the matching 2-routine (or
// its rate form, R(r) = (1 + r / C)^q) which returns the stress to the
// surface. Every result goes through the arguments; nothing is allocated and
// nothing is kept between calls, so the routines may run on any thread. The
// inline bodies below are the per-point versions of the exported routines
// (extern "C", every argument by pointer) that the built-in models call
// directly.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

#include "core/mesh/eigen_polar.h"
#include "core/database/host_device.h"
#include "core/mesh/tensor_math.h"

extern "C" {
void vonmises_1_(const double* g, const double* sy, double* seq, const double* s, double* dep1, std::int32_t* flag);
void vonmises_2_(const double* sy0, const double* sy1, double* seq, double* s, const double* dep1, double* ep,
                 double* dep);
void vonmises_2_rate_(const double* g, const double* sy0, const double* sy1, double* seq, double* s, double* ep,
                      double* dep, const double* q, const double* c, const double* dt, double* epdot);
void tresca_1_(const std::int32_t* n, const double* g, const double* sy, double* seq, const double* s, double* pv,
               double* dep1, std::int32_t* flag);
void tresca_2_(const std::int32_t* n, const double* g, const double* sy0, const double* h, double* seq, double* s,
               double* pv, double* ep, double* dep, std::int32_t* count);
void tresca_2_rate_(const std::int32_t* n, const double* g, const double* sy0, const double* h, double* seq,
                    double* s, double* pv, const double* dep1, double* ep, double* dep, const double* q,
                    const double* c, const double* dt, double* epdot, std::int32_t* count);
void hosford_1_(const double* g, const std::int32_t* n, const double* sy, double* seq, double* phi, const double* s,
                double* pv, double* dep1, std::int32_t* flag);
void hosford_2_(const double* g, const std::int32_t* n, const double* sy0, const double* sy1, double* seq,
                double* phi, double* s, double* pv, const double* dep1, double* ep, double* dep);
void mat_user_set_name_(const std::int32_t* t, const std::int32_t* slot, const char* name,
                        const std::int32_t* length);
void mat_user_set_damage_(const std::int32_t* t, const std::int32_t* k, const std::int32_t* v,
                          const std::int32_t* c);
}

// ------------------------------------------------------------ registration

inline constexpr int kUserMaterialNumbers = 10;  // 1-5 library, 6-10 Python
inline constexpr int kUserOutputSlots = 25;
inline constexpr int kUserOutputNameLength = 40;  // with the closing NUL

// State variables a user material names for output: per user material
// number t (index t - 1) and slot i (index i - 1) an active flag and a
// NUL-terminated name. Read by the material report and the result output.
struct UserMaterialOutputs {
  std::int32_t active[kUserMaterialNumbers][kUserOutputSlots];
  char name[kUserMaterialNumbers][kUserOutputSlots][kUserOutputNameLength];
};
static_assert(sizeof(UserMaterialOutputs) ==
              kUserMaterialNumbers * kUserOutputSlots * (4 + kUserOutputNameLength));
extern UserMaterialOutputs user_material_outputs;

// Per user material number t (index t - 1): the damage setting declared by
// mat_user_set_damage_ (-curve when a curve is given, else the value).
extern std::int32_t user_material_damage[kUserMaterialNumbers];

// What each user material declares before the material set-up (index t - 1
// for material number t): the erosion source (negative: minus the record
// slot holding the erosion flag; otherwise the constant flag) and up to 25
// record slots holding curve user IDs (0: none). The set-up of the user
// materials turns those slots into internal curve indices.
inline constexpr int kUserCurveSlots = 25;
struct UserMaterialDeclarations {
  std::int32_t erosion[kUserMaterialNumbers];
  std::int32_t curve_slots[kUserMaterialNumbers][kUserCurveSlots];
};
extern UserMaterialDeclarations user_material_declarations;

// Clears the output table, the damage settings and the declarations (start
// of a run, tests).
void reset_user_material_tables();

// History variables one point of a user material may declare.
inline constexpr int kMaxUserHistory = 1000;

// Ends the run with status 1 when a value that user material number t
// (1-10) declared at set-up lies outside [low, high]; the message names the
// declaring routine, what was declared and the material.
void check_user_declared(int t, std::string_view what, std::int32_t value, std::int32_t low, std::int32_t high);

// The checks of what user material number t declared that hold for every
// user material: its history count (0 to kMaxUserHistory) and its damage
// variable (0: none, else a position in the point's history).
void check_user_declarations(int t, std::int32_t history_count);

// ------------------------------------------------------------ point versions

namespace yield_detail {

inline constexpr double kYieldTolerance = 1.00001;
inline constexpr double kTwoThirds = 2.0 / 3.0;
// Passes of the rate bisections and of the Tresca-type return.
inline constexpr int kRatePasses = 100;
inline constexpr int kTrescaPasses = 100;
inline constexpr int kHosfordPasses = 4;

// x^n for an integer n >= 0 by repeated squaring (n = 0 gives 1).
QGPU_HD inline double ipow(double x, int n) {
  double result = 1.0;
  double base = x;
  while (n > 0) {
    if (n & 1) result *= base;
    base *= base;
    n >>= 1;
  }
  return result;
}

// sign(x) |x|^m: the derivative term of |x|^(m+1) / (m + 1).
QGPU_HD inline double signed_power(double x, int m) {
  const double v = ipow(std::fabs(x), m);
  return x < 0.0 ? -v : v;
}

// |p1 - p2|^n + |p2 - p3|^n + |p3 - p1|^n.
QGPU_HD inline double difference_sum(const double* p, int n) {
  return ipow(std::fabs(p[0] - p[1]), n) + ipow(std::fabs(p[1] - p[2]), n) + ipow(std::fabs(p[2] - p[0]), n);
}

// (sum / 2)^(1/n).
QGPU_HD inline double tresca_equivalent(const double* p, int n) {
  return std::pow(0.5 * difference_sum(p, n), 1.0 / n);
}

QGPU_HD inline double rate_factor(double r, double q, double c) { return std::pow(1.0 + r / c, q); }

// Yield test shared by the 1-routines; dep1 is written only on yielding.
QGPU_HD inline void yield_test(double g, double sy, double seq, double& dep1, std::int32_t& flag) {
  if (seq > kYieldTolerance * sy) {
    dep1 = (seq - sy) / (3.0 * g);
    flag = 1;
  } else {
    flag = 0;
  }
}

// Principal values and unit eigenvectors (vector k at v[3k .. 3k + 2]).
QGPU_HD inline void principal(const double* s, double* p, double* v) {
  eigval_3x3_symm(s, p);
  eigvec_3x3_symm(s, p, v);
}

// s = sum over k of p_k e_k e_k^T, in the order xx, yy, zz, xy, yz, zx.
QGPU_HD inline void rebuild(const double* p, const double* v, double* s) {
  for (int i = 0; i < 6; ++i) s[i] = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double* e = v + 3 * k;
    s[0] += p[k] * e[0] * e[0];
    s[1] += p[k] * e[1] * e[1];
    s[2] += p[k] * e[2] * e[2];
    s[3] += p[k] * e[0] * e[1];
    s[4] += p[k] * e[1] * e[2];
    s[5] += p[k] * e[2] * e[0];
  }
}

// Flow direction of the Tresca-type criterion in principal space, with
// E = |w|^2, F = sqrt(2/3 E) and the denominator H F + 2 G E.
struct TrescaFlow {
  double w[3];
  double f;
  double d;
};
QGPU_HD inline TrescaFlow tresca_flow(const double* p, int n, double seq, double g, double h) {
  const double a = (p[0] - p[1]) / seq, b = (p[1] - p[2]) / seq, c = (p[2] - p[0]) / seq;
  const double sum = ipow(std::fabs(a), n) + ipow(std::fabs(b), n) + ipow(std::fabs(c), n);
  const double pa = signed_power(a, n - 1), pb = signed_power(b, n - 1), pc = signed_power(c, n - 1);
  TrescaFlow flow;
  flow.w[0] = (pa - pc) / sum;
  flow.w[1] = (pb - pa) / sum;
  flow.w[2] = (pc - pb) / sum;
  const double e = flow.w[0] * flow.w[0] + flow.w[1] * flow.w[1] + flow.w[2] * flow.w[2];
  flow.f = std::sqrt(kTwoThirds * e);
  flow.d = h * flow.f + 2.0 * g * e;
  return flow;
}

}  // namespace yield_detail

// A flow stress below zero (a softening law run past its end) taken as 0: a
// negative one would turn the deviator over in the return and book negative
// plastic work. NaN is kept, so that the run-time checks still see it.
QGPU_HD inline double floored_flow_stress(double sy) { return sy < 0.0 ? 0.0 : sy; }

QGPU_HD inline void vonmises_1(double g, double sy, double& seq, const double* s, double& dep1, std::int32_t& flag) {
  sy = floored_flow_stress(sy);
  seq = von_mises_deviator(s);
  yield_detail::yield_test(g, sy, seq, dep1, flag);
}

// Secant hardening return: rho = x / max(sy1 + x - sy0, x / 2), x = seq - sy0.
QGPU_HD inline void vonmises_2(double sy0, double sy1, double& seq, double* s, double dep1, double& ep, double& dep) {
  sy0 = floored_flow_stress(sy0);
  sy1 = floored_flow_stress(sy1);
  const double x = seq - sy0;
  const double d = std::fmax(sy1 + x - sy0, 0.5 * x);
  const double rho = x / d;
  dep = dep1 * rho;
  ep += dep;
  // A law that softens to its floor within the step could return past the
  // origin: the returned stress stops at 0 (hardening never reaches this).
  const double f = floored_flow_stress((seq - x * rho) / seq);
  for (int i = 0; i < 6; ++i) s[i] *= f;
  seq *= f;
}

// Rate-dependent return: bisection on the plastic strain rate, at most 100
// passes, until the rate factor changes by at most 0.1 %.
QGPU_HD inline void vonmises_2_rate(double g, double sy0, double sy1, double& seq, double* s, double& ep, double& dep,
                            double q, double c, double dt, double& epdot) {
  using namespace yield_detail;
  sy0 = floored_flow_stress(sy0);
  sy1 = floored_flow_stress(sy1);
  const double r0 = rate_factor(epdot, q, c);
  double a = 1.0, r = 0.0;
  if (sy0 * r0 < seq) {
    a = r0;
    r = epdot;
  }
  double lo = 0.0, hi = (seq - sy0) / (3.0 * g * dt);
  double v = 0.0, rho = 0.0;
  for (int pass = 0; pass < kRatePasses; ++pass) {
    double change = 1.0;
    if (sy0 * a > seq) {
      hi = std::fmin(hi, r);
      r = 0.9 * lo + 0.1 * hi;
      a = rate_factor(r, q, c);
    } else {
      v = seq - sy0 * a;
      const double d = std::fmax(a * sy1 - a * sy0 + v, 0.5 * v);
      rho = v / d;
      dep = v * rho / (3.0 * g);
      const double rate = dep / dt;
      if (rate > r) {
        lo = std::fmax(lo, r);
        hi = std::fmin(hi, rate);
      }
      if (r > rate) {
        lo = std::fmax(lo, rate);
        hi = std::fmin(hi, r);
      }
      change = std::fabs(rate_factor(rate, q, c) / a - 1.0);
      r = 0.5 * (hi + lo);
      a = rate_factor(r, q, c);
    }
    if (!(change > 0.001)) break;
  }
  epdot = r;
  ep += dep;
  const double f = floored_flow_stress((seq - std::fmax(0.0, rho) * v) / seq);
  for (int i = 0; i < 6; ++i) s[i] *= f;
  seq *= f;
}

QGPU_HD inline void tresca_1(int n, double g, double sy, double& seq, const double* s, double* pv, double& dep1,
                     std::int32_t& flag) {
  sy = floored_flow_stress(sy);
  eigval_3x3_symm(s, pv);
  seq = yield_detail::tresca_equivalent(pv, n);
  yield_detail::yield_test(g, sy, seq, dep1, flag);
}

// Return along the flow direction of the trial stress with linear hardening
// H; the iteration ends when seq matches the yield stress within 1e-5 or
// after 100 passes (the values of the last pass are returned).
QGPU_HD inline void tresca_2(int n, double g, double sy0, double h, double& seq, double* s, double* pv, double& ep,
                     double& dep, std::int32_t& count) {
  using namespace yield_detail;
  double v[9];
  principal(s, pv, v);
  const TrescaFlow flow = tresca_flow(pv, n, seq, g, h);
  double y = sy0, sum = 0.0;
  count = 0;
  do {
    const double dl = (seq - y) / flow.d;
    for (int k = 0; k < 3; ++k) pv[k] -= flow.w[k] * 2.0 * g * dl;
    seq = tresca_equivalent(pv, n);
    sum += flow.f * dl;
    y = floored_flow_stress(sy0 + h * sum);
    ++count;
  } while (std::fabs(seq / y - 1.0) > 1.0e-5 && count < kTrescaPasses);
  dep = sum;
  ep += sum;
  rebuild(pv, v, s);
}

QGPU_HD inline void tresca_2_rate(int n, double g, double sy0, double h, double& seq, double* s, double* pv, double dep1,
                          double& ep, double& dep, double q, double c, double dt, double& epdot,
                          std::int32_t& count) {
  using namespace yield_detail;
  double v[9];
  principal(s, pv, v);
  const TrescaFlow flow = tresca_flow(pv, n, seq, g, h);
  const double r0 = rate_factor(epdot, q, c);
  double a = 1.0, r = 0.0;
  if (seq > sy0 * r0) {
    a = r0;
    r = epdot;
  }
  double lo = 0.0, hi = dep1 / dt;
  double dl = 0.0;
  count = 0;
  for (int pass = 0; pass < kRatePasses; ++pass) {
    ++count;
    const double over = seq - sy0 * a;
    dl = std::fmax(0.0, over) / flow.d;
    dep = flow.f * dl;
    const double rate = dep / dt;
    if (r < rate) {
      hi = std::fmin(hi, rate);
      lo = std::fmax(lo, r);
    }
    if (r > rate) {
      hi = std::fmin(hi, r);
      lo = std::fmax(lo, rate);
    }
    const double change = std::fabs(rate_factor(rate, q, c) / a - 1.0);
    r = 0.5 * (hi + lo);
    a = rate_factor(r, q, c);
    if (!(change > 0.001)) break;
  }
  epdot = r;
  for (int k = 0; k < 3; ++k) pv[k] -= flow.w[k] * 2.0 * g * dl;
  seq = tresca_equivalent(pv, n);
  ep += dep;
  rebuild(pv, v, s);
}

QGPU_HD inline void hosford_1(double g, int n, double sy, double& seq, double& phi, const double* s, double* pv,
                      double& dep1, std::int32_t& flag) {
  sy = floored_flow_stress(sy);
  eigval_3x3_symm(s, pv);
  phi = 0.5 * yield_detail::difference_sum(pv, n);
  seq = std::pow(phi, 1.0 / n);
  yield_detail::yield_test(g, sy, seq, dep1, flag);
}

// Newton-like return with the hardening modulus (sy1 - sy0) / dep1: up to
// four passes (relaxed to one half once the residual grows), then a radial
// return of the deviatoric part when they did not converge.
QGPU_HD inline void hosford_2(double g, int n, double sy0, double sy1, double& seq, double& phi, double* s, double* pv,
                      double dep1, double& ep, double& dep) {
  using namespace yield_detail;
  sy0 = floored_flow_stress(sy0);
  sy1 = floored_flow_stress(sy1);
  double v[9];
  principal(s, pv, v);
  const double b = 0.5 * std::pow(phi, 1.0 / n - 1.0);
  const double d12 = pv[0] - pv[1], d23 = pv[1] - pv[2], d31 = pv[2] - pv[0];
  const double q12 = signed_power(d12, n - 1), q23 = signed_power(d23, n - 1), q31 = signed_power(d31, n - 1);
  const double gk[3] = {(q12 - q31) * b, (q23 - q12) * b, (q31 - q23) * b};
  const double e = gk[0] * gk[0] + gk[1] * gk[1] + gk[2] * gk[2];
  const double hs = (sy1 - sy0) / dep1;
  double y = sy0, sum = 0.0, relax = 1.0, previous = 1.0;
  bool converged = false;
  for (int pass = 0; pass < kHosfordPasses && !converged; ++pass) {
    const double j = std::sqrt(kTwoThirds * e);
    const double dl = (seq - y) * relax / (hs * j + 2.0 * g * e);
    for (int k = 0; k < 3; ++k) pv[k] -= gk[k] * 2.0 * g * dl;
    phi = 0.5 * difference_sum(pv, n);
    seq = std::pow(phi, 1.0 / n);
    sum += j * dl;
    y = sum * hs + sy0;
    const double residual = std::fabs(seq / y - 1.0);
    if (residual > previous) relax = 0.5;
    previous = residual;
    converged = !(residual > 1.0e-5);
  }
  if (!converged) {
    const double dl = (seq - y) / (hs + 3.0 * g);
    sum += dl;
    const double factor = 1.0 - 3.0 * g * dl / seq;
    const double mean = (pv[0] + pv[1] + pv[2]) / 3.0;
    for (int k = 0; k < 3; ++k) pv[k] = mean + (pv[k] - mean) * factor;
  }
  dep = sum;
  ep += sum;
  rebuild(pv, v, s);
}
