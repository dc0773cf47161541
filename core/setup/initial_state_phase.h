// The initial-state phase of set-up in the pieces the driver calls between
// its progress lines:
//   first     identity tensors, binary includes and "*INITIAL_STATE"
//   second    element geometry of the tetrahedra (after 55 %)
//   geometry  element geometry of hexahedra and prisms (after 60 %), the
//             initial volumes (point volumes ready for the mass sweep),
//             the nodal initial fields and the initial temperatures
//   fields_and_materials (after the third coordinate-system build)
//             initial states again, the random and function-defined
//             fields, the thickness arrays and the material states
// The driver then finishes the phase with the node constraints, the merge
// data, the element masses and the part reports.
#pragma once

void setup_initial_state_first();
void setup_initial_state_second();
void setup_initial_state_geometry();
void setup_initial_state_fields_and_materials();
