#include "core/elements/element_rebase.h"

#include <cmath>
#include <cstdint>

#include "core/elements/kernel_support.h"
#include "core/elements/solid_rules.h"
#include "core/mesh/tensor_math.h"

namespace {

using namespace kernel;

// Jacobian of point p (by columns) of an element of the type from its node
// coordinates: hexc [x_xi | x_eta | x_zeta], pric [x_L2 - x_L1 | x_L3 - x_L1 |
// x_zeta]; xm receives the four natural tangents of the prism.
template <int Type>
void point_jacobian(const double (&x)[SolidRule<Type>::kNodes][3], int p, double* j, double (&xm)[4][3]) {
  using R = SolidRule<Type>;
  constexpr auto& rule = kSolidRule<Type>;
  for (int m = 0; m < 4; ++m) xm[m][0] = xm[m][1] = xm[m][2] = 0.0;
  for (int n = 0; n < R::kNodes; ++n)
    for (int c = 0; c < R::kColumns; ++c)
      for (int i = 0; i < 3; ++i) xm[c][i] += x[n][i] * rule.dn[p][n][c];
  if constexpr (R::kColumns == 3) {
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 3; ++i) j[i + 3 * c] = xm[c][i];
  } else {
    for (int i = 0; i < 3; ++i) {
      j[i] = xm[1][i] - xm[0][i];
      j[i + 3] = xm[2][i] - xm[0][i];
      j[i + 6] = xm[3][i];
    }
  }
}

template <int Type>
double weighted_volume(double det, int p) {
  constexpr auto& rule = kSolidRule<Type>;
  if constexpr (Type == ELEMENT_PRIC) return -rule.weight[p] * det;
  return rule.weight[p] * det;
}

// F0 <- R^-1 F of one point; a singular R keeps F.
void carry_deformation(const double* r, const double* f, double* f0) {
  double rinv[9], det = 0.0;
  inv_3x3(r, rinv, det);
  if (!(det != 0.0) || !std::isfinite(det)) {
    copy9(f, f0);
    return;
  }
  multiply(rinv, f, f0);
}

template <int Type>
bool rebase_element(const SolidArrays& a, double* ini_fmat, int e, double& ratio) {
  using R = SolidRule<Type>;
  constexpr int N = R::kNodes, P = R::kPoints;
  const int e0 = e - 1;
  if (a.fail[e0] == 1) return false;
  double x[N][3];
  gather_coordinates<N>(a, e0, x);
  double s_new = 0.0, s_old = 0.0, f_size = 1e-20;
  for (int p = 0; p < P; ++p) {
    const std::int64_t at = point_index<P>(e0, p);
    double j[9], jinv[9], det = 0.0, xm[4][3];
    point_jacobian<Type>(x, p, j, xm);
    inv_3x3(j, jinv, det);
    const double v = weighted_volume<Type>(det, p);
    s_new += v;
    s_old += a.volume[at];
    a.volume[at] = v;
    double rel[9];
    if constexpr (Type == ELEMENT_HEXC) {
      copy9(jinv, a.dxi_dx + 9 * at);
      multiply(j, a.dxi_dy + 9 * at, rel);
      for (int k = 0; k < 3; ++k)
        f_size = std::fmax(f_size, jinv[k] * jinv[k] + jinv[k + 3] * jinv[k + 3] + jinv[k + 6] * jinv[k + 6]);
    } else {
      const double* d0 = a.dxi_dy + 12 * at;
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i)
          rel[i + 3 * c] = xm[0][i] * d0[4 * c] + xm[1][i] * d0[4 * c + 1] + xm[2][i] * d0[4 * c + 2] +
                           xm[3][i] * d0[4 * c + 3];
    }
    carry_deformation(rel, a.fmat + 9 * at, ini_fmat + 9 * at);
  }
  if constexpr (Type == ELEMENT_HEXC) a.esize[e0] = 1.8 / std::sqrt(f_size);
  ratio = s_old != 0.0 ? s_new / s_old : 0.0;
  return true;
}

}  // namespace

double volume_ratio_hexc(const SolidArrays& a, int e) {
  using R = SolidRule<ELEMENT_HEXC>;
  constexpr int N = R::kNodes, P = R::kPoints;
  const int e0 = e - 1;
  double x[N][3];
  gather_coordinates<N>(a, e0, x);
  double current = 0.0, stored = 0.0;
  for (int p = 0; p < P; ++p) {
    double j[9], xm[4][3];
    point_jacobian<ELEMENT_HEXC>(x, p, j, xm);
    current += weighted_volume<ELEMENT_HEXC>(det_3x3(j), p);
    stored += a.volume[point_index<P>(e0, p)];
  }
  return stored != 0.0 ? current / stored : 0.0;
}

bool rebase_element_hexc(const SolidArrays& a, double* ini_fmat, int e, double& ratio) {
  return rebase_element<ELEMENT_HEXC>(a, ini_fmat, e, ratio);
}

bool rebase_element_pric(const SolidArrays& a, double* ini_fmat, int e, double& ratio) {
  return rebase_element<ELEMENT_PRIC>(a, ini_fmat, e, ratio);
}

double smallest_point_volume(const SolidArrays& a, int e) {
  const int points = a.type == ELEMENT_HEXC ? SolidRule<ELEMENT_HEXC>::kPoints : SolidRule<ELEMENT_PRIC>::kPoints;
  double smallest = 1e300;
  for (int p = 0; p < points; ++p) smallest = std::fmin(smallest, a.volume[std::int64_t{e - 1} * points + p]);
  return smallest;
}
