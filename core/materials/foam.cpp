// MAT_FOAM: a crushable foam. The elastic trial stress is limited, principal
// value by principal value, by the crush strength of the largest volumetric
// compaction reached so far (a curve) and by a tensile cut-off; a viscous
// damping stress scaled by the element size is kept apart in the history so
// that the next step starts from the elastic stress alone. An optional
// damage property removes the largest principal stress of a failed point.
//
// History: 1-6 viscous stress of the last step, 7 largest compaction, 8
// accumulated crush strain, 9 damage, 10 initial damage.
#include <algorithm>
#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/damage.h"
#include "core/materials/soft_models.h"
#include "core/materials/soft_point.h"
#include "core/mesh/eigen_polar.h"

using material_point::parm;
using material_point::round_int;

void update_mat_foam(const double* S, const double* D, double* T, double* H, const double* M, double h,
                     std::int32_t& nf, const MaterialStepValues& step) {
  const int damage_type = round_int(parm(M, mat_slot::damage_criterion));
  const int failure = round_int(parm(M, mat_slot::failure_mode));
  const auto damage = [&](double& dmg, double& dmg2, const double* sdev, double& seff, double p, const double* strain,
                          double epsp, double depsp, double& rate, double epsv) {
    damage_update(damage_type, failure, M + (mat_slot::damage_references - 1), M + (mat_slot::damage_parameters - 1),
                  dmg, dmg2, sdev, seff, p, strain, epsp, depsp, rate, 0.0, epsv, kIdentityDirections, step.dt);
  };
  soft_point::foam_point(S, D, T, H, M, h, nf, step, [](int k, double x) { return load_curve(k, x); }, damage);
}

void init_mat_foam(double* H) { H[9] = H[8]; }
