// Internal-force vectors of single hexahedral elements, on request (section
// output): the force each node receives from the element's stress, in global
// axes, f_a = sum over the points of V sigma grad N_a, with the Jacobian
// rebuilt from the current coordinates. The output holds x, y, z per node in
// the element's node order: 24 values for hexl, 81 for hexq, 192 for hexc.
// A failed element gives zeros; a point whose Jacobian is singular adds
// nothing.
#pragma once

// hexl: the point volumes of the element, with each point's mean stress
// replaced by the element's volume-weighted mean, as the internal-force
// stage does.
void element_forces_hexl(int element, double* f);
// hexq: the rule's weight times det J as the point volume, stresses as stored.
void element_forces_hexq(int element, double* f);
// hexc: the point volumes of the element, stresses as stored.
void element_forces_hexc(int element, double* f);
