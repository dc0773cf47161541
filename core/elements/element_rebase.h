// Re-referencing of cubic hexahedra (hexc) and cubic prisms (pric) whose
// nodes a mesh cut has moved: the moved shape becomes the element's
// reference, and a new initial deformation gradient carries the deformation
// the element had, so the move itself produces no strain.
//
// For every point the rebase stores the point volume of the current
// geometry, (hexc) the current inverse Jacobian as the point gradients, and
// F0 = R^-1 F, where R = J G0 is the relative deformation gradient of the
// current geometry (G0 the reference gradients, left unchanged) and F the
// stored deformation gradient of the last kinematics step. With the element's
// initial-F flag on, the next kinematics give F = R' R^-1 F_cut: F continues
// from its value at the cut. The caller sets the flag.
//
// A point whose relative gradient is singular keeps F0 = F (its inverse is
// taken as the identity): the element then has a non-positive volume and a
// ratio at or below 0, which the caller's threshold removes.
#pragma once

#include "core/elements/solid_arrays.h"

// Current volume of hexc element e (from 1), the sum over its 64 points of
// det J times the weight, over the sum of its stored point volumes. Reads
// only; no fail-flag test.
double volume_ratio_hexc(const SolidArrays& a, int e);

// Rebase of hexc element e (from 1): false (nothing written) for an element
// whose fail flag is 1; else new point volumes, gradients, initial F
// (written into ini_fmat, 9 per point), the element size the kinematics
// would give (1.4 / sqrt(f) with the size scale factors, so the critical
// step of the cut step matches the new shape), and ratio = new total volume /
// previous total volume.
bool rebase_element_hexc(const SolidArrays& a, double* ini_fmat, int e, double& ratio);
// The smallest point volume of element e of a type (hexc, pric), as the last
// kinematics or rebase stored it: not above 0 for an element folded at a
// point.
double smallest_point_volume(const SolidArrays& a, int e);

// The same for pric element e over its 28 points (volume -w det J), without
// gradients and element size.
bool rebase_element_pric(const SolidArrays& a, double* ini_fmat, int e, double& ratio);
