// Run-wide state of the contact stage of set-up.
#pragma once

#include <cstdint>

#include "core/records/phase_states.h"

// The end of the contact stage: the neighbours of the external faces
// (ip_face_neigh), rebuilt once the contact families are set up.
void finish_contact_phase();
