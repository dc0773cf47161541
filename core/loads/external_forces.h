// The external-force stage of the time step: face loads (pressure, shear,
// air blast, bolt pre-stress), point forces, gravity, mass damping and
// centrifugal loads, all added to ip_node_eforce, with the rows of
// "load_pressure.out" and "load_force.out" at history output steps.
#pragma once

// The whole stage, under timer slot 5 ("external forces").
void external_loads_step();

void apply_face_loads();
void apply_nodal_loads();
void apply_gravity();
void apply_centrifugal_loads();
