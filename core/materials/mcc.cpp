// MAT_MCC, modified Cam clay: pressure-dependent moduli from the swelling
// index and the void ratio, an elliptic yield surface on the compaction side
// of its centre and the critical-state line on the other, and hardening of
// the preconsolidation pressure by volumetric plastic strain.
//
// Parameters: 3 nu; 7 M; 8 lambda; 9 kappa; 10 e0; 11 K_min; 12 cp.
// History: 1 deviatoric plastic strain; 2 volumetric plastic strain of the
// latest compaction-side return, not yet applied to pc; 3 accumulated
// volumetric plastic strain; 4 yield half-height or critical-state strength;
// 5 tension flag; 6 pc; 7 void ratio; 8 q; 9 p; 10 unused.
#include <algorithm>
#include <cmath>

#include "core/materials/geo_models.h"
#include "core/mesh/tensor_math.h"

using material_point::parm;

namespace {

double shear_from_bulk(double K, double nu) { return 3.0 * (1.0 - 2.0 * nu) * K / (2.0 * (1.0 + nu)); }

}  // namespace

void update_mat_mcc(const double* S, const double* D, double* T, double* H, const double* M, double& s1,
                    double& s2) {
  const double nu = parm(M, 3), slope = parm(M, 7), lambda = parm(M, 8), kappa = parm(M, 9);
  const double k_min = parm(M, 11);
  const double p0 = -(T[0] + T[1] + T[2]) / 3.0;
  const double v = 1.0 + H[6];
  const double K = std::max(k_min, v * p0 / kappa);
  const double G = shear_from_bulk(K, nu);
  s1 = std::max(s1, G);
  s2 = std::max(s2, K);

  double de[6], s[6];
  material_point::strain_deviator(D, de);
  material_point::stress_deviator(T, s);
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * G * de[i];
  const double trace = D[0] + D[1] + D[2];
  double p = p0 - K * trace;
  double q = von_mises_deviator(s);
  const double void_ratio = H[6] + trace * v;

  // The volumetric plastic strain of the last compaction-side return hardens
  // pc once; it is cleared here so that steps without such a return leave pc
  // as it is.
  double pc = H[5];
  if (H[1] > 1.0e-10) pc *= std::exp(v * H[1] / (lambda - kappa));
  H[1] = 0.0;
  pc = std::max(pc, 1.0e-10);
  const double a = pc / 2.0;
  const double b = slope * a;

  if (p >= a) {
    double x = p - a;
    const double a1 = std::max(a, 1.0e-10), b1 = std::max(b, 1.0e-10);
    double r = std::sqrt((q / b1) * (q / b1) + (x / a1) * (x / a1));
    if (r > 1.0) {
      const float total_compaction = static_cast<float>(-(S[0] + S[1] + S[2]));
      for (int pass = 0; pass < 10; ++pass) {
        const double nq = q / (r * b1 * b1);
        const double np = x / (r * a1 * a1);
        const double d = (r - 1.0) / (nq * nq + np * np);
        if (q != 0.0) {
          const double z = std::max(0.0, 1.0 - nq * d / q);
          for (double& c : s) c *= z;
          q *= z;
          H[0] += (1.0 - z) * q / (3.0 * G);
        }
        if (x != 0.0) {
          const double w = std::min(1.0, np * d / x);
          const double dv = x * w / K;
          H[1] += dv;
          H[2] += dv;
          p -= K * dv;
          if (static_cast<float>(H[2]) < total_compaction) H[4] = 0.0;
          x = p - a;
        }
        r = std::sqrt((q / b1) * (q / b1) + (x / a1) * (x / a1));
        if (r - 1.0 <= 0.001) break;
      }
    }
    H[3] = b1;
  } else {
    const double q_y = std::max(0.0, b * p / a);
    if (q > q_y) {
      const double scale = q_y / q;
      for (double& c : s) c *= scale;
      H[0] += (q - q_y) / (3.0 * G);
    }
    H[3] = q_y;
  }
  if (p <= 0.0) H[4] = 1.0;
  p = std::max(0.0, p);

  H[7] = von_mises_deviator(s);
  H[8] = p;
  H[5] = pc;
  H[6] = void_ratio;
  for (int i = 0; i < 3; ++i) T[i] = s[i] - p;
  for (int i = 3; i < 6; ++i) T[i] = s[i];
}

void init_mat_mcc(const double* M, const double* T, double* H, double& s1, double& s2) {
  const double nu = parm(M, 3), kappa = parm(M, 9), e0 = parm(M, 10), k_min = parm(M, 11);
  const double p0 = -(T[0] + T[1] + T[2]) / 3.0;
  const double K = std::max(k_min, (1.0 + e0) * p0 / kappa);
  s2 = std::max(s2, K);
  s1 = std::max(s1, shear_from_bulk(K, nu));
  H[5] = parm(M, 12);
  H[6] = e0;
}
