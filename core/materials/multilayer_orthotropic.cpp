// MAT_MULTILAYER_ORTHOTROPIC: linear orthotropic elasticity in a material
// frame fixed per point, for laminates. The in-plane strain is checked
// against tensile and compressive strain limits along up to seven ply
// directions; a point whose failure index reaches 1 keeps only a hydrostatic
// stress (or stays elastic with erode 2). An optional viscous term damps the
// response.
#include <algorithm>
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

// History positions (from 0).
constexpr int kFrame = 1;  // Q column by column

}  // namespace

void update_mat_multilayer_orthotropic(const double* S, const double* D, double* T, std::int32_t& nfail, double* H,
                                       const double* M, const MaterialStepValues& step) {
  composite_point::multilayer_orthotropic_point(S, D, T, nfail, H, M, step);
}

void init_mat_multilayer_orthotropic(double* M, const double* H, double& xi) {
  if (M[11] == 0.0) M[11] = kUnset;
  if (M[12] == 0.0) M[12] = -kUnset;
  const double rho = M[0], E1 = M[1], E2 = M[2], G12 = M[3], nu12 = M[4], E3 = M[6], G13 = M[7], nu13 = M[9],
               nu23 = M[10];
  xi = M[22] / std::sqrt(2.0 * rho * std::min({E1, E2, E3}));
  const double compliance[9] = {1.0 / E1,   -nu12 / E1, -nu13 / E1,  // row 1
                                -nu12 / E1, 1.0 / E2,   -nu23 / E2,  // row 2
                                -nu13 / E1, -nu23 / E2, 1.0 / E3};
  double C[9], det = 0.0;
  inv_3x3_(compliance, C, &det);
  M[30] = C[0];
  M[31] = C[4];
  M[32] = C[8];
  M[33] = C[1];
  M[34] = C[5];
  M[35] = C[2];
  M[36] = 2.0 * G12;
  M[37] = E2 / (1.0 + nu23);
  M[38] = 2.0 * G13;
  if (H[kFrame] == 0.0 && H[kFrame + 1] == 0.0 && H[kFrame + 2] == 0.0)
    input_error(material_command(MAT_MULTILAYER_ORTHOTROPIC), 0, 0, 0, kMessageMaterialDirectionsMissing, 1);
  if (!axes_orthonormal(H + kFrame))
    input_error(material_command(MAT_MULTILAYER_ORTHOTROPIC), 0, 0, 0, kMessageInvalidDirections, 1);
}
