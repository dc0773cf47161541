// MAT_CREEP (internal type 23): temperature-dependent creep with
// plasticity. The inelastic strain of a step splits into a creep part from
// the power law rate = (q / sigma_c)^c0 with a creep resistance sigma_c =
// max(c1 / 2, c1 + c2 ec + c3 ec^k) that hardens with the creep strain ec,
// found by bisection, and a plastic part above the yield stress A + B ep^n.
// Elastic constants and the law's parameters may follow temperature curves;
// thermal expansion is linear or from a thermal-strain curve; creep and
// plastic work heat the point. The damage routine is called; the model
// removes no stress.
//
// Parameters: 1 rho, 2 E, 3 nu, 7 A, 8 B, 9 n, 10 c0, 11 c1, 12 c2, 13 c3,
// 14 k, 22, 23 and 27-33 the curves of E, nu, A, B, n, c0, c1, c2, c3 over
// temperature (internal indices); 71-78 thermal; 60-68, 80-90 damage.
// History (15 per point): 1 ep, 2 ec, 3 von Mises stress, 4 T, 5 D, 6 second
// damage variable, 7-12 elastic deviatoric strain, 13 yield stress, 14
// initial volumetric strain, 15 temperature of the stress-free state.
#pragma once

#include "core/materials/material_point.h"

inline constexpr int kCreepHistory = 15;

// One point; stiff_g and stiff_k take the larger of themselves and the
// point's shear and bulk modulus.
void update_mat_creep(const double* S, const double* D, double* T, double* H, const double* M, double& stiff_g,
                      double& stiff_k, const MaterialStepValues& step);

// Set-up of one point: record defaults, the stress-free temperature and the
// elastic strain of an initial stress.
void init_mat_creep(double* M, double* T, double* H);
