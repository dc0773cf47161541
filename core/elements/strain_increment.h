// Polar decomposition and strain increment of the nine solid types: at every
// integration point F = R U (closed form), the mid-step increment of the
// logarithmic strain from the old and new stretch,
//   de_ii = (dU M)_ii, dg_ij = (dU M + M dU)_ij,  dU = U_new - U_old,
//   M = (U_old^-1 + U_new^-1) / 2,
// in the unrotated frame, added to the total strain (U_old^-1 is formed
// from the stored U_old, U_new^-1 comes with the decomposition). No stress
// is rotated.
//
// Per type (skips and corrections):
//   tetl  skips rigid elements (the fail flag is not tested)
//   tetq  skips failed elements; before the increments are added, the
//         volumetric increments of the four points are pulled towards their
//         volume-weighted mean with weight r^0.01, r = the smallest current
//         to initial point volume ratio clamped to [0, 1]
//   tetc, priq, pric  skip failed elements
//   hexl  skips failed and rigid elements; afterwards the trace of every
//         point's total strain is set to ln(sum V / sum V0) of the element
//         and the normal increments follow that correction
//   hexq  skips failed and rigid elements
//   hexc  as hexq; a skipped element's increments are set to zero
//   pril  processes every element; trace correction as hexl, and all six
//         increments become new minus old total strain
// With GPU element processing on every routine returns at once, except
// hexl while the stress update runs on the CPU: it then takes the GPU's
// increments from deps, adds them and applies its correction.
#pragma once

#include <cstdint>

#include "core/elements/solid_arrays.h"

void strain_increment_tetl(const SolidArrays& a, const ElementStepInfo& step);
void strain_increment_tetq(const SolidArrays& a, const ElementStepInfo& step);
void strain_increment_tetc(const SolidArrays& a, const ElementStepInfo& step);
void strain_increment_hexl(const SolidArrays& a, const ElementStepInfo& step);
void strain_increment_hexq(const SolidArrays& a, const ElementStepInfo& step);
void strain_increment_hexc(const SolidArrays& a, const ElementStepInfo& step);
void strain_increment_pril(const SolidArrays& a, const ElementStepInfo& step);
void strain_increment_priq(const SolidArrays& a, const ElementStepInfo& step);
void strain_increment_pric(const SolidArrays& a, const ElementStepInfo& step);
// The routine of a type code (1-9); other codes do nothing.
void strain_increment_by_type(const SolidArrays& a, const ElementStepInfo& step);

// The element kinematics of the type (kinematics_by_type) and its strain
// increments in one pass over its elements, with the same results as the
// two routines one after the other, for runs without GPU element processing
// whose erosions read nothing of the other elements (no conversion of
// eroded elements to particles).
void kinematics_and_strains_by_type(const SolidArrays& a, const ElementStepInfo& step);
// The same for elements first .. last - 1 (first a multiple of kPolarLanes)
// by the calling thread alone, without the erosions: inverted[e0] becomes 1
// for an element that turned inside out (0 otherwise), which the caller
// erodes afterwards with erode_inverted_element in element order.
void kinematics_and_strains_of_block(const SolidArrays& a, const ElementStepInfo& step, int first, int last,
                                     std::uint8_t* inverted);

// Polar decomposition F = R U of n (1 .. kPolarLanes of polar_lanes.h)
// consecutive points, the same to the last bit as polar_decomposition of each:
// f holds n gradients (9 values each), r receives n rotations (9 each), u and
// uinv n stretches and their inverses (6 each); the outputs may not overlap f.
void polar_decomposition_points(int n, const double* f, double* r, double* u, double* uinv);
// The same decomposition, with u holding the points' previous U on entry:
// deps receives each point's strain increment from it to the new one, as
// solid_point::polar_strain_increment forms it (6 values per point).
void polar_strain_increment_points(int n, const double* f, double* r, double* u, double* deps);
