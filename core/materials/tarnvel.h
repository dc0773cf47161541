// MAT_TARNVEL (internal type 51): dislocation-density plasticity with
// recrystallisation. The flow stress follows two dislocation populations
// (deformed and recrystallised material) through the Taylor relation
// sigma_0 + alpha m G b (sqrt(rho_d) (1 - X) + sqrt(rho_r) X); dislocations
// are stored along a mean free path and lost by dynamic and static
// recovery; vacancy concentrations evolve; a recrystallisation sub-model
// nucleates, grows and coarsens grains and restarts the cycle once the
// material has recrystallised. Elastic constants and the Burgers vector
// follow the temperature through curves; plastic work heats the point; the
// damage routine supplies damage and failure.
//
// Parameters: 1 rho, 2 E, 3 nu, 7 sig0, 8 alpha, 9 m, 10 rp, 11 fp, 12 r0,
// 13 L0, 14 L1, 15 L2, 16 ohm, 17 k, 18 kv1, 19 kv2, 20 M0, 21 Dm0, 22 Qm0,
// 23 Qv, 24 Qmd, 25 Qg, 26 rho0, 27 rho_rec0, 28 Burgers vector curve,
// 29 gamma_gb, 30 kg, 31 Mg0, 32 cd, 33 cm, 34 QN, 35 kN, 36 kr, 37 initial
// state (1: fully recrystallised), 38, 39 curves of E and nu, 45 the gas
// constant in the model's units (written by the material set-up);
// 71-75 thermal; 60-68, 80-90 damage.
// History (20 per point): 1 ep, 2 T, 3 D, 4 second damage variable,
// 5 rho_d, 6 rho_r, 7 generated density, 8 c_d, 9 c_r, 10 r_d, 11 mean
// recrystallised grain radius, 12 mean free path, 13 X, 15 coarsening grains
// per volume, 16 growing grains per volume, 17 temperature of the last step.
#pragma once

#include <cstdint>

#include "core/materials/material_point.h"

inline constexpr int kTarnvelHistory = 20;
// Record slot of the gas constant in the model's units.
inline constexpr int kTarnvelGasConstantSlot = 45;

// The gas constant, 8.3145 J/(mol K), in the units of a unit system (the SI
// value when none is selected).
double gas_constant(int unit_system);

void update_mat_tarnvel(const double* S, const double* D, double* T, double* H, const double* M, std::int32_t& nf,
                        const MaterialStepValues& step);

void init_mat_tarnvel(const double* M, double* H);
