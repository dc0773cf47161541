/*
 * Sets up a Zerilli-Armstrong point and forwards its updates to the routines shared with the
 * device kernel. Set-up writes derived constants into the material record and the starting flow
 * stress into the history, and the update relies on both, so it has to run first.
 */
#include "core/materials/zerilli_armstrong.h"

#include <algorithm>
#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/damage.h"
#include "core/materials/host_point_env.h"
#include "core/materials/metal_point.h"
#include "core/materials/za_point.h"

using material_point::parm;
using material_point::round_int;

namespace {

constexpr double kSetupTemperature = 293.0;
constexpr int kGoldthorpeCriterion = 15;


}  // namespace

void za_radial_return(double G, double* s, double& se, double C0, double B, double B0, double K, double n,
                      double alpha_0, double alpha_1, double beta_0, double beta_1, double e0, double T, double& ep,
                      double& h, double& dep, double dt) {
  za_radial_return_point(G, s, se, C0, B, B0, K, n, alpha_0, alpha_1, beta_0, beta_1, e0, T, ep, h, dep, dt);
}

void update_mat_za(const double* S, const double* D, double* T, double* H, const double* M, std::int32_t& nf,
                   const MaterialStepValues& step) {
  // The same fallback for a zero step as inside the point update, so the environment and the
  // return work with one dt.
  za_point_update(S, D, T, H, M, nf, step.dt, HostPointEnv{M, step.dt > 0.0 ? step.dt : 1.0e-20});
}

void init_mat_za(double* M, double* H, double& G, double& K) {
  const int e_curve = round_int(M[31 - 1]);
  const int nu_curve = round_int(M[32 - 1]);
  if (e_curve != 0) M[2 - 1] = load_curve(e_curve, kSetupTemperature);
  if (nu_curve != 0) M[3 - 1] = load_curve(nu_curve, kSetupTemperature);
  // For this criterion a second damage variable left at zero starts from the first.
  if (round_int(M[mat_slot::damage_criterion - 1]) == kGoldthorpeCriterion && H[4] == 0.0) H[4] = H[3];
  // A point without a temperature of its own starts at the reference temperature.
  if (H[2] == 0.0) H[2] = M[mat_slot::reference_temperature - 1];

  const double E = M[2 - 1], nu = M[3 - 1];
  // A zero l counts as 1: sig_g = 100 and k_h = 20 give C0 = 120, while l = 4 gives 110.
  const double l = M[9 - 1] != 0.0 ? M[9 - 1] : 1.0;
  M[30 - 1] = M[7 - 1] + M[8 - 1] / std::sqrt(l);
  G = E / (2.0 * (1.0 + nu));
  K = E / (3.0 * (1.0 - 2.0 * nu));
  M[42 - 1] = E;
  // The update divides its current shear modulus by this one to scale the hardening terms.
  M[mat_slot::shear_modulus - 1] = G;
  M[mat_slot::bulk_modulus - 1] = K;
  // Flow stress at zero plastic strain without rate effect; it needs C0 and the point temperature
  // set above.
  H[1] = M[30 - 1] + M[12 - 1] * std::exp(-M[17 - 1] * H[2]);
}
