// Time-history rows of contact.out for the "*CONTACT" definitions, the
// contact energies they add to the model's energy totals, and the per-node
// contact result fields.
#pragma once

// Every step while report output is on: at history output steps (or every
// step when int 17 of the first definition is 1) one contact.out row per
// definition (time, ID, force x y z, elastic, friction and damping energy,
// added mass, momentum of the added mass, its kinetic energy, time step,
// largest penetration and offset, node of the largest penetration, 0, heat
// flux, area); then the definitions' energies go to the energy totals.
void write_contact_history();

// Connects the contact history writer and the nodal impulse and contact
// field updates to the output drivers.
void install_contact_output_hooks();
