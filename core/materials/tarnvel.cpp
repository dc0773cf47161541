/*
 * Advances one integration point of a metal whose flow stress comes from two dislocation
 * densities, one for the deformed and one for the recrystallised material. The update returns a
 * trial deviator to a flow stress estimated for the end of the step, then lets the resulting
 * plastic strain drive densities, vacancies, heating, damage and grain growth. Later blocks use
 * what earlier ones have changed, so their order matters. The initialiser must run first, because
 * the update divides by the stored radii and the generated density.
 */
#include "core/materials/tarnvel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/expressions/curve_queries.h"
#include "core/extensions/user_helpers.h"
#include "core/input/units.h"
#include "core/materials/damage.h"
#include "core/materials/metal_point.h"

using material_point::parm;
using material_point::round_int;
using metal_point::parameter_or_curve;

namespace {

constexpr double kGasConstant = 8.314499855041504;
constexpr int kQuantityEnergy = 6;
constexpr int kQuantityTemperature = 8;
constexpr double kSphere = 4.0 * std::numbers::pi / 3.0;
constexpr double kTenthSingle = 0.10000000149011612;

// A density change held above the floor and to a loss of at most a tenth.
double bounded(double delta, double rho, double rho_min) {
  // The floor can turn the change positive, which lifts a density below rho_min up to it. With rho
  // 100, rho_min 1 and delta -50 the floor leaves -50, then the factor 0.2 cuts the loss to -10.
  delta = std::max(delta, rho_min - rho);
  if (-delta > kTenthSingle * rho) delta *= 0.1 * rho / std::fabs(delta);
  return delta;
}

// exp(-Q / RT); 0 at a temperature of 0, where nothing is thermally activated.
double arrhenius(double Q, double RT) { return RT > 0.0 ? std::exp(-Q / RT) : 0.0; }

}  // namespace

double gas_constant(int unit_system) {
  if (unit_system < 1 || unit_system > kUnitSystemCount) return kGasConstant;
  const UnitSystemRow& row = unit_system_table.systems[unit_system];
  // The constant is an energy per temperature, so the energy factor multiplies it and the
  // temperature factor divides it.
  return kGasConstant * row.factors[kQuantityEnergy] / row.factors[kQuantityTemperature];
}

