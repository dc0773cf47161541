// Lumped nodal masses of one element: fixed fractions of the element mass
// per node of each element type, and the extra mass that mass scaling adds
// at each node. Used by the initial velocities, the per-part energy output
// and the conversion of eroded elements into particles.
#pragma once

// Fraction of the element mass (and volume) lumped to local node `node`
// (from 1) of a solid type 1-9; 0 outside the type's node range. The set-up
// lumps with these, and whatever measures or moves nodal mass later (energy
// and momentum sums, split copies, mass taken away) uses them too, so every
// node is counted with, and loses exactly, the share it was given.
double nodal_mass_fraction(int type, int node);

// Nodal masses below this share of the largest nodal mass are raised to it
// (at set-up, and wherever mass is taken away from nodes).
inline constexpr double kNodeMassFloorShare = 1e-20;

// Fills nodal[0 .. n - 1] and added[0 .. n - 1] for the element's n nodes in
// local order (4 for shells): fraction x element mass, and that mass times
// (scaling factor - 1) with factors below 1 taken as 1 (shells add nothing).
// A triangular shell (node 3 equal to node 4) gives node 4 no mass. Other
// type codes write nothing.
void element_nodal_masses(int e, int type, double* nodal, double* added);
