// MAT_HSS (internal type 49): rate- and temperature-dependent steel. Power-law
// flow stress (A + B ep^n) whose parameters may follow temperature curves,
// scaled by a softening factor and raised by a pressure term; von Mises or a
// principal-stress yield surface with an even exponent; a rate-dependent
// return; an extra viscous deviatoric stress from a filtered strain rate or
// from a Maxwell-type viscous strain; softening driven by a softening strain
// with a mesh-size factor; adiabatic heating and the damage routine.
//
// Parameters: 1 rho, 2 E, 3 nu, 7 A, 8 B, 9 n, 10 c, 11 c_dec, 12 triax,
// 13 hosford exponent, 15 edot_soft, 16 eps0_soft, 17 C_soft, 18 eta_soft,
// 19 Tmax_soft, 20 Lref_soft, 21 temperature equivalent of the softening,
// 22 modulus of the viscous branch, 23 c_rate, 24 edot_rate, 31-36 curves
// of E, nu, A, B, n over temperature and of the viscous stress over the
// rate; 71-78 thermal; 60-68, 80-90 damage.
// History (21 per point): 1 ep, 2 T, 3-4 damage variables, 5 D, 6 flow
// stress, 7 softening strain, 8 softening loss, 9-14 filtered deviatoric
// strain rate or viscous strain, 15-20 elastic deviatoric strain, 21
// mesh-size factor.
#pragma once

#include <cstdint>

#include "core/materials/material_point.h"

inline constexpr int kHssHistory = 21;

// One point; stiff_fac and stiff_visc become entries 4 and 3 of the element
// stiffness record.
void update_mat_hss(const double* S, const double* D, double* T, double* H, const double* M, double& stiff_fac,
                    double& stiff_visc, std::int32_t& nf, const MaterialStepValues& step);

// Set-up of one point with its volume: record defaults and the mesh-size
// factor.
void init_mat_hss(double* M, double* H, double volume);
