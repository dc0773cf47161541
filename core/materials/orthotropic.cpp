// MAT_ORTHOTROPIC: a transversely isotropic elastic material for fibre
// composites (a1 the fibre direction), computed from the total strain in the
// material axes of each point, with a strain-rate viscosity, four failure
// modes (fibre tension and compression, matrix tension and compression) and
// a residual strength of the failed directions.
#include <cmath>

#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/materials/composite_models.h"
#include "core/materials/composite_point.h"
#include "core/materials/material_record.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/tensor_math.h"

namespace {

constexpr double kUnset = 1e20;


}  // namespace

bool update_mat_orthotropic(const double* S, const double* D, double* T, std::int32_t& fl, double* H,
                            const double* M, double& s4, const MaterialStepValues& step) {
  return composite_point::orthotropic_point(S, D, T, fl, H, M, s4, step);
}

void init_mat_orthotropic(double* M, const double* H, double& xi) {
  const double E1 = M[1], E2 = M[2], G12 = M[3], pr12 = M[4], pr23 = M[5], c = M[6], rho = M[0];
  xi = c / std::sqrt(2.0 * E2 * rho);
  for (int k = 9; k <= 14; ++k)
    if (k != 13 && M[k - 1] == 0.0) M[k - 1] = kUnset;
  const double compliance[9] = {1.0 / E1,     -pr12 / E1, -pr12 / E1,  // row 1
                                -pr12 / E1,   1.0 / E2,   -pr23 / E2,  // row 2
                                -pr12 / E1,   -pr23 / E2, 1.0 / E2};
  double C[9], det = 0.0;
  inv_3x3_(compliance, C, &det);
  M[23] = C[0];
  M[24] = C[4];
  M[25] = C[1];
  M[26] = C[5];
  M[27] = 2.0 * G12;
  M[28] = E2 / (1.0 + pr23);  // 2 G23
  const double* axes = H + composite_point::kOrthoAxes;
  if (axes[0] == 0.0 && axes[1] == 0.0 && axes[2] == 0.0) input_error(0, 0, 0, 0, kGeneralMessageNoOrthotropicDirections, 1);
  // Axes that are not orthonormal (two parallel direction vectors leave a
  // zero axis) would rotate the strain into a wrong frame.
  if (!axes_orthonormal(axes)) input_error(material_command(MAT_ORTHOTROPIC), 0, 0, 0, kMessageInvalidDirections, 1);
}
