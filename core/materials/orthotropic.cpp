// MAT_ORTHOTROPIC: a transversely isotropic elastic material for fibre
// composites (a1 the fibre direction), computed from the total strain in the
// material axes of each point, with a strain-rate viscosity, four failure
// modes (fibre tension and compression, matrix tension and compression) and
// a residual strength of the failed directions.
#include <cmath>

#include "core/input/messages.h"
#include "core/materials/composite_models.h"
#include "core/mesh/tensor_math.h"

namespace {

constexpr int kMessageNoDirections = 105;
constexpr double kUnset = 1e20;

// History positions (from 0).
constexpr int kRates = 0;
constexpr int kFibreTension = 6;
constexpr int kFibreCompression = 7;
constexpr int kMatrixTension = 8;
constexpr int kMatrixCompression = 9;
constexpr int kAxes = 10;  // a1, a2, a3: the columns of Q

// A strain with engineering shears as a tensor (shears halved).
void tensor_strain(const double* e, double* t) {
  for (int j = 0; j < 3; ++j) t[j] = e[j];
  for (int j = 3; j < 6; ++j) t[j] = 0.5 * e[j];
}

}  // namespace

bool update_mat_orthotropic(const double* S, const double* D, double* T, std::int32_t& fl, double* H,
                            const double* M, double& s4, const MaterialStepValues& step) {
  using material_point::parm;
  const double* Q = H + kAxes;
  double t[6], e[6];
  tensor_strain(S, t);
  rotate_sym_tensor(t, Q, e, 1);

  const double C11 = parm(M, 24), C22 = parm(M, 25), C12 = parm(M, 26), C23 = parm(M, 27);
  const double G12x2 = parm(M, 28), G23x2 = parm(M, 29);
  double s[6];
  s[0] = C11 * e[0] + C12 * (e[1] + e[2]);
  s[1] = C12 * e[0] + C22 * e[1] + C23 * e[2];
  s[2] = C12 * e[0] + C23 * e[1] + C22 * e[2];
  s[3] = G12x2 * e[3];
  s[4] = G23x2 * e[4];
  s[5] = G12x2 * e[5];

  const double c = parm(M, 7);
  if (c != 0.0 && step.dt > 0.0) {
    double dt6[6], d[6];
    tensor_strain(D, dt6);
    rotate_sym_tensor(dt6, Q, d, 1);
    const double cdec = parm(M, 8);
    const double r = cdec != 0.0 ? std::exp(-step.dt / cdec) : 0.0;
    s4 = r;
    for (int j = 0; j < 6; ++j) {
      H[kRates + j] = r * H[kRates + j] + (1.0 - r) * d[j] / step.dt;
      s[j] += c * H[kRates + j];
    }
  } else {
    s4 = 0.0;
  }

  // Failure tests; a mode once flagged stays flagged.
  const double Xt = parm(M, 9), Xc = parm(M, 10), Yt = parm(M, 11), Yc = parm(M, 12);
  const double beta = parm(M, 13), Ss = parm(M, 14);
  const double tau = std::fabs(s[3]);
  if (s[0] > 0.0) {
    const double x = s[0] / Xt;
    if (beta * tau / Ss + x * x >= 1.0) H[kFibreTension] = 1.0;
  } else {
    const double x = s[0] / Xc;
    if (x * x > 1.0) H[kFibreCompression] = 1.0;
  }
  if (s[1] > 0.0) {
    const double y = s[1] / Yt;
    if (beta * tau / Ss + y * y > 1.0) H[kMatrixTension] = 1.0;
  } else if (s[1] < 0.0) {
    const double a = s[1] / (2.0 * Ss), b = Yc / (2.0 * Ss), q = tau / Ss;
    if (a * a + (b * b - 1.0) * s[1] / Yc + q * q > 1.0) H[kMatrixCompression] = 1.0;
  }

  // Residual strength of the failed directions.
  const double rf = parm(M, 16);
  bool rebuild = false;
  const int type = material_point::round_int(parm(M, mat_slot::failure_mode));
  if (H[kFibreTension] == 1.0 && (type == 0 || type == 1)) {
    for (double& x : s) x *= rf;
    if (type == 1) {
      fl = 1;
      rebuild = true;
    }
  }
  if (H[kFibreCompression] == 1.0) {
    s[0] = std::fmax(s[0], rf * s[0]);
    s[3] *= rf;
  }
  if (H[kMatrixTension] == 1.0 || H[kMatrixCompression] == 1.0) {
    s[3] *= rf;
    s[1] = std::fmin(s[1], rf * s[1]);
  }
  rotate_sym_tensor(s, Q, T, 0);
  return rebuild;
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
  if (H[kAxes] == 0.0 && H[kAxes + 1] == 0.0 && H[kAxes + 2] == 0.0) input_error(0, 0, 0, 0, kMessageNoDirections, 1);
}
