// MAT_METAL (internal type 2): metal plasticity with a yield curve or
// function of the plastic strain, von Mises or Hosford yield surface, mixed
// isotropic-kinematic hardening, rate dependence through the rate forms of
// the yield helpers, thermal softening, adiabatic heating, damage with a
// plastic strain increment amplified by the element's stress-gradient
// measure, softening and directional void opening past a damage threshold,
// and a plastic strain limit.
//
// Parameters: 1 rho, 7 yield curve (internal index), 8 xi (kinematic
// fraction), 9 yield surface (0 von Mises, 1 Hosford 16, k >= 2 Hosford k),
// 10 C, 11 eps0, 12 m, 13 T0, 14 Tm, 15 s0, 16 s1, 17 evoid, 21 thermal
// softening limit, 22 plastic strain limit, 43 G, 44 K; 71, 72, 74, 75, 77
// thermal; 60-68, 80-90 damage.
// History (36 per point): 1 eps_p, 2 T, 3 D, 4 D2, 5 yield stress (isotropic
// part), 6 volumetric strain offset, 7 plastic strain rate, 8 effective
// yield stress, 9-14 back stress, 15 its equivalent value, 16-24 direction
// matrix (three rows), 25 initial yield stress, 26 last inverse look-up
// abscissa, 27 max(D, D2), 28 element thickness, 29 void volume strain,
// 30 softening progress, 31-36 void strain tensor.
//
// Before the yield curve is evaluated the model publishes the point's
// pressure, temperature, plastic strain rate, damage, plastic strain,
// initial yield stress and field values to the material-function variables
// of the expression evaluator, so a yield function may depend on them; the
// damage routine reads the field values from there too.
#pragma once

#include <cstdint>

#include "core/materials/material_point.h"

inline constexpr int kMetalHistory = 36;

// One point. D is the stored strain increment: the void strain of the step
// is taken out of it. field points to the point's `field_count` field values
// (nullptr when there are none); sgrad is the element's stress-gradient
// measure.
void update_mat_metal(const double* S, double* D, double* T, std::int32_t& nf, double* H, const double* M,
                      const double* field, int field_count, double sgrad, const MaterialStepValues& step);

// Set-up of one point (nothing when the element's state was read from a
// binary include: restart = 1).
void init_mat_metal(const double* M, double* T, double* H, const double* field, int field_count, int element,
                    int type, int restart);

// Sets the first `field_count` published field values to 0 (the material
// set-up, for every MAT_METAL material).
void clear_metal_field_work(int field_count);
