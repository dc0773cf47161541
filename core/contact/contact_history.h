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

// Contact pressure, friction stress, friction ratio and friction energy per
// node from the force sums of the step (ip_csup_pressure,
// ip_csup_friction) divided by the nodes' areas, after tied nodes have
// handed theirs to the nodes that carry them; wear per area when a
// definition names a wear function.
void update_nodal_contact_fields();

// Connects the two writers to the output drivers.
void install_contact_output_hooks();
