#include "core/input/keyword_codes.h"
// "*ADD_MASS": a time-dependent mass added to the nodes of an entity while
// the accelerations are computed, spread by lumped nodal mass (type 0), by
// nodal area (type 1) or per unit area (any other type).
//
//   ip_addmass_idata  10 ints per command: 1 ID, 2 curve index (0: constant
//                     mass), 3 distribution type, 4-5 first and last
//                     position of its nodes in ip_addmass_list
//   ip_addmass_rdata  10 reals per command: 1 the mass
//   ip_addmass_list   node indices of all commands, per command ascending
//
// apply_added_mass(1) adds the amounts to ip_node_addmass (right before the
// acceleration stage), sums per command the added mass, its centre, mean
// velocity, momentum and kinetic energy, keeps the run totals of the call in
// integration_state.added_mass_totals and writes the "add_mass.out" rows on
// history steps; any other phase subtracts the same amounts again (right
// after the acceleration stage).
#pragma once

#include <cstdint>


// Pass 1: report "[ ADD MASS ]", open "add_mass.out" (report echo on),
// check and fill the command records, count the list. Pass 2: fill
// ip_addmass_list. Returns the list length. Arrays still empty are sized
// here: ip_addmass_idata and ip_addmass_rdata (10 per command) in pass 1,
// ip_addmass_list (the length counted by pass 1) in pass 2.
std::int64_t setup_added_mass(int pass);

void apply_added_mass(int phase);

// The kinetic energy of the added masses as the energy sums book it,
// 1/2 dm v . w over every node outside the rolling groups, with the masses
// of the current time (v = w gives the plain 1/2 dm |v|^2).
double added_mass_kinetic_energy(const double* v, const double* w);
