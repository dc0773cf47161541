/*
 * Host entry points to the damage step, stacked so that each adds one thing. The exported routine
 * unpacks pointers and takes the time step from the run's clock, the next layer supplies the
 * published field values and ends the run on a refusal, and the innermost passes the criterion on
 * as a run-time choice and only returns a status.
 */
#include "core/materials/damage.h"

#include "core/materials/damage_point.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/database/exit.h"
#include "core/expressions/expression_state.h"
#include "core/materials/material_point.h"
#include "core/materials/stress_update.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/model_scans.h"
#include "core/mesh/tensor_math.h"

const double kIdentityDirections[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};

// A view into the shared expression variables, not a copy: the point's field values must be in
// place there before a damage call.
const double* damage_field_values() { return expression_variables + kFieldVariableBase; }

DamageStatus damage_point(int itype, int imode, const double* dref, const double* dpar, double& dmg, double& dmg2,
                          const double* sdev, double& seff, double pres, const double* strain, double epsp,
                          double depsp, double& rate, double temp, double epsv, const double* dirs, double dt,
                          const double* fields) {
  return damage_point_step<kAnyCriterion>(itype, imode, dref, dpar, dmg, dmg2, sdev, seff, pres, strain, epsp, depsp,
                                          rate, temp, epsv, dirs, dt, fields);
}

void refuse_shear_strain() {
  std::printf("Error: quentar damage not finished\n");
  std::fflush(stdout);
  exit_program(1);
}

// On a refusal D is still the old value although D2 has already advanced; the run ends here, so no
// caller goes on with that pair.
void damage_update(int itype, int imode, const double* dref, const double* dpar, double& dmg, double& dmg2,
                   const double* sdev, double& seff, double pres, const double* strain, double epsp, double depsp,
                   double& rate, double temp, double epsv, const double* dirs, double dt) {
  if (damage_point(itype, imode, dref, dpar, dmg, dmg2, sdev, seff, pres, strain, epsp, depsp, rate, temp, epsv,
                   dirs, dt, damage_field_values()) != kDamageDone) {
    refuse_shear_strain();
  }
}

extern "C" void damage_(const std::int32_t* itype, const std::int32_t* imode, const double* dref, const double* dpar,
                        double* dmg, double* dmg2, const double* sdev, double* seff, double* pres,
                        const double* strain, const double* epsp, const double* depsp, double* rate,
                        const double* temp, const double* epsv, const double* dirs) {
  damage_update(*itype, *imode, dref, dpar, *dmg, *dmg2, sdev, *seff, *pres, strain, *epsp, *depsp, *rate, *temp,
                *epsv, dirs, material_clock.dt);
}
