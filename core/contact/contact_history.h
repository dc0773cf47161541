// Time-history rows of contact.out for both contact families, the
// contact energies they add to the model's energy totals, and the per-node
// contact result fields.
#pragma once

// Every step while report output is on: at history output steps (or every
// step when int 17 of the first "*CONTACT" definition is 1) one contact.out
// row per "*CONTACT_LEGACY" interface (18 fields: time, ID, force x y z,
// elastic, friction and damping energy, added mass, its momentum and kinetic
// energy, time step, largest penetration, 0, node of the largest
// penetration, node controlling the time step), then one per "*CONTACT"
// definition (the same up to the largest offset in place of the 0, the node
// of the largest penetration, 0, heat flux and area), and the
// force-displacement rows of sensor.out; then the energies of every
// interface go to the energy totals.
void write_contact_history();

// Connects the contact history writer and the nodal impulse and contact
// field updates to the output drivers.
void install_contact_output_hooks();
