// The load pieces of model set-up (load_phase.cpp): the external loads of the
// loads and outputs stage (pressure, thermal surfaces, shear, air blast,
// nodal forces), and the joints, gravity, centrifugal loads and damping of
// the final phase.
#pragma once

void setup_external_loads();
void setup_joints_and_loads();
