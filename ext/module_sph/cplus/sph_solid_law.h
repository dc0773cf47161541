// The material point update of one solid SPH particle, callable from the
// host engine and from the device kernels: the law's constants are read
// from its record once (solid_law_constants), and the update rotates strain
// and stress with the spin of the step, adds the strain increment of the
// rate of deformation and runs the law's shared point routine with its
// damage criterion (core/materials/elastic_point.h, jc_point.h,
// damage_point.h, jh_ceramic_point.h), so the two sides give the same
// numbers.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/materials/damage_point.h"
#include "core/materials/elastic_point.h"
#include "core/materials/jc_point.h"
#include "core/materials/jh_ceramic_point.h"
#include "core/materials/material_record.h"
#include "core/database/host_device.h"
#include "core/mesh/material_codes.h"
#include "ext/module_sph/cplus/sph_solid_points.h"

namespace sph_module {

// A solid part line's law as the point update reads it.
struct SolidLawConstants {
  int type = 0;  // MAT_ELASTIC, MAT_JC or MAT_JH_CERAMIC (others carry no strength)
  ElasticConstants elastic{};
  JohnsonCookConstants jc{};
  double ceramic[kMaterialParms] = {};  // the ceramic's record, with its defaults
  double references[9] = {};  // damage field references (record 60 .. 68)
  double parameters[9] = {};  // damage parameters (record 82 .. 90)
};

// The constants of a law whose defaults solid_point_init filled in.
inline SolidLawConstants solid_law_constants(const SolidLaw& law) {
  SolidLawConstants c;
  c.type = law.type;
  if (law.type == MAT_ELASTIC) c.elastic = elastic_constants(law.parms);
  if (law.type == MAT_JC) c.jc = jc_constants(law.parms);
  if (law.type == MAT_JH_CERAMIC)
    for (int k = 0; k < kMaterialParms; ++k) c.ceramic[k] = law.parms[k];
  for (int k = 0; k < 9; ++k) {
    c.references[k] = law.parms[mat_slot::damage_references - 1 + k];
    c.parameters[k] = law.parms[mat_slot::damage_parameters - 1 + k];
  }
  return c;
}

namespace solid_law_detail {

// Rotates a symmetric tensor t (xx, yy, zz, xy, yz, zx; shears scaled by
// `shear` to tensor values) by the spin w over dt: t += dt (w t - t w).
QGPU_HD inline void rotate(double* t, const double (&w)[3][3], double dt, double shear) {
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

QGPU_HD inline double von_mises(const double* t) {
  const double mean = (t[0] + t[1] + t[2]) / 3.0;
  const double a = t[0] - mean, b = t[1] - mean, c = t[2] - mean;
  return std::sqrt(1.5 * (a * a + b * b + c * c) + 3.0 * (t[3] * t[3] + t[4] * t[4] + t[5] * t[5]));
}

// The damage step of a Johnson-Cook point: the law's criterion with the
// identity directions; a step the criterion refuses is flagged.
struct JcDamageStep {
  const SolidLawConstants& c;
  const double* fields;
  double dt;
  bool* refused;
  QGPU_HD void operator()(double& dmg, double& dmg2, const double* s, double& seff, double p, const double* S,
                          double eps_p, double deps_p, double& rate, double temp, double eps_v) const {
    const double dirs[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    if (damage_point_step<kAnyCriterion>(c.jc.criterion, c.jc.mode, c.references, c.parameters, dmg, dmg2, s, seff,
                                         p, S, eps_p, deps_p, rate, temp, eps_v, dirs, dt, fields) != kDamageDone)
      *refused = true;
  }
};

// The damage step of an elastic point: plastic strain and its increment 0,
// the initial damage of history 9 as the second variable (a copy: not
// kept), identity directions.
struct ElasticDamageStep {
  const SolidLawConstants& c;
  const double* strain;
  const double* history;
  const double* fields;
  double dt;
  bool* refused;
  QGPU_HD void operator()(double& dmg, const double* sdev, double p, double em) const {
    const double dirs[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    double initial = history[8];
    double seff = 0.0, rate = 0.0;
    if (damage_point_step<kAnyCriterion>(c.elastic.criterion, c.elastic.mode, c.references, c.parameters, dmg,
                                         initial, sdev, seff, p, strain, 0.0, 0.0, rate, history[6], em, dirs, dt,
                                         fields) != kDamageDone)
      *refused = true;
  }
};

}  // namespace solid_law_detail

// One step of one particle: `grad` the velocity gradient (row a, column b:
// d v_a / d x_b), `dt` the step, `state` the particle's block (strain,
// stress, law history); `fields` the field values the damage references
// read (null where there are none). `out.refused` is set when the damage
// criterion refuses the step.
QGPU_HD inline void solid_law_update(const SolidLawConstants& law, const float* grad, double dt, double* state,
                                     const double* fields, SolidPointOutput& out) {
  using solid_law_detail::rotate;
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
  std::int32_t failed = 0;
  bool refused = false;
  if (law.type == MAT_ELASTIC) {
    double s1 = 0.0, s2 = 0.0, s4 = 0.0;
    elastic_point(law.elastic, strain, deps, stress, failed, history, s1, s2, s4, dt,
                  solid_law_detail::ElasticDamageStep{law, strain, history, fields, dt, &refused});
    out.temperature = history[6];
    out.damage = history[7];
  } else if (law.type == MAT_JC) {
    JohnsonCookConstants c = law.jc;
    johnson_cook_point(c, strain, deps, stress, failed, history, dt,
                       solid_law_detail::JcDamageStep{law, fields, dt, &refused});
    out.plastic_strain = history[0];
    out.strain_rate = history[1];
    out.temperature = history[2];
    out.damage = history[3];
  } else if (law.type == MAT_JH_CERAMIC) {
    // The relative volume follows the volume strain of the step.
    double& volume = history[kCeramicVolume];
    volume *= 1.0 + deps[0] + deps[1] + deps[2];
    if (!(volume > 0.0)) volume = 1e-6;
    double tangent = 0.0;
    MaterialStepValues step;
    step.dt = dt;
    jh_ceramic_point(deps, stress, failed, history, law.ceramic, volume, 1.0, tangent, step);
    out.plastic_strain = history[0];
    out.damage = history[3];
  }
  out.effective_stress = solid_law_detail::von_mises(stress);
  out.failed = failed > 0;
  out.refused = refused;
}

}  // namespace sph_module
