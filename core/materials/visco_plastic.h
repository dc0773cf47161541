// MAT_VISCO_PLASTIC (internal type 31): three stress parts added together:
// an elastic-plastic part from a stored elastic deviatoric strain with a
// two-term Voce flow stress sigma_0 + Q1 (1 - exp(-C1 ep)) + Q2 (1 -
// exp(-C2 ep)) scaled by thermal softening and a pressure factor, with
// adiabatic heating; a nonlinear-elastic deviatoric part alpha E^(n-1) of
// the total deviatoric strain; a viscous part from a curve over a filtered
// equivalent strain rate. The damage routine receives the plastic strain
// rate of the step.
//
// Parameters: 1 rho, 7 sigma_0, 8 Q1, 9 C1, 10 Q2, 11 C2, 12 viscous curve
// (internal index), 13 cdec, 14 alpha, 15 beta, 16 m, 17 T0, 18 Tm, 19 n,
// 42 E / (2 (1 + nu)), 43 G, 44 K; 71-75 thermal; 60-68, 80-90 damage.
// History (20 per point): 1 ep, 2 D, 3 second damage variable, 4 T,
// 8-13 elastic deviatoric strain, 14-19 filtered strain rate, 20 stored
// energy density.
#pragma once

#include <cstdint>

#include "core/materials/material_point.h"

inline constexpr int kViscoPlasticHistory = 20;

// One point; stiff_fac, stiff_g and stiff_visc become entries 4, 1 and 3 of
// the element stiffness record (stiff_g and stiff_visc the largest over the
// element's points).
void update_mat_visco_plastic(const double* S, const double* D, double* T, std::int32_t& nf, double* H,
                              const double* M, double& stiff_fac, double& stiff_g, double& stiff_visc,
                              const MaterialStepValues& step);

// Set-up of one point: the default exponent, the temperature and the
// thermal stress; `extra` is set to 0.
void init_mat_visco_plastic(double* M, double* T, double* H, double& extra);
