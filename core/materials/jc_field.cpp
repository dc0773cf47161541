#include "core/input/message_codes.h"
#include "core/materials/type_step_helpers.h"
#include "core/materials/jc_field.h"
#include "core/materials/jc_field_point.h"

#include <algorithm>
#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/expressions/curves.h"
#include "core/extensions/user_helpers.h"
#include "core/input/messages.h"
#include "core/materials/material_record.h"
#include "core/materials/metal_point.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/material_codes.h"

using material_point::parm;
using material_point::round_int;

void update_mat_jc_field(const double* S, const double* D, double* T, std::int32_t& nf, double* H, const double* M,
                         const MaterialStepValues& step) {
  jc_field_point(S, D, T, nf, H, round_int(parm(M, 20)), step.dt);
}

void init_mat_jc_field(const double* M, const std::int32_t* fcn, double* H, double& g, double& k, int element,
                       int point, int type, const double* field, int field_count) {
  // A function of the position that set-up turned into a field has its
  // value in the point's field values; any other is evaluated at the point.
  double x[3] = {0.0, 0.0, 0.0};
  if (std::any_of(fcn + 1, fcn + 19, [](std::int32_t f) { return f != 0; })) ip_coord_(&element, &type, &point, x);
  auto value_of = [&](std::int32_t f) {
    const std::int32_t slot = curve_kind(f) != 0 ? curve_record(f)[curve_int::external_slot] : 0;
    if (slot >= 1 && slot <= field_count && field != nullptr) return field[slot - 1];
    return curve_density_function(f, x);
  };
  double v[20];
  for (int l = 2; l <= 19; ++l) v[l] = fcn[l - 1] != 0 ? value_of(fcn[l - 1]) : M[l - 1];
  if (v[14] == 0.0) v[14] = 1.0;
  if (v[16] == 0.0) v[16] = 0.9;
  if (H[0] == 0.0) H[0] = M[0];
  const double E = v[2], nu = v[3];
  // Constants were checked at set-up; a field function is checked where it
  // is evaluated, with the same messages.
  if (!(E > 0.0)) input_error(material_command(MAT_JC_FIELD), 0, 0, 0, kMessageInvalidYoungsModulus, 1);
  if (!(nu >= 0.0 && nu < 0.5)) input_error(material_command(MAT_JC_FIELD), 0, 0, 0, kMessageInvalidPoissonsRatio, 1);
  H[1] = E / (2.0 * (1.0 + nu));
  H[2] = E / (3.0 * (1.0 - 2.0 * nu));
  for (int l = 7; l <= 19; ++l) H[l - 4] = v[l];
  H[18] = v[12];
  H[21] = v[7];
  g = std::max(g, H[1]);
  k = std::max(k, H[2]);
}
