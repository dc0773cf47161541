// MAT_JC_FIELD (internal type 28): Johnson-Cook plasticity whose constants
// may vary in space. Every constant may be replaced by a field function of
// the point coordinates, evaluated once per point at set-up into the point
// history, from which the update takes all its constants: power-law
// hardening, logarithmic rate term on a filtered strain rate, thermal
// softening, adiabatic heating and a Cockcroft-Latham type work criterion
// with a rate-dependent critical work.
//
// Parameters: 1 rho, 2 E, 3 nu, 7 A, 8 B, 9 n, 10 C, 11 m, 12 T0, 13 Tm,
// 14 eps0, 15 cp, 16 k, 17 Wc0, 18 c1, 19 c2, 20 erode; function entries 1 to
// 19 of the material's function row (internal indices, 0: the constant).
// History (22 per point): 1 rho, 2 G, 3 K, 4-16 A, B, n, C, m, T0, Tm, eps0,
// cp, k, Wc0, c1, c2, 17 ep, 18 D, 19 T, 20 filtered strain rate, 21 critical
// work, 22 rate-free yield stress.
#pragma once

#include <cstdint>

#include "core/materials/material_point.h"

inline constexpr int kJcFieldHistory = 22;

void update_mat_jc_field(const double* S, const double* D, double* T, std::int32_t& nf, double* H, const double* M,
                         const MaterialStepValues& step);

// Set-up of one point of element `element` (type `type`) with its
// `field_count` field values (nullptr when none): the constants at the
// point's position into the history; stiffness entries g and k take the
// larger of themselves and the point's moduli.
void init_mat_jc_field(const double* M, const std::int32_t* fcn, double* H, double& g, double& k, int element,
                       int point, int type, const double* field, int field_count);
