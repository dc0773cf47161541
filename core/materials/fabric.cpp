// MAT_FABRIC: a woven or layered fabric. An elastic-perfectly plastic
// matrix (damaged by its plastic work in tension) carries up to four fibre
// families, each a one-dimensional nonlinear spring along a direction that
// follows the deformation: stiffer from the locking strain on, soft (or
// slack) in compression, damaged between two rate-dependent strains. The
// element erodes once every fibre has failed.
#include <algorithm>
#include <cmath>

#include "core/materials/composite_models.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/tensor_math.h"

namespace {

constexpr int kFamilies = 4;

// History positions (from 0).
constexpr int kPlasticStrain = 0;
constexpr int kDissipated = 1;
constexpr int kMatrixDamage = 2;
constexpr int kThirdDirection = 3;
constexpr int kMatrixStress = 6;
constexpr int kFibreDamage = 12;     // one per family
constexpr int kFamilyDirections = 16;  // three per family; the point's axes before the initialiser
constexpr int kViscousStress = 28;
constexpr int kFibreStrain = 34;  // one per family

// Parameter slots.
constexpr int kFirstAngle = 15;
constexpr int kFirstFraction = 19;
constexpr int kActiveFamilies = 30;

double fill_fraction(const double* M) {
  using material_point::parm;
  return parm(M, 19) + parm(M, 20) + parm(M, 21) + parm(M, 22);
}

// Fibre stress S and stored energy W at log strain e: linear with the ratio
// xi of the full stiffness k in compression, a quadratic transition up to
// the locking strain and the full stiffness beyond it.
void fibre_law(double e, double k, double xi, double eps_l, double& S, double& W) {
  if (e <= 0.0) {
    S = xi * e * k;
    W = 0.5 * e * S;
  } else if (e >= eps_l) {
    S = (e + 0.5 * eps_l * (xi - 1.0)) * k;
    W = (((3.0 + xi) * eps_l + e) * e - eps_l * eps_l * (11.0 + xi) / 3.0) * k / 2.0;
  } else {
    S = (xi - 0.5 * (xi - 1.0) * e / eps_l) * e * k;
    W = k * (0.5 * xi * e * e - (xi - 1.0) * e * e * e / (6.0 * eps_l));
  }
}

}  // namespace

void init_mat_fabric(double* M, double* H, double& shear, double& bulk, double& visc) {
  using material_point::parm;
  double a1[3] = {H[16], H[17], H[18]}, a2[3] = {H[19], H[20], H[21]}, a3[3] = {H[22], H[23], H[24]};
  if (a1[0] == 0.0 && a1[1] == 0.0 && a1[2] == 0.0) {
    const double x[3] = {1.0, 0.0, 0.0}, y[3] = {0.0, 1.0, 0.0}, z[3] = {0.0, 0.0, 1.0};
    std::copy(x, x + 3, a1);
    std::copy(y, y + 3, a2);
    std::copy(z, z + 3, a3);
  }
  std::copy(a3, a3 + 3, H + kThirdDirection);
  std::fill(H + kFamilyDirections, H + kViscousStress, 0.0);
  std::fill(H + kFibreStrain, H + kFibreStrain + kFamilies, 0.0);
  int active = 0;
  for (int i = 0; i < kFamilies; ++i) {
    const double angle = parm(M, kFirstAngle + i);
    const double c = std::cos(angle), s = std::sin(angle);
    double* d = H + kFamilyDirections + 3 * i;
    for (int j = 0; j < 3; ++j) d[j] = c * a1[j] + s * a2[j];
    if (parm(M, kFirstFraction + i) > 0.0) ++active;
  }
  M[kActiveFamilies - 1] = active;
  if (M[25] == 0.0) M[25] = 1.0;  // eps_0

  const double E = parm(M, 2), nu = parm(M, 3), Ef = parm(M, 7), rho = parm(M, 1);
  const double a = fill_fraction(M);
  const double Gm = E / (std::max(1.0 - a, 1e-6) * 2.0 * (1.0 + nu));
  shear = 0.5 * Ef + std::min(Gm, a * Ef / (2.0 * (1.0 + nu)));
  bulk = parm(M, mat_slot::bulk_modulus) + Ef / 3.0;
  visc = parm(M, 23) / std::sqrt(2.0 * rho * std::max(E, Ef));
}

