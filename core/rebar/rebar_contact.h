// Rebar contact ("*CONTACT_REBAR" 1): every rebar node is a ball of its bar
// radius kept out of the external faces of the parts other than its host's,
// by a penalty force with damping into the rebar slice of the nodal contact
// forces; a face grid rebuilt every third step finds the faces near a node,
// and a node far from every face waits until it may have crossed its gap.
#pragma once

#include "core/rebar/rebar_records.h"
#include "core/records/rebar_coupling.h"
#include "core/records/run_settings.h"
#include "core/records/setup_records.h"


// Set-up: the rebar slice of the contact forces, the contact record and the
// face-grid arrays, and the coupling's line in the contact.out title table.
void setup_rebar_contact();
// Early in the step, before the contact driver.
void rebar_contact();
// The contact.out row of the coupling (ID 0): total force, penalty energy,
// largest penetration and its node.
void write_rebar_contact_row();
// Penalty energy of the rebar contact in this step.
double rebar_contact_energy();
// Work of the contact damping since the start of the run.
double rebar_contact_damping_work();
