#include "core/elements/element_kinematics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/threads/team_threads.h"
#include "core/elements/kernel_support.h"
#include "core/elements/solid_rules.h"
#include "core/mesh/tensor_math.h"

namespace {

using namespace kernel;
using namespace solid_geometry;

// Whether the element is left out this step.
template <int Type>
bool skipped(const SolidArrays& a, int e0, bool rigid_skip) {
  return solid_point::kinematics_skips(Type, a.fail[e0], rigid_skip, [&] { return rigid_element(a, e0); });
}

// ------------------------------------------------ hexahedra and linear prism

// The points of a linear hexahedron side by side (hexc's point loop stops
// at an inverted point): inverse_jacobian_point
// of every point, each step a loop over the points with one array entry per
// point and selections in place of its branches, so that the loops
// vectorise. Every value is formed by the same operations as there (inv_3x3
// included), so the results are the same to the last bit. The reference
// gradients are read after the gradients are stored (at set-up they are the
// same array). True when some point turned inside out.
template <int Type>
[[gnu::always_inline]] inline bool inverse_jacobian_points(const SolidArrays& a, int e0, const PointTangents<Type>& t,
                                                           bool initial_f) {
  constexpr int P = SolidRule<Type>::kPoints;
  const std::int64_t at0 = point_index<P>(e0, 0);
  // J(i, c) = t[c][i][p]; its inverse by cofactors as inv_3x3 forms it.
  double inv[9][P], vol[P], sound[P];
  for (int p = 0; p < P; ++p) {
    const double a11 = t[0][0][p], a21 = t[0][1][p], a31 = t[0][2][p];
    const double a12 = t[1][0][p], a22 = t[1][1][p], a32 = t[1][2][p];
    const double a13 = t[2][0][p], a23 = t[2][1][p], a33 = t[2][2][p];
    const double c11 = a22 * a33 - a23 * a32;
    const double c12 = a23 * a31 - a21 * a33;
    const double c13 = a21 * a32 - a22 * a31;
    const double det = a11 * c11 + a12 * c12 + a13 * c13;
    const double r = 1.0 / det;
    vol[p] = point_volume<Type>(det, p);
    // An inverted point keeps zero gradients. A positive volume has a
    // non-zero determinant, where inv_3x3 divides; a singular point (an
    // all-zero inverse there) is inverted.
    const bool ok = vol[p] > 0.0;
    sound[p] = ok ? 1.0 : 0.0;
    // Every value formed, then selected: the loop runs without branches.
    const double m[9] = {c11 * r,
                         c12 * r,
                         c13 * r,
                         (a32 * a13 - a33 * a12) * r,
                         (a33 * a11 - a31 * a13) * r,
                         (a31 * a12 - a32 * a11) * r,
                         (a23 * a12 - a22 * a13) * r,
                         (a13 * a21 - a23 * a11) * r,
                         (a22 * a11 - a21 * a12) * r};
    for (int k = 0; k < 9; ++k) inv[k][p] = ok ? m[k] : 0.0;
  }
  for (int p = 0; p < P; ++p) {
    const double kept = 1.0e-12 * a.inivol[at0 + p];
    a.volume[at0 + p] = sound[p] != 0.0 ? vol[p] : kept;
  }
  double* g = point_gradients(a, 9, at0);
  if (a.dxi_lanes) {
    for (int k = 0; k < 9; ++k)
      for (int p = 0; p < P; ++p) g[P * k + p] = inv[k][p];
  } else {
    for (int p = 0; p < P; ++p)
      for (int k = 0; k < 9; ++k) g[9 * p + k] = inv[k][p];
  }
  // F = J g0, by columns, as multiply forms it; I at an inverted point.
  double g0[9][P], f[9][P];
  split_points<9>(a.dxi_dy + 9 * at0, g0);
  for (int p = 0; p < P; ++p) {
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 3; ++i) {
        const double v = t[0][i][p] * g0[3 * c][p] + t[1][i][p] * g0[3 * c + 1][p] + t[2][i][p] * g0[3 * c + 2][p];
        f[i + 3 * c][p] = sound[p] != 0.0 ? v : (i == c ? 1.0 : 0.0);
      }
  }
  bool inverted = false;
  for (int p = 0; p < P; ++p) inverted |= sound[p] == 0.0;
  double* out = point_fmat(a, at0);
  if (a.fmat_lanes && !initial_f) {
    for (int k = 0; k < 9; ++k)
      for (int p = 0; p < P; ++p) out[P * k + p] = f[k][p];
    return inverted;
  }
  for (int p = 0; p < P; ++p) {
    double fp[9];
    for (int k = 0; k < 9; ++k) fp[k] = f[k][p];
    if (initial_f) post_multiply(fp, a.ini_fmat + 9 * (at0 + p));
    if (a.fmat_lanes) {
      for (int k = 0; k < 9; ++k) out[P * k + p] = fp[k];
    } else {
      copy9(fp, out + 9 * p);
    }
  }
  return inverted;
}

