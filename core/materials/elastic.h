// MAT_ELASTIC (internal type 0): isotropic elasticity from the total strain,
// with an optional nonlinear shear term (a, b), a pressure cut-off in
// tension (pc), a filtered strain-rate viscosity (c, cdec), unloading
// damping (damp), thermal expansion and an optional damage property.
//
// Parameters (record slots): 1 density, 2 Young's modulus, 7 a, 8 b, 9 c,
// 10 cdec, 11 damp, 12 pc, 43 G, 44 K, 71 volumetric heat expansion,
// 75 reference temperature, 60-68 / 80 / 81 / 82-90 damage.
// History (10 per point): 1-6 filtered strain rate (engineering shear
// rates), 7 temperature, 8 damage, 9 initial damage, 10 unused.
#pragma once

#include <cstdint>

#include "core/materials/material_point.h"

inline constexpr int kElasticHistory = 10;

// One point: S total strain, D strain increment, T stress (out: the new
// stress), nf failed-point counter of the element (raised when the point
// fails with failure mode 1), H history, M parameters; s1, s2 and s4 take
// the larger of themselves and the point's shear and bulk stiffness, and
// the viscosity filter factor.
void update_mat_elastic(const double* S, const double* D, double* T, std::int32_t& nf, double* H, const double* M,
                        double& s1, double& s2, double& s4, const MaterialStepValues& step);

// The points of one element (n points, consecutive 6-vectors S, D, T; the
// history of point k at H + k history): the same as update_mat_elastic point
// after point, with the parameters read once. history 0 (a model whose
// elastic points keep no history, see keep_no_history) gives every point
// zero values and ignores H.
void update_mat_elastic_points(int n, const double* S, const double* D, double* T, std::int32_t& nf, double* H,
                               std::int64_t history, const double* M, double& s1, double& s2, double& s4,
                               const MaterialStepValues& step);

// Set-up of one point: temperature, initial damage (kept when the element's
// state was read from a binary include: restart = 1), the viscous time-step
// term xi, and the mean stress of the initial strain.
void init_mat_elastic(const double* M, double* T, const double* S, double* H, double& xi, int restart);
