// MAT_CERAMIC: pressure-dependent strength that degrades from an intact to a
// failed surface with plastic strain, a cubic pressure-compression law,
// bulking on plastic flow and a spall damage from the damage routine.
//
// Parameters: 7, 8 A0, B0; 9, 10 Af, Bf; 11 eps_fail; 12 sig_spall; 15-17
// K1-K3; 18 beta; 20, 21 strength caps; 22 bulking limit; 43 G; 60-68 and
// 80-90 damage link. History: 1 eps_p, 2 bulking strain, 3 auxiliary damage
// state (read only), 4 D, 5 spall damage, 6 max(D, spall damage).
#include <algorithm>
#include <cmath>

#include "core/materials/damage.h"
#include "core/materials/ceramic_point.h"
#include "core/materials/geo_models.h"
#include "core/mesh/tensor_math.h"

using material_point::parm;
using material_point::round_int;

void update_mat_ceramic(const double* S, const double* D, double* T, double* H, const double* M, double& s2,
                        const MaterialStepValues& step) {
  const int criterion = round_int(parm(M, mat_slot::damage_criterion));
  const int mode = round_int(parm(M, mat_slot::failure_mode));
  const double* references = M + (mat_slot::damage_references - 1);
  const double dt = step.dt;
  const auto damage_step = [&](const double* dpar, double& spall, double& aux, const double* s, double& seff,
                               double p, const double* strain, double ep, double dep, double& rate) {
    damage_update(criterion, mode, references, dpar, spall, aux, s, seff, p, strain, ep, dep, rate, 0.0, 0.0,
                  kIdentityDirections, dt);
  };
  ceramic_point(S, D, T, H, M, s2, damage_step);
}

void init_mat_ceramic(double* M) {
  if (M[18 - 1] == 0.0) M[18 - 1] = 1.0;
  if (M[22 - 1] == 0.0) {
    const double eps_fail = M[11 - 1];
    M[22 - 1] = eps_fail > 0.1 ? eps_fail : 0.1;
  }
}
