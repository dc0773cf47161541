/*
 * Books the work of a step into point energies and running totals, takes pressure work out of the
 * equation-of-state energies, and hands the Gruneisen step on to the shared point routine. A
 * running total is touched only after the whole sum is formed.
 */
#include "core/materials/eos.h"

#include "core/elements/work_rates.h"

#include <cmath>

#include "core/materials/eos_point.h"

#include "core/threads/team_threads.h"
#include "core/mesh/model_counts.h"

void accumulate_internal_energy(const double* stress, const double* deps, const double* volume, float* eint,
                                double& total, std::int64_t n, const double* rate, int half) {
  const double sum = team_chunk_sum(n, [&](std::int64_t i) -> double {
    const double* r = rate != nullptr ? rate + kWorkRateValues * i : nullptr;
    // Any half other than 1 books the second half; without rate values r stays null and both
    // halves reduce to 0.5 (stress . deps) V.
    return half == 1 ? book_first_half_work(stress + 6 * i, deps + 6 * i, volume[i], r, eint[i])
                     : book_second_half_work(stress + 6 * i, deps + 6 * i, volume[i], r, eint[i]);
  });
  // total is shared by the team, so it must gain the sum once, not once per thread.
  QUENTAR_SINGLE
  total += sum;
}

void add_booked_work(const double* work, std::int64_t n, double& total) {
  const double sum = team_chunk_sum(n, [&](std::int64_t i) -> double { return work[i]; });
  QUENTAR_SINGLE
  total += sum;
}

void eos_half_pressure_work(const double* deps, const double* volume, double* eosdata, std::int64_t n) {
  if (model_flags.eos_active == 0 || eosdata == nullptr) return;
  QUENTAR_FOR
  for (std::int64_t i = 0; i < n; ++i) eos_half_pressure_point(deps + 6 * i, volume[i], eosdata + kEosPointReals * i);
}

void eos_gruneisen_update(double* stress, const double* deps, double volume, double inivol, const double* eos,
                          const double* mat, double* eosdata, double& stiff_k, double& stiff_visc,
                          const MaterialStepValues& step) {
  eos_gruneisen_point(stress, deps, volume, inivol, eos, mat, eosdata, stiff_k, stiff_visc, step.time, step.dt);
}
