// Powder burn: propellant grains meshed with elements of a powder-burn
// material ("*MAT_POWDER_BURN") burn inside the particle domain. The set-up
// finds the grains (connected corner nodes of powder-burn elements), shares
// the N gas particles of "*POWDER_BURN" among them by nodal mass, totals the
// unburned chemical energy and applies the ignition spheres. Every step,
// phase 1 estimates the gas temperature at the grain surfaces, ignites and
// burns the grains (their exposed surface recedes at the burn rate) and
// releases the mass they lost as gas particles carrying its chemical energy;
// phase 2 moves every grain as a rigid body.
//
// The N gas particles are the first N slots of the gas block, reserved for
// the grains: out of play (leak 2, inactive, massless, outside the domain
// box) until a grain releases them. All grain state lives in the ip_sburn_
// arrays and the unburned energy in the energy totals, so a restart dump
// holds it.
#pragma once

#include <cstdint>

inline constexpr int kGrainInts = 100;   // integers per grain record
inline constexpr int kGrainReals = 100;  // reals per grain record

// Whether the model holds a powder-burn material.
bool powder_burn_on();

// Gas particles of the "*POWDER_BURN" command (line 1, field 1), checked:
// 0 without the command; more than one command, N < 1 or a command without
// a particle domain is an input error.
std::int32_t powder_burn_gas_slots();

// One pass of the grain search (1 counts, 2 fills the lists, the energy, the
// report and the ignition spheres); returns the grain, node and element
// counts.
void setup_powder_burn(std::int32_t& grain_count, std::int32_t& node_count, std::int32_t& element_count, int pass);

// The powder-burn set-up of the model: allocation, both passes, the checks
// of the grains against the command and the parking of the reserved gas
// slots. Runs when a powder-burn material exists.
void setup_powder_burn_model();

// Phase 1: the gas temperature at the grain surfaces (mass-weighted over a
// grid of about 1000 grain particles per cell), stored as history
// variable 1 of every point of the grain's elements.
void estimate_grain_gas_temperature();
// Phase 1: ignition, surface regression and the release of gas particles.
void burn_powder_grains();
// Phase 2: the rigid motion of every grain through its node velocities.
void move_powder_grains_rigidly();
// The stage of the time loop: phase 1 or 2 above.
void powder_burn_step(int phase);

// Grain record access (g and k from 1).
std::int32_t& grain_int(std::int32_t g, int k);
double& grain_real(std::int32_t g, int k);
