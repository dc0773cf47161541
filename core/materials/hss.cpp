/*
 * Runs the shared point update with the host's environment; set-up must come first, since the
 * update reads the defaults and history it writes.
 */
#include "core/materials/hss.h"

#include <algorithm>
#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/damage.h"
#include "core/materials/host_point_env.h"
#include "core/materials/hss_point.h"
#include "core/materials/metal_point.h"

using material_point::equivalent_strain;
using material_point::parm;
using material_point::round_int;

namespace {

constexpr double kNoLimit = 1.0e20;

}  // namespace

void update_mat_hss(const double* S, const double* D, double* T, double* H, const double* M, double& stiff_fac,
                    double& stiff_visc, std::int32_t& nf, const MaterialStepValues& step) {
  hss_point(S, D, T, H, M, stiff_fac, stiff_visc, nf, step.dt, HostPointEnv{M, step.dt});
}

void init_mat_hss(double* M, double* H, double volume) {
  // Softening strain grows only while the temperature is below this entry, so zero is replaced by
  // no limit.
  if (M[19 - 1] == 0.0) M[19 - 1] = kNoLimit;
  if (M[24 - 1] == 0.0) M[24 - 1] = 1.0;
  const double lref = M[20 - 1];
  // Scales the softening exponent: volume 8 with length 4 gives 0.5, while length 0 removes the
  // size effect.
  H[20] = lref != 0.0 ? std::cbrt(volume) / lref : 1.0;
  // A point without a temperature of its own starts at the reference temperature.
  if (H[1] == 0.0) H[1] = M[mat_slot::reference_temperature - 1];
}
