#include "core/materials/forming_r.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/materials/damage.h"
#include "core/materials/material_variables.h"
#include "core/materials/material_record.h"
#include "core/materials/metal_point.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/tensor_math.h"

using material_point::parm;
using material_point::round_int;

namespace {

constexpr int kReportPass = 10;
constexpr double kTolerance = 1.0e-5;


// Softening mode: the damage s0 and yield factor s1 in slots 12 and 13.
bool softening_mode(const double* M) { return parm(M, 13) != 0.0; }

}  // namespace

void update_mat_forming_r(const double* S, const double* D, double* T, std::int32_t& efail, double* H,
                          const double* M, int element, int point, const MaterialStepValues& step) {
  const double G = parm(M, mat_slot::shear_modulus);
  const double K = parm(M, mat_slot::bulk_modulus);
  const int flow = round_int(parm(M, 7));
  double eps_p = H[0];
  double sigma_y = H[1];
  const double sigma_y_start = H[1];
  double dmg = H[2], dmg2 = H[3];
  const double* Q = H + 4;  // columns e1, e2, e3
  double* alpha = H + 13;

  // 1-2. Context values and the parameters along the strain.
  expression_variables[material_variable::plastic_strain] = eps_p;
  expression_variables[material_variable::initial_yield] = sigma_y;
  const bool xi_curve = round_int(parm(M, 24)) != 0;
  double xi = std::clamp(metal_point::parameter_or_curve(M, 8, 24, eps_p), 0.0, 1.0);
  const double r00 = metal_point::parameter_or_curve(M, 9, 25, eps_p);
  const double r45 = metal_point::parameter_or_curve(M, 10, 26, eps_p);
  const double r90 = metal_point::parameter_or_curve(M, 11, 27, eps_p);

  // 3-4. Pressure and the trial relative stress.
  const double eps_v = S[0] + S[1] + S[2];
  double p = -K * eps_v;
  double eta[6], de[6];
  material_point::stress_deviator(T, eta);
  material_point::strain_deviator(D, de);
  for (int i = 0; i < 6; ++i) eta[i] += 2.0 * G * de[i] - alpha[i];
  double q = von_mises_deviator(eta);

  // 5. Softening.
  double N = 1.0;
  if (softening_mode(M)) {
    const double s0 = parm(M, 12), s1 = parm(M, 13);
    if (dmg >= s0) {
      const double r = std::min(1.0, (dmg - s0) / (1.0 - s0));
      xi = r;
      N = (s1 - 1.0) * r + 1.0;
    }
  }

  // 6-12. Plastic return in the material frame.
  double dep = 0.0;
  double alpha_new[6];
  for (int i = 0; i < 6; ++i) alpha_new[i] = alpha[i];
  if (q > N * sigma_y) {
    double hs;
    if (xi_curve || xi != 0.0) {
      double scaled[6];
      for (int i = 0; i < 6; ++i) scaled[i] = sigma_y / q * eta[i] + alpha[i];
      double x = eps_p;
      curve_inverse(flow, von_mises_deviator(scaled), hs, x, 0.01, material_variable::plastic_strain);
    } else {
      sigma_y = load_curve(flow, eps_p);
      hs = (load_curve(flow, eps_p + 0.001) - sigma_y) / 0.001;
    }
    double m[6];
    rotate_sym_tensor(eta, Q, m, 1);
    double sbar = N * sigma_y_start;
    const double c = 3.0 / (2.0 * r45 + 1.0);
    const double f00 = (r00 - 1.0) / (r00 + 1.0), f90 = (r90 - 1.0) / (r90 + 1.0);
    for (int pass = 1;; ++pass) {
      const double U = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
      double a1 = 0.0, a2 = 0.0;
      if (U != 0.0) {
        a1 = std::max(0.0, m[0] * m[0] / U - 1.0 / 6.0) * m[0] * f00;
        a2 = std::max(0.0, m[1] * m[1] / U - 1.0 / 6.0) * m[1] * f90;
      }
      const double w[6] = {(m[0] - a2) * c, (m[1] - a1) * c, (m[2] + a1 + a2) * c, m[3], m[4], m[5]};
      const double qw = von_mises_deviator(w);
      const double mw = m[0] * w[0] + m[1] * w[1] + m[2] * w[2] + 2.0 * (m[3] * w[3] + m[4] * w[4] + m[5] * w[5]);
      const double dlam = (q - sbar) / (1.5 / q * mw + N * qw * hs / (3.0 * G));
      dep += qw * dlam / (3.0 * G);
      for (int i = 0; i < 6; ++i) m[i] -= dlam * w[i];
      q = von_mises_deviator(m);
      sbar = N * (sigma_y + hs * dep);
      const double residual = std::fabs(q / sbar - 1.0);
      if (pass >= kReportPass) {
        std::printf("%s\n", list_directed("Bad convergence in mat_forming_R:", element, point, residual).c_str());
        break;
      }
      if (residual <= kTolerance) break;
    }
    sigma_y += (1.0 - xi) * hs * dep;
    rotate_sym_tensor(m, Q, eta, 0);
    eps_p += dep;
    if (xi != 0.0) {
      const double qn = von_mises_deviator(eta);
      if (qn > sigma_y_start) {
        for (int i = 0; i < 6; ++i) alpha_new[i] = alpha[i] + xi * (qn - sigma_y_start) / qn * eta[i];
      }
    }
  }
  double s[6];
  for (int i = 0; i < 6; ++i) s[i] = eta[i] + alpha[i];

  // 13-15. Damage, failure and stress.
  const int criterion = round_int(parm(M, mat_slot::damage_criterion));
  const int mode = round_int(parm(M, mat_slot::failure_mode));
  if (criterion != 0 && (dmg < 1.0 || mode >= 2)) {
    double se = von_mises_deviator(s), rate = 0.0;
    damage_update(criterion, mode, M + (mat_slot::damage_references - 1), M + (mat_slot::damage_parameters - 1), dmg,
                  dmg2, s, se, p, S, eps_p, dep, rate, 0.0, eps_v, Q, step.dt);
  }
  metal_point::fail_by_damage(s, dmg, mode, efail);
  metal_point::stress_from(s, p, T);
  H[0] = eps_p;
  H[1] = sigma_y;
  H[19] = sigma_y;
  H[2] = dmg;
  H[3] = dmg2;
  for (int i = 0; i < 6; ++i) alpha[i] = alpha_new[i];
}

