// Set-up of the material state of every integration point before the first
// step (fresh runs only; a restart takes the states from its dump): the
// element stiffness records and each model's point initialisation.
//
// Stiffness record (6 reals per element): 1 shear modulus, 2 bulk modulus,
// 3 viscous time-step term, 4 its decay factor; the time-step control and
// the damping read them.
#pragma once

#include <cstdint>

#include "core/materials/material_dispatch.h"

// Clears the in-use marks of the ten user material types, initialises the
// nine solid types in order, then clears the output records of the user
// types no element uses.
void init_material_states();

// One element type: for each run of elements, the stiffness entries of the
// material type and the model's init routine per point, for every element
// that is not eroded.
void init_material_states_of_type(const MaterialTypeArrays& a);

// In-use marks of the user material types (index 0 .. 9 = internal types
// 9 .. 18), set by the initialisation.
extern std::int32_t user_material_in_use[10];
