// MAT_CONCRETE and MAT_CONCRETE_2018: concrete with a compaction equation of
// state, a Lode-dependent linear shear strength reduced by damage, an
// elliptic compaction cap, rate hardening of shear and compaction, a viscous
// stress from a filtered strain rate and a bulk viscosity in compression.
// The 2018 variant has power-law rate terms, grows tension damage only at
// non-positive pressure and iterates longer.
//
// Parameters: 1 rho; 7 K_0; 8 K_L; 9 p_0; 10 p_L; 11 eps_L; 12 n; 13 f_t;
// 14 f_c; 15 r_s (r); 16 r_p (k); 17 epsf_t; 18 epsf_c; 19 c; 20 G_I (filter
// decay time); 21 xi; 22 bfac; 31 p_s; 32 eta; 43 G.
// History: 1 deviatoric plastic strain; 2 compacted volumetric strain eps_c;
// 3 tension damage (at most 2); 4 damage w (at most 1); 5 plastic volumetric
// strain eps_pv; 6 factor of the tension cut-off term (read only); 7 plastic
// strain rate; 8 max(3, 4); 9 largest eps_pv; 10 1 + 2; 11 bulk viscosity;
// 12 characteristic length; 13-18 filtered strain rate; 19 strength.
#include <cmath>

#include "core/materials/concrete_point.h"
#include "core/materials/geo_models.h"
#include "core/mesh/element_exports.h"

using material_point::parm;
using material_point::round_int;

void update_mat_concrete(const double* S, const double* D, double* T, double* H, const double* M, double& s2,
                         double& s4, const MaterialStepValues& step) {
  concrete_point(S, D, T, H, M, s2, s4, step, concrete_rates(M, false));
}

void update_mat_concrete_2018(const double* S, const double* D, double* T, double* H, const double* M, double& s2,
                              double& s4, const MaterialStepValues& step) {
  concrete_point(S, D, T, H, M, s2, s4, step, concrete_rates(M, true));
}

void init_mat_concrete(const double* M, double* H, double& stiff_visc, int element, int point, int type) {
  const double E = parm(M, mat_slot::youngs_modulus), rho = parm(M, mat_slot::density);
  stiff_visc = parm(M, 19) / std::sqrt(2.0 * E * rho);
  H[11] = std::cbrt(ip_volume_(&element, &type, &point));
}
