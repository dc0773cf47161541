// MAT_MULTILAYER_ORTHOTROPIC: linear orthotropic elasticity in a material
// frame fixed per point, for laminates. The in-plane strain is checked
// against tensile and compressive strain limits along up to seven ply
// directions; a point whose failure index reaches 1 keeps only a hydrostatic
// stress (or stays elastic with erode 2). An optional viscous term damps the
// response.
#include <algorithm>
#include <cmath>

#include "core/input/messages.h"
#include "core/materials/composite_models.h"
#include "core/materials/material_record.h"
#include "core/mesh/tensor_math.h"

namespace {

constexpr int kMessageNoFrame = 105;
constexpr int kMaxPlies = 7;
constexpr double kUnset = 1e20;

// History positions (from 0).
constexpr int kFailureIndex = 0;
constexpr int kFrame = 1;  // Q column by column
constexpr int kEnergy = 10;

}  // namespace

void update_mat_multilayer_orthotropic(const double* S, const double* D, double* T, std::int32_t& nfail, double* H,
                                       const double* M, const MaterialStepValues& step) {
  using material_point::parm;
  const int erode = material_point::round_int(parm(M, 14));
  for (int j = 0; j < 6; ++j) {
    if (std::fabs(D[j]) > 1.0) {
      std::fill(T, T + 6, 0.0);
      H[kFailureIndex] = 1.0;
      if (erode == 1) ++nfail;
      return;
    }
  }
  const double* Q = H + kFrame;
  const double t[6] = {S[0], S[1], S[2], 0.5 * S[3], 0.5 * S[4], 0.5 * S[5]};
  double e[6];
  rotate_sym_tensor(t, Q, e, 1);
  const double C11 = parm(M, 31), C22 = parm(M, 32), C33 = parm(M, 33), C12 = parm(M, 34), C23 = parm(M, 35),
               C13 = parm(M, 36);
  double F = H[kFailureIndex];
  double s[6] = {};
  if (F != 1.0 || erode == 2) {
    s[0] = C11 * e[0] + C12 * e[1] + C13 * e[2];
    s[1] = C12 * e[0] + C22 * e[1] + C23 * e[2];
    s[2] = C13 * e[0] + C23 * e[1] + C33 * e[2];
    s[3] = parm(M, 37) * e[3];
    s[4] = parm(M, 38) * e[4];
    s[5] = parm(M, 39) * e[5];
    // The ply count is input: kept within the seven directions the record has.
    const double n = parm(M, 15);
    const int plies = n > 0.0 ? std::min(kMaxPlies, material_point::round_int(std::min(n, 8.0))) : 0;
    const double eps_t = parm(M, 12), eps_c = parm(M, 13);
    for (int i = 0; i < plies; ++i) {
      const double phi = 2.0 * parm(M, 16 + i);
      const double x = 0.5 * (e[0] + e[1]) + 0.5 * (e[0] - e[1]) * std::cos(phi) + e[3] * std::sin(phi);
      F = std::min(1.0, std::max(F, x > 0.0 ? x / eps_t : x / eps_c));
    }
  }
  if (F == 1.0 && (erode == 0 || erode == 1)) {
    const double p = std::min({C11, C22, C33}) * (e[0] + e[1] + e[2]) / 3.0;
    s[0] = s[1] = s[2] = p;
    s[3] = s[4] = s[5] = 0.0;
    if (erode == 1) ++nfail;
  }
  rotate_sym_tensor(s, Q, T, 0);
  const double W = 0.5 * (e[0] * s[0] + e[1] * s[1] + e[2] * s[2]) + e[3] * s[3] + e[4] * s[4] + e[5] * s[5];
  const double c = parm(M, 23);
  if (c != 0.0 && step.dt > 1e-20) {
    for (int j = 0; j < 6; ++j) T[j] += c * D[j] / step.dt;
  }
  H[kFailureIndex] = F;
  H[kEnergy] = W;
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
    input_error(material_command(MAT_MULTILAYER_ORTHOTROPIC), 0, 0, 0, kMessageNoFrame, 1);
}
