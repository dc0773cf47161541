// Sign and range of the strength constants of the material models (yield
// stress, hardening, rate and temperature constants), checked at set-up
// from one table of constraints per model, so that a point update never
// meets a negative yield stress or a rate factor without a logarithm.
#pragma once

#include "core/materials/material_type_steps.h"

// Ends the run with an input error (message 171, at the card field) at the
// first strength constant of the material outside its range. A slot given
// by a curve or function is not checked here: its values are checked where
// they are read.
void check_strength_constants(const MaterialStepContext& c);
