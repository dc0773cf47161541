// Run-wide state of the contact stage of set-up.
#pragma once

#include <cstdint>

struct ContactPhaseState {
  // Some contact definition asks for wear (set by the counting passes of the
  // contact families; the wear arrays are sized through
  // reserve_wear_arrays).
  std::int32_t wear = 0;
};
extern ContactPhaseState contact_phase_state;

// The end of the contact stage: the neighbours of the external faces
// (ip_face_neigh), rebuilt once the contact families are set up.
void finish_contact_phase();
