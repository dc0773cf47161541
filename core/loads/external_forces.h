// The external-force stage of the time step: face loads (pressure, shear,
// air blast, bolt pre-stress), point forces, gravity, mass damping and
// centrifugal loads, all added to ip_node_eforce, with the rows of
// "load_pressure.out" and "load_force.out" at history output steps.
#pragma once

#include <cstdint>

// The whole stage, under timer slot 5 ("external forces").
void external_loads_step();

void apply_face_loads();
void apply_nodal_loads();
void apply_gravity();
// Sum of the gravity loads' values along their axes at the time of the
// last apply_gravity (the acceleration of gravity is its negative).
void gravity_load_vector(double* v);
void apply_centrifugal_loads();

// The filtered contact indicator (real 7) of the "*LOAD_PRESSURE" records
// with a relaxation time, from the nodes' contact flags (ip_cont_active).
// Runs once per step after the contact threads are joined, so it never reads
// the flags while a contact thread writes them; the load does not depend on
// it.
void update_pressure_relaxation();
// One record's update: at each of `points` integration points the indicator
// s decays by e and moves by (1 - e) / node_count toward -1 for every face
// node in contact and toward +1 for every other node.
double relaxed_contact_indicator(double s, double e, const int* nodes, int node_count, const std::int32_t* active,
                                 int points);
