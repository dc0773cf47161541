// The host environment of the point updates that the metal-family models
// share with their device kernels: curves from the curve store and the
// material's damage criterion through the damage routine. A device kernel
// passes its own environment of the same shape (device curve tables, its
// compiled-in damage criterion).
#pragma once

#include <cstdint>

#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/materials/damage.h"
#include "core/materials/material_point.h"
#include "core/materials/material_variables.h"

struct HostPointEnv {
  const double* M;  // the material record
  double dt;

  // Value of curve `number` (from 1) at x.
  double curve(int number, double x) const { return load_curve(number, x); }
  // Abscissa x and slope where curve `number` reaches y (functions: stepping
  // by dx from x).
  void inverse(int number, double y, double& slope, double& x, double dx) const {
    curve_inverse(number, y, slope, x, dx, material_variable::plastic_strain);
  }
  // The expression values of function curves (models that have them
  // publish them in their own environment).
  void publish(double, double, double, double, double, double) const {}
  // The temperature as the expression value of function curves.
  void set_temperature(double temp) const { expression_variables[material_variable::temperature] = temp; }
  // One step of the material's damage criterion.
  void damage(double& dmg, double& dmg2, const double* dev, double& seff, double p, const double* S, double eps_p,
              double deps_p, double& rate, double temp, double eps_v, const double* dirs) const {
    using material_point::parm;
    using material_point::round_int;
    damage_update(round_int(parm(M, mat_slot::damage_criterion)), round_int(parm(M, mat_slot::failure_mode)),
                  M + (mat_slot::damage_references - 1), M + (mat_slot::damage_parameters - 1), dmg, dmg2, dev, seff,
                  p, S, eps_p, deps_p, rate, temp, eps_v, dirs, dt);
  }
};
