// MAT_FABRIC: a woven or layered fabric. An elastic-perfectly plastic
// matrix (damaged by its plastic work in tension) carries up to four fibre
// families, each a one-dimensional nonlinear spring along a direction that
// follows the deformation: stiffer from the locking strain on, soft (or
// slack) in compression, damaged between two rate-dependent strains. The
// element erodes once every fibre has failed.
#include <algorithm>
#include <cmath>

#include "core/materials/composite_models.h"
#include "core/materials/composite_point.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/tensor_math.h"

namespace {

using namespace composite_point;
constexpr int kFamilies = kFabricFamilies;
constexpr int kThirdDirection = kFabricThirdDirection;
constexpr int kFamilyDirections = kFabricFamilyDirections;
constexpr int kViscousStress = kFabricViscousStress;
constexpr int kFibreStrain = kFabricFibreStrain;
constexpr int kFirstAngle = kFabricFirstAngle;
constexpr int kFirstFraction = kFabricFirstFraction;
constexpr int kActiveFamilies = kFabricActiveFamilies;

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
  const double a = fabric_fill_fraction(M);
  const double Gm = E / (std::max(1.0 - a, 1e-6) * 2.0 * (1.0 + nu));
  shear = 0.5 * Ef + std::min(Gm, a * Ef / (2.0 * (1.0 + nu)));
  bulk = parm(M, mat_slot::bulk_modulus) + Ef / 3.0;
  visc = parm(M, 23) / std::sqrt(2.0 * rho * std::max(E, Ef));
}

void update_mat_fabric(const double* S, const double* D, double* T, double* H, double V, const double* M,
                       const double* U, std::int32_t& nfail, const MaterialStepValues& step) {
  composite_point::fabric_point(S, D, T, H, V, M, U, nfail, step);
}
