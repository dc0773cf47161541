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

// Errors for a density or Young's modulus that is not positive and for a
// Poisson's ratio outside [0, 0.5) (not for the rigid material and the field
// variant of Johnson-Cook), at the card's first data line (`first_line`: 2
// after a title line) of the material command of the current message
// record; then, with a unit system, the attention notes on unusual density,
// sound speed, yield stress and softening. The sound speed is the bulk
// one, sqrt(K / density), with the material's settled bulk modulus `bulk`
// (a fluid's is its own field, not E / 3(1 - 2 nu)); 0 takes it from E, nu.
void check_material_plausibility(double density, double E, double nu, double yield_sample,
                                 double softening_sample, std::int32_t user_id, int stored_type,
                                 int first_line = 1, double bulk = 0.0);
