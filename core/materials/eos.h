// Energy bookkeeping around the point updates and the Gruneisen equation of
// state of the solid elements.
//
// The dispatcher books each step's work in two halves, once with the stress
// before the updates and once with the stress after them, so a point gains
// 0.5 (s_old + s_new) . deps V; the same pairing gives the pressure work of
// the equation of state. Point state per integration point: internal energy
// (single precision) and three equation-of-state reals (pressure, internal
// energy of the point, an additional pressure).
#pragma once

#include <cmath>
#include <cstdint>

#include "core/materials/material_point.h"

inline constexpr int kEosRecordReals = 50;
inline constexpr int kEosPointReals = 3;

// Half of one point's work of the step, w = 0.5 (stress . deps) V (0 when
// the first stress or strain-increment component is NaN), added to the
// point's energy.
inline double book_half_work(const double* s, const double* d, double volume, float& eint) {
  if (std::isnan(s[0]) || std::isnan(d[0])) return 0.0;
  const double w = 0.5 * (s[0] * d[0] + s[1] * d[1] + s[2] * d[2] + s[3] * d[3] + s[4] * d[4] + s[5] * d[5]) * volume;
  eint = static_cast<float>(static_cast<double>(eint) + w);
  return w;
}

// The two halves of one point's work of the step with the values the strain
// stage formed (rate: kWorkRateValues of work_rates.h, or null for the plain
// half works above). The first half was formed from the stress before the
// stress update: a point whose stress was cleared since (all six components
// 0, an eroded element) books none. The second half pairs the stress after
// the update with the displacement gradient of the step in the configuration
// after it.
inline double book_first_half_work(const double* s, const double* d, double volume, const double* rate,
                                   float& eint) {
  if (rate == nullptr) return book_half_work(s, d, volume, eint);
  if (std::isnan(s[0]) || std::isnan(d[0])) return 0.0;
  if (s[0] == 0.0 && s[1] == 0.0 && s[2] == 0.0 && s[3] == 0.0 && s[4] == 0.0 && s[5] == 0.0) return 0.0;
  const double w = rate[0];
  eint = static_cast<float>(static_cast<double>(eint) + w);
  return w;
}
inline double book_second_half_work(const double* s, const double* d, double volume, const double* rate,
                                    float& eint) {
  if (rate != nullptr && std::isnan(d[0])) return 0.0;
  return book_half_work(s, rate != nullptr ? rate + 1 : d, volume, eint);
}

// For points 1..n (6-vectors of stress and strain increment, one volume and
// one energy each): unless the first stress or first strain-increment
// component of the point is NaN, w = 0.5 (stress . deps) V is added to the
// point's energy and to a sum; total gains the sum. The sum is formed in
// fixed chunks (the same for any number of threads). Both routines share
// their loop out when called by a team (one thread alone otherwise).
// With rate not null (the points' kWorkRateValues each) the half `half`
// (1 or 2) is booked with book_first_half_work or book_second_half_work.
void accumulate_internal_energy(const double* stress, const double* deps, const double* volume, float* eint,
                                double& total, std::int64_t n, const double* rate = nullptr, int half = 1);

// total gains the sum of work[0 .. n - 1], formed as accumulate_internal_energy
// forms its sum (the same bits for the same terms).
void add_booked_work(const double* work, std::int64_t n, double& total);

// Half of the pressure work of the step: the point's energy (eos real 2)
// decreases by p (eos real 1) times 0.5 tr(deps) V. Nothing unless some part
// of the model has an equation of state.
void eos_half_pressure_work(const double* deps, const double* volume, double* eosdata, std::int64_t n);

// The same for one point (deps 6 values, eosdata kEosPointReals).
inline void eos_half_pressure_point(const double* d, double volume, double* e) {
  e[1] -= e[0] * 0.5 * (d[0] + d[1] + d[2]) * volume;
}

// The Gruneisen step of one point after its model update: pressure from the
// relative volume (S = eos real 1, Gamma = 2, bulk-viscosity length L = 3 of
// the part's record; K and rho0 from the material), a bulk viscosity under
// compression after time 0, plus the point's additional pressure; stored as
// eos real 1 and put in place of the mean stress. stiff_k takes the larger of
// itself and the tangent bulk modulus, stiff_visc of itself and the
// viscosity measure.
void eos_gruneisen_update(double* stress, const double* deps, double volume, double inivol, const double* eos,
                          const double* parm, double* eosdata, double& stiff_k, double& stiff_visc,
                          const MaterialStepValues& step);
