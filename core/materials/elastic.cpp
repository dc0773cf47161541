#include "core/materials/elastic.h"

#include <algorithm>
#include <cmath>

#include "core/materials/damage.h"
#include "core/materials/elastic_point.h"

using material_point::fmax_value;
using material_point::parm;
using material_point::round_int;

namespace {

// The host damage step of a point: the material's criterion through the
// damage routine (plastic strain 0, identity directions).
struct HostElasticDamage {
  const ElasticConstants& m;
  const double* M;
  const double* S;
  double* H;
  double dt;
  void operator()(double& dmg, const double* T, double p, double em) const {
    double initial = H[8];  // a copy: the criteria's changes to it are not kept
    double seff = 0.0, rate = 0.0;
    damage_update(m.criterion, m.mode, M + (mat_slot::damage_references - 1), M + (mat_slot::damage_parameters - 1),
                  dmg, initial, T, seff, p, S, 0.0, 0.0, rate, H[6], em, kIdentityDirections, dt);
  }
};

inline void host_elastic_point(const ElasticConstants& m, const double* S, const double* D, double* T,
                               std::int32_t& nf, double* H, const double* M, double& s1, double& s2, double& s4,
                               const MaterialStepValues& step) {
  elastic_point(m, S, D, T, nf, H, s1, s2, s4, step.dt, HostElasticDamage{m, M, S, H, step.dt});
}

}  // namespace

void update_mat_elastic(const double* S, const double* D, double* T, std::int32_t& nf, double* H, const double* M,
                        double& s1, double& s2, double& s4, const MaterialStepValues& step) {
  host_elastic_point(elastic_constants(M), S, D, T, nf, H, M, s1, s2, s4, step);
}

void update_mat_elastic_points(int n, const double* S, const double* D, double* T, std::int32_t& nf, double* H,
                               std::int64_t history, const double* M, double& s1, double& s2, double& s4,
                               const MaterialStepValues& step) {
  const ElasticConstants m = elastic_constants(M);
  LinearElastic l;
  if (linear_elastic(M, step.dt, l)) {
    // Plain linear elasticity: elastic_point without the branches that do
    // nothing here (the damage it keeps is unchanged). The stiffness
    // outputs take the same larger value at every point, so once is enough.
    if (n > 0) {
      s2 = fmax_value(s2, l.k);
      s1 = fmax_value(s1, l.g);
    }
    for (int q = 0; q < n; ++q)
      linear_elastic_point(l, S + 6 * q, history != 0 ? H[history * q + 6] : 0.0, T + 6 * q);
    return;
  }
  // Points that keep no history (history 0: their values stay 0) each get
  // zero values.
  double none[kElasticHistory];
  for (int q = 0; q < n; ++q) {
    double* h = H + history * q;
    if (history == 0) {
      std::fill_n(none, kElasticHistory, 0.0);
      h = none;
    }
    host_elastic_point(m, S + 6 * q, D + 6 * q, T + 6 * q, nf, h, M, s1, s2, s4, step);
  }
}

bool linear_elastic(const double* M, double dt, LinearElastic& l) {
  const ElasticConstants m = elastic_constants(M);
  const bool viscous = m.c != 0.0 && dt > 1.0e-20;
  if (m.a != 0.0 || m.b != 0.0 || viscous || m.criterion != 0 || m.damp != 0.0) return false;
  l = LinearElastic{m.g, m.k, m.pc, m.heat_expansion, m.reference_temperature};
  return true;
}

void init_mat_elastic(const double* M, double* T, const double* S, double* H, double& xi, int restart) {
  const double t_ref = parm(M, mat_slot::reference_temperature);
  const double t0 = H[6] != 0.0 ? H[6] : t_ref;
  H[6] = t0;
  if (restart != 1) H[8] = H[7];
  if (round_int(parm(M, mat_slot::damage_criterion)) == 8) H[7] = 0.0;
  xi = parm(M, 9) / std::sqrt(2.0 * parm(M, mat_slot::density) * parm(M, mat_slot::youngs_modulus));
  const double mean = (T[0] + T[1] + T[2]) / 3.0;
  const double k = parm(M, mat_slot::bulk_modulus);
  const double initial = k * (S[0] + S[1] + S[2] - parm(M, mat_slot::heat_expansion) * (t0 - t_ref));
  for (int i = 0; i < 3; ++i) T[i] = T[i] - mean + initial;
}