void update_mat_tarnvel(const double* S, const double* D, double* T, double* H, const double* M, std::int32_t& nf,
                        const MaterialStepValues& step) {
  const double dt = step.dt;
  const double gas = parm(M, kTarnvelGasConstantSlot);
  const double sig0 = parm(M, 7), alpha = parm(M, 8), m = parm(M, 9), rp = parm(M, 10), fp = parm(M, 11);
  const double r0 = parm(M, 12), L0 = parm(M, 13), L1 = parm(M, 14), L2 = parm(M, 15), omega = parm(M, 16);
  const double kp = parm(M, 17), kv1 = parm(M, 18), kv2 = parm(M, 19), M0 = parm(M, 20), Dm0 = parm(M, 21);
  const double Qm0 = parm(M, 22), Qv = parm(M, 23), Qmd = parm(M, 24), Qg = parm(M, 25), rho0 = parm(M, 26);
  const double rho_rec0 = parm(M, 27), gamma = parm(M, 29), kg = parm(M, 30), Mg0 = parm(M, 31), cd = parm(M, 32);
  const double cm = parm(M, 33), QN = parm(M, 34), kN = parm(M, 35), kr = parm(M, 36);
  double eps_p = H[0], temp = H[1], dmg = H[2], dmg2 = H[3];
  double rho_d = H[4], rho_r = H[5], rho_g = H[6], c_d = H[7], c_r = H[8], r_d = H[9], R = H[10];
  double X = H[12], A = H[14], B = H[15];
  const double t_prev = H[16];

  // 1. Elastic constants and the Burgers vector at T.
  const double E = parameter_or_curve(M, 2, 38, temp), nu = parameter_or_curve(M, 3, 39, temp);
  const double b = load_curve(round_int(parm(M, 28)), temp);
  const double G = E / (2.0 * (1.0 + nu)), K = E / (3.0 * (1.0 - 2.0 * nu));
  const double rho_min = 0.01 * rho0;

  // 2. Pressure.
  const double eps_v = S[0] + S[1] + S[2] -
                       parm(M, mat_slot::heat_expansion) * (temp - parm(M, mat_slot::reference_temperature));
  // Positive in compression, and taken from the total strain, so no pressure is carried over from
  // the last step.
  const double p = -K * eps_v;

  // 3. Thermally activated terms.
  const double RT = gas * temp;
  const double Dm = Dm0 * arrhenius(Qm0 - Qv, RT);
  const double Mc = RT > 0.0 ? M0 * Dm0 * arrhenius(Qm0 - Qv - Qmd, RT) * G * b * b * b / temp : 0.0;
  const double c_eq = arrhenius(Qv, RT);

  // Precipitate volume fraction over radius; without precipitates (fp or
  // rp 0) their terms vanish rather than give 0 / 0.
  const double precipitates = fp != 0.0 && rp != 0.0 ? fp / rp : 0.0;

  // 4. Mean free paths.
  double a = 1.0 / (L1 * r0);
  double lambda_d = 1.0 / (a + std::sqrt(rho_d) / L2);
  // Precipitates shorten the path only when rp exceeds it, which also keeps rp = 0 out of the
  // division. With L1 * r0 = 10 and sqrt(rho_d) / L2 = 0.1 the path is 5; rp = 8 with fp / (L0 *
  // rp) = 0.05 reduces it to 4. The enlarged a also enters lambda_r.
  if (rp > lambda_d) {
    a += fp / (L0 * rp);
    lambda_d = 1.0 / (a + std::sqrt(rho_d) / L2);
  }
  const double lambda_r = 1.0 / (a + std::sqrt(rho_r) / L2);

  // 5-6. Deviatoric predictor and the Taylor flow stress.
  double s[6], de[6];
  material_point::stress_deviator(T, s);
  material_point::strain_deviator(D, de);
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * G * de[i];
  const double taylor = alpha * m * G * b;
  const double sigma_y = floored_flow_stress(sig0 + taylor * (std::sqrt(rho_d) * (1.0 - X) + std::sqrt(rho_r) * X));
  double se = 0.0, dl = 0.0, dp = 0.0, g = 0.0;
  std::int32_t plastic = 0;
  vonmises_1(G, sigma_y, se, s, dl, plastic);

  // 7-8. Storage and recovery of both populations.
  // Dislocations stored per unit plastic strain (none without a Burgers
  // vector or a mean free path).
  const double storage = lambda_d * b > 0.0 ? m / (lambda_d * b) : 0.0;
  double delta_d = 0.0, delta_r = 0.0;
  if (plastic == 1) {
    // The callers multiply the result by the density once more, so this loss grows with about the
    // square of the density.
    auto static_recovery = [&](double c, double rho) {
      return Mc * c * rho * (1.0 - kp * precipitates / std::sqrt(rho));
    };
    const double sd = static_recovery(c_d, rho_d), sr = static_recovery(c_r, rho_r);
    // The trial strain dl gives provisional densities and from them the flow stress at the end of
    // the step. Once vonmises_2 has set dp, the changes are formed again with it; the provisional
    // ones are dropped.
    const double store_trial = storage * dl;
    const double td = bounded((-omega * dl - dt * sd) * rho_d + store_trial, rho_d, rho_min);
    const double tr = bounded((-omega * dl - dt * sr) * rho_r + store_trial, rho_r, rho_min);
    const double sigma_y1 = sig0 + taylor * (std::sqrt(rho_d + td) * (1.0 - X) + std::sqrt(rho_r + tr) * X);
    vonmises_2(sigma_y, sigma_y1, se, s, dl, eps_p, dp);
    g = storage * dp;
    delta_d = (-omega * dp - dt * sd) * rho_d + g;
    delta_r = (-omega * dp - dt * sr) * rho_r + g;
  }
  // In an elastic step both changes are 0 here, so this only lifts a density that lies below the
  // floor.
  delta_d = bounded(delta_d, rho_d, rho_min);
  delta_r = bounded(delta_r, rho_r, rho_min);
  double rho_d1 = rho_d + delta_d;
  rho_g += g;

  // 9. Vacancies, from the densities at the start of the step.
  const double dc_eq = RT > 0.0 ? Qv / (RT * temp) * c_eq * (temp - t_prev) : 0.0;
  c_d += kv1 * std::sqrt(rho_d) * (b * dp - kv2 * c_d * Dm * dt * (c_d - c_eq)) + dc_eq;
  c_r += kv1 * std::sqrt(rho_r) * (b * dp - kv2 * c_r * Dm * dt * (c_r - c_eq)) + dc_eq;

  // 10. Heating.
  const double cp = parm(M, mat_slot::heat_capacity);
  if (cp != 0.0 && dp > 0.0) temp += se * parm(M, mat_slot::work_conversion) * dp / (parm(M, mat_slot::density) * cp);

  // 11. Damage and failure.
  const int criterion = round_int(parm(M, mat_slot::damage_criterion));
  const int mode = round_int(parm(M, mat_slot::failure_mode));
  if (criterion != 0 && (dmg < 1.0 || mode >= 2)) {
    se = von_mises_deviator(s);
    double rate = dt > 0.0 ? dp / dt : 0.0;
    damage_update(criterion, mode, M + (mat_slot::damage_references - 1), M + (mat_slot::damage_parameters - 1), dmg,
                  dmg2, s, se, p, S, eps_p, dp, rate, temp, eps_v, kIdentityDirections, dt);
  }
  metal_point::fail_by_damage(s, dmg, mode, nf);

  // 12. Recrystallisation.
  const double Mg = Mg0 * arrhenius(Qm0 - Qv - Qg, gas * temp);
  // rho_g sums storage without any loss, so w measures the recovered share: with cm = 1, rho_d1 =
  // 20 and rho_g = 100 it is 0.8, above the 0.75 that nucleation needs.
  const double w = 1.0 - std::pow(rho_d1 / rho_g, cm);
  const double P =
      w * gamma / lambda_d - gamma / R + cd * G * b * b * (rho_d1 - rho_rec0) - 1.5 * precipitates * w * gamma;
  const double dRg = kg * std::max(0.0, gamma / R - 1.2 * precipitates * gamma) * c_r * dt * Mg;
  // Coarsening keeps the volume A * R^3, so growth of the radius by 1 % removes about 3 % of the
  // grains.
  const double dNg = -3.0 * (A / R) * dRg;
  double dN = 0.0, Nt = 0.0;
  if (w > 0.75 && P > 0.0) {
    dN = kN * (1.0 - X) / (lambda_d * lambda_d * kSphere * r_d) * dt * arrhenius(QN, gas * temp);
    Nt = dNg + dN;
  }
  const double n_max = (1.0 - X) / (kSphere * r_d * R * R) * (std::exp(eps_p) + 1.0 + std::exp(-eps_p));
  // Growing grains beyond n_max pass to the coarsening ones: with n_max 50, B 45 and dN 10, B1 is
  // 50 and A1 gains 5.
  const double B1 = std::min(n_max, B + dN);
  double A1 = A + dNg + std::max(0.0, B + dN - n_max);
  const double total = A + B + Nt;
  double R1 = R;
  if (total > 0.0) {
    // New grains enter with radius lambda_d and shift the mean grain volume, hence the cubes and
    // the division by 3 R^2. The other two terms are weighted by the coarsening and growing
    // shares.
    R1 = R + dN * (lambda_d * lambda_d * lambda_d - R * R * R) / (3.0 * R * R * total) + dRg * A1 / total +
         0.5 * kr * (c_d + c_r) * dt * Mg * std::max(0.0, P) * B1 / total;
  }
  double X1 = std::max(X, kSphere * total * R1 * R1 * R1);
  if (X1 > 0.999) X1 = 1.0;
  const double dX = X1 - X;
  // Newly recrystallised volume brings in the density rho_rec0. With X1 = 0.3, dX = 0.1, an
  // updated density of 90 and rho_rec0 = 10 the mean is 70.
  double rho_r1 = X1 + dX != 0.0 ? ((rho_r + delta_r) * X1 + rho_rec0 * dX) / (X1 + dX) : rho_r + delta_r;
  // The shrink of the deformed grain has no finite value once X reaches 1;
  // it keeps its radius until the restart replaces it.
  if (dX != 0.0 && X1 < 1.0) r_d -= r0 / 3.0 * std::pow(1.0 - X1, -2.0 / 3.0) * dX;
  double B2 = B1;
  // The recrystallised material becomes the deformed material of the next cycle. This waits for a
  // plastic step; until then X stays at 1.
  if (X1 >= 1.0 && plastic == 1) {
    r_d = R1;
    rho_d1 = rho_r1;
    c_d = c_r;
    X1 = 0.0;
    A1 = 0.0;
    B2 = 0.0;
  }

  // 13-14. Stress and history.
  metal_point::stress_from(s, p, T);
  H[0] = eps_p;
  H[1] = temp;
  H[2] = dmg;
  H[3] = dmg2;
  H[4] = rho_d1;
  // X1 = 0 covers both a point not yet recrystallised and one just restarted, so the reset above
  // must come before these writes.
  H[5] = X1 != 0.0 ? rho_r1 : rho0;
  H[6] = rho_g;
  H[7] = c_d;
  H[8] = c_r;
  H[9] = r_d;
  H[10] = X1 != 0.0 ? R1 : lambda_d;
  H[11] = X1 == 0.0 ? lambda_r : lambda_d;
  H[12] = X1;
  H[14] = A1;
  H[15] = B2;
  H[16] = temp;
}

void init_mat_tarnvel(const double* M, double* H) {
  const double t0 = H[1] != 0.0 ? H[1] : parm(M, mat_slot::reference_temperature);
  const double gas = parm(M, kTarnvelGasConstantSlot);
  const double c0 = arrhenius(parm(M, 23), gas * t0);
  const double rho0 = parm(M, 26), r0 = parm(M, 12);
  H[1] = t0;
  H[16] = t0;
  H[4] = H[5] = H[6] = rho0;
  H[7] = H[8] = c0;
  H[9] = H[10] = r0;
  H[12] = parm(M, 37);
  // A fully recrystallised start needs the number of spheres of radius r0 that fill a unit volume,
  // about 2.39e-4 for r0 = 10.
  H[14] = parm(M, 37) == 1.0 ? 3.0 / (4.0 * std::numbers::pi * r0 * r0 * r0) : 0.0;
}
