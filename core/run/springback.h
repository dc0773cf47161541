// The springback phase after the termination time of a forming run: an
// explicit dynamic relaxation with kinetic damping that ends when the
// largest nodal displacement change since the phase start has settled.
#pragma once

#include <cstdint>

// One call per step, after the boundary conditions and before the velocity
// update; nothing unless the phase is pending and the time has reached the
// termination time.
void springback_update();

// Module state of the phase (the run's single phase).
struct SpringbackState {
  std::int64_t samples = 0;  // samples since the phase start
  int window = 0;            // samples in the current frequency window
  // The settling test reads only the largest change so far and the last six
  // samples: a running maximum and a ring of six, whatever the phase length.
  double largest = 0.0;
  double last[6] = {};
  double energy[50] = {};  // internal energy of the window's samples
  double amplitude[50] = {};
};
extern SpringbackState springback_state;
void reset_springback_state();
