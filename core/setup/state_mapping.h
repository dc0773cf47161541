// "*REMAP": mapping the state of a source part onto a target part at set-up
// (nodal velocities, point stresses, history variables, deformation
// gradients), once, in the final set-up phase.
#pragma once

#include <cstdint>

// Every "*REMAP" command, with the node coordinates and velocities of the
// model.
void setup_remap();

// Some "*REMAP" command maps deformation gradients (it writes the initial
// deformation gradient of its target points).
bool remap_maps_deformation();

// The commands in order on nine integers per command: (unused, source part
// ID, target part ID, velocity, stress, history and deformation-gradient
// switches, two unused). An unknown part and a source part without elements
// are input errors of the command.
void remap_part_state(const std::int32_t* records, const double* coordinates, double* velocities);
