// MAT_HJC_CONCRETE, Holmquist-Johnson-Cook concrete: a three-regime pressure
// law (elastic, crushing with permanent compaction, fully compacted,
// optionally from a curve), a tensile limit that shrinks with damage, and a
// normalised strength of a cohesive part reduced by damage, a pressure part
// and a rate factor, capped at sfmax. Damage grows with plastic shear and
// volumetric strain.
//
// Parameters: 7 A; 8 B; 9 n; 10 C; 11 f_c; 12 T; 13 eps0; 14 efmin; 15 sfmax;
// 16 p_c; 17 mu_c; 18 p_l; 19 mu_l; 20 D1; 21 D2; 22-24 K1-K3; 25 failure
// option; 26 pressure curve (internal index); 27 crushing slope; 28 mu_pl;
// 43 G. History: 1 eps_p, 2 D, 3 mu_p, 4 tensile damage, 5 mu.
#include <algorithm>
#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/materials/geo_models.h"
#include "core/materials/hjc_point.h"
#include "core/materials/material_record.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/tensor_math.h"

using material_point::parm;
using material_point::round_int;

namespace {
}

void update_mat_hjc_concrete(const double* S, const double* D, double* T, std::int32_t& fl, double* H,
                             const double* M, double& s2, const MaterialStepValues& step) {
  hjc_concrete_point(S, D, T, fl, H, M, s2, step, HostCurve{});
}

void init_mat_hjc_concrete(double* M) {
  if (M[13 - 1] == 0.0) M[13 - 1] = 1.0;
  if (M[20 - 1] == 0.0 && M[21 - 1] == 0.0) M[20 - 1] = 1.0e20;
  const double p_c = M[16 - 1], mu_c = M[17 - 1], p_l = M[18 - 1], mu_l = M[19 - 1];
  const int curve = material_point::round_int(M[26 - 1]);
  double mu_pl = 0.0;
  if (curve != 0) {
    curve_inverse_table(curve, p_l, mu_pl);
    // A curve that never reaches p_l beyond mu_l (or a function, which has
    // no inverse table) leaves no compacted branch: the polynomial is kept.
    if (mu_pl > mu_l) {
      M[22 - 1] = p_l / (mu_pl - mu_l);
      M[23 - 1] = 0.0;
      M[24 - 1] = 0.0;
    } else {
      mu_pl = 0.0;
    }
  }
  M[27 - 1] = (p_l - p_c) / (mu_l - mu_c);
  M[28 - 1] = mu_pl;
  if (p_c / mu_c > M[22 - 1]) input_error(material_command(MAT_HJC_CONCRETE), 0, 3, 8, kMessageK0AboveK1, 1);
}
