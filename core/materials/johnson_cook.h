// MAT_JC (internal type 1): Johnson-Cook plasticity. Hypoelastic deviator,
// pressure from the total volumetric strain with thermal expansion, von Mises
// yield with (A + B eps_p^n) (1 + C ln(rate / eps0)) theta(T), a smoothed
// total deviatoric strain rate, adiabatic heating, a lowered initial yield
// stress that rejoins the hardening curve at a transition strain, and the
// damage routine. One secant correction (vonmises_2) replaces a return-
// mapping loop.
//
// Parameters: 1 rho, 7 A, 8 B, 9 n, 10 C, 11 m, 12 T0, 13 Tm, 14 eps0,
// 15 cp, 16 k, 17 d, 18 e, 19 transition strain, 20 thermal softening limit,
// 43 G, 44 K; 70-75 thermal property; 60-68, 80-90 damage.
// History (7 per point): 1 eps_p, 2 smoothed strain rate, 3 temperature,
// 4 damage, 5 second damage variable, 6 initial yield stress of the point,
// 7 yield stress without the rate factor.
#pragma once

#include <cstdint>

#include "core/materials/material_point.h"

inline constexpr int kJohnsonCookHistory = 7;

void update_mat_jc(const double* S, const double* D, double* T, std::int32_t& nf, double* H, const double* M,
                   const MaterialStepValues& step);

// The `count` consecutive points of an element (strain, increment and stress
// 6 apart, history `history` apart), the parameters read once: the same
// results as update_mat_jc point by point.
void update_mat_jc_points(int count, const double* S, const double* D, double* T, std::int32_t& nf, double* H,
                          std::int64_t history, const double* M, const MaterialStepValues& step);

// Set-up of one point; fills the parameter defaults (d, e, transition
// strain, the thermal and Johnson-Cook damage defaults) in M.
void init_mat_jc(double* M, double* T, double* H);
