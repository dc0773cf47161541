// Sign and range of the constants of every material model (moduli,
// densities, yield stress, hardening, rate and temperature constants,
// exponents, fractions, flags, flow-stress curves), checked at set-up from
// tables of constraints per model: the ranges the keyword reference gives
// for the values as typed, and those the point updates need, so that an
// update never meets a negative yield stress, a rate factor without a
// logarithm or a power of a negative base.
#pragma once

#include "core/materials/material_type_steps.h"

// Ends the run with an input error (message 171, at the card field) at the
// first constant of the material outside its range. A slot given
// by a curve or function is not checked here: its values are checked where
// they are read.
void check_strength_constants(const MaterialStepContext& c);
