// MAT_BERGSTROM_BOYCE: a rubber-like material. Network A is an eight-chain
// hyperelastic network that softens with the chain stretch; network B is
// either a second eight-chain network relaxing by creep flow (large-strain
// form, when its modulus is given) or a viscous stress of a filtered strain
// rate (small-strain form); the volumetric response is linear in the
// logarithmic volumetric strain; damage grows with the dissipation in
// tension and at full damage leaves only the pressure.
//
// History: 1 softening variable, 2 damage, 3 chain stretch of the last step,
// 5 accumulated viscous strain, 6 stored energy times the point volume, 7-12
// network-B state (elastic logarithmic strain or filtered deviatoric rate).
#include <algorithm>
#include <cmath>

#include "core/materials/soft_models.h"
#include "core/materials/soft_point.h"
#include "core/mesh/eigen_polar.h"

using material_point::parm;
using material_point::round_int;

double inverse_langevin(double x) {
  return soft_point::inverse_langevin_point(x);
}

void update_mat_bergstrom_boyce(const double* S, const double* D, double* T, const double* F, double* H,
                                const double* M, double volume, double& stiff_fac, std::int32_t& nf,
                                const MaterialStepValues& step) {
  soft_point::bergstrom_boyce_point(S, D, T, F, H, M, volume, stiff_fac, nf, step);
}

void init_mat_bergstrom_boyce(double* M, double* H, double& stiff_g, double& stiff_k, double& stiff_visc) {
  const double lam_L = parm(M, 8), mu = parm(M, 7), mu_B = parm(M, 26);
  const double beta_L = inverse_langevin(1.0 / lam_L);
  M[30 - 1] = beta_L;
  M[31 - 1] = lam_L * (beta_L + lam_L * std::log(beta_L / std::sinh(beta_L)));
  H[2] = 1.0;
  stiff_k = parm(M, mat_slot::bulk_modulus);
  if (mu_B != 0.0) {
    stiff_g = mu_B + 20.0 * mu;
    stiff_visc = 0.0;
  } else {
    stiff_g = 20.0 * mu;
    stiff_visc = std::max(parm(M, 23), parm(M, 15)) /
                 std::sqrt(2.0 * std::max(parm(M, 2), stiff_k) * parm(M, mat_slot::density));
  }
}
