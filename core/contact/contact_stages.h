// The two contact stages of the time step, one on each side of the element
// stages (contact_stages.cpp): contact_forces_stage before them computes the
// "*CONTACT" forces of the step; legacy_contact_stage after them ends the
// "*CONTACT_LEGACY" workers of the step.
#pragma once

// Before the element stages: the "*CONTACT" forces of the step, computed on
// the calling thread's team before it returns; when the legacy definitions
// are the only contact family, also starts their workers, which then run
// beside the element stages.
void contact_forces_stage(int legacy_count, int contact_count);
// After the element stages: starts the legacy workers when
// contact_forces_stage did not (beside "*CONTACT" they run here), waits for
// them and adds the slowest worker's time to the contact forces timer.
void legacy_contact_stage(int legacy_count, int contact_count);