// One element; true when it turned inside out at some point. On a processor
// with AVX2 the point loops run four points per instruction (the same
// operations, so the same results).
template <int Type>
[[gnu::flatten, QUENTAR_TARGET_CLONES]] bool kinematics_inverse_jacobian(const SolidArrays& a, int e0) {
  using R = SolidRule<Type>;
  constexpr int N = R::kNodes, P = R::kPoints;
  double x[N][3];
  gather_coordinates<N>(a, e0, x);
  PointTangents<Type> t;
  point_tangents<Type>(x, t);
  const bool initial_f = a.inifmat_flg[e0] == 1 && a.ini_fmat != nullptr;
  // Side by side where the points fill whole vectors (hexl); hexq's 27 and
  // pril's 6 points run faster one after the other.
  if constexpr (Type != ELEMENT_HEXC && P % 4 == 0) return inverse_jacobian_points<Type>(a, e0, t, initial_f);
  bool inverted = false;
  double size_measure = 1.0e-20;
  const double* sf = nullptr;
  if constexpr (Type == ELEMENT_HEXC) sf = a.size_sf + 4 * static_cast<std::int64_t>(e0);

  for (int p = 0; p < P; ++p) {
    const std::int64_t at = point_index<P>(e0, p);
    double j[9];
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i) j[i + 3 * k] = t[k][i][p];
    double f[9];
    if (!solid_point::inverse_jacobian_point(Type, kSolidRule<Type>.weight[p], j, a.inivol + at, a.dxi_dy + 9 * at,
                                             sf, size_measure, a.volume[at], point_gradients(a, 9, at), f)) {
      inverted = true;
      if constexpr (Type == ELEMENT_HEXC) break;
    }
    if (initial_f) post_multiply(f, a.ini_fmat + 9 * at);
    copy9(f, point_fmat(a, at));
  }
  if constexpr (Type == ELEMENT_HEXC) a.esize[e0] = hexc_element_size(size_measure);
  return inverted;
}

// ------------------------------------------- volume-coordinate types (D)

using solid_point::gradient_from_tangents;

template <int Type>
bool kinematics_tangent_form(const SolidArrays& a, int e0) {
  using R = SolidRule<Type>;
  constexpr int N = R::kNodes, P = R::kPoints;
  constexpr bool prism = Type == ELEMENT_PRIQ || Type == ELEMENT_PRIC;
  double x[N][3];
  gather_coordinates<N>(a, e0, x);
  PointTangents<Type> t;
  point_tangents<Type>(x, t);
  const bool initial_f = prism && a.inifmat_flg[e0] == 1 && a.ini_fmat != nullptr;
  bool inverted = false;
  double computed_sum = 0.0, deficit = 0.0;  // tetq

  for (int p = 0; p < P; ++p) {
    const std::int64_t at = point_index<P>(e0, p);
    double xm[4][3];
    for (int m = 0; m < 4; ++m)
      for (int i = 0; i < 3; ++i) xm[m][i] = t[m][i][p];
    if (!solid_point::tangent_form_point(Type, kSolidRule<Type>.weight[p], xm, a.inivol + at, a.dxi_dy + 12 * at,
                                         initial_f ? a.ini_fmat + 9 * at : nullptr, computed_sum, deficit,
                                         a.volume[at], point_gradients(a, 12, at), point_fmat(a, at)))
      inverted = true;
  }
  // tetq: the raised volumes are scaled back so that the four sum to the
  // element's computed volume.
  if constexpr (Type == ELEMENT_TETQ)
    solid_point::tetq_scale_volumes(P, computed_sum, deficit, a.volume + point_index<P>(e0, 0));
  return inverted;
}

// --------------------------------------------------------------------- tetl

