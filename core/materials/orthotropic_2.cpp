// MAT_ORTHOTROPIC_2: a unidirectional fibre composite by the rule of
// mixtures. The matrix is isotropic elastic-plastic (hardening curve, damage
// from plastic work); the fibres are linear elastic along a direction fixed
// per point at set-up, carried by the right stretch tensor, and fail for
// good at a limit stress.
#include <cmath>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/curve_queries.h"
#include "core/materials/composite_models.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/tensor_math.h"

namespace {

// History positions (from 0).
constexpr int kPlasticStrain = 0;
constexpr int kDamage = 1;
constexpr int kFibreFailed = 2;
constexpr int kFibreDirection = 3;  // a0, three components
constexpr int kMatrixStress = 6;    // six components

// The degree factor of the fibre angle, as the model has always used it.
constexpr double kRadiansPerDegree = 0.017453292500000002;
// A trial above the yield stress by less than this factor stays elastic.
constexpr double kYieldTolerance = 1.0001;

// Corners of the six faces of a hexahedron (positions in its node list).
constexpr int kFaces[6][4] = {{1, 5, 8, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {4, 8, 7, 3}, {1, 4, 3, 2}, {5, 6, 7, 8}};

}  // namespace

void orthotropic_2_hexahedron_direction(const double* M, const double* corners, double* a0) {
  using material_point::parm;
  double n[3] = {parm(M, 10), parm(M, 11), parm(M, 12)}, length = 0.0;
  normalize_vector(n, length);
  // The largest face (by the length of its diagonals' cross product) gives
  // the plane of the fibres; its normal points away from the reference point.
  double p[3] = {}, centre[3] = {}, largest = -1.0;
  for (const auto& face : kFaces) {
    const double* x[4];
    for (int j = 0; j < 4; ++j) x[j] = corners + 3 * (face[j] - 1);
    const double d1[3] = {x[2][0] - x[0][0], x[2][1] - x[0][1], x[2][2] - x[0][2]};
    const double d2[3] = {x[3][0] - x[1][0], x[3][1] - x[1][1], x[3][2] - x[1][2]};
    double w[3], size = 0.0;
    cross_product(d1, d2, w);
    normalize_vector(w, size);
    if (size <= largest) continue;
    largest = size;
    for (int j = 0; j < 3; ++j) {
      p[j] = w[j];
      centre[j] = 0.25 * (x[0][j] + x[1][j] + x[2][j] + x[3][j]);
    }
  }
  const double away[3] = {centre[0] - parm(M, 7), centre[1] - parm(M, 8), centre[2] - parm(M, 9)};
  if (dot_product(away, p) < 0.0) {
    for (double& v : p) v = -v;
  }
  double t[3], u[3];
  cross_product(n, p, t);
  cross_product(p, t, u);
  const double alpha = parm(M, 13) * kRadiansPerDegree;
  const double c = std::cos(alpha), s = std::sin(alpha);
  for (int j = 0; j < 3; ++j) a0[j] = c * u[j] + s * t[j];
}

void init_mat_orthotropic_2(const double* M, double* H, double* stiffness, const double* coord, int e, int type) {
  using material_point::parm;
  const double Ef = parm(M, 4), eta = parm(M, 16);
  const double G = parm(M, mat_slot::shear_modulus), K = parm(M, mat_slot::bulk_modulus);
  stiffness[0] = Ef * eta / 2.0 + G * (1.0 - eta);
  stiffness[1] = Ef * eta / 3.0 + K * (1.0 - eta);
  double* a0 = H + kFibreDirection;
  if (type == ELEMENT_HEXL || type == ELEMENT_HEXQ || type == ELEMENT_HEXC) {
    int nodes[kMaxElementNodes] = {};
    element_nodes_(&e, &type, nodes);
    double corners[24];
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 3; ++j) corners[3 * i + j] = coord[3 * static_cast<std::int64_t>(nodes[i] - 1) + j];
    orthotropic_2_hexahedron_direction(M, corners, a0);
  } else {
    double n[3] = {parm(M, 10), parm(M, 11), parm(M, 12)}, length = 0.0;
    normalize_vector(n, length);
    for (int j = 0; j < 3; ++j) a0[j] = n[j];
  }
}

void update_mat_orthotropic_2(const double* S, const double* D, double* T, double* H, const double* U,
                              std::int32_t& nfail, const double* M) {
  using material_point::parm;
  const double G = parm(M, mat_slot::shear_modulus), K = parm(M, mat_slot::bulk_modulus);
  const double eta = parm(M, 16), Wc = parm(M, 18), sig_fail = parm(M, 19);
  const int curve = material_point::round_int(parm(M, 15));

  // 1. Elastic trial of the matrix deviator; the pressure from the total
  // volumetric strain.
  double* m = H + kMatrixStress;
  double s[6], dev[6];
  material_point::stress_deviator(m, s);
  material_point::strain_deviator(D, dev);
  for (int j = 0; j < 6; ++j) s[j] += 2.0 * G * dev[j];
  const double p = -K * (S[0] + S[1] + S[2]);
  const double q = von_mises_deviator(s);

  // 2. Radial return against the flow curve, the hardening over the
  // increment taken from the curve one elastic estimate further on.
  double eps_p = H[kPlasticStrain];
  const double sy = load_curve(curve, eps_p);
  double dep = 0.0;
  if (q > kYieldTolerance * sy) {
    const double e = (q - sy) / (3.0 * G);
    const double sy2 = load_curve(curve, eps_p + e);
    const double below = (sy2 - sy) + (q - sy);
    // A curve that falls by more than the excess over the yield stress
    // within the estimate: the full return to the current yield stress.
    const double f = below > 0.0 ? (q - sy) / below : 1.0;
    dep = e * f;
    eps_p += dep;
    const double scale = (q - f * (q - sy)) / q;
    for (double& v : s) v *= scale;
  }

  // 3. Matrix damage from the plastic work of the largest principal stress.
  double damage = H[kDamage];
  if (dep > 0.0) {
    if (Wc != 0.0) {
      double principal[3];
      eigval_3x3_symm(s, principal);
      damage += std::fmax(0.0, principal[0] - p) * dep / Wc;
    }
    H[kPlasticStrain] = eps_p;
    damage = std::fmin(1.0, damage);
    H[kDamage] = damage;
  }

  // 4. The matrix stress; a fully damaged matrix keeps its normal stresses.
  for (int j = 0; j < 3; ++j) m[j] = s[j] - p;
  for (int j = 3; j < 6; ++j) m[j] = s[j];
  if (damage >= 1.0) {
    m[3] = m[4] = m[5] = 0.0;
    if (parm(M, 20) != 0.0) ++nfail;
  }

  // 5. The fibre: its stretch along the direction carried by U; it fails
  // for good above its failure stress (a failure stress of 0 fails it at
  // its first tensile stress).
  double sigma_f = 0.0, a[3] = {0.0, 0.0, 0.0};
  if (H[kFibreFailed] < 1.0) {
    const double* a0 = H + kFibreDirection;
    stretched_direction(U, a0, a);
    double lambda = 0.0;
    normalize_vector(a, lambda);
    sigma_f = (lambda - 1.0) * parm(M, 4);
    if (sigma_f > sig_fail) {
      H[kFibreFailed] = 1.0;
      sigma_f = 0.0;
    }
  }

  // 6. Rule of mixtures.
  for (int j = 0; j < 6; ++j) T[j] = (1.0 - eta) * m[j];
  add_fibre_stress(T, eta * sigma_f, a);
}
