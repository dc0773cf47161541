// MAT_ZA (internal type 40): Zerilli-Armstrong plasticity. Hypoelastic
// deviator with Young's modulus and Poisson's ratio that may follow the
// temperature through curves, pressure from the total volumetric strain with
// thermal expansion, von Mises yield with the flow stress
//   sy = C0 + K ep^n + B exp(-(beta_0 - beta_1 ln q) T)
//        + B0 sqrt(ep) exp(-(alpha_0 - alpha_1 ln q) T),  q = max(1, rate / e0),
// found by a bracketing search of the plastic strain rate, adiabatic heating
// and the damage routine.
//
// Parameters: 1 rho, 2 E, 3 nu, 7 sig_g, 8 k_h, 9 l, 10 K, 11 n, 12 B,
// 13 B0, 15 alpha_0, 16 alpha_1, 17 beta_0, 18 beta_1, 19 e0,
// 30 C0 = sig_g + k_h / sqrt(l) (written by the initialiser), 31 and 32 the
// curves of E and nu over temperature (internal indices), 42-44 E, G0 and K0
// at set-up; 71-75 thermal; 60-68, 80-90 damage.
// History (5 per point): 1 ep, 2 rate-free flow stress, 3 temperature,
// 4 damage, 5 second damage variable.
#pragma once

#include <cstdint>

#include "core/materials/material_point.h"

inline constexpr int kZerilliArmstrongHistory = 5;

// The rate-dependent return of a yielding point: searches the plastic strain
// rate (at most 100 passes, relative tolerance 1e-3), returns the plastic
// strain increment in dep, adds it to ep, scales the deviator s and the
// equivalent stress se back, and leaves the last overstress estimate in h
// (on entry the perfectly plastic estimate of the yield test).
void za_radial_return(double G, double* s, double& se, double C0, double B, double B0, double K, double n,
                      double alpha_0, double alpha_1, double beta_0, double beta_1, double e0, double T, double& ep,
                      double& h, double& dep, double dt);

// One point: S total strain, D strain increment, T stress (in/out), H
// history, M parameters, nf failed-point counter of the element.
void update_mat_za(const double* S, const double* D, double* T, double* H, const double* M, std::int32_t& nf,
                   const MaterialStepValues& step);

// Set-up of one point: E and nu from their curves at 293, C0 and the moduli
// into the record, the initial flow stress; G and K receive the point's
// shear and bulk modulus.
void init_mat_za(double* M, double* H, double& G, double& K);
