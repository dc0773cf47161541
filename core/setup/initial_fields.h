// Initial fields at the integration points of the solid elements, set in the
// initial-state phase after the element geometry exists and before the
// material states are initialised: random initial damage (in the volume and
// on the surface), damage from a function of position, random initial yield
// stress, initial stress from functions, and the nodal fields carried to the
// points (weld state, nodal stress, nodal material directions).
//
// Values go into the per-point history at the positions of the material
// history layout; a material without such a position is left unchanged.
#pragma once

#include <cstdint>
#include <vector>

// "*INITIAL_DAMAGE_RANDOM": a damage sample per sampled point, an optional
// raise to the largest damage within a radius and an optional curve from
// damage to the yield-stress variable; prints "[ INITIAL DAMAGE RANDOM ]".
void setup_initial_damage_random();
// "*INITIAL_DAMAGE_SURFACE_RANDOM": weakest-link samples on the external
// faces beside the sampled points.
void setup_initial_damage_surface_random();
// "*INITIAL_DAMAGE_FUNCTION": damage added from a function of the point's
// position; prints "[ INITIAL DAMAGE FUNCTION ]".
void setup_initial_damage_function();
// "*INITIAL_YIELD_STRESS_RANDOM": a Weibull value of the yield-stress
// variable per point, optionally lowered to the smallest value within a
// radius in the same part.
void setup_initial_yield_stress_random();
// "*INITIAL_STRESS_FUNCTION": six functions of position for the stress.
void setup_initial_stress_function();

// "*INITIAL_STATE_HAZ": the weld state of the points near the outer surface
// of a weld, from two curves of the distance to it.
void setup_initial_state_haz();
// "*INITIAL_MATERIAL_DIRECTION_WRAP" and "*INITIAL_MATERIAL_DIRECTION_VECTOR":
// the material frame of every point of the selected elements.
void setup_initial_material_direction();

// Weakest-link damage of a face share of area S: 1 - damage is a Weibull
// strength of modulus B and scale A S^(-1/B), clamped to 0 .. D_max.
double random_surface_sample(double area, double a, double b, double d_max);

// First command of "*INITIAL_YIELD_STRESS_RANDOM" whose part or part set holds
// the part (internal index); 0 and zero values when none does (upper 1e20).
struct YieldStressCommand {
  int command = 0;
  double s0 = 0.0, m = 0.0, lower = 0.0, upper = 1e20, radius = 0.0;
};
YieldStressCommand find_yield_stress_command(int part);

// Shared by the initial-state routines.
// User IDs of the members of part set `set_id` (-100: every part); an
// unknown set is the input error " Invalid part set ID" of record k of the
// command at the given line and field.
std::vector<std::int32_t> command_part_set_members(int code, int k, int line, int field, int set_id);