void update_mat_fabric(const double* S, const double* D, double* T, double* H, double V, const double* M,
                       const double* U, std::int32_t& nfail, const MaterialStepValues& step) {
  using material_point::parm;
  const double E = parm(M, 2), nu = parm(M, 3), Ef = parm(M, 7), eps_l = parm(M, 8);
  const double sig_y = parm(M, 12), K = parm(M, mat_slot::bulk_modulus);
  const double a = fill_fraction(M);

  // 1. The matrix deviator, elastic-perfectly plastic; none once damaged.
  const double Gm = std::min(E / (std::max(1.0 - a, 1e-6) * 2.0 * (1.0 + nu)), Ef * a / (2.0 * (1.0 + nu)));
  double* m = H + kMatrixStress;
  double dp = 0.0;
  if (H[kMatrixDamage] < 1.0) {
    double dev[6];
    material_point::strain_deviator(D, dev);
    for (int j = 0; j < 6; ++j) m[j] += 2.0 * Gm * dev[j];
    const double q = von_mises_deviator(m);
    if (q > sig_y) {
      const double scale = sig_y / q;
      for (int j = 0; j < 6; ++j) m[j] *= scale;
      dp = (q - sig_y) / (3.0 * Gm);
      H[kPlasticStrain] += dp;
      H[kDissipated] += sig_y * (1.0 - a) * dp * V;
    }
  } else {
    std::fill(m, m + 6, 0.0);
  }

  // 2. The pressure, with an extra compaction term in compression.
  const double ev = S[0] + S[1] + S[2];
  double p = -K * ev;
  if (ev < 0.0) p += a * parm(M, 13) * std::pow(std::fabs(ev), parm(M, 14));
  for (int j = 0; j < 6; ++j) T[j] = m[j];
  for (int j = 0; j < 3; ++j) T[j] -= p;

  // 3. Matrix damage from the plastic work of the largest principal stress.
  const double Wc = parm(M, 27);
  if (Wc != 0.0 && H[kMatrixDamage] < 1.0) {
    double principal[3];
    eigval_3x3_symm(T, principal);
    H[kMatrixDamage] = std::min(1.0, H[kMatrixDamage] + std::max(0.0, principal[0]) * dp / Wc);
  }

  // 4. The fibre families: the first n, n the number of families with a
  // fill fraction (the set-up refuses a used family behind an unused one).
  const double xi = parm(M, 24), exponent = parm(M, 25), eps_0 = parm(M, 26);
  const double eps_f0 = parm(M, 9), eps_f1 = parm(M, 10);
  const int families = std::clamp(material_point::round_int(parm(M, kActiveFamilies)), 0, kFamilies);
  double e_max = -HUGE_VAL, damage_sum = 0.0;
  for (int i = 0; i < kFamilies; ++i) damage_sum += H[kFibreDamage + i];
  for (int i = 0; i < families; ++i) {
    const double vf = parm(M, kFirstFraction + i);
    double& Di = H[kFibreDamage + i];
    if (vf == 0.0) continue;
    const double* d = H + kFamilyDirections + 3 * i;
    double f[3];
    stretched_direction(U, d, f);
    double lambda = 0.0;
    normalize_vector(f, lambda);
    if (!(lambda > 0.0)) continue;  // a family without a direction
    const double e = std::log(lambda);
    const double e_old = H[kFibreStrain + i];
    H[kFibreStrain + i] = e;
    e_max = std::max(e_max, e);
    if (!((e > 0.0 || xi != 0.0) && Di < 1.0)) continue;
    const double rate = step.dt > 0.0 ? std::fabs(e - e_old) / step.dt / eps_0 : 0.0;
    const double r = std::pow(rate + 1.0, exponent);
    const double e1 = r * eps_f1, e0 = r * eps_f0;
    const double old = Di;
    if (e > e1) {
      Di = 1.0;
    } else if (e > e0) {
      Di = std::max(Di, (e - e0) / (e1 - e0));
    }
    Di = std::min(1.0, std::max(0.0, Di));
    damage_sum += Di - old;
    const double k = vf * Ef * (1.0 - Di * Di);
    double s = 0.0, W = 0.0;
    fibre_law(e, k, xi, eps_l, s, W);
    add_fibre_stress(T, s, f);
    H[kDissipated] += (Di - old) * V * W;
  }

  // 5. Viscous stress from the deviatoric strain rate.
  const double c = parm(M, 23);
  if (c != 0.0 && step.time > 0.0 && step.dt > 0.0) {
    double dev[6], v[6];
    material_point::strain_deviator(D, dev);
    double work = 0.0;
    for (int j = 0; j < 6; ++j) {
      v[j] = 2.0 * c * dev[j] / step.dt;
      T[j] += v[j];
      work += D[j] * (H[kViscousStress + j] + v[j]);
    }
    H[kDissipated] += 0.5 * V * work;
    std::copy(v, v + 6, H + kViscousStress);
  }

  // 6. Erosion once every family has failed at the erosion strain.
  if (e_max >= parm(M, 11) && damage_sum == parm(M, kActiveFamilies)) ++nfail;
}
