#include "core/materials/elastic_energy.h"

#include <algorithm>
#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/materials/material_record.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/material_history.h"
#include "core/mesh/tensor_math.h"

namespace {

// State of one point as the formulas use it.
struct PointState {
  double s[6];       // stress
  double eps[6];     // strain (engineering shears)
  double p;          // mean pressure -(s11 + s22 + s33) / 3
  double j;          // s':s' of the deviator (shears counted twice)
  double ev;         // volumetric strain
  double volume;
  double eint;       // accumulated internal energy
};

void set_pressure_terms(PointState& x) {
  x.p = -(x.s[0] + x.s[1] + x.s[2]) / 3.0;
  const double d0 = x.s[0] + x.p, d1 = x.s[1] + x.p, d2 = x.s[2] + x.p;
  x.j = d0 * d0 + d1 * d1 + d2 * d2 + 2.0 * (x.s[3] * x.s[3] + x.s[4] * x.s[4] + x.s[5] * x.s[5]);
}

// The elastic model without viscosity, and the user-library and Python
// models, book the points' internal energies as their elastic energy.
bool books_internal_as_elastic(int element, int type) {
  const int m = element_mat(element, type);
  if (m <= 0) return false;
  const int stored = element_mat_type(element, type);
  return (stored == 1 && mat_parm(m, 9) == 0.0) || (stored >= MAT_USER_1 && stored <= MAT_USER_PYTHON_5);
}

// Linear-elastic energy of the stress of point q: V (s':s' / 4G + p^2 / 2K).
double point_stress_energy(int element, int type, int q) {
  const int m = element_mat(element, type);
  const double g = mat_parm(m, 43), k_bulk = mat_parm(m, 44);
  if (!(g > 0.0) || !(k_bulk > 0.0)) return 0.0;
  PointState x;
  get_ip_stress(element, type, q, x.s);
  set_pressure_terms(x);
  const double e = ip_volume_(&element, &type, &q) * (x.j / (4.0 * g) + x.p * x.p / (2.0 * k_bulk));
  return std::isfinite(e) && e > 0.0 ? e : 0.0;
}

}  // namespace