[[gnu::always_inline]] inline bool kinematics_tetl_element(const SolidArrays& a, int e0) {
  double x[4][3];
  gather_coordinates<4>(a, e0, x);
  const std::int64_t e = e0;
  return solid_point::tetl_kinematics(x, a.dxi_dy + 12 * e, a.volume[e], point_gradients(a, 12, e), point_fmat(a, e));
}

// -------------------------------------------------------------- the driver

// Inlined into the element loop (tetl: the whole element body).
template <int Type>
[[gnu::always_inline]] inline bool kinematics_element(const SolidArrays& a, int e0) {
  if constexpr (Type == ELEMENT_TETL)
    return kinematics_tetl_element(a, e0);
  else if constexpr (SolidRule<Type>::kColumns == 3)
    return kinematics_inverse_jacobian<Type>(a, e0);
  else
    return kinematics_tangent_form<Type>(a, e0);
}

// Elements first .. last - 1; inverted[e0] tells whether element e0 turned
// inside out. Rigid elements are computed at time 0 only (a NaN time counts
// as not 0). Inlined into the block loop of the stage.
template <int Type>
[[gnu::always_inline]] inline void kinematics_range(const SolidArrays& a, const ElementStepInfo& step, int first,
                                                    int last, std::uint8_t* inverted) {
  const bool rigid_skip = !(step.time == 0.0);
  for (int e0 = first; e0 < last; ++e0)
    inverted[e0] = !skipped<Type>(a, e0, rigid_skip) && kinematics_element<Type>(a, e0) ? 1 : 0;
}

template <int Type>
void kinematics_type(const SolidArrays& a, const ElementStepInfo& step) {
  if (a.count <= 0) return;
  auto* inverted = static_cast<std::uint8_t*>(team_scratch(TeamScratch::flags, static_cast<std::size_t>(a.count)));
  const int blocks = (a.count + kKinematicsBlock - 1) / kKinematicsBlock;
  QUENTAR_BLOCK_FOR
  for (int b = 0; b < blocks; ++b) {
    const int first = b * kKinematicsBlock, last = std::min(a.count, (b + 1) * kKinematicsBlock);
    SolidArrays local;
    kinematics_range<Type>(block_arrays(a, first, last, local), step, first, last, inverted);
  }
  // Erosion writes records and messages: one thread, in element order.
  QUENTAR_SINGLE
  {
    for (int e0 = 0; e0 < a.count; ++e0)
      if (inverted[e0] != 0) erode_inverted_element(a, e0 + 1);
  }
}

// ------------------------------------------- one-point deformation gradient

template <int Type>
void one_point_gradient(const SolidArrays& a, int e, int k, int apply, double* f) {
  using R = SolidRule<Type>;
  constexpr auto& rule = kSolidRule<Type>;
  constexpr int N = R::kNodes, P = R::kPoints;
  const int e0 = e - 1, p = k - 1;
  const std::int64_t at = point_index<P>(e0, p);
  double x[N][3];
  gather_coordinates<N>(a, e0, x);
  if constexpr (R::kColumns == 3) {
    double j[9];
    solid_point::natural_jacobian(N, &rule.dn[p][0][0], [&](int n) { return x[n]; }, j);
    if constexpr (Type == ELEMENT_HEXL) a.inivol[at] = det_3x3(j);
    multiply(j, a.dxi_dy + 9 * at, f);
  } else {
    double xm[4][3];
    natural_tangents<Type, N>(x, p, xm);
    gradient_from_tangents(xm, a.dxi_dy + 12 * at, f);
  }
  constexpr bool tetrahedron = Type == ELEMENT_TETQ || Type == ELEMENT_TETC;
  if (!tetrahedron && apply == 1 && a.inifmat_flg[e0] == 1 && a.ini_fmat != nullptr) post_multiply(f, a.ini_fmat + 9 * at);
}

}  // namespace

void kinematics_tetl(const SolidArrays& a, const ElementStepInfo& s) { kinematics_type<ELEMENT_TETL>(a, s); }
void kinematics_tetq(const SolidArrays& a, const ElementStepInfo& s) { kinematics_type<ELEMENT_TETQ>(a, s); }
void kinematics_tetc(const SolidArrays& a, const ElementStepInfo& s) { kinematics_type<ELEMENT_TETC>(a, s); }
void kinematics_hexl(const SolidArrays& a, const ElementStepInfo& s) { kinematics_type<ELEMENT_HEXL>(a, s); }
void kinematics_hexq(const SolidArrays& a, const ElementStepInfo& s) { kinematics_type<ELEMENT_HEXQ>(a, s); }
void kinematics_hexc(const SolidArrays& a, const ElementStepInfo& s) { kinematics_type<ELEMENT_HEXC>(a, s); }
void kinematics_pril(const SolidArrays& a, const ElementStepInfo& s) { kinematics_type<ELEMENT_PRIL>(a, s); }
void kinematics_priq(const SolidArrays& a, const ElementStepInfo& s) { kinematics_type<ELEMENT_PRIQ>(a, s); }
void kinematics_pric(const SolidArrays& a, const ElementStepInfo& s) { kinematics_type<ELEMENT_PRIC>(a, s); }

