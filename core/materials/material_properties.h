// Material set-up: turns the parsed material commands into the material
// records (material_record.h) and writes the "[ MATERIAL PROPERTIES ]"
// section of the report file, followed by the damage and thermal property
// sections.
//
// Model set-up calls it once on a fresh run, after the keyword store has been
// parsed, the curves, functions and equations of state exist, and the four
// material arrays have been allocated with the number of material commands;
// it must come before the part table is built.
#pragma once

#include <cstdint>

struct MaterialStepContext;  // core/materials/material_type_steps.h


// Fills ip_mat_i2u, ip_mat_type, ip_mat_parm and ip_mat_fcn in ascending
// user-ID order and reports every material. brittle_damage_flag (zeroed by
// the caller) becomes 1 when some material needs the per-element
// brittle-damage arrays. Every input error ends the run.
void setup_material_properties(std::int32_t& brittle_damage_flag);

// Allocates the four material arrays for `count` materials (the caller's
// share of the set-up, offered here for the set-up driver and tests).
void allocate_material_records(int count);

// One per second expressed in the time unit of the unit system (1 for no
// unit system): the default of zero reference strain rates.
double default_reference_strain_rate(int unit_system);

// Errors for the elastic constants of the material `c` at the card field
// that gives each (its line after a title line, the field counted on that
// line): a density, Young's modulus, shear or bulk modulus that is not
// positive, a Poisson's ratio outside [0, 0.5), and a shear modulus above
// 1.5 times the bulk modulus (negative Poisson's ratio) on the cards that
// give G and K; the rigid material and the field variant of Johnson-Cook
// check only density and modulus. Then, with a unit system, the attention
// notes on unusual density, sound speed, yield stress and softening. The
// sound speed is the bulk one, sqrt(K / density), with the material's
// settled bulk modulus c.K (a fluid's is its own field, not E / 3(1 - 2 nu)).
void check_material_plausibility(const MaterialStepContext& c);
