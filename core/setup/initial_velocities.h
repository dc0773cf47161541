// "*INITIAL_VELOCITY": nodes (and discrete particles) get a velocity at
// time 0 from the field v(x) = v0 + w x (x - x0) + D (x - x0) of each
// command, added to what earlier commands gave them.
//
// Node mode (1) runs at the start of the boundary-condition phase, after
// the element and nodal masses exist, and prints "[ INITIAL VELOCITIES ]";
// particle mode (2) runs after the particle domains exist and prints
// nothing. A part or part-set target gives a node shared with other parts
// only the target parts' share (nodal mass fraction) of the field.
#pragma once

#include <cstdint>


void setup_initial_velocities(int mode);

// Adds to m (one value per node) the lumped nodal masses of every element
// of part index p (0: every part).
void nodal_mass_of_parts(int part, double* m);

// Turns prescribed velocities v (3 per node) into nodal values whose
// coupling-row interpolation reproduces v at every non-corner node; corner
// nodes keep their values. Does nothing while the coupling rows are not
// built.
void fit_coupled_node_velocities(double* v);
