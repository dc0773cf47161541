// MAT_FORMING (internal type 5): sheet-forming plasticity whose yield
// surface grows anisotropic with the plastic strain. The yield function is a
// weighted von Mises form in the principal frame of the plastic strain
// tensor, with normal weights 1 + a1 atan(q) (1 - |lambda_k| / q) and shear
// weights 2 (1 + a0 q) (q the size of the plastic strain); mixed
// isotropic-kinematic hardening from a yield curve, an iterative return,
// adiabatic heating, the damage routine and damage softening in the
// directions of positive principal plastic strain.
//
// Parameters: 1 rho, 7 yield curve (internal index), 8 kinematic fraction,
// 9 a0, 10 a1, 11 s0 (damage where softening starts), 12 s1 (residual
// strength factor), 15-17 initial principal plastic strains, 18-20 initial
// principal back stresses, 43 G, 44 K; 71-75 thermal; 60-68, 80-90 damage.
// History (27 per point): 1 ep, 2-7 plastic strain tensor, 8-13 back
// stress, 14 yield stress, 15 D, 16 second damage variable, 17 temperature,
// 18 abscissa of the last inverse yield-curve look-up, 19-27 direction
// matrix (three rows).
#pragma once

#include <cstdint>

#include "core/materials/material_point.h"

inline constexpr int kFormingHistory = 27;

void update_mat_forming(const double* S, const double* D, double* T, std::int32_t& nf, double* H, const double* M,
                        const MaterialStepValues& step);

void init_mat_forming(double* M, double* T, double* H);