double element_energies(int element, int type) {
  if (!is_solid_type(type)) return 0.0;
  const int m = element_mat(element, type);
  if (m <= 0) return 0.0;
  const int internal = element_mat_type(element, type) - 1;
  const int points = kTypePoints[type - 1];
  auto c = [m](int k) { return mat_parm(m, k); };
  const double g = c(43), k_bulk = c(44);
  auto h = [&](int point, int v) { return get_ip_history(element, type, point, v); };

  double eint[kMaxElementPoints];
  get_element_eint(element, type, eint);
  double total = 0.0;
  if (internal == 0 && c(9) == 0.0) {
    // Elastic without viscosity: the sum of the points' internal energies
    // (the other point values are not needed).
    for (int q = 0; q < points; ++q) total += eint[q];
    return total;
  }
  // The models that take their pressure from an equation of state: the
  // pressure's work is the point's equation-of-state energy, which is booked
  // whole as stored energy (the deviator's elastic energy is added for the
  // solids); taking the volumetric part from the current pressure instead
  // would leave the difference, of either sign, in the plastic column.
  const int stored_type = internal + 1;
  const bool eos_pressure = element_eos(element, type) != 0 &&
                            (stored_type == MAT_JC || stored_type == MAT_METAL || stored_type == MAT_FLUID ||
                             stored_type == MAT_ZA);

  for (int q = 1; q <= points; ++q) {
    PointState x;
    get_ip_stress(element, type, q, x.s);
    get_ip_strain(element, type, q, x.eps);
    x.ev = x.eps[0] + x.eps[1] + x.eps[2];
    x.volume = ip_volume_(&element, &type, &q);
    x.eint = eint[q - 1];
    set_pressure_terms(x);
    const double v = x.volume;

    // User-library and Python models: the solver does not know how a model
    // splits its stress work, and the energy of the stress alone differs
    // from the work by the integration error of the step, which would swing
    // the plastic column negative. The whole stress work is booked as
    // elastic energy.
    if (internal + 1 >= MAT_USER_1 && internal + 1 <= MAT_USER_PYTHON_5) {
      total += x.eint;
      continue;
    }
    if (eos_pressure) {
      const double deviator = stored_type == MAT_FLUID ? 0.0 : v * x.j / (4.0 * g);
      total += deviator + ip_eos_energy(element, type, q);
      continue;
    }
    switch (internal) {
      case 0:
        if (c(9) != 0.0) {
          const double m3 = x.ev / 3.0;
          const double e0 = x.eps[0] - m3, e1 = x.eps[1] - m3, e2 = x.eps[2] - m3;
          const double qq = std::sqrt(2.0 / 3.0 *
                                      (e0 * e0 + e1 * e1 + e2 * e2 +
                                       (x.eps[3] * x.eps[3] + x.eps[4] * x.eps[4] + x.eps[5] * x.eps[5]) / 2.0));
          total += v * (k_bulk * (x.ev - 1.0 + std::exp(-x.ev)) +
                        3.0 * g * qq * qq * (0.5 + c(7) / 3.0 * qq + c(8) / 4.0 * qq * qq));
        } else {
          total += x.eint;
        }
        break;
      case 3:
      case 38: break;
      case 7: total += v * x.p * x.p / (2.0 * k_bulk); break;
      case 8: {
        if (h(q, 7) == 1.0 || h(q, 8) == 1.0 || h(q, 9) == 1.0 || h(q, 10) == 1.0) break;
        if (c(7) == 0.0) {
          total += x.eint;
          break;
        }
        const double e[6] = {x.eps[0], x.eps[1], x.eps[2], 0.5 * x.eps[3], 0.5 * x.eps[4], 0.5 * x.eps[5]};
        double frame[9], r[6];
        get_ip_history_range(element, type, q, 11, 19, frame);
        rotate_sym_tensor(e, frame, r, 1);
        total += v * (0.5 * (c(24) * r[0] * r[0] + c(25) * r[1] * r[1] + c(25) * r[2] * r[2] +
                             2.0 * c(26) * r[0] * r[1] + 2.0 * c(26) * r[0] * r[2] + 2.0 * c(27) * r[1] * r[2]) +
                      c(28) * (r[3] * r[3] + r[5] * r[5]) + c(29) * r[4] * r[4]);
        break;
      }
      case 19:
        // The polynomial energy of the compression mu = V0 / V - 1 (history
        // 5 holds mu + 1) while the point carries a compressive pressure; in
        // tension the pressure is linear in mu, and a failed point whose
        // pressure was cut to 0 stores none: both book the energy p^2 / 2 K1
        // of the pressure the point carries. The bulking pressure dP
        // (history 2) the failing steps add to a compressed point holds the
        // share of their dissipation it took: (K1 mu + dP)^2 / 2 K1 -
        // (K1 mu)^2 / 2 K1 more.
        if (const double mu = h(q, 5) - 1.0; x.p > 0.0 && mu > 0.0) {
          const double dp = h(q, 2);
          const double bulking = c(20) > 0.0 && dp > 0.0 ? dp * mu + dp * dp / (2.0 * c(20)) : 0.0;
          total += v * (mu * mu * (c(20) / 2.0 + c(21) * mu / 3.0) + c(22) * std::pow(mu, 4) / 4.0 + bulking +
                        x.j / (4.0 * g));
        } else if (c(20) > 0.0) {
          total += v * (x.p * x.p / (2.0 * c(20)) + x.j / (4.0 * g));
        }
        break;
      case 20: total += v * (x.p * x.p / (2.0 * c(22)) + x.j / (4.0 * g)); break;
      case 22: total += v * 0.5 * dot_product6(x.s, x.eps); break;
      case 25: total += v * h(q, 11); break;
      case 27: total += x.eint - v * h(q, 61); break;
      case 29:
      case 34: total += x.eint; break;
      case 30: {
        // The ceramic's pressure is K1 (mu + bulking) plus the cubic terms of
        // the compression mu = exp(-ev) - 1; a fully damaged point carries no
        // tension (the point update cuts its pressure to 0). The energy is
        // that of the pressure the point carries: the polynomial energy of
        // its elastic compression mu + bulking while the point is compressed
        // and carries pressure, p^2 / 2 K1 otherwise, so a point whose
        // pressure was cut stores none.
        const double mu_e = std::exp(-x.ev) - 1.0 + h(q, 2);
        double volumetric = 0.0;
        if (x.p > 0.0 && mu_e > 0.0)
          volumetric = mu_e * mu_e * (c(15) / 2.0 + c(16) * mu_e / 3.0 + c(17) * mu_e * mu_e / 4.0);
        else if (c(15) > 0.0)
          volumetric = x.p * x.p / (2.0 * c(15));
        total += std::max(0.0, v * (x.j / (4.0 * g) + volumetric));
        break;
      }
      case 31: total += v * h(q, 20); break;
      case 33: {
        for (int i = 0; i < 6; ++i) x.s[i] -= h(q, 13 + i);
        set_pressure_terms(x);
        const double d = h(q, 2) / c(11);
        const double kd = (1.0 - d) * c(7) + d * c(8);
        total += v * (x.p * x.p / (2.0 * kd) + x.j / (4.0 * g));
        break;
      }
      case 39: total += h(q, 6); break;
      case 42: total += x.eint - h(q, 10); break;
      case 43: total += x.eint - h(q, 2); break;
      case 44: total += x.eint - h(q, 7); break;
      case 45: {
        const double h2 = h(q, 2);
        double w = h(q, 6) / h(q, 10);
        if (h2 < 1.0) w += h(q, 5) / h(q, 9) + x.j / (4.0 * (1.0 - h2) * g);
        total += v * w - c(39) * h(q, 11);
        break;
      }
      case 47: {
        double e_mod = c(2), nu = c(3);
        const double abscissa = h(q, 5);
        const int curve_e = nint(c(33)), curve_nu = nint(c(34));
        if (curve_e != 0) e_mod = load_curve(curve_e, abscissa);
        if (curve_nu != 0) nu = load_curve(curve_nu, abscissa);
        const double kt = e_mod / (3.0 * (1.0 - 2.0 * nu));
        const double gt = e_mod / (2.0 * (1.0 + nu));
        total += std::max(0.0, v * (x.p * x.p / (2.0 * kt) + x.j / (4.0 * gt)));
        break;
      }
      case 52: total += std::max(0.0, v * (x.j / (4.0 * g) + x.p * x.p / (2.0 * c(15)))); break;
      default: {
        total += v * (x.j / (4.0 * g) + x.p * x.p / (2.0 * k_bulk));
        break;
      }
    }
  }
  return total;
}

