// Recoverable (elastic) strain energy stored in one solid element, from the
// state of its integration points with a formula chosen by its material
// model. The energy output sums it per part; element deactivation subtracts
// it from the part's internal energy.
#pragma once

// The element's elastic energy; 0 for element types other than 1-9.
double element_energies(int element, int type);

// A point given a stress with less internal energy than that stress stores
// (an energy of 0: none given) starts with the stored energy: the element's
// points are raised, in proportion to the energy of their stresses, until
// their sum is the element's elastic energy (for the elastic model, which
// books the points' internal energies as its elastic energy, the
// linear-elastic energy of the stresses). Returns the energy added.
double raise_given_point_energies(int element, int type);
