// MAT_VISCOUS_FOAM: a crushable foam in principal stretches. Each principal
// direction carries a uniaxial stress from the crush curve (or a linear law
// up to the slope E); beyond full densification the solid answers with a
// logarithmic (Hencky) elastic law; unloading after compaction is softened
// by a power of the volume ratio; tension is limited by a cut-off that
// drives a damage; an optional viscous stress follows a rate curve with an
// exponential memory; an optional shear skeleton with a stress limit is
// added.
//
// History: 1-6 viscous stress, 7 dissipated viscous energy, 8 smallest
// volume ratio reached, 9 volumetric strain 1 - J, 10 damage, 11 stretch at
// the first cut-off, 12-17 stress of the shear skeleton.
#include <algorithm>
#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/soft_models.h"
#include "core/materials/soft_point.h"
#include "core/mesh/eigen_polar.h"

using material_point::parm;
using material_point::round_int;

double update_mat_viscous_foam(const double* D, const double* U, double* T, double* H, const double* M,
                               double volume, double& stiff_fac, const MaterialStepValues& step) {
  return soft_point::viscous_foam_point(D, U, T, H, M, volume, stiff_fac, step,
                                       [](int k, double x) { return load_curve(k, x); });
}

void init_mat_viscous_foam(double* M, double* H, double& stiff_g, double& stiff_k, double& stiff_visc) {
  if (M[11 - 1] == 0.0) M[11 - 1] = 1.0e20;
  M[31 - 1] = load_curve(round_int(parm(M, 8)), parm(M, 7));
  H[7] = 1.0;
  stiff_g = parm(M, mat_slot::shear_modulus);
  stiff_k = parm(M, mat_slot::bulk_modulus);
  stiff_visc = 0.0;
  const int viscous = round_int(parm(M, 9));
  if (viscous != 0) {
    double slope = 0.0;
    curve_max_secant_slope(viscous, slope);
    stiff_visc = slope / std::sqrt(2.0 * stiff_k * parm(M, mat_slot::density));
  }
}
