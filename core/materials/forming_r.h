// MAT_FORMING_R (internal type 32): sheet-forming plasticity with an
// anisotropic yield function from the Lankford coefficients R00, R45 and R90
// in a material frame fixed per point, mixed isotropic-kinematic hardening
// from a flow curve, damage softening and the damage routine.
//
// Slots 12 and 13 carry two meanings, told apart by the softening switch s1
// (slot 13, 0: no softening): with s1 not 0 they are the damage s0 where
// softening starts and the yield factor s1 at full softening, and the frame
// comes from the global axes; with s1 = 0 slot 12 is the coordinate system
// of the frame (its user ID, truncated; 0: global axes). In both modes the
// frame of a hexahedron is turned so that its third axis follows the normal
// of the element's faces.
//
// Parameters: 1 rho, 7 flow curve (internal index), 8 xi, 9 R00, 10 R45,
// 11 R90, 12 s0 or frame system, 13 s1, 17-19 initial back stress (normal
// components in the material frame), 24-27 curves of xi, R00, R45 and R90
// over the plastic strain, 43 G, 44 K; 60-68, 80-90 damage.
// History (20 per point): 1 ep, 2 yield stress, 3 D, 4 second damage
// variable, 5-13 the material axes e1, e2, e3, 14-19 back stress, 20 copy of
// the yield stress.
#pragma once

#include <cstdint>

#include "core/materials/material_point.h"

inline constexpr int kFormingRHistory = 20;

// One point; efail is the element's fail flag, raised when the point fails
// with failure mode 1; element and point only name the point in the
// convergence message.
void update_mat_forming_r(const double* S, const double* D, double* T, std::int32_t& efail, double* H,
                          const double* M, int element, int point, const MaterialStepValues& step);

// Set-up of one point of element `element` of type `type`: defaults, the
// yield stress, the material frame and the initial back stress.
void init_mat_forming_r(double* M, double* H, int element, int point, int type);
