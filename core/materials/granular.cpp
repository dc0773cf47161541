// MAT_GRANULAR and MAT_GRANULAR_CAP: curve-driven models of soils and
// granular media.
//
// MAT_GRANULAR parameters: 7 loading curve p(c); 8 strength curve Y(p); 9
// cohesion curve over the largest compaction (0: none); 10 lowest pressure
// over the largest compaction (0: 0); 11 B0; 12 B1; 43 G; 44 K. History: 1
// shear plastic strain; 2 exp(c); 3 largest compaction; 4 its pressure; 5
// cohesion loss B.
//
// MAT_GRANULAR_CAP parameters: 2, 3 E and nu (or curves in 31, 32 over the
// compaction strain); 7 crush pressure curve; 8 cohesion curve; 9 xi; 10 eta;
// 11 strength cap; 12 B0; 13 B1; 14 x0. History: 1 eps_p; 2 relative density
// measure; 3 compaction strain eps_c; 4 shear strength; 5 damage.
#include <algorithm>
#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/materials/geo_models.h"
#include "core/materials/granular_point.h"
#include "core/mesh/tensor_math.h"

using material_point::parm;
using material_point::round_int;

double HostCurve::operator()(std::int32_t k, double x) const { return load_curve(k, x); }

void update_mat_granular(const double* S, const double* D, double* T, double* H, const double* M) {
  granular_point(S, D, T, H, M, HostCurve{});
}

void init_mat_granular(double* H) { H[1] = 1.0; }

void update_mat_granular_cap(const double* S, const double* D, double* T, double* H, const double* M) {
  granular_cap_point(S, D, T, H, M, HostCurve{});
}

void init_mat_granular_cap(const double* M, double* H, double& stiff_g, double& stiff_k) {
  const int e_curve = round_int(parm(M, 31)), nu_curve = round_int(parm(M, 32));
  const double E = e_curve != 0 ? curve_max_ordinate(e_curve) : parm(M, 2);
  const double nu = nu_curve != 0 ? curve_max_ordinate(nu_curve) : parm(M, 3);
  H[1] = 1.0;
  stiff_g = E / 2.0;
  stiff_k = E / (3.0 * (1.0 - 2.0 * nu));
}
