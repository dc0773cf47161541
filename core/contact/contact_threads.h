// The contact stages of the time step around the element stages: the
// "*CONTACT_LEGACY" workers and the "*CONTACT" forces start before the
// element stages and are joined after them (contact_threads.cpp).
#pragma once

void start_contact_threads(int legacy_count, int contact_count);
void join_contact_threads(int legacy_count, int contact_count);
