// MAT_TRIP (internal type 47): a steel of two phases, austenite (fraction
// f_a) and martensite (f_m = 1 - f_a), each with a temperature-dependent
// flow stress s_i = sqrt(s_is^2 - (s_is^2 - s_i0^2) exp(-k_i eps_i)) and its
// own thermal properties. Martensite forms on cooling below M_s towards the
// fraction of the transformation curve, with latent heat; the phase change
// adds a volumetric transformation strain and, below yield, a
// transformation-induced plastic strain. No damage, no failure.
//
// Parameters: 1 rho, 2 E, 3 nu, 7-14 phase 1 (a1_0, b1_0, alpha1_0, a1_s,
// b1_s, alpha1_s, k1_0, k1_1), 15-22 phase 2 likewise, 23 M_s, 24 cmpdff,
// 25 a_g, 26 b_g, 27 transformation curve (internal index), 28 L_pt,
// 31 x_0, 33, 34 curves of E and nu; 50-54 and 60-63 the thermal values and
// curves of phase 1 (volumetric expansion, heat capacity, conductivity,
// work conversion, reference temperature; expansion companion, capacity,
// conductivity and expansion curves), 55-59 and 64-67 those of phase 2.
// History (27 per point): 1 eps1, 2 eps2, 3 plastic strain increment,
// 4 phase-2 strain shift, 5 and 6 temperature, 7 f_a, 8 f_m, 9-13 mixture
// heat capacity, expansion, conductivity, work conversion and reference
// temperature, 14-19 elastic deviatoric strain, 20 mixture flow stress,
// 21 mixture plastic strain, 22 lowest temperature, 23 initial volumetric
// strain, 25 transformation strain per transformed fraction, 26 and 27 the
// reference temperatures of the phases' thermal strains.
#pragma once

#include "core/materials/material_point.h"

inline constexpr int kTripHistory = 27;

// Flow stress of phase i (1 or 2) at temperature T and plastic strain eps.
double trip_phase_flow_stress(const double* M, int phase, double T, double eps);

// One point; stiff_g and stiff_k take the larger of themselves and the
// point's shear and bulk modulus.
void update_mat_trip(const double* S, const double* D, double* T, double* H, const double* M, double& stiff_g,
                     double& stiff_k, const MaterialStepValues& step);

// Set-up of one point with its initial stress T.
void init_mat_trip(const double* M, const double* T, double* H, double& stiff_g, double& stiff_k);
