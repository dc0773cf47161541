// Recoverable (elastic) strain energy stored in one solid element, from the
// state of its integration points with a formula chosen by its material
// model. The energy output sums it per part; element deactivation subtracts
// it from the part's internal energy.
#pragma once

// The element's elastic energy; 0 for element types other than 1-9.
double element_energies(int element, int type);
