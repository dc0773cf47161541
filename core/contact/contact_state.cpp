/*
 * Holds the shared contact run state and restores its member defaults.
 */
#include "core/contact/contact_state.h"

ContactRunState contact_run_state;

void reset_contact_run_state() { contact_run_state = ContactRunState{}; }
