// MAT_MMC: pressure-dependent strength rising linearly with pressure and
// bending over smoothly towards a cap, power-law rate hardening, damage
// scaling the strength down to a residual fraction, a tension cut-off on the
// largest principal deviatoric stress, dilatancy and a viscous stress from a
// filtered strain rate. The model never fails a point.
//
// Parameters: 1 rho; 2 E; 7 sig_c; 8 sig_x; 9 pressure_x; 10 cap; 11 alpha;
// 12 epsp_f; 13 tension cut-off factor; 15 K; 16 beta; 17 epsv_max; 18 c;
// 19 eps0; 20 psi; 21 d; 22 d_dec; 23-26 c1-c4 (initialiser); 43 G.
// History: 1 eps_p; 2 dilatancy strain; 4 compression damage; 5 tension
// damage; 6 damage; 7-12 filtered strain rate.
#include <algorithm>
#include <cmath>

#include "core/materials/geo_models.h"
#include "core/materials/mmc_point.h"

using material_point::parm;

void update_mat_mmc(const double* S, const double* Dinc, double* T, double* H, const double* M, double& s2,
                    double& s4, const MaterialStepValues& step) {
  mmc_point(S, Dinc, T, H, M, s2, s4, step);
}

void init_mat_mmc(double* M, double& stiff_visc) {
  const double sig_c = M[7 - 1], sig_x = M[8 - 1], pressure_x = M[9 - 1];
  const double s = (sig_c - sig_x) / (sig_c / 3.0 - pressure_x);
  const double p_t = std::max(sig_c / 3.0, pressure_x);
  if (M[10 - 1] <= std::max(sig_c, sig_x)) M[10 - 1] = 1.0e15;
  const double cap = M[10 - 1];
  const double c2 = sig_c * (1.0 - s / 3.0);
  const double c3 = s / (cap - s * p_t - c2);
  M[23 - 1] = s;
  M[24 - 1] = c2;
  M[25 - 1] = c3;
  M[26 - 1] = std::log(s / (cap * c3)) + p_t * c3;
  stiff_visc = M[21 - 1] / std::sqrt(2.0 * M[2 - 1] * M[1 - 1]);
}
