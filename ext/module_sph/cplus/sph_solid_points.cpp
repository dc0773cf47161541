#include "ext/module_sph/cplus/sph_solid_points.h"

#include <cmath>

#include "core/materials/elastic.h"
#include "core/materials/johnson_cook.h"
#include "core/materials/material_record.h"

namespace sph_module {
namespace {

static_assert(kElasticHistory <= kSolidHistory && kJohnsonCookHistory <= kSolidHistory);

// Rotates a symmetric tensor t (xx, yy, zz, xy, yz, zx; shears scaled by
// `shear` to tensor values) by the spin w over dt: t += dt (w t - t w).
void rotate(double* t, const double (&w)[3][3], double dt, double shear) {
  const double a[3][3] = {{t[0], t[3] / shear, t[5] / shear},
                          {t[3] / shear, t[1], t[4] / shear},
                          {t[5] / shear, t[4] / shear, t[2]}};
  double r[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += w[i][k] * a[k][j] - a[i][k] * w[k][j];
      r[i][j] = a[i][j] + dt * s;
    }
  t[0] = r[0][0];
  t[1] = r[1][1];
  t[2] = r[2][2];
  t[3] = shear * 0.5 * (r[0][1] + r[1][0]);
  t[4] = shear * 0.5 * (r[1][2] + r[2][1]);
  t[5] = shear * 0.5 * (r[2][0] + r[0][2]);
}

double von_mises(const double* t) {
  const double mean = (t[0] + t[1] + t[2]) / 3.0;
  const double a = t[0] - mean, b = t[1] - mean, c = t[2] - mean;
  return std::sqrt(1.5 * (a * a + b * b + c * c) + 3.0 * (t[3] * t[3] + t[4] * t[4] + t[5] * t[5]));
}

}  // namespace

bool solid_law_supported(int type) { return type == MAT_ELASTIC || type == MAT_JC; }

void solid_point_init(SolidLaw& law, double* state) {
  for (int k = 0; k < kSolidStateStride; ++k) state[k] = 0.0;
  double* strain = state;
  double* stress = state + 6;
  double* history = state + 12;
  if (law.type == MAT_ELASTIC) {
    double xi = 0.0;
    init_mat_elastic(law.parms, stress, strain, history, xi, 0);
  } else if (law.type == MAT_JC) {
    init_mat_jc(law.parms, stress, history);
  }
}

void solid_point_update(const SolidLaw& law, const float* grad, double dt, double time, double* state,
                        SolidPointOutput& out) {
  double* strain = state;
  double* stress = state + 6;
  double* history = state + 12;
  double w[3][3];
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      w[a][b] = 0.5 * (static_cast<double>(grad[3 * a + b]) - static_cast<double>(grad[3 * b + a]));
  rotate(stress, w, dt, 1.0);
  rotate(strain, w, dt, 2.0);
  const double deps[6] = {dt * grad[0],
                          dt * grad[4],
                          dt * grad[8],
                          dt * (static_cast<double>(grad[1]) + grad[3]),
                          dt * (static_cast<double>(grad[5]) + grad[7]),
                          dt * (static_cast<double>(grad[6]) + grad[2])};
  for (int k = 0; k < 6; ++k) strain[k] += deps[k];
  MaterialStepValues step;
  step.time = time;
  step.dt = dt;
  std::int32_t failed = 0;
  if (law.type == MAT_ELASTIC) {
    double s1 = 0.0, s2 = 0.0, s4 = 0.0;
    update_mat_elastic(strain, deps, stress, failed, history, law.parms, s1, s2, s4, step);
    out.temperature = history[6];
    out.damage = history[7];
  } else if (law.type == MAT_JC) {
    update_mat_jc(strain, deps, stress, failed, history, law.parms, step);
    out.plastic_strain = history[0];
    out.strain_rate = history[1];
    out.temperature = history[2];
    out.damage = history[3];
  }
  out.effective_stress = von_mises(stress);
  out.failed = failed > 0;
}

}  // namespace sph_module
