/*
 * Runs one element loop for both the volume check and the rebase: a template gathers the current
 * node coordinates, forms the tangents of all points at once and passes each point's Jacobian to a
 * callback. The rebase callback replaces the stored volumes while summing old and new, and derives
 * the initial deformation gradient from the stored one; the check merely sums. Element numbers
 * arrive counted from 1 and turn zero-based before they index the arrays.
 */
#include "core/elements/element_rebase.h"

#include <cmath>
#include <cstdint>

#include "core/elements/element_kinematics.h"
#include "core/elements/kernel_support.h"
#include "core/elements/solid_rules.h"
#include "core/mesh/tensor_math.h"

namespace {

using namespace kernel;
using namespace solid_geometry;

// Calls body(p, at, j, xm) for every point p of element e0 of the type with
// the Jacobian j of the current coordinates (by columns; hexc [x_xi | x_eta |
// x_zeta], pric [x_L2 - x_L1 | x_L3 - x_L1 | x_zeta]) and, for the prism, its
// four natural tangents xm: the tangents the kinematics compute.
template <int Type, typename Body>
void for_each_point(const SolidArrays& a, int e0, Body body) {
  using R = SolidRule<Type>;
  constexpr int N = R::kNodes, P = R::kPoints;
  double x[N][3];
  gather_coordinates<N>(a, e0, x);
  PointTangents<Type> t;
  point_tangents<Type>(x, t);
  for (int p = 0; p < P; ++p) {
    // A three-column type leaves the fourth tangent at these zeros, yet body still receives all
    // four.
    double j[9], xm[4][3] = {};
    for (int c = 0; c < R::kColumns; ++c)
      for (int i = 0; i < 3; ++i) xm[c][i] = t[c][i][p];
    if constexpr (R::kColumns == 3) {
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i) j[i + 3 * c] = xm[c][i];
    } else {
      tangent_jacobian<Type>(xm, j);
    }
    body(p, point_index<P>(e0, p), j, xm);
  }
}

// F0 <- R^-1 F of one point; a singular R keeps F.
void carry_deformation(const double* r, const double* f, double* f0) {
  double rinv[9], det = 0.0;
  inv_3x3(r, rinv, det);
  // NaN compares unequal to zero, so isfinite is what stops it, and infinity too; a finite
  // negative determinant is inverted as usual.
  if (!(det != 0.0) || !std::isfinite(det)) {
    copy9(f, f0);
    return;
  }
  multiply(rinv, f, f0);
}

template <int Type>
bool rebase_element(const SolidArrays& a, double* ini_fmat, int e, double& ratio) {
  const int e0 = e - 1;
  if (a.fail[e0] == 1) return false;
  double s_new = 0.0, s_old = 0.0, f_size = 1e-20;
  for_each_point<Type>(a, e0, [&](int p, std::int64_t at, const double* j, const double (&xm)[4][3]) {
    double jinv[9], det = 0.0;
    inv_3x3(j, jinv, det);
    const double v = point_volume<Type>(det, p);
    s_new += v;
    // The old volume must be read before the next line replaces it, or the ratio would come out as
    // 1.
    s_old += a.volume[at];
    a.volume[at] = v;
    double rel[9];
    if constexpr (Type == ELEMENT_HEXC) {
      copy9(jinv, point_gradients(a, 9, at));
      multiply(j, a.dxi_dy + 9 * at, rel);
      f_size = hexc_size_measure(jinv, a.size_sf + 4 * std::int64_t{e0}, f_size);
    } else {
      const double* d0 = a.dxi_dy + 12 * at;
      // Sums over the four natural coordinates directly, as the prism stores four gradient entries
      // per axis: for c = 1, d0[4] to d0[7] weight the four tangents to give rel[3] to rel[5].
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i)
          rel[i + 3 * c] = xm[0][i] * d0[4 * c] + xm[1][i] * d0[4 * c + 1] + xm[2][i] * d0[4 * c + 2] +
                           xm[3][i] * d0[4 * c + 3];
    }
    carry_deformation(rel, a.fmat + 9 * at, ini_fmat + 9 * at);
  });
  if constexpr (Type == ELEMENT_HEXC) a.esize[e0] = hexc_element_size(f_size);
  ratio = s_old != 0.0 ? s_new / s_old : 0.0;
  return true;
}

}  // namespace

// Once a rebase has stored the current volumes, this gives about 1 until the nodes move again.
double volume_ratio_hexc(const SolidArrays& a, int e) {
  double current = 0.0, stored = 0.0;
  for_each_point<ELEMENT_HEXC>(a, e - 1, [&](int p, std::int64_t at, const double* j, const double (&)[4][3]) {
    current += point_volume<ELEMENT_HEXC>(det_3x3(j), p);
    stored += a.volume[at];
  });
  return stored != 0.0 ? current / stored : 0.0;
}

bool rebase_element_hexc(const SolidArrays& a, double* ini_fmat, int e, double& ratio) {
  return rebase_element<ELEMENT_HEXC>(a, ini_fmat, e, ratio);
}

bool rebase_element_pric(const SolidArrays& a, double* ini_fmat, int e, double& ratio) {
  return rebase_element<ELEMENT_PRIC>(a, ini_fmat, e, ratio);
}

double smallest_point_volume(const SolidArrays& a, int e) {
  // Any type but hexc takes the prism's point count; prism element 3 reads volume entries 56 to
  // 83.
  const int points = a.type == ELEMENT_HEXC ? SolidRule<ELEMENT_HEXC>::kPoints : SolidRule<ELEMENT_PRIC>::kPoints;
  double smallest = 1e300;
  for (int p = 0; p < points; ++p) smallest = std::fmin(smallest, a.volume[std::int64_t{e - 1} * points + p]);
  return smallest;
}
