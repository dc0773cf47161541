// The "*CONTACT" step of the contact phase of model set-up: the arrays of the
// family, sized from the counting passes of the definitions and of the
// contact points, and the two passes of each.
#pragma once

// Runs when the command file holds at least one "*CONTACT" command.
void setup_contact_family();