void init_mat_forming_r(double* M, double* H, int element, int point, int type) {
  if (M[15 - 1] == 0.0 && M[16 - 1] == 0.0) {
    M[15 - 1] = kNoLimit;
    M[16 - 1] = 1.0;
  }
  for (const int k : {9, 10, 11}) {
    if (M[k - 1] == 0.0) M[k - 1] = 1.0;
  }
  double* axes = H + 4;
  if (std::fabs(axes[0]) + std::fabs(axes[1]) + std::fabs(axes[2]) == 0.0) {
    double e1[3] = {1.0, 0.0, 0.0}, e2[3] = {0.0, 1.0, 0.0}, e3[3] = {0.0, 0.0, 1.0};
    const int system = softening_mode(M) ? 0 : static_cast<int>(std::trunc(M[12 - 1]));
    if (system != 0) {
      int kind = 0;
      double origin[3], w[3];
      get_csys(system, 1, material_command(MAT_FORMING_R), kind, origin, e1, e2, e3, w);
      if (kind == 2) {
        double x[3], len = 0.0;
        ip_coord_(&element, &type, &point, x);
        double d[3] = {x[0] - origin[0], x[1] - origin[1], x[2] - origin[2]};
        const double along = dot_product(d, e1);
        for (int i = 0; i < 3; ++i) d[i] -= along * e1[i];
        normalize_vector(d, len);
        for (int i = 0; i < 3; ++i) e2[i] = d[i];
        cross_product(e1, e2, e3);
      }
    }
    // The third axis of a hexahedron follows the normals of its faces.
    const bool hexahedron = type == ELEMENT_HEXL || type == ELEMENT_HEXQ || type == ELEMENT_HEXC;
    if (hexahedron && !named_array_empty(POOL_R, named_slot::ip_face_norm) &&
        !named_array_empty(POOL_R, named_slot::ip_face_area)) {
      double a1[3] = {e1[0], e1[1], e1[2]}, a2[3] = {e2[0], e2[1], e2[2]}, a3[3] = {e3[0], e3[1], e3[2]};
      for (int k = 1; k <= 3; ++k) {
        const int f1 = element_face(2 * k - 1, element, type), f2 = element_face(2 * k, element, type);
        if (f1 <= 0 || f2 <= 0) continue;
        const double* n1 = pool_r + ip_face_norm + 3 * static_cast<std::int64_t>(f1 - 1);
        const double* n2 = pool_r + ip_face_norm + 3 * static_cast<std::int64_t>(f2 - 1);
        if (dot_product(n1, n1) <= 0.0 || dot_product(n2, n2) <= 0.0) continue;
        if (pool_r[ip_face_area + f1 - 1] + pool_r[ip_face_area + f2 - 1] <= 0.0) continue;
        const double sign = dot_product(n1, e3) > 0.0 ? 1.0 : -1.0;
        double len = 0.0;
        for (int i = 0; i < 3; ++i) a3[i] = sign * n1[i];
        cross_product(a3, e1, a2);
        normalize_vector(a2, len);
        cross_product(a2, a3, a1);
      }
      for (int i = 0; i < 3; ++i) {
        e1[i] = a1[i];
        e2[i] = a2[i];
        e3[i] = a3[i];
      }
    }
    for (int i = 0; i < 3; ++i) {
      axes[i] = e1[i];
      axes[3 + i] = e2[i];
      axes[6 + i] = e3[i];
    }
  }
  if (H[1] == 0.0) {
    H[1] = load_curve(round_int(M[7 - 1]), 0.0);
    const double back[6] = {M[17 - 1], M[18 - 1], M[19 - 1], 0.0, 0.0, 0.0};
    rotate_sym_tensor(back, axes, H + 13, 0);
  }
  H[19] = H[1];
}
