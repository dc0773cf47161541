/*
 * Evaluates the pressure history of one blast wave on one face, in model units. The charge and
 * path length are first reduced to a scaled distance, at which the fits give peaks, duration,
 * impulse and arrival in SI units. These are then scaled by charge and unit factors and shaped
 * into a decaying positive phase followed by a negative one. Nothing is stored between calls.
 */
#include "core/loads/air_blast.h"

#include <algorithm>
#include <cmath>

#include "core/input/units.h"

namespace {

// exp(c0 + c1 m + ... ) with m = ln z; the coefficients are single-precision
// values widened to double.
template <int N>
double exp_poly(const float (&c)[N], double m) {
  double sum = 0.0;
  double power = 1.0;
  for (int i = 0; i < N; ++i) {
    sum += static_cast<double>(c[i]) * power;
    power *= m;
  }
  return std::exp(sum);
}

// Coefficients run from the lowest power up, so at z = 1 (m = 0) only the first counts: exp(9.006)
// is about 8150 kPa.
constexpr float kReflectedNear[] = {9.006f, -2.6893f, -0.6295f, 0.1011f, 0.29255f, 0.13505f, 0.019736f};
constexpr float kReflectedFar[] = {8.8396f, -1.733f, -2.64f, 2.293f, -0.8232f, 0.14247f, -0.0099f};
constexpr float kIncidentNear[] = {7.2106f, -2.1069f, -0.3229f, 0.1117f, 0.0685f};
constexpr float kIncidentMid[] = {7.5938f, -3.0523f, 0.40977f, 0.0261f, -0.01267f};
constexpr float kIncidentFar[] = {6.0536f, -1.4066f};
constexpr float kDurationNear[] = {0.5426f, 3.2299f, -1.5931f, -5.9667f, -4.0815f, -0.9149f};
constexpr float kDurationMid[] = {0.5440f, 2.7082f, -9.7354f, 14.3425f, -9.7791f, 2.8535f};
constexpr float kDurationFar[] = {-2.4608f, 7.1639f, -5.6215f, 2.2711f, -0.44994f, 0.03486f};
constexpr float kImpulse[] = {6.7853f, -1.3466f, 0.101f, -0.01123f};

}  // namespace

BlastUnits model_blast_units() {
  const double* f = unit_system_table.model_unit_factors;
  BlastUnits u;
  u.length = f[2] != 0.0 ? f[2] : 1.0;
  u.time = f[3] != 0.0 ? f[3] : 1.0;
  u.stress = f[5] != 0.0 ? f[5] : 1.0;
  u.impulse = f[11] != 0.0 ? f[11] : 1.0;
  return u;
}

double blast_reflected_kpa(double z) { return blast_reflected_fit(z, std::log(z)); }
double blast_incident_kpa(double z) { return blast_incident_fit(z, std::log(z)); }

// m need not be ln z: the table writer passes the log of a differently scaled radius, so z must go
// on choosing the branch.
double blast_reflected_fit(double z, double m) {
  return z < 2.0 ? exp_poly(kReflectedNear, m) : exp_poly(kReflectedFar, m);
}

double blast_incident_fit(double z, double m) {
  if (z < 2.9) return exp_poly(kIncidentNear, m);
  if (z < 23.8) return exp_poly(kIncidentMid, m);
  return exp_poly(kIncidentFar, m);
}

double blast_duration_ms(double z) {
  const double m = std::log(z);
  if (z < 1.02) return exp_poly(kDurationNear, m);
  if (z < 2.8) return exp_poly(kDurationMid, m);
  return exp_poly(kDurationFar, m);
}

double blast_reflected_impulse(double z) { return exp_poly(kImpulse, std::log(z)); }

double blast_arrival_time(double z) { return 0.0024 * z - 0.0002 - 0.0037 * std::erf(0.38 * z); }

double air_blast_pressure(double w, double t0, double r, double& beta, double theta, int ground, double t,
                          const BlastUnits& units) {
  // A charge or stand-off that is not positive (or not a number) has no
  // scaled distance.
  if (!(w > 0.0) || !(r > 0.0)) return 0.0;
  double c = std::cbrt(w);
  // 0.7937 is the cube root of 1/2: w = 8 gives c = 1.587, the cube root of 4.
  if (ground == 0) c *= 0.7937;
  const double z = r / (c * units.length);
  if (!std::isfinite(z) || !(z > 0.0)) return 0.0;
  // Very close to the charge the arrival fit turns negative (about -0.0001 at z = 0.1), hence the
  // clamp.
  const double ta = std::max(0.0, blast_arrival_time(z) * c * units.time);
  const double tt = t + t0;
  if (ta > tt) return 0.0;

  double pr = blast_reflected_kpa(z);
  double pso = blast_incident_kpa(z);
  double ir = blast_reflected_impulse(z);
  // Set-up adds separate records for the charge and its mirror image, so each carries half. The
  // ratio j below is unaffected.
  if (ground != 0) {
    pr *= 0.5;
    pso *= 0.5;
    ir *= 0.5;
  }
  const double td = static_cast<double>(0.001f) * c * units.time * blast_duration_ms(z);
  pr = pr * 1000.0 * units.stress;
  pso = pso * 1000.0 * units.stress;
  ir = ir * units.impulse * c;

  const double j = pr * td / ir;
  // Larger root of beta^2 - j beta + j = 0, which matches the positive phase's impulse to ir when
  // exp(-beta) is neglected; j = 5 gives 3.618. Below j = 4 no real root exists and beta becomes
  // j/2.
  beta = 0.5 * j + std::sqrt(std::max(0.0, 0.25 * j * j - j));

  const double tau = tt - ta;
  const double pe = pso + (pr - pso) * std::max(0.0, std::cos(theta));
  if (tau < td) return pe * (1.0 - tau / td) * std::exp(-beta * tau / td);

  const double m = std::log(z);
  const double k = z < 0.3 ? 0.0104 : (z < 1.9 ? 0.003125 * m + 0.01201 : 0.0139);
  const double tn = c * units.time * k;
  const double s = (tau - td) / tn;
  if (s >= 1.0) return 0.0;
  const double negative = 0.5 * (1.0 - std::exp(-1.3 * z)) + 1.5 * (1.0 - std::exp(-static_cast<double>(0.042f) * z));
  // 4s(1 - s) peaks at 1 and has mean 2/3, so the factor 1.5 ir / tn gives the parabola the
  // impulse ir before the other factors reduce it.
  return -4.0 * s * (1.0 - s) * (pe / pr) * (1.5 * ir / tn) * negative;
}
