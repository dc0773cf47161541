// Element initial states and the binary include reader.
//
// A state of one integration point (initial volume, deformation gradient,
// stress, strain, history values, energy) comes either from the element-state
// sub-blocks of a binary state file named by "*INCLUDE_BINARY" or from an
// "*INITIAL_STATE" record; both go through apply_ip_state. Node velocities
// come from the velocity sub-blocks of the same files.
#pragma once

#include <cstdint>

// The state of point `point` (1..np) of element e of solid type `type`. F is
// column-major; `history` holds h values recorded for material type code
// `material_code` (stored only when it is the element's code). The energy is
// set only on a point whose energy is still 0, and then added to the part's
// internal-energy sum. A rigid material keeps its stress.
void apply_ip_state(int e, int type, int point, int h, int material_code, double volume, const double F[9],
                    const double stress[6], const double strain[6], const double* history, double energy);

// Reads every "*INCLUDE_BINARY" file that holds a state block (block type 1)
// into the model: element states (restart flag set) and node velocities.
// Files of particle blocks and of SPH states are left to their own set-up;
// any other file, a truncated or damaged one and a file that cannot be opened
// end the run with an input error naming the command.
void read_binary_includes();

// Applies the "*INITIAL_STATE" records in command order.
void apply_element_initial_states();

// The internal energy a given state brings is booked as the part's cumulative
// internal energy; the energy output adds the elastic energy stored at time 0
// on its own. So once the states are final, the elastic energy of every
// element with a given state is taken off its part's cumulative energy, and
// the total internal energy at time 0 is the energy given.
void book_given_elastic_energy();
