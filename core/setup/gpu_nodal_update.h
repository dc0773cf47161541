// The selective-mass-scaling matrix handed to the GPU solver object: with
// "*SMS" and the device time integration ("*GPU" field 1) the acceleration
// stage then solves on the device and the time-step control uploads the
// matrix values it changes.
#pragma once

void hand_over_sms_matrix();

// Benchmark runs with "*GPU" field 1: the cubic hexahedra and faces and the
// markers of their geometry-free nodes handed to the solver object; the
// acceleration and velocity stages then spread forces, divide by masses and
// move the geometry-free nodes on the device.
void hand_over_time_integration();