double raise_given_point_energies(int element, int type) {
  if (!is_solid_type(type) || element_mat(element, type) <= 0) return 0.0;
  const int points = kTypePoints[type - 1];
  double weight[kMaxElementPoints], weights = 0.0;
  for (int q = 1; q <= points; ++q) weights += weight[q - 1] = point_stress_energy(element, type, q);
  const double stored = books_internal_as_elastic(element, type) ? weights : element_energies(element, type);
  double eint[kMaxElementPoints], held = 0.0;
  get_element_eint(element, type, eint);
  for (int q = 0; q < points; ++q) held += eint[q];
  const double missing = stored - held;
  if (!(missing > 0.0) || !std::isfinite(missing)) return 0.0;
  // The energies are kept in single precision: each raised point is moved up
  // until the sum holds the stored energy (a few steps of the last digit).
  float raised[kMaxElementPoints];
  for (int q = 0; q < points; ++q) {
    const double share = weights > 0.0 ? weight[q] / weights : 1.0 / points;
    raised[q] = static_cast<float>(eint[q] + missing * share);
  }
  for (int step = 0; step < 16; ++step) {
    double sum = 0.0;
    for (int q = 0; q < points; ++q) sum += raised[q];
    if (sum >= stored) break;
    for (int q = 0; q < points; ++q)
      if (weights <= 0.0 || weight[q] > 0.0) raised[q] = std::nextafter(raised[q], HUGE_VALF);
  }
  double added = 0.0;
  for (int q = 0; q < points; ++q) {
    added += static_cast<double>(raised[q]) - static_cast<float>(eint[q]);
    eint[q] = raised[q];
  }
  set_element_eint(element, type, eint);
  return added;
}
