#include "core/materials/eos.h"

#include <cmath>

#include "core/elements/element_threads.h"
#include "core/mesh/model_counts.h"

void accumulate_internal_energy(const double* stress, const double* deps, const double* volume, float* eint,
                                double& total, std::int64_t n) {
  const double sum = team_chunk_sum(
      n, [&](std::int64_t i) -> double { return book_half_work(stress + 6 * i, deps + 6 * i, volume[i], eint[i]); });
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
  for (std::int64_t i = 0; i < n; ++i) {
    const double* d = deps + 6 * i;
    double* e = eosdata + kEosPointReals * i;
    e[1] -= e[0] * 0.5 * (d[0] + d[1] + d[2]) * volume[i];
  }
}

void eos_gruneisen_update(double* stress, const double* deps, double volume, double inivol, const double* eos,
                          const double* mat, double* eosdata, double& stiff_k, double& stiff_visc,
                          const MaterialStepValues& step) {
  using material_point::parm;
  const double rho0 = parm(mat, mat_slot::density);
  const double k = parm(mat, mat_slot::bulk_modulus);
  const double s = eos[0], gamma = eos[1], length = eos[2];
  const double energy = eosdata[1];

  const double eta = 1.0 - volume / inivol;
  double p, kt;
  if (s == 0.0 && gamma == 0.0) {
    p = k * std::log(inivol / volume);
    kt = k;
  } else if (eta > 0.0) {
    const double a = 0.5 * gamma * eta;
    const double b = 1.0 - s * eta;
    const double c = 1.0 / (b * b);
    p = gamma * energy / volume + k * eta * c * (1.0 - a);
    kt = (1.0 - eta) * k * ((1.0 - 2.0 * a) * c + s * 2.0 * eta * c * (1.0 - a) / b) + gamma * (energy / volume + p);
  } else {
    p = k * eta;
    kt = k;
  }
  stiff_k = std::fmax(stiff_k, kt);

  if (step.time != 0.0) {
    const double rate = (deps[0] + deps[1] + deps[2]) / step.dt;
    if (rate < 0.0) {
      const double l = length != 0.0 ? length : std::cbrt(volume);
      const double cq = rho0 * l * (0.06 * std::sqrt(k / rho0) + 1.5 * std::fabs(rate) * l);
      p += std::fabs(rate) * cq;
      stiff_visc = std::fmax(stiff_visc,
                             std::sqrt((volume / inivol) / (rho0 * parm(mat, mat_slot::shear_modulus_e))) * cq);
    }
  }

  p += eosdata[2];
  eosdata[0] = p;
  const double mean = -(stress[0] + stress[1] + stress[2]) / 3.0;
  for (int i = 0; i < 3; ++i) stress[i] = stress[i] + mean - p;
}
