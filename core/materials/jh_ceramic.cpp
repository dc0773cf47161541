// MAT_JH_CERAMIC, Johnson-Holmquist ceramic: cubic pressure-compression law
// with bulking pressure from damage, normalised intact and fractured
// strengths with a rate factor, damage from plastic strain and an optional
// exponential filter of the equivalent stress.
//
// Parameters: 7 A; 8 B; 9 C; 10 M; 11 N; 12 eps0; 13 T; 16 P_HEL; 17 beta;
// 18 D1; 19 D2; 20-22 K1-K3; 23 failure option; 24 filter rate; 25
// sigma_HEL; 43 G. History: 1 eps_p, 2 bulking pressure, 3 filtered
// equivalent stress, 4 D, 5 V0 / V.
#include <algorithm>
#include <cmath>

#include "core/materials/geo_models.h"
#include "core/materials/jh_ceramic_point.h"
#include "core/mesh/tensor_math.h"

using material_point::parm;
using material_point::round_int;

void update_mat_jh_ceramic(const double* D, double* T, std::int32_t& fl, double* H, const double* M, double V,
                           double V0, double& s2, const MaterialStepValues& step) {
  jh_ceramic_point(D, T, fl, H, M, V, V0, s2, step);
}

void init_mat_jh_ceramic(double* M, double* H) {
  if (M[12 - 1] == 0.0) M[12 - 1] = 1.0;
  if (M[18 - 1] == 0.0) M[18 - 1] = 1.0e-10;
  if (H[4] == 0.0) H[4] = 1.0;
}
