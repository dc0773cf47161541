/*
 * Defines the two set-up state blocks, which start from their member defaults.
 */
#include "core/records/phase_states.h"

FinalPhaseState final_phase_state;
ContactPhaseState contact_phase_state;
