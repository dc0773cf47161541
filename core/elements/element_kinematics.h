// Element kinematics of the nine solid types: per integration point the
// Jacobian of the natural-to-current map, the point volume, the gradients of
// the natural coordinates (stored as the inverse Jacobian, or as the 4 x 3
// matrix D of the volume-coordinate types) and the deformation gradient F
// relative to the reference configuration, times the stored initial
// deformation gradient where a hexahedron or prism carries one.
//
// The time step calls the nine routines with solid_arrays(type); model set-up
// calls them once with solid_arrays_reference(type), which fills the
// reference gradients and the point volumes of the initial geometry (F is
// then the identity). Elements with fail flag 1 are skipped (pril: any
// non-zero flag); hexahedra and tetl also skip rigid elements once the time
// is not 0.
//
// An element that turns inside out at a point (a non-positive or undefined
// Jacobian determinant; tetq: a point volume at or below 0.001 of its
// initial volume) is eroded once, through the erosion hook with code 5
// (negative volume), after all of its points are computed, whatever its type
// and also at set-up. The point itself gets, by type:
//   tetl         volume, gradients and F keep their previous values
//   tetq         volume 0.001 x initial, D = 0, F still computed; then the
//                four volumes are scaled to sum to the computed volume
//   tetc         volume kept, D = 0, F = I; the other points are computed
//   hexl, hexq,  volume 1e-12 x initial, gradients 0, F = I (times the
//   pril, priq,  initial F when flagged); the other points are computed
//   pric
//   hexc         volume 1e-12 x initial, gradients 0, and the point loop of
//                the element stops; the element size is still updated
// The erosion calls run after each block of elements, in element order, so
// the element loop itself writes only its own elements' data.
#pragma once

#include <cstdint>

#include <cmath>

#include "core/threads/team_threads.h"
#include "core/elements/kinematics_point.h"
#include "core/elements/solid_arrays.h"
#include "core/elements/solid_rules.h"

void kinematics_tetl(const SolidArrays& a, const ElementStepInfo& step);
void kinematics_tetq(const SolidArrays& a, const ElementStepInfo& step);
void kinematics_tetc(const SolidArrays& a, const ElementStepInfo& step);
void kinematics_hexl(const SolidArrays& a, const ElementStepInfo& step);
void kinematics_hexq(const SolidArrays& a, const ElementStepInfo& step);
// Also writes the element size esize = 1.4 / sqrt(f), f the largest
// |grad xi_k|^2 / ((1 + s_k) s4) over the points, s1..s4 from size_sf.
void kinematics_hexc(const SolidArrays& a, const ElementStepInfo& step);
void kinematics_pril(const SolidArrays& a, const ElementStepInfo& step);
void kinematics_priq(const SolidArrays& a, const ElementStepInfo& step);
void kinematics_pric(const SolidArrays& a, const ElementStepInfo& step);
// The routine of a type code (1-9); other codes do nothing.
void kinematics_by_type(const SolidArrays& a, const ElementStepInfo& step);

// Elements of the work-shared kinematics loops are handed out in blocks of
// this many (a multiple of kPolarLanes of polar_lanes.h), block b to thread
// b mod threads: the elements each thread takes in the other element stages.
inline constexpr int kKinematicsBlock = kElementChunk;
#define QUENTAR_BLOCK_FOR QUENTAR_PRAGMA(omp for schedule(static, 1))

// The arrays of elements first .. last - 1 (from 0) of a type with room for
// their deformation gradients: `a` itself when it has an F array, else a
// copy written into `local` whose F is a buffer of the calling thread (the
// gradients then live from the kinematics to the strains of the block).
const SolidArrays& block_arrays(const SolidArrays& a, int first, int last, SolidArrays& local);

// The kinematics of elements first .. last - 1 (from 0) of the type,
// without the erosions: inverted[e0] becomes 1 for an element that turned
// inside out (the caller erodes it), 0 otherwise.
void kinematics_elements(const SolidArrays& a, const ElementStepInfo& step, int first, int last,
                         std::uint8_t* inverted);

// F of one point of element e (from 1) from the current coordinates and the
// reference gradients, without any volume test: what the kinematics would
// store. Hexahedra and prisms multiply by the initial F when the element's
// flag is 1 and `apply` is 1. tetl has one point per element (k is not
// read); deformation_gradient_hexl also writes det J of the point into its
// initial volume.
void deformation_gradient_tetl(const SolidArrays& a, int e, double* f);
void deformation_gradient_tetq(const SolidArrays& a, int e, int k, double* f);
void deformation_gradient_tetc(const SolidArrays& a, int e, int k, double* f);
void deformation_gradient_hexl(const SolidArrays& a, int e, int k, int apply, double* f);
void deformation_gradient_hexq(const SolidArrays& a, int e, int k, int apply, double* f);
void deformation_gradient_hexc(const SolidArrays& a, int e, int k, int apply, double* f);
void deformation_gradient_pril(const SolidArrays& a, int e, int k, int apply, double* f);
void deformation_gradient_priq(const SolidArrays& a, int e, int k, int apply, double* f);
void deformation_gradient_pric(const SolidArrays& a, int e, int k, int apply, double* f);

// Point geometry shared by the kinematics and by the re-referencing of cut
// elements, so that both measure volumes, tangents and sizes alike.
namespace solid_geometry {

// Volume of a point from its Jacobian determinant.
template <int Type>
double point_volume(double det, int p) {
  return solid_point::point_volume(Type, det, kSolidRule<Type>.weight[p]);
}

// Natural tangents of every point of the element, t[c][i][p] = sum over the
// nodes (in node order) of x_n,i dN_n/dc at point p. The inner loop runs
// over the (padded) points, so it vectorises without changing any sum's
// order.
template <int Type>
using PointTangents = double[SolidRule<Type>::kColumns][3][SolidRuleByNode<Type>::kPaddedPoints];

template <int Type>
void point_tangents(const double (&x)[SolidRule<Type>::kNodes][3], PointTangents<Type>& t) {
  using R = SolidRule<Type>;
  constexpr int P = SolidRuleByNode<Type>::kPaddedPoints;
  constexpr auto& by_node = kSolidRuleByNode<Type>;
  for (int c = 0; c < R::kColumns; ++c)
    for (int i = 0; i < 3; ++i)
      for (int p = 0; p < P; ++p) t[c][i][p] = 0.0;
  for (int n = 0; n < R::kNodes; ++n)
    for (int c = 0; c < R::kColumns; ++c) {
      const double* d = by_node.d[n][c];
      for (int i = 0; i < 3; ++i) {
        const double xi = x[n][i];
        double* out = t[c][i];
        for (int p = 0; p < P; ++p) out[p] += xi * d[p];
      }
    }
}

// Sums X_m = sum_n x_n dN_n/dc_m of point p.
template <int Type, int N>
void natural_tangents(const double (&x)[N][3], int p, double (&xm)[4][3]) {
  solid_point::natural_tangents(N, &kSolidRule<Type>.dn[p][0][0], [&](int n) { return x[n]; }, xm);
}

// Jacobian from the tangents: tetrahedra [X2 - X1, X3 - X1, X4 - X1],
// prisms [X_L2 - X_L1, X_L3 - X_L1, X_zeta].
template <int Type>
void tangent_jacobian(const double (&xm)[4][3], double* j) {
  solid_point::tangent_jacobian(solid_point::curved_prism(Type), xm, j);
}

using solid_point::hexc_element_size;
using solid_point::hexc_size_measure;

}  // namespace solid_geometry