const SolidArrays& block_arrays(const SolidArrays& a, int first, int last, SolidArrays& local) {
  if (a.fmat != nullptr) return a;
  const std::int64_t points = kTypePoints[a.type - 1];
  const auto values = static_cast<std::size_t>(9 * points * (last - first));
  // Grows to the largest block once per thread; no allocation after that.
  thread_local std::vector<double> buffer;
  if (buffer.size() < values) buffer.resize(values);
  local = a;
  local.fmat = buffer.data();
  local.fmat_from = points * first;
  local.fmat_lanes = a.type == ELEMENT_HEXL;
  return local;
}

void kinematics_elements(const SolidArrays& a, const ElementStepInfo& step, int first, int last,
                         std::uint8_t* inverted) {
  with_solid_type(a.type, [&](auto type) { kinematics_range<decltype(type)::value>(a, step, first, last, inverted); });
}

void kinematics_by_type(const SolidArrays& a, const ElementStepInfo& s) {
  switch (a.type) {
    case ELEMENT_TETL:
      kinematics_tetl(a, s);
      break;
    case ELEMENT_HEXL:
      kinematics_hexl(a, s);
      break;
    case ELEMENT_TETQ:
      kinematics_tetq(a, s);
      break;
    case ELEMENT_HEXQ:
      kinematics_hexq(a, s);
      break;
    case ELEMENT_TETC:
      kinematics_tetc(a, s);
      break;
    case ELEMENT_HEXC:
      kinematics_hexc(a, s);
      break;
    case ELEMENT_PRIL:
      kinematics_pril(a, s);
      break;
    case ELEMENT_PRIQ:
      kinematics_priq(a, s);
      break;
    case ELEMENT_PRIC:
      kinematics_pric(a, s);
      break;
    default:
      break;
  }
}

void deformation_gradient_tetl(const SolidArrays& a, int e, double* f) {
  double x[4][3];
  gather_coordinates<4>(a, e - 1, x);
  const double* g0 = a.dxi_dy + 12 * static_cast<std::int64_t>(e - 1);
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 3; ++i)
      f[i + 3 * c] = x[0][i] * g0[4 * c] + x[1][i] * g0[4 * c + 1] + x[2][i] * g0[4 * c + 2] + x[3][i] * g0[4 * c + 3];
}

void deformation_gradient_tetq(const SolidArrays& a, int e, int k, double* f) {
  one_point_gradient<ELEMENT_TETQ>(a, e, k, 0, f);
}
void deformation_gradient_tetc(const SolidArrays& a, int e, int k, double* f) {
  one_point_gradient<ELEMENT_TETC>(a, e, k, 0, f);
}
void deformation_gradient_hexl(const SolidArrays& a, int e, int k, int apply, double* f) {
  one_point_gradient<ELEMENT_HEXL>(a, e, k, apply, f);
}
void deformation_gradient_hexq(const SolidArrays& a, int e, int k, int apply, double* f) {
  one_point_gradient<ELEMENT_HEXQ>(a, e, k, apply, f);
}
void deformation_gradient_hexc(const SolidArrays& a, int e, int k, int apply, double* f) {
  one_point_gradient<ELEMENT_HEXC>(a, e, k, apply, f);
}
void deformation_gradient_pril(const SolidArrays& a, int e, int k, int apply, double* f) {
  one_point_gradient<ELEMENT_PRIL>(a, e, k, apply, f);
}
void deformation_gradient_priq(const SolidArrays& a, int e, int k, int apply, double* f) {
  one_point_gradient<ELEMENT_PRIQ>(a, e, k, apply, f);
}
void deformation_gradient_pric(const SolidArrays& a, int e, int k, int apply, double* f) {
  one_point_gradient<ELEMENT_PRIC>(a, e, k, apply, f);
}
